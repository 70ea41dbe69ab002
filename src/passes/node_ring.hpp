// What the searches along a satellite's trajectory share (pass_search.hpp,
// eclipse_search.hpp): the grid of nodes a power-of-two step apart at which
// the caller gives the propagated states, the last twelve of them held in a
// ring, the polynomial of degree 11 through their positions that stands for
// the trajectory between two nodes, and the velocity as its derivative.
//
// Between two nodes the trajectory is the polynomial through the positions
// of twelve nodes (six on each side; fewer next to a node without a state),
// in the propagator's frame, and the velocity its derivative: a
// propagator's velocity need not be the exact derivative of its positions
// (SGP4's differs by some 1 cm/s, which would move an interpolant that used
// it by decimetres).  The step (sampling_step_seconds) keeps it within 1 mm
// of a Kepler orbit.
#pragma once

#include <cstdint>

namespace tellurix::passes {

// An instant of a search: `offset` seconds (a double) after the whole
// second `second` counted from the start of the window.
struct Instant {
    std::int64_t second;
    double offset;
};

// A step of the nodes' clock against the time that the Earth's rotation and
// the Sun follow: at `at` (a leap second's 0h UTC) `seconds` more of them
// pass than of the clock (UTC as datetime64 counts it has no name for the
// inserted second).
struct ClockStep {
    Instant at;
    double seconds;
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
inline constexpr int kRing = 2 * kNodesPerSide;

// The Newton form of a polynomial through positions: its points z (seconds
// after the node that begins the interval) and coefficients c per
// component, `terms` of each (0: not made).
struct Interpolant {
    int terms = 0;
    double z[kRing];
    double c[3][kRing];

    // The position and its derivative u seconds after the interval's start.
    void at(double u, double r[3], double v[3]) const {
        for (int k = 0; k < 3; ++k) {
            double p = c[k][terms - 1], dp = 0.0;
            for (int i = terms - 2; i >= 0; --i) {
                dp = dp * (u - z[i]) + p;
                p = p * (u - z[i]) + c[k][i];
            }
            r[k] = p;
            v[k] = dp;
        }
    }
};

// The last kRing nodes of a search, oldest first.  Node is a struct with
// at least: std::int64_t second; bool good (false where the propagator gave
// no state); double r[3], v[3] (the propagated position and velocity).
template <class Node>
class NodeRing {
public:
    // Holds n, in place of the oldest node once kRing are held; returns
    // the slot it went to.
    int add(const Node& n) {
        int at;
        if (held_ < kRing) {
            at = slot(held_++);
        } else {
            at = head_;
            head_ = (head_ + 1) % kRing;
            if (!nodes_[at].good) --without_state_;
        }
        if (!n.good) ++without_state_;
        nodes_[at] = n;
        return at;
    }

    bool full() const { return held_ == kRing; }
    // The slot of the node i places after the oldest one held (i = 0 .. kRing - 1).
    int slot(int i) const { return (head_ + i) % kRing; }
    const Node& node(int i) const { return nodes_[slot(i)]; }
    // Whether a node held has no state.
    bool any_without_state() const { return without_state_ > 0; }

    // The Newton form of the polynomial through the positions of the nodes
    // order[0 .. n - 1] (each good), with x the node's second less base:
    // its points z and coefficients c per component.
    void newton_form(const int* order, int n, std::int64_t base, double* z, double (*c)[kRing]) const {
        for (int i = 0; i < n; ++i) z[i] = static_cast<double>(node(order[i]).second - base);
        // The reciprocals of the differences of the points, shared by the
        // three components.
        double inverse[kRing][kRing];
        for (int j = 1; j < n; ++j) {
            for (int i = j; i < n; ++i) inverse[j][i] = 1.0 / (z[i] - z[i - j]);
        }
        for (int k = 0; k < 3; ++k) {
            double* q = c[k];
            for (int i = 0; i < n; ++i) q[i] = node(order[i]).r[k];
            for (int j = 1; j < n; ++j) {
                for (int i = n - 1; i >= j; --i) q[i] = (q[i] - q[i - 1]) * inverse[j][i];
            }
        }
    }

    // The velocity at node i (good), nodes `step` seconds apart: the
    // derivative at the node of the polynomial through the good nodes
    // around it (up to kNodesPerSide - 1 on each side, not across a node
    // without a state), so that rates agree with the positions; the
    // propagator's own where fewer than four are good.
    void velocity(int i, std::int64_t step, double v[3]) const {
        const Node& n = node(i);
        int order[kRing];
        int count = 0;
        order[count++] = i;
        bool before = true, after = true;
        for (int d = 1; d < kNodesPerSide; ++d) {
            before = before && i - d >= 0 && node(i - d).good;
            if (before) order[count++] = i - d;
            after = after && i + d < kRing && node(i + d).good;
            if (after) order[count++] = i + d;
        }
        for (int k = 0; k < 3; ++k) v[k] = n.v[k];
        if (count == 2 * kNodesPerSide - 1) {
            // All good: the derivative at the middle of eleven nodes a step
            // apart, by its fixed weights (Fornberg 1988, Math. Comp. 51, 699).
            static constexpr double kWeights[kNodesPerSide - 1] = {5.0 / 6.0, -5.0 / 21.0, 5.0 / 84.0,
                                                                   -5.0 / 504.0, 1.0 / 1260.0};
            const double per_step = 1.0 / static_cast<double>(step);
            for (int k = 0; k < 3; ++k) {
                double d = 0.0;
                for (int j = kNodesPerSide - 2; j >= 0; --j) {
                    d += kWeights[j] * (node(i + j + 1).r[k] - node(i - j - 1).r[k]);
                }
                v[k] = d * per_step;
            }
        } else if (count >= 4) {
            double z[kRing], c[3][kRing];
            newton_form(order, count, n.second, z, c);
            for (int k = 0; k < 3; ++k) {
                double p = c[k][count - 1], dp = 0.0;
                for (int j = count - 2; j >= 0; --j) {
                    dp = dp * (0.0 - z[j]) + p;
                    p = p * (0.0 - z[j]) + c[k][j];
                }
                v[k] = dp;
            }
        }
    }

    // The interpolant of the interval from node A (kNodesPerSide - 1
    // places after the oldest, good) to the next (good): through the good
    // nodes around it, reached from it without crossing a node without a
    // state, taken alternately from each side beginning with A (so that
    // the interpolant gives A's position exactly there); points counted
    // from A's second.
    void interpolant(Interpolant& out) const {
        constexpr int kA = kNodesPerSide - 1;
        int order[kRing];
        int n = 0;
        bool before = true, after = true;
        order[n++] = kA;
        order[n++] = kA + 1;
        for (int d = 1; d < kNodesPerSide; ++d) {
            before = before && node(kA - d).good;
            if (before) order[n++] = kA - d;
            after = after && node(kA + 1 + d).good;
            if (after) order[n++] = kA + 1 + d;
        }
        newton_form(order, n, node(kA).second, out.z, out.c);
        out.terms = n;
    }

private:
    Node nodes_[kRing];
    int head_ = 0, held_ = 0;
    // The nodes held without a state.
    int without_state_ = 0;
};

}  // namespace tellurix::passes
