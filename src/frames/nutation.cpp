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
    // Per term, padded to an even count with terms of zero coefficients so
    // the main loop can take the terms in pairs: the combinations it
    // multiplies and its coefficients.
    static constexpr int kPadded = (kNutationTermCount + 1) / 2 * 2;
    int ll_of[kPadded] = {};
    int fdo_of[kPadded] = {};
    alignas(16) double dpsi_const[kPadded] = {};
    alignas(16) double dpsi_rate[kPadded] = {};
    alignas(16) double deps_const[kPadded] = {};
    alignas(16) double deps_rate[kPadded] = {};
    int rate_pairs = 0;  // pairs of terms from this one on have no rate coefficients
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
        p.ll_of[i] = find_or_add(p.ll, p.ll_count, whole_multiplier(t.l_mult[i]),
                                 whole_multiplier(t.lp_mult[i]), 0);
        p.fdo_of[i] = find_or_add(p.fdo, p.fdo_count, whole_multiplier(t.f_mult[i]),
                                  whole_multiplier(t.d_mult[i]), whole_multiplier(t.om_mult[i]));
        p.dpsi_const[i] = t.dpsi_const[i];
        p.dpsi_rate[i] = t.dpsi_rate[i];
        p.deps_const[i] = t.deps_const[i];
        p.deps_rate[i] = t.deps_rate[i];
        if (t.dpsi_rate[i] != 0.0 || t.deps_rate[i] != 0.0) p.rate_pairs = i / 2 + 1;
    }
    return p;
}

const Plan kPlan = make_plan(kTable);

// exp(i*k*x) for k = -kMaxMultiple..kMaxMultiple, indexed by k.
struct Powers {
    Cplx p[2 * kMaxMultiple + 1];
    explicit Powers(double x) {
        Cplx* const zero = p + kMaxMultiple;
        zero[0] = {1.0, 0.0};
        zero[1] = {std::cos(x), std::sin(x)};
        zero[2] = mul(zero[1], zero[1]);
        zero[3] = mul(zero[2], zero[1]);
        zero[4] = mul(zero[2], zero[2]);
        for (int k = 1; k <= kMaxMultiple; ++k) zero[-k] = {zero[k].re, -zero[k].im};
    }
    const Cplx& operator()(int k) const { return p[kMaxMultiple + k]; }
};

// Two doubles handled by one instruction where the machine allows (GCC and
// Clang vector extension; element-wise IEEE arithmetic, so the results are
// those of the scalar operations).  Lane 0 takes the even terms, lane 1 the
// odd ones.
typedef double Pair __attribute__((vector_size(16)));

inline Pair load_pair(const double* p) {
    Pair v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// 0.0001 arcsec to radians, as ((x / 36000000) * pi / 180): 36e6 tenths of a
// milliarcsecond make a degree.
inline double tenth_mas_to_rad(double x) { return (x / 36000000.0) * PI / 180.0; }

}  // namespace

const NutationTable& nutation_table() { return kTable; }

NutationAngles nutation_iau1980(double t_tt) {
    const FundamentalArguments a = fundamental_arguments(t_tt);
    const Powers l(a.l), lp(a.lp), f(a.f), d(a.d), om(a.om);

    // The distinct (l, l') and (F, D, Om) combinations, as separate real
    // and imaginary parts.
    double ll_re[kNutationTermCount], ll_im[kNutationTermCount];
    for (int k = 0; k < kPlan.ll_count; ++k) {
        const int* m = kPlan.ll[k].mult;
        const Cplx c = mul(l(m[0]), lp(m[1]));
        ll_re[k] = c.re;
        ll_im[k] = c.im;
    }
    double fdo_re[kNutationTermCount], fdo_im[kNutationTermCount];
    for (int k = 0; k < kPlan.fdo_count; ++k) {
        const int* m = kPlan.fdo[k].mult;
        const Cplx c = mul(mul(f(m[0]), d(m[1])), om(m[2]));
        fdo_re[k] = c.re;
        fdo_im[k] = c.im;
    }

    // Each term's exp(i theta) = (l, l') combination x (F, D, Om)
    // combination, then sum((c + r T) sin theta) = sum(c sin theta) +
    // T sum(r sin theta), likewise for the cosines.  Only the leading terms
    // have rates.  Terms go in pairs, even and odd ones to separate partial
    // sums; the order of summation only affects rounding, far below 1e-15 rad.
    Pair psi_c = {0.0, 0.0}, psi_r = {0.0, 0.0}, eps_c = {0.0, 0.0}, eps_r = {0.0, 0.0};
    for (int i = 0; i < Plan::kPadded; i += 2) {
        const int a0 = kPlan.ll_of[i], a1 = kPlan.ll_of[i + 1];
        const int b0 = kPlan.fdo_of[i], b1 = kPlan.fdo_of[i + 1];
        const Pair lre = {ll_re[a0], ll_re[a1]}, lim = {ll_im[a0], ll_im[a1]};
        const Pair fre = {fdo_re[b0], fdo_re[b1]}, fim = {fdo_im[b0], fdo_im[b1]};
        const Pair cos_theta = lre * fre - lim * fim;
        const Pair sin_theta = lre * fim + lim * fre;
        psi_c += load_pair(kPlan.dpsi_const + i) * sin_theta;
        eps_c += load_pair(kPlan.deps_const + i) * cos_theta;
        if (i < 2 * kPlan.rate_pairs) {
            psi_r += load_pair(kPlan.dpsi_rate + i) * sin_theta;
            eps_r += load_pair(kPlan.deps_rate + i) * cos_theta;
        }
    }
    const double psi = (psi_c[0] + psi_c[1]) + (psi_r[0] + psi_r[1]) * t_tt;
    const double eps = (eps_c[0] + eps_c[1]) + (eps_r[0] + eps_r[1]) * t_tt;
    return {tenth_mas_to_rad(psi), tenth_mas_to_rad(eps)};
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
