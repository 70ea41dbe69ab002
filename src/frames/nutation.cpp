#include "nutation.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "../time/constants.hpp"
#include "fundamental_arguments.hpp"

namespace tellurix {
namespace {

#include "nutation_table.inc"

NutationTable make_table() {
    NutationTable t;
    std::vector<double>* columns[9] = {&t.l_mult,     &t.lp_mult,   &t.f_mult,
                                       &t.d_mult,     &t.om_mult,   &t.dpsi_const,
                                       &t.dpsi_rate,  &t.deps_const, &t.deps_rate};
    for (int c = 0; c < 9; ++c) {
        columns[c]->resize(kNutationTermCount);
        for (int i = 0; i < kNutationTermCount; ++i) (*columns[c])[i] = kNutationRows[i][c];
    }
    return t;
}

const NutationTable kTable = make_table();

// ---- Evaluation by angle addition ------------------------------------------
//
// Every term's argument is a whole-number combination of the five
// fundamental arguments, so exp(i*theta) is a product of powers
// exp(i*k*x_j), |k| <= kMaxMultiple.  The terms share few distinct
// (l, l') and (F, D, Om) combinations (14 and 29 in the IAU 1980 series);
// each is formed once per call, then every term costs one complex product.

constexpr int kMaxMultiple = 4;

struct Cplx {
    double re, im;  // cos, sin
};

inline Cplx mul(Cplx a, Cplx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

struct Plan {
    struct Combo {
        int mult[3];  // multipliers of up to three fundamental arguments
    };
    std::array<Combo, kNutationTermCount> ll{};   // (l, l') pairs; third multiplier unused
    std::array<Combo, kNutationTermCount> fdo{};  // (F, D, Om) triples
    int ll_count = 0, fdo_count = 0;
    struct Term {
        int ll, fdo;
        double dpsi_const, dpsi_rate, deps_const, deps_rate;
    };
    std::array<Term, kNutationTermCount> terms{};
};

int find_or_add(std::array<Plan::Combo, kNutationTermCount>& combos, int& count, int a, int b, int c) {
    for (int k = 0; k < count; ++k) {
        const Plan::Combo& x = combos[k];
        if (x.mult[0] == a && x.mult[1] == b && x.mult[2] == c) return k;
    }
    combos[count] = Plan::Combo{{a, b, c}};
    return count++;
}

int whole_multiplier(double m) {
    if (!(m >= -kMaxMultiple && m <= kMaxMultiple) || m != std::floor(m)) {
        throw std::logic_error("nutation table: argument multiplier out of range");
    }
    return static_cast<int>(m);
}

Plan make_plan(const NutationTable& t) {
    Plan p;
    for (int i = 0; i < kNutationTermCount; ++i) {
        Plan::Term& term = p.terms[i];
        term.ll = find_or_add(p.ll, p.ll_count, whole_multiplier(t.l_mult[i]),
                              whole_multiplier(t.lp_mult[i]), 0);
        term.fdo = find_or_add(p.fdo, p.fdo_count, whole_multiplier(t.f_mult[i]),
                               whole_multiplier(t.d_mult[i]), whole_multiplier(t.om_mult[i]));
        term.dpsi_const = t.dpsi_const[i];
        term.dpsi_rate = t.dpsi_rate[i];
        term.deps_const = t.deps_const[i];
        term.deps_rate = t.deps_rate[i];
    }
    return p;
}

const Plan kPlan = make_plan(kTable);

// exp(i*k*x) for k = 0..kMaxMultiple; negative k is the conjugate.
struct Powers {
    Cplx p[kMaxMultiple + 1];
    explicit Powers(double x) {
        p[0] = {1.0, 0.0};
        p[1] = {std::cos(x), std::sin(x)};
        p[2] = mul(p[1], p[1]);
        p[3] = mul(p[2], p[1]);
        p[4] = mul(p[2], p[2]);
    }
    Cplx operator()(int k) const {
        return k >= 0 ? p[k] : Cplx{p[-k].re, -p[-k].im};
    }
};

// 0.0001 arcsec to radians, as ((x / 36000000) * pi / 180): 36e6 tenths of a
// milliarcsecond make a degree.
inline double tenth_mas_to_rad(double x) { return (x / 36000000.0) * PI / 180.0; }

}  // namespace

const NutationTable& nutation_table() { return kTable; }

NutationAngles nutation_iau1980(double t_tt) {
    const FundamentalArguments a = fundamental_arguments(t_tt);
    const Powers l(a.l), lp(a.lp), f(a.f), d(a.d), om(a.om);

    Cplx ll[kNutationTermCount];
    for (int k = 0; k < kPlan.ll_count; ++k) {
        const int* m = kPlan.ll[k].mult;
        ll[k] = mul(l(m[0]), lp(m[1]));
    }
    Cplx fdo[kNutationTermCount];
    for (int k = 0; k < kPlan.fdo_count; ++k) {
        const int* m = kPlan.fdo[k].mult;
        fdo[k] = mul(mul(f(m[0]), d(m[1])), om(m[2]));
    }

    // Constant and rate parts are summed apart and combined once:
    // sum((c + r T) sin) = sum(c sin) + T sum(r sin).
    double psi_c = 0.0, psi_r = 0.0, eps_c = 0.0, eps_r = 0.0;
    for (int i = 0; i < kNutationTermCount; ++i) {
        const Plan::Term& term = kPlan.terms[i];
        const Cplx e = mul(ll[term.ll], fdo[term.fdo]);
        psi_c += term.dpsi_const * e.im;
        psi_r += term.dpsi_rate * e.im;
        eps_c += term.deps_const * e.re;
        eps_r += term.deps_rate * e.re;
    }
    return {tenth_mas_to_rad(psi_c + psi_r * t_tt), tenth_mas_to_rad(eps_c + eps_r * t_tt)};
}

NutationAngles nutation_iau1980_direct(double t_tt) {
    const FundamentalArguments a = fundamental_arguments(t_tt);
    const NutationTable& t = kTable;
    double dpsi = 0.0, deps = 0.0;
    for (int i = 0; i < kNutationTermCount; ++i) {
        const double theta = t.l_mult[i] * a.l + t.lp_mult[i] * a.lp + t.f_mult[i] * a.f +
                             t.d_mult[i] * a.d + t.om_mult[i] * a.om;
        dpsi += tenth_mas_to_rad(t.dpsi_const[i] + t.dpsi_rate[i] * t_tt) * std::sin(theta);
        deps += tenth_mas_to_rad(t.deps_const[i] + t.deps_rate[i] * t_tt) * std::cos(theta);
    }
    return {dpsi, deps};
}

}  // namespace tellurix
