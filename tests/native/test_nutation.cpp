// The IAU 1980 nutation series, in C++: the angle-addition evaluation
// against the direct sum of 106 sines and cosines, the values at J2000.0 and
// the compiled-in table.  Prints every failure and exits non-zero if any.

#include <cmath>
#include <cstdio>

#include "frames/nutation.hpp"

namespace {

int failures = 0;

void check(bool ok, const char* what, double t, double got, double want) {
    if (ok) return;
    ++failures;
    if (failures <= 20) std::printf("FAIL %s at T = %.17g: got %.17g, want %.17g\n", what, t, got, want);
}

// The agreement the fast evaluation promises over |T| <= 10 centuries.
constexpr double kTolerance = 1e-15;  // rad

void compare(double t) {
    const tellurix::NutationAngles fast = tellurix::nutation_iau1980(t);
    const tellurix::NutationAngles direct = tellurix::nutation_iau1980_direct(t);
    check(std::fabs(fast.dpsi - direct.dpsi) <= kTolerance, "dpsi fast vs direct", t, fast.dpsi, direct.dpsi);
    check(std::fabs(fast.deps - direct.deps) <= kTolerance, "deps fast vs direct", t, fast.deps, direct.deps);
}

// At T = 0 only the constant coefficients, the multipliers and the constant
// terms of the arguments count: -13.923372" and -5.773811".  Quoted to 8
// significant digits, so the tolerance is half a unit of the last one.
void check_j2000(const char* name, tellurix::NutationAngles (*f)(double)) {
    const tellurix::NutationAngles n = f(0.0);
    char what[64];
    std::snprintf(what, sizeof what, "%s dpsi at J2000.0", name);
    check(std::fabs(n.dpsi - -6.7502413e-05) <= 0.5e-12, what, 0.0, n.dpsi, -6.7502413e-05);
    std::snprintf(what, sizeof what, "%s deps at J2000.0", name);
    check(std::fabs(n.deps - -2.7992225e-05) <= 0.5e-12, what, 0.0, n.deps, -2.7992225e-05);
}

// Known rows of the IAU 1980 series (Seidelmann 1982), counted from 1:
// l, l', F, D, Om multipliers; dpsi const, rate; deps const, rate.
struct Row {
    int index;
    double v[9];
};
constexpr Row kKnownRows[] = {
    {1, {0, 0, 0, 0, 1, -171996, -174.2, 92025, 8.9}},
    {2, {0, 0, 2, -2, 2, -13187, -1.6, 5736, -3.1}},
    {3, {0, 0, 2, 0, 2, -2274, -0.2, 977, -0.5}},
    {4, {0, 0, 0, 0, 2, 2062, 0.2, -895, 0.5}},
    {5, {0, 1, 0, 0, 0, 1426, -3.4, 54, -0.1}},
    {6, {1, 0, 0, 0, 0, 712, 0.1, -7, 0}},
    {7, {0, 1, 2, -2, 2, -517, 1.2, 224, -0.6}},
    {8, {0, 0, 2, 0, 1, -386, -0.4, 200, 0}},
    {104, {2, 0, 0, 2, 0, 1, 0, 0, 0}},
    {105, {0, 0, 2, 4, 2, -1, 0, 0, 0}},
    {106, {0, 1, 0, 1, 0, 1, 0, 0, 0}},
};

void check_table() {
    const tellurix::NutationTable& t = tellurix::nutation_table();
    const std::vector<double>* columns[9] = {&t.l_mult,     &t.lp_mult,   &t.f_mult,
                                             &t.d_mult,     &t.om_mult,   &t.dpsi_const,
                                             &t.dpsi_rate,  &t.deps_const, &t.deps_rate};
    for (const auto* c : columns) check(c->size() == 106, "column length", 0.0, double(c->size()), 106.0);
    if (failures) return;
    for (const Row& r : kKnownRows) {
        for (int c = 0; c < 9; ++c) {
            check((*columns[c])[r.index - 1] == r.v[c], "table row", r.index, (*columns[c])[r.index - 1], r.v[c]);
        }
    }
}

}  // namespace

int main() {
    check_table();
    check_j2000("fast", tellurix::nutation_iau1980);
    check_j2000("direct", tellurix::nutation_iau1980_direct);

    // Dense sweep of |T| <= 10 centuries: 400001 instants 2.2 days apart,
    // plus the ends and points just inside them.
    const int n = 400000;
    for (int i = 0; i <= n; ++i) compare(-10.0 + 20.0 * i / n);
    for (double t : {-10.0, -9.999999999, -1e-12, 0.0, 1e-12, 9.999999999, 10.0}) compare(t);

    if (failures) {
        std::printf("%d failure(s)\n", failures);
        return 1;
    }
    std::printf("ok\n");
    return 0;
}
