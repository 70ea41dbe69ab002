// The IAU 1980 nutation series by angle addition, on the lane type of
// src/time/lanes.hpp: one instant (double) or several at once (a vector),
// each lane performing the operations of the one-instant evaluation in the
// same order, so every lane gives the same bits.  Internal to the library:
// included by nutation.cpp and by the update pipeline (datetime.cpp), which
// inline it whole.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "../time/constants.hpp"
#include "../time/lanes.hpp"
#include "fundamental_arguments.hpp"
#include "sincos_pair.hpp"

namespace tellurix {
namespace nutation_series {

#include "nutation_table.inc"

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

template <class V>
struct Cplx {
    V re, im;  // cos, sin
};

template <class V>
TELLURIX_ALWAYS_INLINE Cplx<V> mul(Cplx<V> a, Cplx<V> b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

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
inline int multiplier_out_of_range() { throw std::logic_error("nutation multiplier out of range"); }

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

inline constexpr Plan kPlan = make_plan();

// exp(i*k*x) for k = -kMaxMultiple..kMaxMultiple.
template <class V>
struct Powers {
    Cplx<V> p[2 * kMaxMultiple + 1];
    Powers(V cos_x, V sin_x) {
        Cplx<V>* const zero = p + kMaxMultiple;
        zero[0] = {V{} + 1.0, V{}};
        zero[1] = {cos_x, sin_x};
        zero[2] = mul(zero[1], zero[1]);
        zero[3] = mul(zero[2], zero[1]);
        zero[4] = mul(zero[2], zero[2]);
        for (int k = 1; k <= kMaxMultiple; ++k) zero[-k] = {zero[k].re, -zero[k].im};
    }
    Cplx<V> operator()(int k) const { return p[kMaxMultiple + k]; }
};

// Combination K of the (l, l') list (FDO false) or of the (F, D, Om) list
// (FDO true): the product of its non-zero factors, exact where there is none
// or one.
template <bool FDO, std::size_t K, class V>
TELLURIX_ALWAYS_INLINE Cplx<V> combination(const Powers<V> (&pw)[5]) {
    constexpr const Combo& C = FDO ? kPlan.fdo[K] : kPlan.ll[K];
    if constexpr (C.factors == 0) {
        return {V{} + 1.0, V{}};
    } else if constexpr (C.factors == 1) {
        return pw[C.arg[0]](C.k[0]);
    } else if constexpr (C.factors == 2) {
        return mul(pw[C.arg[0]](C.k[0]), pw[C.arg[1]](C.k[1]));
    } else {
        return mul(mul(pw[C.arg[0]](C.k[0]), pw[C.arg[1]](C.k[1])), pw[C.arg[2]](C.k[2]));
    }
}

// A complex number of one instant held as two lanes (cos, sin), whose
// scaled additions are one two-lane instruction each.
using CplxInLanes = Lanes2;

// How a complex number is kept once formed: for one instant as CplxInLanes;
// for several as a Cplx of lanes.  The arithmetic on each double is the same.
template <class V>
struct Packed {
    using type = Cplx<V>;
    static Cplx<V> pack(Cplx<V> c) { return c; }
};
template <>
struct Packed<double> {
    using type = CplxInLanes;
    static CplxInLanes pack(Cplx<double> c) { return CplxInLanes{c.re, c.im}; }
};
template <class V>
using PackedOf = typename Packed<V>::type;

template <class V>
TELLURIX_ALWAYS_INLINE V cos_of(const Cplx<V>& c) { return c.re; }
template <class V>
TELLURIX_ALWAYS_INLINE V sin_of(const Cplx<V>& c) { return c.im; }
TELLURIX_ALWAYS_INLINE double cos_of(const CplxInLanes& c) { return c[0]; }
TELLURIX_ALWAYS_INLINE double sin_of(const CplxInLanes& c) { return c[1]; }

// sum += c * f, element by element.
template <class V>
TELLURIX_ALWAYS_INLINE void add_scaled(Cplx<V>& sum, double c, const Cplx<V>& f) {
    sum.re += c * f.re;
    sum.im += c * f.im;
}
TELLURIX_ALWAYS_INLINE void add_scaled(CplxInLanes& sum, double c, const CplxInLanes& f) { sum += c * f; }

// All combinations of a list.
template <bool FDO, class V, std::size_t... K>
TELLURIX_ALWAYS_INLINE void combinations(const Powers<V> (&pw)[5], PackedOf<V>* out, std::index_sequence<K...>) {
    ((out[K] = Packed<V>::pack(combination<FDO, K>(pw))), ...);
}

// Sums over the series in 0.0001 arcsec: constant and rate parts of both
// angles, sum((c + r T) sin theta) = sum(c sin theta) + T sum(r sin theta).
template <class V>
struct Sums {
    V psi_c{}, psi_r{}, eps_c{}, eps_r{};
};

// The sums c_i F_i over the terms of a group, as complex numbers.
template <class V>
struct GroupSums {
    PackedOf<V> psi_c{}, psi_r{}, eps_c{}, eps_r{};
};

// Term I (its index in the table): add its coefficients times its (F, D,
// Om) combination; zero coefficients are left out at compile time.  In the
// group whose (l, l') combination is 1 only the sines of the longitude sums
// and the cosines of the obliquity sums are used (add_group), so with lanes
// of their own the other halves are not formed.
template <int I, class V>
TELLURIX_ALWAYS_INLINE void add_term(const PackedOf<V>* fdo, GroupSums<V>& g) {
    const PackedOf<V> f = fdo[kPlan.fdo_of[I]];
    if constexpr (!std::is_same_v<V, double> && kPlan.ll[kPlan.ll_of[I]].factors == 0) {
        if constexpr (kPlan.dpsi_const[I] != 0.0) g.psi_c.im += kPlan.dpsi_const[I] * f.im;
        if constexpr (kPlan.deps_const[I] != 0.0) g.eps_c.re += kPlan.deps_const[I] * f.re;
        if constexpr (kPlan.dpsi_rate[I] != 0.0) g.psi_r.im += kPlan.dpsi_rate[I] * f.im;
        if constexpr (kPlan.deps_rate[I] != 0.0) g.eps_r.re += kPlan.deps_rate[I] * f.re;
    } else {
        if constexpr (kPlan.dpsi_const[I] != 0.0) add_scaled(g.psi_c, kPlan.dpsi_const[I], f);
        if constexpr (kPlan.deps_const[I] != 0.0) add_scaled(g.eps_c, kPlan.deps_const[I], f);
        if constexpr (kPlan.dpsi_rate[I] != 0.0) add_scaled(g.psi_r, kPlan.dpsi_rate[I], f);
        if constexpr (kPlan.deps_rate[I] != 0.0) add_scaled(g.eps_r, kPlan.deps_rate[I], f);
    }
}

template <int Begin, class V, std::size_t... K>
TELLURIX_ALWAYS_INLINE void add_group_terms(const PackedOf<V>* fdo, GroupSums<V>& g, std::index_sequence<K...>) {
    (add_term<kPlan.order[Begin + K], V>(fdo, g), ...);
}

// Group G: sum its terms, then turn by its (l, l') combination L:
// Im(L P) for the sines, Re(L P) for the cosines.  Where L is 1 these are
// Im(P) and Re(P) themselves: the same bits as 1 * Im(P) + 0 * Re(P), since
// the group comes first in the table (its first row is the 18.6-year term
// in Om) and adding it to the zero sum turns a signed zero into +0 alike.
template <std::size_t G, class V>
TELLURIX_ALWAYS_INLINE void add_group(const PackedOf<V>* ll, const PackedOf<V>* fdo, Sums<V>& s) {
    constexpr int begin = kPlan.group_begin[G], end = kPlan.group_begin[G + 1];
    GroupSums<V> g;
    add_group_terms<begin, V>(fdo, g, std::make_index_sequence<end - begin>());
    if constexpr (kPlan.ll[G].factors == 0) {
        static_assert(G == 0, "the group of l = l' = 0 must come first");
        s.psi_c += sin_of(g.psi_c);
        s.psi_r += sin_of(g.psi_r);
        s.eps_c += cos_of(g.eps_c);
        s.eps_r += cos_of(g.eps_r);
    } else {
        const V cos_l = cos_of(ll[G]), sin_l = sin_of(ll[G]);
        s.psi_c += cos_l * sin_of(g.psi_c) + sin_l * cos_of(g.psi_c);
        s.psi_r += cos_l * sin_of(g.psi_r) + sin_l * cos_of(g.psi_r);
        s.eps_c += cos_l * cos_of(g.eps_c) - sin_l * sin_of(g.eps_c);
        s.eps_r += cos_l * cos_of(g.eps_r) - sin_l * sin_of(g.eps_r);
    }
}

template <class V, std::size_t... G>
TELLURIX_ALWAYS_INLINE void add_groups(const PackedOf<V>* ll, const PackedOf<V>* fdo, Sums<V>& s, std::index_sequence<G...>) {
    (add_group<G, V>(ll, fdo, s), ...);
}

// 0.0001 arcsec to radians, as ((x / 36000000) * pi / 180): 36e6 tenths of a
// milliarcsecond make a degree.
template <class V>
TELLURIX_ALWAYS_INLINE V tenth_mas_to_rad(V x) {
    return (x / 36000000.0) * PI / 180.0;
}

}  // namespace nutation_series

template <class V>
struct NutationAnglesOf {
    V dpsi;  // nutation in longitude, rad
    V deps;  // nutation in obliquity, rad
};

// The sines and cosines of the five fundamental arguments (l, l', F, D, Om).
// One instant: two at a time, as three two-lane calls, each taking the
// library's for both lanes if either is beyond the reduction.  Several:
// lane by lane, with `beyond` marking the lanes where any argument is
// beyond the reduction (their values are meaningless; the caller computes
// those instants one at a time).
TELLURIX_ALWAYS_INLINE void sincos_of_arguments(const FundamentalArgumentsOf<double>& a, SinCosOf<double> (&out)[5],
                                bool& beyond) {
    const SinCos l_lp = sincos_pair(TwoArguments{a.l, a.lp});
    const SinCos f_d = sincos_pair(TwoArguments{a.f, a.d});
    const SinCos om = sincos_pair(TwoArguments{a.om, a.om});  // five arguments, so one lane is spare
    out[0] = {l_lp.sin[0], l_lp.cos[0]};
    out[1] = {l_lp.sin[1], l_lp.cos[1]};
    out[2] = {f_d.sin[0], f_d.cos[0]};
    out[3] = {f_d.sin[1], f_d.cos[1]};
    out[4] = {om.sin[0], om.cos[0]};
    beyond = false;
}
template <class V>
TELLURIX_ALWAYS_INLINE void sincos_of_arguments(const FundamentalArgumentsOf<V>& a, SinCosOf<V> (&out)[5],
                                MaskOf<V>& beyond) {
    const V x[5] = {a.l, a.lp, a.f, a.d, a.om};
    beyond = beyond_reduction(x[0]);
    for (int j = 1; j < 5; ++j) beyond = mask_or(beyond, beyond_reduction(x[j]));
    for (int j = 0; j < 5; ++j) out[j] = sincos_reduced(x[j]);
}

// Nutation (rad) at t_tt Julian centuries of TT since J2000.0, from the
// sines and cosines of the fundamental arguments at t_tt.
template <class V>
TELLURIX_ALWAYS_INLINE NutationAnglesOf<V> nutation_from_sincos(const SinCosOf<V> (&sc)[5], V t_tt) {
    using namespace nutation_series;
    const Powers<V> pw[5] = {Powers<V>(sc[0].cos, sc[0].sin), Powers<V>(sc[1].cos, sc[1].sin),
                             Powers<V>(sc[2].cos, sc[2].sin), Powers<V>(sc[3].cos, sc[3].sin),
                             Powers<V>(sc[4].cos, sc[4].sin)};

    PackedOf<V> ll[kPlan.ll_count];
    combinations<false>(pw, ll, std::make_index_sequence<kPlan.ll_count>());
    PackedOf<V> fdo[kPlan.fdo_count];
    combinations<true>(pw, fdo, std::make_index_sequence<kPlan.fdo_count>());

    // The order of summation only affects rounding, far below 1e-15 rad.
    Sums<V> s;
    add_groups<V>(ll, fdo, s, std::make_index_sequence<kPlan.ll_count>());
    const V psi = s.psi_c + s.psi_r * t_tt;
    const V eps = s.eps_c + s.eps_r * t_tt;
    return {tenth_mas_to_rad(psi), tenth_mas_to_rad(eps)};
}

}  // namespace tellurix
