// The nodes that the searches along a trajectory take (passes, eclipses,
// visible_passes), made from the states of one call of propagate.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../frames/vector_rotation.hpp"
#include "../passes/eclipse_search.hpp"
#include "../passes/pass_search.hpp"
#include "propagation.hpp"

namespace tellurix::arrays {

// The pass search's node of the state at element k of states (its second,
// the propagated state, the rotation to ITRF and GMST of its instant).
inline passes::Node pass_node(std::int64_t second, const States& states, std::size_t k,
                              const tellurix::VectorRotation& to_itrf, double gmst) {
    passes::Node node;
    node.second = second;
    node.good = states.gp()[k];
    for (int c = 0; c < 3; ++c) {
        node.r[c] = states.rp()[3 * k + c];
        node.v[c] = states.vp()[3 * k + c];
    }
    node.rotation = to_itrf;
    node.gmst = gmst;
    return node;
}

// The eclipse search's state from element k of states into node (its sky
// set by the caller): as propagated, or turned to the search's frame by
// `turn` (not null) with plan.
inline void eclipse_state(std::int64_t second, const States& states, std::size_t k,
                          const tellurix::VectorRotation* turn, const tellurix::TransformPlan& plan,
                          passes::EclipseNode& node) {
    node.second = second;
    node.good = states.gp()[k];
    const double* r = states.rp() + 3 * k;
    const double* v = states.vp() + 3 * k;
    if (turn != nullptr) {
        tellurix::apply(*turn, plan, r, v, node.r, node.v);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        node.r[c] = r[c];
        node.v[c] = v[c];
    }
}

}  // namespace tellurix::arrays
