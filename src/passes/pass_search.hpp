// The passes of a satellite over ground stations: every interval in which
// the satellite is at or above an elevation mask, with its rise, its
// culmination (the highest point) and its set.
//
// The search follows the satellite along a grid of nodes a fixed step
// apart, at which the caller gives its propagated Earth-fixed state.  At
// each node the elevation and its analytic rate are taken from each
// station.  Under the assumption that two zeros of the elevation rate
// (a maximum and the next minimum of elevation) are at least one step
// apart, the elevation is monotonic between the nodes and the extrema that
// the sign changes of the rate announce, so every interval above the mask
// holds a maximum or reaches an end of the window, and nothing is missed.
// Between two nodes the trajectory is the Hermite interpolant of degree 7
// through the positions and velocities of four nodes (two on each side):
// its error grows as (step x angular rate)^8, under 0.01 mm for the steps
// below.  Events are refined on it by bracketing root finders: the
// crossings of the mask by Newton steps on the elevation with its rate,
// kept inside the bracket (to 1 us), the extrema by secant steps on the
// rate, kept inside the bracket (until the elevation at the bracket's ends
// is within 1e-10 rad of the highest point, or the bracket 0.1 us wide).
//
// A node without a state (the propagator reported an error) is never above
// the mask: a pass that reaches one ends, or starts, at the last good node,
// and is marked interrupted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../geodesy/station.hpp"

namespace tellurix::passes {

// An instant of the search: `offset` seconds (a double) after the whole
// second `second` counted from the start of the window.
struct Instant {
    std::int64_t second;
    double offset;
};

struct Pass {
    std::int64_t satellite, station;
    Instant rise, culmination, set;
    double rise_azimuth, culmination_azimuth, set_azimuth;  // rad, from north through east
    double max_elevation;                                   // rad
    double culmination_range;                               // unit of the positions (km)
    bool starts_before, ends_after, interrupted;
};

// The steps of the nodes are powers of two seconds within these bounds, so
// that the grids of any set of satellites nest in the finest of them and
// each satellite's nodes do not depend on the others'.
inline constexpr std::int64_t kMinStepSeconds = 1;
inline constexpr std::int64_t kMaxStepSeconds = 1024;

// The step of a satellite's nodes from its inertial state (km, km/s): a
// twentieth of the time the orbit would take at its angular speed at
// perigee, 2 pi r_p^2 / h, which for a circular orbit is the period from
// the energy, v^2 / 2 - mu / r, and for an eccentric one that period times
// (1 - e)^1.5 / (1 + e)^0.5; rounded down to a power of two seconds within
// kMinStepSeconds .. kMaxStepSeconds.  The International Space Station
// (92.7 min) gets 256 s, a Molniya orbit 128 s, a geostationary satellite
// 1024 s.  A state that gives no finite angular speed gets the smallest step.
std::int64_t sampling_step_seconds(const double r[3], const double v[3]);

// One node: its second after the start of the window, and the satellite's
// Earth-fixed position (km) and velocity relative to the Earth (km/s), or
// good = false where it has none.
struct Node {
    std::int64_t second;
    bool good;
    double r[3], v[3];
};

// The search of one satellite over a set of stations (the stations outlive
// it).  Nodes are given in order, every step seconds from -step to the
// first at or after window + step; window is the length of the window in
// seconds (> 0).  Passes go to `out` as they end.
class SatelliteSearch {
public:
    SatelliteSearch(std::int64_t satellite, std::int64_t step, double window, double min_elevation,
                    const geodesy::Station* stations, std::size_t station_count);

    std::int64_t step() const { return step_; }
    // The number of nodes to give: from -step to the first at or after
    // window + step.
    std::int64_t last_node_second() const { return last_second_; }

    void add_node(const Node& node, std::vector<Pass>& out);

    // A view of the satellite from a station: elevation, its rate, azimuth
    // and range, at a time `u` seconds after the node that begins the
    // current interval.
    struct Sample {
        double u, elevation, rate, azimuth, range;
    };

private:
    struct Open {
        bool open = false;
        Instant rise{};
        double rise_azimuth = 0.0;
        bool starts_before = false, interrupted = false;
        Instant culmination{};
        double max_elevation = 0.0, culmination_azimuth = 0.0, culmination_range = 0.0;
    };

    void process_interval(std::vector<Pass>& out);
    void interval_for_station(std::size_t k, const Sample& a, const Sample& b, std::vector<Pass>& out);
    void prepare_interpolant();
    Sample sample_at(std::size_t k, double u) const;
    Sample node_sample(std::size_t slot, std::size_t k) const;
    Sample crossing(std::size_t k, Sample lo, Sample hi) const;
    Sample extremum(std::size_t k, Sample lo, Sample hi, bool maximum) const;
    void rise(std::size_t k, const Sample& s, bool starts_before, bool interrupted);
    void consider(std::size_t k, const Sample& s);
    void set(std::size_t k, const Sample& s, bool ends_after, bool interrupted, std::vector<Pass>& out);
    Instant instant_of(double u) const { return Instant{base_, u}; }

    std::int64_t satellite_, step_;
    double window_, mask_;
    const geodesy::Station* stations_;
    std::size_t count_;
    std::int64_t last_second_;
    // The last four nodes, oldest first (slot 0 .. 3), and the elevation
    // and its rate from each station at each (slot * count_ + k).
    Node nodes_[4];
    std::vector<double> elevation_, rate_, azimuth_, range_;
    std::size_t held_ = 0;
    // The interval being processed: from the node of second base_, and the
    // Newton form of the interpolant there (positions; its derivative gives
    // the velocities).
    std::int64_t base_ = 0;
    int terms_ = 0;
    double z_[8];
    double c_[3][8];
    std::vector<Open> open_;
};

}  // namespace tellurix::passes
