#include "nutation.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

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
// each is formed once per call from its non-zero factors only, then every
// term costs one complex product.  The plan of which combination each term
// uses is worked out at compile time from the table, and the evaluation is
// unrolled over it, so the generated code is straight-line arithmetic.

constexpr int kMaxMultiple = 4;
constexpr int kTerms = kNutationTermCount;
constexpr int kPaddedTerms = (kTerms + 1) / 2 * 2;  // terms go in pairs

struct Cplx {
    double re, im;  // cos, sin
};

inline Cplx mul(Cplx a, Cplx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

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
    // Per term, padded with a term of zero coefficients to an even count.
    int ll_of[kPaddedTerms] = {};
    int fdo_of[kPaddedTerms] = {};
    double dpsi_const[kPaddedTerms] = {}, dpsi_rate[kPaddedTerms] = {};
    double deps_const[kPaddedTerms] = {}, deps_rate[kPaddedTerms] = {};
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
    return p;
}

constexpr Plan kPlan = make_plan();

// exp(i*k*x) for k = -kMaxMultiple..kMaxMultiple.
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

template <bool FDO, std::size_t... K>
void combinations(const Powers (&pw)[5], double* re, double* im, std::index_sequence<K...>) {
    const Cplx c[] = {combination<FDO, K>(pw)...};
    ((re[K] = c[K].re, im[K] = c[K].im), ...);
}

// Two doubles handled by one instruction where the machine allows (GCC and
// Clang vector extension; element-wise IEEE arithmetic, so the results are
// those of the scalar operations).  Lane 0 takes the even terms, lane 1 the
// odd ones.
typedef double Pair __attribute__((vector_size(16)));

struct Sums {
    Pair psi_c = {0.0, 0.0}, psi_r = {0.0, 0.0}, eps_c = {0.0, 0.0}, eps_r = {0.0, 0.0};
};

// Terms I and I + 1: exp(i theta) = (l, l') combination x (F, D, Om)
// combination, then (c + r T) sin theta and cos theta summed as
// sum(c sin theta) + T sum(r sin theta).  Rate parts only where a rate is
// non-zero.
template <std::size_t I>
void add_term_pair(const double* ll_re, const double* ll_im, const double* fdo_re,
                   const double* fdo_im, Sums& s) {
    constexpr int a0 = kPlan.ll_of[I], a1 = kPlan.ll_of[I + 1];
    constexpr int b0 = kPlan.fdo_of[I], b1 = kPlan.fdo_of[I + 1];
    const Pair lre = {ll_re[a0], ll_re[a1]}, lim = {ll_im[a0], ll_im[a1]};
    const Pair fre = {fdo_re[b0], fdo_re[b1]}, fim = {fdo_im[b0], fdo_im[b1]};
    const Pair cos_theta = lre * fre - lim * fim;
    const Pair sin_theta = lre * fim + lim * fre;
    constexpr Pair dpsi_const = {kPlan.dpsi_const[I], kPlan.dpsi_const[I + 1]};
    constexpr Pair deps_const = {kPlan.deps_const[I], kPlan.deps_const[I + 1]};
    s.psi_c += dpsi_const * sin_theta;
    s.eps_c += deps_const * cos_theta;
    if constexpr (kPlan.dpsi_rate[I] != 0.0 || kPlan.dpsi_rate[I + 1] != 0.0 ||
                  kPlan.deps_rate[I] != 0.0 || kPlan.deps_rate[I + 1] != 0.0) {
        constexpr Pair dpsi_rate = {kPlan.dpsi_rate[I], kPlan.dpsi_rate[I + 1]};
        constexpr Pair deps_rate = {kPlan.deps_rate[I], kPlan.deps_rate[I + 1]};
        s.psi_r += dpsi_rate * sin_theta;
        s.eps_r += deps_rate * cos_theta;
    }
}

template <std::size_t... P>
void add_terms(const double* ll_re, const double* ll_im, const double* fdo_re, const double* fdo_im,
               Sums& s, std::index_sequence<P...>) {
    (add_term_pair<2 * P>(ll_re, ll_im, fdo_re, fdo_im, s), ...);
}

// 0.0001 arcsec to radians, as ((x / 36000000) * pi / 180): 36e6 tenths of a
// milliarcsecond make a degree.
inline double tenth_mas_to_rad(double x) { return (x / 36000000.0) * PI / 180.0; }

}  // namespace

const NutationTable& nutation_table() { return kTable; }

NutationAngles nutation_iau1980(double t_tt) {
    const FundamentalArguments a = fundamental_arguments(t_tt);
    const Powers pw[5] = {Powers(a.l), Powers(a.lp), Powers(a.f), Powers(a.d), Powers(a.om)};

    double ll_re[kPlan.ll_count], ll_im[kPlan.ll_count];
    combinations<false>(pw, ll_re, ll_im, std::make_index_sequence<kPlan.ll_count>());
    double fdo_re[kPlan.fdo_count], fdo_im[kPlan.fdo_count];
    combinations<true>(pw, fdo_re, fdo_im, std::make_index_sequence<kPlan.fdo_count>());

    // Even and odd terms go to separate partial sums, which halves the
    // chain of dependent additions; the order of summation only affects
    // rounding, far below 1e-15 rad.
    Sums s;
    add_terms(ll_re, ll_im, fdo_re, fdo_im, s, std::make_index_sequence<kPaddedTerms / 2>());
    const double psi = (s.psi_c[0] + s.psi_c[1]) + (s.psi_r[0] + s.psi_r[1]) * t_tt;
    const double eps = (s.eps_c[0] + s.eps_c[1]) + (s.eps_r[0] + s.eps_r[1]) * t_tt;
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
