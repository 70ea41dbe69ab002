#include "pass_search.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "../frames/vector_rotation.hpp"
#include "../geodesy/geodesy_paths.hpp"
#include "bracketing.hpp"

#include "../time/constants.hpp"

namespace tellurix::passes {

namespace {

using Sample = SatelliteSearch::Sample;

// Rises and sets are found to within this (s); culminations until the
// elevation at both ends of their bracket is within kElevationTolerance of
// the highest point, or the bracket is kExtremumTolerance wide (s).
constexpr double kCrossingTolerance = 1e-6;
constexpr double kExtremumTolerance = 1e-7;
constexpr double kElevationTolerance = 1e-10;
// Stands for a zero rate of elevation (rad/s) on the falling side.
constexpr double kTinyRate = 1e-300;

// How a station sees a state: elevation, its rate, azimuth and range.
Sample view_of(const geodesy::Station& s, const double r[3], const double v[3]) {
    double local[3], local_rate[3];
    geodesy::local_of(s, r, local);
    geodesy::local_direction_of(s, v, local_rate);
    const geodesy::LookAngles a = geodesy::look_angles_of(local);
    const geodesy::LookRates d = geodesy::look_rates_of(local, local_rate, a);
    return Sample{0.0, a.elevation, d.elevation_rate, a.azimuth, a.range};
}

}  // namespace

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
    viewed_[ring_.add(n)] = false;
    const std::int64_t a = node(kNodesPerSide - 1).second;
    if (ring_.full() && a >= 0 && static_cast<double>(a) < window_) process_interval(out);
}

void SatelliteSearch::view_node(int i) {
    const int at = slot(i);
    if (viewed_[at] || !node(i).good) return;
    viewed_[at] = true;
    // The velocity: the derivative of the positions' interpolant.
    const Node& n = node(i);
    double v[3];
    ring_.velocity(i, step_, v);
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
    if (interpolant_.terms > 0) return;
    ring_.interpolant(interpolant_);
    constexpr int kA = kNodesPerSide - 1;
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
    interpolant_.at(u, r, v);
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
    active_ = true;
    o.rise = instant_of(s.u);
    o.rise_azimuth = s.azimuth;
    o.rise_elevation = s.elevation;
    o.rise_range = s.range;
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
    p.rise_elevation = o.rise_elevation;
    p.set_elevation = s.elevation;
    p.rise_range = o.rise_range;
    p.set_range = s.range;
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
    interpolant_.terms = 0;
    active_ = false;
    for (std::size_t k = 0; k < count_ && !active_; ++k) active_ = open_[k].open;
    // The interval ends at the next node or at the end of the window.
    const bool last = !(static_cast<double>(b.second) < window_);
    const double end = last ? window_ - static_cast<double>(base_) : static_cast<double>(step_);
    const bool end_is_node = end == static_cast<double>(step_);
    view_node(kNodesPerSide - 1);
    view_node(kNodesPerSide);
    // A node without a state among the twelve: the interpolant and the
    // rates of A and B have fewer nodes, and the passes that meet this
    // interval are flagged.
    degraded_ = ring_.any_without_state();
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
