#include "nutation.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "../time/constants.hpp"
#include "fundamental_arguments.hpp"
#include "sincos_pair.hpp"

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
// each is formed once per call from its non-zero factors only.  The terms
// of one (l, l') combination L are summed first, as
//   sum c_i Im(L F_i) = Im(L sum c_i F_i),  sum c_i Re(L F_i) = Re(L sum c_i F_i),
// so a term costs a scaled addition of its (F, D, Om) combination F_i and
// each group one complex product.  The plan (which combinations, which
// terms in which group) is worked out at compile time from the table and
// the evaluation is unrolled over it: straight-line arithmetic.

constexpr int kMaxMultiple = 4;
constexpr int kTerms = kNutationTermCount;

struct Cplx {
    double re, im;  // cos, sin
};

inline Cplx mul(Cplx a, Cplx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

inline Pair as_pair(Cplx c) { return Pair{c.re, c.im}; }

// A product of powers exp(i*k*x_arg) over the non-zero multipliers of up to
// three fundamental arguments (0 l, 1 l', 2 F, 3 D, 4 Om).
struct Combo {
    int mult[3] = {};  // the multipliers, zeros included, to recognise the combination
    int factors = 0;
    int arg[3] = {};
    int k[3] = {};
};

struct Plan {
    Combo ll[kTerms];   // distinct (l, l') combinations
    Combo fdo[kTerms];  // distinct (F, D, Om) combinations
    int ll_count = 0, fdo_count = 0;
    // Per term: its two combinations and its coefficients.
    int ll_of[kTerms] = {};
    int fdo_of[kTerms] = {};
    double dpsi_const[kTerms] = {}, dpsi_rate[kTerms] = {};
    double deps_const[kTerms] = {}, deps_rate[kTerms] = {};
    // The terms grouped by (l, l') combination, in table order within a
    // group: group g is order[group_begin[g] .. group_begin[g + 1]).
    int order[kTerms] = {};
    int group_begin[kTerms + 1] = {};
};

// Not constexpr: reaching it in a constant expression stops the build.
int multiplier_out_of_range() { throw std::logic_error("nutation multiplier out of range"); }

constexpr int whole_multiplier(double m) {
    return (m >= -kMaxMultiple && m <= kMaxMultiple && m == static_cast<int>(m))
               ? static_cast<int>(m)
               : multiplier_out_of_range();
}

// The index of the combination of multipliers m[0..2] of the arguments
// first_arg, first_arg + 1, first_arg + 2, adding it if it is new.
constexpr int find_or_add(Combo* combos, int& count, int first_arg, const int (&m)[3]) {
    for (int i = 0; i < count; ++i) {
        if (combos[i].mult[0] == m[0] && combos[i].mult[1] == m[1] && combos[i].mult[2] == m[2]) {
            return i;
        }
    }
    Combo& c = combos[count];
    for (int j = 0; j < 3; ++j) {
        c.mult[j] = m[j];
        if (m[j] != 0) {
            c.arg[c.factors] = first_arg + j;
            c.k[c.factors] = m[j];
            ++c.factors;
        }
    }
    return count++;
}

constexpr Plan make_plan() {
    Plan p{};
    for (int i = 0; i < kTerms; ++i) {
        const double* row = kNutationRows[i];
        const int ll[3] = {whole_multiplier(row[0]), whole_multiplier(row[1]), 0};
        const int fdo[3] = {whole_multiplier(row[2]), whole_multiplier(row[3]),
                            whole_multiplier(row[4])};
        p.ll_of[i] = find_or_add(p.ll, p.ll_count, 0, ll);
        p.fdo_of[i] = find_or_add(p.fdo, p.fdo_count, 2, fdo);
        p.dpsi_const[i] = row[5];
        p.dpsi_rate[i] = row[6];
        p.deps_const[i] = row[7];
        p.deps_rate[i] = row[8];
    }
    int n = 0;
    for (int g = 0; g < p.ll_count; ++g) {
        p.group_begin[g] = n;
        for (int i = 0; i < kTerms; ++i) {
            if (p.ll_of[i] == g) p.order[n++] = i;
        }
    }
    p.group_begin[p.ll_count] = n;
    return p;
}

constexpr Plan kPlan = make_plan();

// exp(i*k*x) for k = -kMaxMultiple..kMaxMultiple.
struct Powers {
    Cplx p[2 * kMaxMultiple + 1];
    Powers(double cos_x, double sin_x) {
        Cplx* const zero = p + kMaxMultiple;
        zero[0] = {1.0, 0.0};
        zero[1] = {cos_x, sin_x};
        zero[2] = mul(zero[1], zero[1]);
        zero[3] = mul(zero[2], zero[1]);
        zero[4] = mul(zero[2], zero[2]);
        for (int k = 1; k <= kMaxMultiple; ++k) zero[-k] = {zero[k].re, -zero[k].im};
    }
    Cplx operator()(int k) const { return p[kMaxMultiple + k]; }
};

// Combination K of the (l, l') list (FDO false) or of the (F, D, Om) list
// (FDO true): the product of its non-zero factors, exact where there is none
// or one.
template <bool FDO, std::size_t K>
Cplx combination(const Powers (&pw)[5]) {
    constexpr const Combo& C = FDO ? kPlan.fdo[K] : kPlan.ll[K];
    if constexpr (C.factors == 0) {
        return {1.0, 0.0};
    } else if constexpr (C.factors == 1) {
        return pw[C.arg[0]](C.k[0]);
    } else if constexpr (C.factors == 2) {
        return mul(pw[C.arg[0]](C.k[0]), pw[C.arg[1]](C.k[1]));
    } else {
        return mul(mul(pw[C.arg[0]](C.k[0]), pw[C.arg[1]](C.k[1])), pw[C.arg[2]](C.k[2]));
    }
}

// All combinations of a list, as (cos, sin) pairs.
template <bool FDO, std::size_t... K>
void combinations(const Powers (&pw)[5], Pair* out, std::index_sequence<K...>) {
    ((out[K] = as_pair(combination<FDO, K>(pw))), ...);
}

// Sums over the series in 0.0001 arcsec: constant and rate parts of both
// angles, sum((c + r T) sin theta) = sum(c sin theta) + T sum(r sin theta).
struct Sums {
    double psi_c = 0.0, psi_r = 0.0, eps_c = 0.0, eps_r = 0.0;
};

// The sums c_i F_i over the terms of a group, as complex numbers (Pair).
struct GroupSums {
    Pair psi_c = {0.0, 0.0}, psi_r = {0.0, 0.0}, eps_c = {0.0, 0.0}, eps_r = {0.0, 0.0};
};

// Term I (its index in the table): add its coefficients times its (F, D,
// Om) combination; zero coefficients are left out at compile time.
template <int I>
void add_term(const Pair* fdo, GroupSums& g) {
    const Pair f = fdo[kPlan.fdo_of[I]];
    if constexpr (kPlan.dpsi_const[I] != 0.0) g.psi_c += kPlan.dpsi_const[I] * f;
    if constexpr (kPlan.deps_const[I] != 0.0) g.eps_c += kPlan.deps_const[I] * f;
    if constexpr (kPlan.dpsi_rate[I] != 0.0) g.psi_r += kPlan.dpsi_rate[I] * f;
    if constexpr (kPlan.deps_rate[I] != 0.0) g.eps_r += kPlan.deps_rate[I] * f;
}

template <int Begin, std::size_t... K>
void add_group_terms(const Pair* fdo, GroupSums& g, std::index_sequence<K...>) {
    (add_term<kPlan.order[Begin + K]>(fdo, g), ...);
}

// Group G: sum its terms, then turn by its (l, l') combination L:
// Im(L P) for the sines, Re(L P) for the cosines.
template <std::size_t G>
void add_group(const Pair* ll, const Pair* fdo, Sums& s) {
    constexpr int begin = kPlan.group_begin[G], end = kPlan.group_begin[G + 1];
    GroupSums g;
    add_group_terms<begin>(fdo, g, std::make_index_sequence<end - begin>());
    const double cos_l = ll[G][0], sin_l = ll[G][1];
    s.psi_c += cos_l * g.psi_c[1] + sin_l * g.psi_c[0];
    s.psi_r += cos_l * g.psi_r[1] + sin_l * g.psi_r[0];
    s.eps_c += cos_l * g.eps_c[0] - sin_l * g.eps_c[1];
    s.eps_r += cos_l * g.eps_r[0] - sin_l * g.eps_r[1];
}

template <std::size_t... G>
void add_groups(const Pair* ll, const Pair* fdo, Sums& s, std::index_sequence<G...>) {
    (add_group<G>(ll, fdo, s), ...);
}

// 0.0001 arcsec to radians, as ((x / 36000000) * pi / 180): 36e6 tenths of a
// milliarcsecond make a degree.
inline double tenth_mas_to_rad(double x) { return (x / 36000000.0) * PI / 180.0; }

}  // namespace

const NutationTable& nutation_table() { return kTable; }

NutationAngles nutation_iau1980(double t_tt) {
    const FundamentalArguments a = fundamental_arguments(t_tt);
    const SinCos l_lp = sincos_pair(Pair{a.l, a.lp});
    const SinCos f_d = sincos_pair(Pair{a.f, a.d});
    const SinCos om = sincos_pair(Pair{a.om, a.om});  // five arguments, so one lane is spare
    const Powers pw[5] = {Powers(l_lp.cos[0], l_lp.sin[0]), Powers(l_lp.cos[1], l_lp.sin[1]),
                          Powers(f_d.cos[0], f_d.sin[0]), Powers(f_d.cos[1], f_d.sin[1]),
                          Powers(om.cos[0], om.sin[0])};

    Pair ll[kPlan.ll_count];
    combinations<false>(pw, ll, std::make_index_sequence<kPlan.ll_count>());
    Pair fdo[kPlan.fdo_count];
    combinations<true>(pw, fdo, std::make_index_sequence<kPlan.fdo_count>());

    // The order of summation only affects rounding, far below 1e-15 rad.
    Sums s;
    add_groups(ll, fdo, s, std::make_index_sequence<kPlan.ll_count>());
    const double psi = s.psi_c + s.psi_r * t_tt;
    const double eps = s.eps_c + s.eps_r * t_tt;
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
