// The bracketing root finder of the searches along a trajectory
// (pass_search.cpp, eclipse_search.cpp).
#pragma once

#include <cmath>

namespace tellurix::passes {

// More than enough for bisection from the largest step to the tolerances.
inline constexpr int kMaxBracketIterations = 200;

// Narrows the bracket [lo, hi] of a sign change of a function g of the
// samples (on lo's side where g(s) >= 0 is as at lo) until done(lo, hi).
// A sample is any type with a member u, the time it was taken at; eval(u)
// makes one.  Each step starts from the last point found: a Newton step
// where slope(s) gives g's derivative, else the secant through the last
// two points; a step shorter than min_step / 2 is lengthened to it,
// towards the other end (so a converged estimate is bracketed from both
// sides at once).  As in Brent's method (Algorithms for Minimization
// without Derivatives, 1973, ch. 4), a step that leaves the bracket, or is
// not shorter than half the step before the last, gives way to bisection.
template <class Sample, class Eval, class G, class Slope, class Done>
void narrow(const Eval& eval, const G& g, const Slope& slope, const Done& done, double min_step, Sample& lo,
            Sample& hi) {
    const bool lo_side = g(lo) >= 0.0;
    // The last two points, the end nearer the zero first.
    const bool start_lo = std::fabs(g(lo)) <= std::fabs(g(hi));
    Sample last = start_lo ? lo : hi, before = start_lo ? hi : lo;
    double last_step = hi.u - lo.u, step_before = last_step;
    for (int i = 0; i < kMaxBracketIterations && !done(lo, hi); ++i) {
        const double d = slope(last), gl = g(last);
        double x = d == d ? last.u - gl / d : last.u - gl * ((last.u - before.u) / (gl - g(before)));
        double step = x - last.u;
        const bool from_lo = last.u == lo.u;
        if (!(std::fabs(step) >= 0.5 * min_step)) step = from_lo ? 0.5 * min_step : -0.5 * min_step;
        x = last.u + step;
        if (!(x > lo.u && x < hi.u) || !(std::fabs(step) < 0.5 * std::fabs(step_before))) {
            x = lo.u + 0.5 * (hi.u - lo.u);
            step = x - last.u;
        }
        step_before = last_step;
        last_step = step;
        if (!(x > lo.u && x < hi.u)) break;  // the bracket holds no double between its ends
        const Sample s = eval(x);
        if ((g(s) >= 0.0) == lo_side) {
            lo = s;
        } else {
            hi = s;
        }
        before = last;
        last = s;
    }
}

}  // namespace tellurix::passes
