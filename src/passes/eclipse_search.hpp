// The passages of a satellite through the Earth's shadow: every interval in
// which it does not see the whole of the Sun's disc (the penumbra, and
// within it the umbra, where it sees none of it), with the instants it
// enters and leaves each and the smallest part of the disc it sees.
//
// The search follows the satellite along its grid of nodes (node_ring.hpp)
// as the pass search does (pass_search.hpp), on two functions of the
// shadow's angles (src/sun/shadow.hpp) seen from the satellite:
//   g_p = separation - earth_radius - sun_radius, >= 0 in full sunlight,
//   g_u = separation - earth_radius + sun_radius, <= 0 in the umbra,
// with their analytic rates.  At each node they are taken from the
// propagated position, the velocity being the derivative of the
// positions' interpolant, and the Sun's apparent place and the Earth's
// pole at the node's instant (the caller's, shared by all satellites).
// Under the assumption that two zeros of the rate of g_p (a minimum and the
// next maximum) are at least one step apart, g_p is monotonic between the
// nodes and the extrema that the sign changes of its rate announce, so
// every passage holds a minimum of g_p or reaches an end of the window, and
// a passage through the penumbra alone that lasts less than a step, grazing
// the shadow between two nodes that are both lit, is found at its minimum.
// The same holds for g_u, whose rate differs from g_p's by twice the rate
// of the Sun's angular radius (below 1e-9 rad/s): the umbra is searched in
// the intervals that the penumbra reaches.
//
// The search's frame is inertial: the propagator's where it is one of
// 'teme', 'tod', 'mod', 'j2000', else TEME (the caller takes an Earth-fixed
// propagator's states there at each node).  In an Earth-fixed frame the
// Sun turns with the Earth, 0.075 rad in the longest step (1024 s), whose
// chord would stray 7e-6 rad from the arc; and the states of an inertial
// propagator turned to that frame step at a leap second (UT1 - UTC steps
// there, and with it the rotation to the frame, while the states as a
// function of the UTC that datetime64 counts do not), which no
// interpolant follows.
//
// Between the nodes the satellite is the interpolant of node_ring.hpp; the
// Sun and the pole are interpolated linearly in time between the two nodes
// (as time passes: across a leap second, the nodes' clock counts one
// second less than the Sun moves, and the interval is searched as two).
// The Sun moves by 1 degree a day against the stars, 2.1e-4 rad in the
// longest step: the chord of that arc strays from it by at most
// 0.016 x (2.1e-4)^3 = 1.5e-13 rad in direction, which moves an entry into
// the shadow by less than 1e-6 s even for a geostationary satellite (whose
// g_p changes by some 7e-5 rad/s).  The pole moves by polar motion and
// precession alone (at most 1e-9 rad over a step: far below what matters).
//
// The rates: the shadow's angles are unchanged by a rotation of the
// satellite, the Sun and the pole together, so their rates are those of a
// satellite moving at v - w x r with the Sun standing still, w the angular
// velocity of the Sun's motion against the stars (2e-7 rad/s: left out,
// a minimum of g_p of a geostationary satellite passing the shadow on the
// side where the Sun moves would be found some 6 s off, and g_p there
// 6e-7 rad above it); the pole, which w turns too, stands still but for
// 1e-9 rad/s seen through the Earth's flattening.  shadow_angles takes
// that velocity.
//
// Events are refined by the bracketing root finders of the pass search:
// entries and exits to 1 us, minima and maxima of g_p and g_u until the
// function at the bracket's ends is within 1e-10 rad of the extremum, or
// the bracket 0.1 us wide.  A node without a state ends a passage at the
// last good node before it (or starts one at the first good node after
// it), marked interrupted; so is a passage that meets an interval with a
// node without a state among its twelve.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../sun/shadow.hpp"
#include "node_ring.hpp"

namespace tellurix::passes {

struct Eclipse {
    std::int64_t satellite;
    Instant penumbra_start, umbra_start, umbra_end, penumbra_end;
    bool umbra;                // whether the passage reaches the umbra (else no umbra instants)
    // The satellite's position (km, in the search's frame) at each of the
    // four instants (the umbra's where umbra is true).
    double r_penumbra_start[3], r_umbra_start[3], r_umbra_end[3], r_penumbra_end[3];
    double min_illumination;   // the least part of the Sun's disc seen (illumination at the deepest point)
    bool starts_before, ends_after, interrupted;
};

// What the shadow needs at a node's instant, in the search's frame.
struct SunAtNode {
    double sun[3];   // the Sun's apparent geocentric position (km)
    double pole[3];  // the unit vector of ITRF's z axis
    // The angular velocity (rad/s) of the Sun's motion against the stars
    // (the direction's, about the axis s x ds/dt).
    double sun_spin[3];
};

// One node: its second after the start of the window, the satellite's
// position (km) and velocity (km/s) in the search's frame, or good =
// false where it has none; and the Sun at its instant.
struct EclipseNode {
    std::int64_t second;
    bool good;
    double r[3], v[3];
    SunAtNode sky;
};

// The search of one satellite.  Nodes are given in order, every step
// seconds from first_node_second() to last_node_second(); window is the
// length of the window in seconds (> 0); `clock_steps` (ordered, outliving the search) are
// the leap seconds near the window.  Passages go to `out` as they end.
class EclipseSearch {
public:
    EclipseSearch(std::int64_t satellite, std::int64_t step, double window, const sun::ShadowEarth& earth,
                  const ClockStep* clock_steps, std::size_t clock_step_count);

    std::int64_t step() const { return step_; }
    std::int64_t first_node_second() const { return -(kNodesPerSide - 1) * step_; }
    std::int64_t last_node_second() const { return last_second_; }

    void add_node(const EclipseNode& node, std::vector<Eclipse>& out);

    // add_node for a search that needs the shadow only in some intervals:
    // where `needed` is false the interval is not searched and a passage
    // open at its start ends there; the next interval searched begins a
    // passage at its start if the satellite is in the shadow there (such
    // ends are then no exit or entry).  For the visible passes, whose
    // intervals need the shadow only while a pass is open.
    void add_node(const EclipseNode& node, std::vector<Eclipse>& out, bool needed);

    // The shadow seen from the satellite `u` seconds after the node that
    // begins the current interval.
    struct Sample {
        double u;
        sun::ShadowAngles a;
        double r[3];  // the position there
    };

    // Instants at which the satellite's position is wanted (seconds after
    // the start of the window, ascending, within it; outliving the
    // search): each is given to `hits` as the interval that holds it is
    // searched, unless a node of the interval has no state.
    struct ProbeHit {
        std::size_t probe;
        double r[3];
    };
    void set_probes(const double* seconds, std::size_t count, std::vector<ProbeHit>* hits) {
        probes_ = seconds;
        probe_count_ = count;
        next_probe_ = 0;
        hits_ = hits;
    }

    // The two functions of the shadow.
    enum Shadow { kPenumbra = 0, kUmbra = 1 };

    // A change found in an interval, applied in the order of time.
    struct Event {
        double u;
        int kind;  // kEnter.., below
        Sample s;
    };

private:
    struct Open {
        bool open = false;
        Instant start{};
        bool starts_before = false, interrupted = false;
        bool umbra = false, in_umbra = false;
        Instant umbra_start{}, umbra_end{};
        double r_start[3] = {}, r_umbra_start[3] = {}, r_umbra_end[3] = {};
        Sample deepest{};
    };

    void process_interval(std::vector<Eclipse>& out);
    void interval(const Sample& a, const Sample& b, std::vector<Eclipse>& out);
    void scan(Shadow f, const Sample& a, const Sample& b, Event* events, int& count);
    void apply(const Event* events, int count, std::vector<Eclipse>& out);
    void prepare_interpolant();
    const Sample& node_sample(int i);
    Sample sample_of(double u, const double r[3], const double v[3], const double sun[3], const double spin[3],
                     const double pole[3]) const;
    Sample sample_at(double u, bool before_step = false) const;
    Sample crossing(Shadow f, Sample lo, Sample hi) const;
    Sample extremum(Shadow f, Sample lo, Sample hi, bool minimum) const;
    void enter(const Sample& s, bool starts_before, bool interrupted);
    void consider(const Sample& s);
    void leave(const Sample& s, bool ends_after, bool interrupted, std::vector<Eclipse>& out);
    Instant instant_of(double u) const { return Instant{base_, u}; }

    std::int64_t satellite_, step_;
    double window_;
    sun::ShadowEarth earth_;
    const ClockStep* clock_steps_;
    std::size_t clock_step_count_;
    std::int64_t last_second_;

    NodeRing<EclipseNode> ring_;
    // The shadow at each node held, by slot, once made (node_sample).
    Sample at_node_[kRing];
    bool viewed_[kRing] = {};
    // The interval being processed: from the node of second base_ (A, the
    // node kNodesPerSide - 1 places after the oldest) to the next (B); the
    // interpolant of the positions; the leap second in it (step_u_
    // seconds after A, of step_seconds_; step_u_ infinite where none); the
    // Sun, its spin and the pole at A and their changes to B; whether a
    // node of the twelve has no state.
    std::int64_t base_ = 0;
    Interpolant interpolant_;
    double step_u_ = 0.0, step_seconds_ = 0.0, elapsed_ = 0.0;
    double sun_[3] = {}, sun_change_[3] = {}, spin_[3] = {}, spin_change_[3] = {}, pole_[3] = {},
           pole_change_[3] = {};
    bool degraded_ = false;
    bool skipped_ = false;
    Open open_;
    const double* probes_ = nullptr;
    std::size_t probe_count_ = 0, next_probe_ = 0;
    std::vector<ProbeHit>* hits_ = nullptr;
    void probe(double end);
};

}  // namespace tellurix::passes
