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
// Between two nodes the trajectory is the interpolant of node_ring.hpp:
// the polynomial of degree 11 through the positions of twelve nodes in the
// propagator's frame, its derivative the velocity.  The interpolated state is taken to ITRF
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
#include "node_ring.hpp"

namespace tellurix::passes {

struct Pass {
    std::int64_t satellite, station;
    Instant rise, culmination, set;
    double rise_azimuth, culmination_azimuth, set_azimuth;  // rad, from north through east
    double max_elevation;                                   // rad
    // Where the pass begins and ends: the mask's elevation at a rise or
    // set, another at the window's edges and next to a node without a state.
    double rise_elevation, set_elevation;  // rad
    double rise_range, set_range;          // unit of the positions (km)
    double culmination_range;                               // unit of the positions (km)
    bool starts_before, ends_after, interrupted;
};

// A step of the Earth's rotation angle as a function of the nodes' clock:
// at `at` (a leap second's 0h UTC) the angle jumps by `turn` rad.
struct RotationStep {
    Instant at;
    double turn;
};

// The leap seconds as steps of the Earth's rotation angle against the
// nodes' clock: UT1 - UTC steps by the leap second at its 0h (the second
// that UTC inserts has no datetime64 of its own), and the angle with it,
// while propagated states, a function of the same clock, do not.
inline std::vector<RotationStep> rotation_steps(const std::vector<ClockStep>& clock) {
    std::vector<RotationStep> steps;
    for (const ClockStep& c : clock) steps.push_back({c.at, c.seconds * kEarthRotationRadPerS});
    return steps;
}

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

    // Whether a pass over some station was open at some time in the
    // interval that the last add_node searched.
    bool active() const { return active_; }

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
        double rise_azimuth = 0.0, rise_elevation = 0.0, rise_range = 0.0;
        bool starts_before = false, interrupted = false;
        Instant culmination{};
        double max_elevation = 0.0, culmination_azimuth = 0.0, culmination_range = 0.0;
    };

    void process_interval(std::vector<Pass>& out);
    void interval_for_station(std::size_t k, const Sample& a, const Sample& b, std::vector<Pass>& out);
    void prepare_interpolant();
    void view_node(int i);
    void store_view(int at, std::size_t k, const Sample& s);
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
    int slot(int i) const { return ring_.slot(i); }
    const Node& node(int i) const { return ring_.node(i); }

    TransformPlan plan_;
    // The last kRing nodes, and the view of each station at each
    // (slot * count_ + k), once made (view_node).
    NodeRing<Node> ring_;
    std::vector<double> elevation_, rate_, azimuth_, range_;
    bool viewed_[kRing] = {};
    // The interval being processed: from the node of second base_ (A, the
    // node kNodesPerSide - 1 places after the oldest) to the next (B); the
    // Newton form of the interpolant of the positions, and the turn of
    // the Earth from A to B (rad), less the step of the rotation angle
    // (step_turn_ rad) at step_u_ seconds after A where one lies between
    // them (step_u_ infinite where none); whether a node of the twelve has
    // no state.
    std::int64_t base_ = 0;
    Interpolant interpolant_;
    double turn_ = 0.0;
    double step_u_ = 0.0, step_turn_ = 0.0;
    bool degraded_ = false;
    bool active_ = false;
    std::vector<Open> open_;
};

}  // namespace tellurix::passes
