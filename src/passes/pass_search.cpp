#include "pass_search.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "../time/constants.hpp"

namespace tellurix::passes {

namespace {

using Sample = SatelliteSearch::Sample;

// The Earth's gravitational parameter, km^3/s^2 (WGS 84, NIMA TR8350.2,
// 3rd ed., 2000, table 3.1).  It sets only the sampling step.
constexpr double kMuKm3PerS2 = 398600.4418;

// The step as a fraction of the orbit's time at its perigee angular speed.
constexpr double kStepsPerTurn = 20.0;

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
// samples (above(s): g(s) >= 0 or g(s) > 0, on lo's side or not) until
// done(lo, hi).  Each step starts from the end where |g| is smaller: a
// Newton step where slope(s) gives g's derivative, else the secant through
// both ends; a step shorter than min_step / 2 is lengthened to it (so a
// converged estimate is bracketed from both sides at once), one that leaves
// the bracket, or two steps that have not halved it, give way to
// bisection.
template <class Eval, class G, class Slope, class Done>
void narrow(const Eval& eval, const G& g, const Slope& slope, const Done& done, double min_step, Sample& lo,
            Sample& hi) {
    const bool lo_side = g(lo) >= 0.0;
    // The bracket's widths before the last three steps.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double width[3] = {kInf, kInf, kInf};
    for (int i = 0; i < kMaxIterations && !done(lo, hi); ++i) {
        const double glo = g(lo), ghi = g(hi);
        const bool from_lo = std::fabs(glo) <= std::fabs(ghi);
        const Sample& best = from_lo ? lo : hi;
        const double d = slope(best);
        double x = d == d ? best.u - g(best) / d : lo.u - glo * ((hi.u - lo.u) / (ghi - glo));
        double step = x - best.u;
        if (!(std::fabs(step) >= 0.5 * min_step)) step = from_lo ? 0.5 * min_step : -0.5 * min_step;
        x = best.u + step;
        const double w = hi.u - lo.u;
        if (!(x > lo.u && x < hi.u) || w > 0.5 * width[0]) x = lo.u + 0.5 * w;
        width[0] = width[1];
        width[1] = width[2];
        width[2] = w;
        if (!(x > lo.u && x < hi.u)) break;  // the bracket holds no double between its ends
        const Sample s = eval(x);
        if ((g(s) >= 0.0) == lo_side) {
            lo = s;
        } else {
            hi = s;
        }
    }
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
    return step;
}

SatelliteSearch::SatelliteSearch(std::int64_t satellite, std::int64_t step, double window, double min_elevation,
                                 const geodesy::Station* stations, std::size_t station_count)
    : satellite_(satellite),
      step_(step),
      window_(window),
      mask_(min_elevation),
      stations_(stations),
      count_(station_count),
      elevation_(4 * station_count),
      rate_(4 * station_count),
      azimuth_(4 * station_count),
      range_(4 * station_count),
      open_(station_count) {
    // The intervals [j step, (j + 1) step] for j = 0 .. L - 1 cover the
    // window, L = ceil(window / step); nodes j - 1 .. j + 2 interpolate j.
    const std::int64_t intervals = static_cast<std::int64_t>(std::ceil(window / static_cast<double>(step)));
    last_second_ = (intervals + 1) * step;
}

void SatelliteSearch::add_node(const Node& node, std::vector<Pass>& out) {
    if (held_ == 4) {
        for (std::size_t slot = 0; slot < 3; ++slot) nodes_[slot] = nodes_[slot + 1];
        const std::size_t n = 3 * count_;
        std::memmove(elevation_.data(), elevation_.data() + count_, n * sizeof(double));
        std::memmove(rate_.data(), rate_.data() + count_, n * sizeof(double));
        std::memmove(azimuth_.data(), azimuth_.data() + count_, n * sizeof(double));
        std::memmove(range_.data(), range_.data() + count_, n * sizeof(double));
        held_ = 3;
    }
    const std::size_t slot = held_++;
    nodes_[slot] = node;
    if (node.good) {
        for (std::size_t k = 0; k < count_; ++k) {
            const Sample s = view_of(stations_[k], node.r, node.v);
            elevation_[slot * count_ + k] = s.elevation;
            rate_[slot * count_ + k] = s.rate;
            azimuth_[slot * count_ + k] = s.azimuth;
            range_[slot * count_ + k] = s.range;
        }
    }
    if (held_ == 4 && nodes_[1].second >= 0 && static_cast<double>(nodes_[1].second) < window_) {
        process_interval(out);
    }
}

Sample SatelliteSearch::node_sample(std::size_t slot, std::size_t k) const {
    const std::size_t i = slot * count_ + k;
    return Sample{static_cast<double>(nodes_[slot].second - base_), elevation_[i], rate_[i], azimuth_[i], range_[i]};
}

void SatelliteSearch::prepare_interpolant() {
    if (terms_ > 0) return;
    // The good nodes around the interval, the node at its start first (so
    // that the interpolant gives its state exactly there), each twice:
    // position and velocity (Hermite's divided differences).
    std::size_t slots[4] = {1, 2, 0, 3};
    std::size_t count = 2;
    if (nodes_[0].good) slots[count++] = 0;
    if (nodes_[3].good) slots[count++] = 3;
    const int m = static_cast<int>(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        z_[2 * i] = z_[2 * i + 1] = static_cast<double>(nodes_[slots[i]].second - base_);
    }
    for (int c = 0; c < 3; ++c) {
        double q[8][8];
        for (std::size_t i = 0; i < count; ++i) {
            const Node& n = nodes_[slots[i]];
            q[2 * i][0] = q[2 * i + 1][0] = n.r[c];
            q[2 * i + 1][1] = n.v[c];
            if (i > 0) q[2 * i][1] = (q[2 * i][0] - q[2 * i - 1][0]) / (z_[2 * i] - z_[2 * i - 1]);
        }
        for (int j = 2; j < m; ++j) {
            for (int i = j; i < m; ++i) q[i][j] = (q[i][j - 1] - q[i - 1][j - 1]) / (z_[i] - z_[i - j]);
        }
        for (int j = 0; j < m; ++j) c_[c][j] = q[j][j];
    }
    terms_ = m;
}

Sample SatelliteSearch::sample_at(std::size_t k, double u) const {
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
    Sample s = view_of(stations_[k], r, v);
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
    o.interrupted = interrupted;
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
    p.interrupted = o.interrupted || interrupted;
    out.push_back(p);
    o = Open{};
}

void SatelliteSearch::process_interval(std::vector<Pass>& out) {
    const Node& a = nodes_[1];
    const Node& b = nodes_[2];
    base_ = a.second;
    terms_ = 0;
    // The interval ends at the next node or at the end of the window.
    const bool last = !(static_cast<double>(b.second) < window_);
    const double end = last ? window_ - static_cast<double>(base_) : static_cast<double>(step_);
    const bool end_is_node = end == static_cast<double>(step_);
    for (std::size_t k = 0; k < count_; ++k) {
        if (a.good && a.second == 0) {
            const Sample s = node_sample(1, k);
            if (s.elevation >= mask_) rise(k, s, true, false);
        }
        if (a.good && b.good) {
            const Sample sa = node_sample(1, k);
            Sample sb;
            if (end_is_node) {
                sb = node_sample(2, k);
            } else {
                prepare_interpolant();
                sb = sample_at(k, end);
            }
            interval_for_station(k, sa, sb, out);
            if (last) set(k, sb, true, false, out);
        } else if (a.good) {
            // No state at the next node: a pass ends at the last good one.
            set(k, node_sample(1, k), false, true, out);
        } else if (b.good && end_is_node) {
            const Sample sb = node_sample(2, k);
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
