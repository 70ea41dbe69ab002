// The passes of a satellite over ground stations: every interval in which
// the satellite is at or above an elevation mask, with its rise, its
// culmination (the highest point) and its set.
//
// The search follows the satellite along a grid of nodes a fixed step
// apart, at which the caller gives its propagated state.  At each node the
// elevation and its analytic rate are taken from each station, the
// velocity being the derivative of the positions' interpolant (below).  Under the assumption that two zeros of the elevation rate
// (a maximum and the next minimum of elevation) are at least one step
// apart, the elevation is monotonic between the nodes and the extrema that
// the sign changes of the rate announce, so every interval above the mask
// holds a maximum or reaches an end of the window, and nothing is missed.
// Between two nodes the trajectory is the polynomial of degree 11 through
// the positions of twelve nodes (six on each side; fewer next to a node
// without a state), in the propagator's frame, and the velocity its
// derivative (a propagator's velocity need not be the exact derivative of
// its positions: SGP4's differs by some 1 cm/s, which would move an
// interpolant that used it by decimetres).  The step (below) keeps it
// within 1 mm of a Kepler orbit.  The interpolated state is taken to ITRF
// by the rotation of the node before it, turned by the part of the Earth's
// rotation angle between the two nodes (the angle interpolated linearly
// between theirs, but for the step of one second of the Earth's rotation
// at a leap second: the nodes count UTC seconds as datetime64 does, which
// has no name for the inserted second, so UT1 - UTC, and with it the
// rotation angle, steps there while the propagated states do not).  Events
// are refined on it by bracketing root finders: the crossings of the mask
// by Newton steps on the elevation with its rate, kept inside the bracket
// (to 1 us), the extrema by secant steps on the rate, kept inside the
// bracket (until the elevation at the bracket's ends is within 1e-10 rad
// of the highest point, or the bracket 0.1 us wide).
//
// A node without a state (the propagator reported an error) is never above
// the mask: a pass that reaches one ends, or starts, at the last good node,
// and is marked interrupted; so is a pass that lies in an interval with a
// node without a state among its twelve, whose interpolant has fewer nodes
// and may miss the guarantee.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../frames/vector_rotation.hpp"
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

// A step of the Earth's rotation angle as a function of the nodes' clock:
// at `at` (a leap second's 0h UTC) the angle jumps by `turn` rad.
struct RotationStep {
    Instant at;
    double turn;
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
// kMinStepSeconds .. kMaxStepSeconds, and halved further while the
// interpolant (below) of the Kepler orbit through the state strays more
// than 1 mm from it around perigee, where it strays most (the higher
// harmonics of an eccentric orbit, not its angular speed, set the error
// there).  The International Space Station (92.7 min, e = 0.0007) gets
// 256 s, at most 0.41 mm off; a Molniya orbit (e = 0.68-0.74) and a
// transfer orbit to GEO (e = 0.73) 64 s; a low orbit with e = 0.01-0.15
// 128 s; a geostationary satellite 1024 s.  A state that gives no finite angular speed gets the smallest
// step.
std::int64_t sampling_step_seconds(const double r[3], const double v[3]);

// The nodes on each side of an interval that its interpolant goes through.
inline constexpr int kNodesPerSide = 6;

// One node: its second after the start of the window, the satellite's
// position (km) and velocity (km/s) in the propagator's frame, or good =
// false where it has none; the rotation to ITRF at its instant (with
// velocities) and its GMST (rad).
struct Node {
    std::int64_t second;
    bool good;
    double r[3], v[3];
    VectorRotation rotation;
    double gmst;
};

// The search of one satellite over a set of stations (the stations outlive
// it).  Nodes are given in order, every step seconds from
// first_node_second() to last_node_second(); window is the length of the
// window in seconds (> 0); `to_itrf` takes the propagator's frame to ITRF
// with velocities; `rotation_steps` (ordered, outliving the search) are the
// steps of the rotation angle near the window.  Passes go to `out` as they
// end.
class SatelliteSearch {
public:
    SatelliteSearch(std::int64_t satellite, std::int64_t step, double window, double min_elevation,
                    const TransformPlan& to_itrf, const geodesy::Station* stations, std::size_t station_count,
                    const RotationStep* rotation_steps, std::size_t rotation_step_count);

    std::int64_t step() const { return step_; }
    std::int64_t first_node_second() const { return -(kNodesPerSide - 1) * step_; }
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
    void view_node(int i);
    void store_view(int at, std::size_t k, const Sample& s);
    void newton_form(const int* order, int n, std::int64_t base, double* z, double (*c)[2 * kNodesPerSide]) const;
    // On the side before the step of the rotation angle where u is at it.
    Sample sample_at(std::size_t k, double u, bool before_step = false) const;
    Sample node_sample(int i, std::size_t k) const;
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
    const RotationStep* rotation_steps_;
    std::size_t rotation_step_count_;
    std::int64_t last_second_;
    static constexpr int kRing = 2 * kNodesPerSide;
    // The node i places after the oldest one held (i = 0 .. kRing - 1).
    int slot(int i) const { return (head_ + i) % kRing; }
    const Node& node(int i) const { return nodes_[slot(i)]; }

    TransformPlan plan_;
    // The last kRing nodes in a ring, from slot head_ on, and the view of
    // each station at each (slot * count_ + k), once made (view_node).
    Node nodes_[kRing];
    std::vector<double> elevation_, rate_, azimuth_, range_;
    bool viewed_[kRing] = {};
    int head_ = 0, held_ = 0;
    // The nodes held without a state.
    int without_state_ = 0;
    // The interval being processed: from the node of second base_ (A, the
    // node kNodesPerSide - 1 places after the oldest) to the next (B); the
    // Newton form of the interpolant of the positions, and the turn of
    // the Earth from A to B (rad), less the step of the rotation angle
    // (step_turn_ rad) at step_u_ seconds after A where one lies between
    // them (step_u_ infinite where none); whether a node of the twelve has
    // no state.
    std::int64_t base_ = 0;
    int terms_ = 0;
    double z_[kRing];
    double c_[3][kRing];
    double turn_ = 0.0;
    double step_u_ = 0.0, step_turn_ = 0.0;
    bool degraded_ = false;
    std::vector<Open> open_;
};

}  // namespace tellurix::passes
