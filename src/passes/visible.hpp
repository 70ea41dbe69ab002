// Passes a person can see: the parts of each pass in which the satellite is
// lit while the station's sky is dark, and the station's dark intervals
// themselves (the Sun at or below a given elevation).
//
// Instants are whole nanoseconds after the start of the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tellurix::passes {

// Why a visible interval begins or ends.
enum class Reason : std::int8_t {
    rise_or_set = 0,        // the satellite crosses the elevation mask
    shadow = 1,             // it leaves or enters the Earth's shadow
    twilight = 2,           // the Sun sets or rises past the station's limit
    window_edge = 3,        // the window begins or ends
    propagation_error = 4,  // the propagator gave no state
};

// A closed interval [begin, end] of instants, with why each end is where it is.
struct Span {
    std::int64_t begin, end;
    Reason begin_reason, end_reason;
};

// The parts of `pass` that lie outside every interval of `shadow` (sorted,
// disjoint: the satellite unlit) and inside one of `dark` (sorted,
// disjoint), in order; each end keeps the reason of the interval that
// makes it.  Parts of a single instant are dropped.
void visible_spans(const Span& pass, const std::vector<Span>& shadow, const std::vector<Span>& dark,
                   std::vector<Span>& out);

// The station's dark intervals in [0, window]: where f(t) <= 0, f the
// Sun's elevation less the limit (rad).  `evaluate(t, n, f)` gives f at n
// instants at once.  f is sampled every `grid` ns; a change of sign between
// two samples is refined by bisection to 1 us (on the side where f <= 0
// the end is kept within the interval), and each extremum of the samples is
// refined by golden-section search, so that a dip below the limit (or a
// rise above it) between samples is found: the Sun's elevation has at most
// one extremum within a few hours.  Ends at the window's edges have the
// reason window_edge, the others twilight.
using SunElevation = std::function<void(const std::int64_t* t, std::size_t n, double* f)>;
std::vector<Span> dark_intervals(std::int64_t window, std::int64_t grid, const SunElevation& evaluate);

}  // namespace tellurix::passes
