#include "pass_search.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "../frames/vector_rotation.hpp"
#include "../geodesy/geodesy_paths.hpp"

#include "../time/constants.hpp"

namespace tellurix::passes {

namespace {

using Sample = SatelliteSearch::Sample;

// The Earth's gravitational parameter, km^3/s^2 (WGS 84, NIMA TR8350.2,
// 3rd ed., 2000, table 3.1).  It sets only the sampling step.
constexpr double kMuKm3PerS2 = 398600.4418;

// The step as a fraction of the orbit's time at its perigee angular speed.
constexpr double kStepsPerTurn = 20.0;
// The largest distance (km) allowed between the interpolant of the Kepler
// orbit through a satellite's state and that orbit.
constexpr double kInterpolationErrorKm = 1e-6;

// Rises and sets are found to within this (s); culminations until the
// elevation at both ends of their bracket is within kElevationTolerance of
// the highest point, or the bracket is kExtremumTolerance wide (s).
constexpr double kCrossingTolerance = 1e-6;
constexpr double kExtremumTolerance = 1e-7;
constexpr double kElevationTolerance = 1e-10;
// More than enough for bisection from the largest step to the tolerances.
constexpr int kMaxIterations = 200;
// Stands for a zero rate of elevation (rad/s) on the falling side.
constexpr double kTinyRate = 1e-300;

double norm3(const double a[3]) { return std::sqrt((a[0] * a[0] + a[1] * a[1]) + a[2] * a[2]); }

// How a station sees a state: elevation, its rate, azimuth and range.
Sample view_of(const geodesy::Station& s, const double r[3], const double v[3]) {
    double local[3], local_rate[3];
    geodesy::local_of(s, r, local);
    geodesy::local_direction_of(s, v, local_rate);
    const geodesy::LookAngles a = geodesy::look_angles_of(local);
    const geodesy::LookRates d = geodesy::look_rates_of(local, local_rate, a);
    return Sample{0.0, a.elevation, d.elevation_rate, a.azimuth, a.range};
}

// Narrows the bracket [lo, hi] of a sign change of a function g of the
// samples (on lo's side where g(s) >= 0 is as at lo) until done(lo, hi).
// Each step starts from the last point found: a Newton step where slope(s)
// gives g's derivative, else the secant through the last two points; a
// step shorter than min_step / 2 is lengthened to it, towards the other
// end (so a converged estimate is bracketed from both sides at once).  As
// in Brent's method (Algorithms for Minimization without Derivatives,
// 1973, ch. 4), a step that leaves the bracket, or is not shorter than half
// the step before the last, gives way to bisection.
template <class Eval, class G, class Slope, class Done>
void narrow(const Eval& eval, const G& g, const Slope& slope, const Done& done, double min_step, Sample& lo,
            Sample& hi) {
    const bool lo_side = g(lo) >= 0.0;
    // The last two points, the end nearer the zero first.
    const bool start_lo = std::fabs(g(lo)) <= std::fabs(g(hi));
    Sample last = start_lo ? lo : hi, before = start_lo ? hi : lo;
    double last_step = hi.u - lo.u, step_before = last_step;
    for (int i = 0; i < kMaxIterations && !done(lo, hi); ++i) {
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

// The position in its plane (x towards perigee, km) of the Kepler orbit of
// semi-major axis a (km), eccentricity e < 1 and mean motion n (rad/s), t
// seconds after perigee: Kepler's equation M = E - e sin E by Newton steps
// kept inside [M - e, M + e], where E lies since |E - M| = |e sin E| <= e,
// to 1e-12 rad (some 1e-8 km on the orbits here, far below the distances
// measured with it).
void kepler_position(double a, double e, double n, double t, double& x, double& y) {
    const double m = n * t;
    double lo = m - e, hi = m + e, big_e = m;
    for (int i = 0; i < 60; ++i) {
        const double f = big_e - e * std::sin(big_e) - m;
        if (f > 0.0) {
            hi = big_e;
        } else {
            lo = big_e;
        }
        double next = big_e - f / (1.0 - e * std::cos(big_e));
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        const bool done = std::fabs(next - big_e) <= 1e-12 * (1.0 + std::fabs(big_e));
        big_e = next;
        if (done) break;
    }
    x = a * (std::cos(big_e) - e);
    y = a * std::sqrt((1.0 - e) * (1.0 + e)) * std::sin(big_e);
}

// The largest distance (km) between the Kepler orbit (a, e, n) and the
// polynomial of degree 11 through its positions at twelve nodes step
// seconds apart, on the interval between the sixth and seventh node, with
// the perigee at the middle, at a quarter or at the start of that
// interval, where the interpolant is worst (Runge's error grows with the
// derivatives of the motion, largest at perigee); sampled at a quarter,
// the middle and three quarters of the interval.  Barycentric form for
// equispaced nodes (Berrut and Trefethen 2004, SIAM Review 46, 501): the
// weights (-1)^i C(11, i).
double interpolation_error(double a, double e, double n, double step) {
    static constexpr double kWeights[2 * kNodesPerSide] = {1.0,    -11.0, 55.0,  -165.0, 330.0, -462.0,
                                                           462.0, -330.0, 165.0, -55.0,  11.0,  -1.0};
    static constexpr double kPhases[3] = {0.5, 0.25, 0.0};
    static constexpr double kPoints[3] = {0.25, 0.5, 0.75};
    double worst = 0.0;
    for (double phase : kPhases) {
        double x[2 * kNodesPerSide], y[2 * kNodesPerSide];
        for (int i = 0; i < 2 * kNodesPerSide; ++i) {
            kepler_position(a, e, n, (static_cast<double>(i - (kNodesPerSide - 1)) - phase) * step, x[i], y[i]);
        }
        for (double u : kPoints) {
            double sum = 0.0, sx = 0.0, sy = 0.0;
            for (int i = 0; i < 2 * kNodesPerSide; ++i) {
                const double c = kWeights[i] / (u - static_cast<double>(i - (kNodesPerSide - 1)));
                sum += c;
                sx += c * x[i];
                sy += c * y[i];
            }
            double tx, ty;
            kepler_position(a, e, n, (u - phase) * step, tx, ty);
            const double d = std::hypot(sx / sum - tx, sy / sum - ty);
            if (!(d <= worst)) worst = d;  // NaN wins
        }
    }
    return worst;
}

}  // namespace

std::int64_t sampling_step_seconds(const double r[3], const double v[3]) {
    const double h[3] = {r[1] * v[2] - r[2] * v[1], r[2] * v[0] - r[0] * v[2], r[0] * v[1] - r[1] * v[0]};
    const double momentum = norm3(h), radius = norm3(r), speed = norm3(v);
    const double energy = 0.5 * speed * speed - kMuKm3PerS2 / radius;
    // e^2 = 1 + 2 E h^2 / mu^2, r_p = (h^2 / mu) / (1 + e), and the angular
    // speed at perigee h / r_p^2.
    const double e2 = 1.0 + 2.0 * energy * (momentum / kMuKm3PerS2) * (momentum / kMuKm3PerS2);
    const double e = e2 > 0.0 ? std::sqrt(e2) : 0.0;
    const double perigee = (momentum * momentum / kMuKm3PerS2) / (1.0 + e);
    const double rate = momentum / (perigee * perigee);
    const double target = TWO_PI / (kStepsPerTurn * rate);  // s; NaN or 0 where rate is not finite and > 0
    std::int64_t step = kMaxStepSeconds;
    while (step > kMinStepSeconds && !(static_cast<double>(step) <= target)) step /= 2;
    // A bound orbit: halved until the interpolant of its Kepler orbit is
    // within kInterpolationErrorKm near perigee.
    if (energy < 0.0 && e < 1.0) {
        const double a = -kMuKm3PerS2 / (2.0 * energy);
        const double n = std::sqrt(kMuKm3PerS2 / a) / a;
        while (step > kMinStepSeconds &&
               !(interpolation_error(a, e, n, static_cast<double>(step)) <= kInterpolationErrorKm)) {
            step /= 2;
        }
    }
    return step;
}

SatelliteSearch::SatelliteSearch(std::int64_t satellite, std::int64_t step, double window, double min_elevation,
                                 const TransformPlan& to_itrf, const geodesy::Station* stations,
                                 std::size_t station_count, const RotationStep* rotation_steps,
                                 std::size_t rotation_step_count)
    : satellite_(satellite),
      step_(step),
      window_(window),
      mask_(min_elevation),
      stations_(stations),
      count_(station_count),
      rotation_steps_(rotation_steps),
      rotation_step_count_(rotation_step_count),
      plan_(to_itrf),
      elevation_(kRing * station_count),
      rate_(kRing * station_count),
      azimuth_(kRing * station_count),
      range_(kRing * station_count),
      open_(station_count) {
    // The intervals [j step, (j + 1) step] for j = 0 .. L - 1 cover the
    // window, L = ceil(window / step); nodes j - 5 .. j + 6 interpolate j.
    const std::int64_t intervals = static_cast<std::int64_t>(std::ceil(window / static_cast<double>(step)));
    last_second_ = (intervals - 1 + kNodesPerSide) * step;
}

void SatelliteSearch::add_node(const Node& n, std::vector<Pass>& out) {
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
    viewed_[at] = false;
    const std::int64_t a = node(kNodesPerSide - 1).second;
    if (held_ == kRing && a >= 0 && static_cast<double>(a) < window_) process_interval(out);
}

// The Newton form of the polynomial through the positions of the nodes
// order[0 .. n - 1] (each good), with x the node's second less base: its
// points z and coefficients c per component.
void SatelliteSearch::newton_form(const int* order, int n, std::int64_t base, double* z, double (*c)[kRing]) const {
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

void SatelliteSearch::view_node(int i) {
    const int at = slot(i);
    if (viewed_[at] || !node(i).good) return;
    viewed_[at] = true;
    // The velocity: the derivative at the node of the polynomial through
    // the good nodes around it (up to kNodesPerSide - 1 on each side, not
    // across a node without a state), so that the rates agree with the
    // positions; the propagator's own where fewer than four are good.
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
    double v[3] = {n.v[0], n.v[1], n.v[2]};
    if (count == 2 * kNodesPerSide - 1) {
        // All good: the derivative at the middle of eleven nodes a step
        // apart, by its fixed weights (Fornberg 1988, Math. Comp. 51, 699).
        static constexpr double kWeights[kNodesPerSide - 1] = {5.0 / 6.0, -5.0 / 21.0, 5.0 / 84.0, -5.0 / 504.0,
                                                               1.0 / 1260.0};
        const double per_step = 1.0 / static_cast<double>(step_);
        for (int k = 0; k < 3; ++k) {
            double d = 0.0;
            for (int j = kNodesPerSide - 2; j >= 0; --j) d += kWeights[j] * (node(i + j + 1).r[k] - node(i - j - 1).r[k]);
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
    double ri[3], vi[3];
    apply(n.rotation, plan_, n.r, v, ri, vi);
    // The stations in chunks, their angles and rates on lanes
    // (geodesy_paths.hpp: the bits of view_of's one-station functions).
    constexpr std::size_t kChunk = 64;
    for (std::size_t k = 0; k < count_; k += kChunk) {
        const std::size_t n = count_ - k < kChunk ? count_ - k : kChunk;
        double local[3][kChunk], local_rate[3][kChunk], result[6][kChunk];
        for (std::size_t q = 0; q < n; ++q) {
            double l[3], lr[3];
            geodesy::local_of(stations_[k + q], ri, l);
            geodesy::local_direction_of(stations_[k + q], vi, lr);
            for (int c = 0; c < 3; ++c) {
                local[c][q] = l[c];
                local_rate[c][q] = lr[c];
            }
        }
        double* const out[6] = {result[0], result[1], result[2], result[3], result[4], result[5]};
        geodesy::look_angles_many(local[0], local[1], local[2], local_rate[0], local_rate[1], local_rate[2], n, out);
        for (std::size_t q = 0; q < n; ++q) {
            store_view(at, k + q, Sample{0.0, result[1][q], result[5][q], result[0][q], result[2][q]});
        }
    }
}

void SatelliteSearch::store_view(int at, std::size_t k, const Sample& s) {
    const std::size_t j = static_cast<std::size_t>(at) * count_ + k;
    elevation_[j] = s.elevation;
    rate_[j] = s.rate;
    azimuth_[j] = s.azimuth;
    range_[j] = s.range;
}

Sample SatelliteSearch::node_sample(int i, std::size_t k) const {
    const std::size_t j = static_cast<std::size_t>(slot(i)) * count_ + k;
    return Sample{static_cast<double>(node(i).second - base_), elevation_[j], rate_[j], azimuth_[j], range_[j]};
}

void SatelliteSearch::prepare_interpolant() {
    if (terms_ > 0) return;
    // The good nodes around the interval, reached from it without crossing
    // a node without a state, taken alternately from each side beginning
    // with A (so that the interpolant gives A's position exactly there).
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
    newton_form(order, n, base_, z_, c_);
    terms_ = n;
    // GMST is not wrapped: a difference beyond pi is a turn through 0.
    double turn = node(kA + 1).gmst - node(kA).gmst;
    if (turn > PI) turn -= TWO_PI;
    if (turn < -PI) turn += TWO_PI;
    // The rest of the turn beside a step of the angle is the Earth's steady
    // rotation, interpolated linearly; the step is added from it on.
    turn_ = turn - step_turn_;
}

Sample SatelliteSearch::sample_at(std::size_t k, double u, bool before_step) const {
    double r[3], v[3];
    for (int c = 0; c < 3; ++c) {
        double p = c_[c][terms_ - 1], dp = 0.0;
        for (int i = terms_ - 2; i >= 0; --i) {
            dp = dp * (u - z_[i]) + p;
            p = p * (u - z_[i]) + c_[c][i];
        }
        r[c] = p;
        v[c] = dp;
    }
    const VectorRotation& rot = node(kNodesPerSide - 1).rotation;
    double ri[3], vi[3];
    if (plan_.sign == 0.0) {
        // Earth-fixed states: polar motion only, the same over the interval.
        apply(rot, plan_, r, v, ri, vi);
    } else {
        // To GTOD at A's angle, turned on by the Earth's rotation since A,
        // then on to ITRF: v_gtod = R v - omega x r_gtod, as transform.
        double angle = turn_ * (u / static_cast<double>(step_));
        if (u > step_u_ || (u == step_u_ && !before_step)) angle += step_turn_;
        const double cos_a = std::cos(angle), sin_a = std::sin(angle);
        double rk[3], vk[3];
        rotate(rot.k, r, rk);
        rotate(rot.k, v, vk);
        const double rg[3] = {cos_a * rk[0] + sin_a * rk[1], -sin_a * rk[0] + cos_a * rk[1], rk[2]};
        const double vg[3] = {(cos_a * vk[0] + sin_a * vk[1]) + kEarthRotationRadPerS * rg[1],
                              (-sin_a * vk[0] + cos_a * vk[1]) - kEarthRotationRadPerS * rg[0], vk[2]};
        rotate(rot.x, rg, ri);
        rotate(rot.x, vg, vi);
    }
    Sample s = view_of(stations_[k], ri, vi);
    s.u = u;
    return s;
}

Sample SatelliteSearch::crossing(std::size_t k, Sample lo, Sample hi) const {
    const double mask = mask_;
    narrow([&](double u) { return sample_at(k, u); }, [mask](const Sample& s) { return s.elevation - mask; },
           [](const Sample& s) { return s.rate; },
           [](const Sample& a, const Sample& b) { return b.u - a.u <= kCrossingTolerance; }, kCrossingTolerance, lo,
           hi);
    return std::fabs(lo.elevation - mask) <= std::fabs(hi.elevation - mask) ? lo : hi;
}

Sample SatelliteSearch::extremum(std::size_t k, Sample lo, Sample hi, bool maximum) const {
    // g = the rate, > 0 on the rising side: lo's side for a maximum.
    narrow([&](double u) { return sample_at(k, u); },
           // A zero rate is on the falling side, as where the intervals are classified.
           [](const Sample& s) { return s.rate > 0.0 || s.rate < 0.0 ? s.rate : -kTinyRate; },
           [](const Sample&) { return std::nan(""); },
           [](const Sample& a, const Sample& b) {
               const double w = b.u - a.u;
               return w <= kExtremumTolerance ||
                      w * std::fmax(std::fabs(a.rate), std::fabs(b.rate)) <= kElevationTolerance;
           },
           kExtremumTolerance, lo, hi);
    // The extremum of the elevation among the ends and the secant's zero of
    // the rate between them.
    Sample best = (lo.elevation >= hi.elevation) == maximum ? lo : hi;
    const double x = lo.u - lo.rate * ((hi.u - lo.u) / (hi.rate - lo.rate));
    if (x > lo.u && x < hi.u) {
        const Sample s = sample_at(k, x);
        if (maximum ? s.elevation > best.elevation : s.elevation < best.elevation) best = s;
    }
    return best;
}

void SatelliteSearch::rise(std::size_t k, const Sample& s, bool starts_before, bool interrupted) {
    Open& o = open_[k];
    if (o.open) return;
    o.open = true;
    o.rise = instant_of(s.u);
    o.rise_azimuth = s.azimuth;
    o.starts_before = starts_before;
    o.interrupted = interrupted || degraded_;
    o.culmination = o.rise;
    o.max_elevation = s.elevation;
    o.culmination_azimuth = s.azimuth;
    o.culmination_range = s.range;
}

void SatelliteSearch::consider(std::size_t k, const Sample& s) {
    Open& o = open_[k];
    if (!o.open || !(s.elevation > o.max_elevation)) return;
    o.culmination = instant_of(s.u);
    o.max_elevation = s.elevation;
    o.culmination_azimuth = s.azimuth;
    o.culmination_range = s.range;
}

void SatelliteSearch::set(std::size_t k, const Sample& s, bool ends_after, bool interrupted, std::vector<Pass>& out) {
    Open& o = open_[k];
    if (!o.open) return;
    consider(k, s);
    Pass p;
    p.satellite = satellite_;
    p.station = static_cast<std::int64_t>(k);
    p.rise = o.rise;
    p.culmination = o.culmination;
    p.set = instant_of(s.u);
    p.rise_azimuth = o.rise_azimuth;
    p.culmination_azimuth = o.culmination_azimuth;
    p.set_azimuth = s.azimuth;
    p.max_elevation = o.max_elevation;
    p.culmination_range = o.culmination_range;
    p.starts_before = o.starts_before;
    p.ends_after = ends_after;
    p.interrupted = o.interrupted || interrupted || degraded_;
    out.push_back(p);
    o = Open{};
}

void SatelliteSearch::process_interval(std::vector<Pass>& out) {
    const Node& a = node(kNodesPerSide - 1);
    const Node& b = node(kNodesPerSide);
    base_ = a.second;
    terms_ = 0;
    // The interval ends at the next node or at the end of the window.
    const bool last = !(static_cast<double>(b.second) < window_);
    const double end = last ? window_ - static_cast<double>(base_) : static_cast<double>(step_);
    const bool end_is_node = end == static_cast<double>(step_);
    view_node(kNodesPerSide - 1);
    view_node(kNodesPerSide);
    // A node without a state among the twelve: the interpolant and the
    // rates of A and B have fewer nodes, and the passes that meet this
    // interval are flagged.
    degraded_ = without_state_ > 0;
    // A step of the rotation angle in (A, end]: the elevation steps there,
    // and the interval is searched as two, on either side of it.
    step_u_ = std::numeric_limits<double>::infinity();
    step_turn_ = 0.0;
    for (std::size_t i = 0; i < rotation_step_count_ && plan_.sign != 0.0; ++i) {
        const RotationStep& r = rotation_steps_[i];
        const double u = static_cast<double>(r.at.second - base_) + r.at.offset;
        if (u > 0.0 && u <= end) {
            step_u_ = u;
            step_turn_ = r.turn;
            break;
        }
    }
    for (std::size_t k = 0; k < count_; ++k) {
        if (degraded_ && open_[k].open) open_[k].interrupted = true;
        if (a.good && a.second == 0) {
            const Sample s = node_sample(kNodesPerSide - 1, k);
            if (s.elevation >= mask_) rise(k, s, true, false);
        }
        if (a.good && b.good) {
            const Sample sa = node_sample(kNodesPerSide - 1, k);
            Sample sb;
            if (end_is_node) {
                sb = node_sample(kNodesPerSide, k);
            } else {
                prepare_interpolant();
                sb = sample_at(k, end);
            }
            if (step_u_ <= end) {
                prepare_interpolant();
                const Sample before = sample_at(k, step_u_, true);
                const Sample after = step_u_ == end ? sb : sample_at(k, step_u_);
                interval_for_station(k, sa, before, out);
                consider(k, before);
                const bool up_before = before.elevation >= mask_, up_after = after.elevation >= mask_;
                if (up_before && !up_after) set(k, before, false, false, out);
                if (!up_before && up_after) rise(k, after, false, false);
                consider(k, after);
                if (step_u_ < end) interval_for_station(k, after, sb, out);
            } else {
                interval_for_station(k, sa, sb, out);
            }
            if (last) set(k, sb, true, false, out);
        } else if (a.good) {
            // No state at the next node: a pass ends at the last good one.
            set(k, node_sample(kNodesPerSide - 1, k), false, true, out);
        } else if (b.good && end_is_node) {
            const Sample sb = node_sample(kNodesPerSide, k);
            if (sb.elevation >= mask_) rise(k, sb, false, true);
            if (last) set(k, sb, true, false, out);
        }
    }
}

void SatelliteSearch::interval_for_station(std::size_t k, const Sample& a, const Sample& b,
                                           std::vector<Pass>& out) {
    const bool up_a = a.elevation >= mask_, up_b = b.elevation >= mask_;
    const bool rising_a = a.rate > 0.0, rising_b = b.rate > 0.0;
    if (rising_a && !rising_b) {
        // A maximum of elevation inside: with both ends below the mask, a
        // pass only if it reaches the mask.
        prepare_interpolant();
        const Sample top = extremum(k, a, b, true);
        if (!up_a && !up_b && !(top.elevation >= mask_)) return;
        if (!up_a) rise(k, crossing(k, a, top), false, false);
        consider(k, top);
        if (!up_b) set(k, crossing(k, top, b), false, false, out);
    } else if (!rising_a && rising_b && up_a && up_b) {
        // A minimum inside, between two ends above the mask: below it?
        prepare_interpolant();
        const Sample bottom = extremum(k, a, b, false);
        if (bottom.elevation < mask_) {
            set(k, crossing(k, a, bottom), false, false, out);
            rise(k, crossing(k, bottom, b), false, false);
        }
    } else if (up_a != up_b) {
        // One crossing: the elevation is monotonic, or has a minimum
        // below the end that is below the mask.
        prepare_interpolant();
        const Sample c = crossing(k, a, b);
        if (up_a) {
            set(k, c, false, false, out);
        } else {
            rise(k, c, false, false);
        }
    }
}

}  // namespace tellurix::passes
