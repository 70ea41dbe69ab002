#include "eclipse_search.hpp"

#include <cmath>
#include <limits>

#include "bracketing.hpp"

namespace tellurix::passes {

namespace {

using Sample = EclipseSearch::Sample;
using Event = EclipseSearch::Event;

// Entries and exits are found to within this (s); extrema until the
// function at both ends of their bracket is within kAngleTolerance of the
// extremum, or the bracket is kExtremumTolerance wide (s).
constexpr double kCrossingTolerance = 1e-6;
constexpr double kExtremumTolerance = 1e-7;
constexpr double kAngleTolerance = 1e-10;
// Stands for a zero rate (rad/s) on the rising side.
constexpr double kTinyRate = 1e-300;

// The kinds of events, in the order they are applied at one instant.
enum Kind { kEnterPenumbra = 0, kEnterUmbra = 1, kDeepest = 2, kLeaveUmbra = 3, kLeavePenumbra = 4 };
constexpr int kMaxEvents = 16;

double value(const Sample& s, int f) {
    const sun::ShadowAngles& a = s.a;
    return f == EclipseSearch::kPenumbra ? (a.separation - a.earth_radius) - a.sun_radius
                                         : (a.separation - a.earth_radius) + a.sun_radius;
}

double rate(const Sample& s, int f) {
    const sun::ShadowAngles& a = s.a;
    return f == EclipseSearch::kPenumbra ? (a.separation_rate - a.earth_radius_rate) - a.sun_radius_rate
                                         : (a.separation_rate - a.earth_radius_rate) + a.sun_radius_rate;
}

void copy(const double from[3], double to[3]) {
    for (int i = 0; i < 3; ++i) to[i] = from[i];
}

// In the penumbra or the umbra (g_p < 0), in the umbra (g_u <= 0).
bool inside(const Sample& s, int f) { return f == EclipseSearch::kPenumbra ? value(s, f) < 0.0 : value(s, f) <= 0.0; }

}  // namespace

EclipseSearch::EclipseSearch(std::int64_t satellite, std::int64_t step, double window, const sun::ShadowEarth& earth,
                             const ClockStep* clock_steps, std::size_t clock_step_count)
    : satellite_(satellite),
      step_(step),
      window_(window),
      earth_(earth),
      clock_steps_(clock_steps),
      clock_step_count_(clock_step_count) {
    // The intervals [j step, (j + 1) step] for j = 0 .. L - 1 cover the
    // window, L = ceil(window / step); nodes j - 5 .. j + 6 interpolate j.
    const std::int64_t intervals = static_cast<std::int64_t>(std::ceil(window / static_cast<double>(step)));
    last_second_ = (intervals - 1 + kNodesPerSide) * step;
}

void EclipseSearch::add_node(const EclipseNode& n, std::vector<Eclipse>& out) { add_node(n, out, true); }

void EclipseSearch::add_node(const EclipseNode& n, std::vector<Eclipse>& out, bool needed) {
    viewed_[ring_.add(n)] = false;
    const std::int64_t a = ring_.node(kNodesPerSide - 1).second;
    if (!(ring_.full() && a >= 0 && static_cast<double>(a) < window_)) return;
    if (!needed) {
        // A passage open here ends at A, where it is no more needed (an
        // instant that is then no exit).
        if (open_.open && ring_.node(kNodesPerSide - 1).good) {
            base_ = a;
            leave(node_sample(kNodesPerSide - 1), false, false, out);
        }
        open_ = Open{};
        skipped_ = true;
        return;
    }
    if (skipped_) {
        skipped_ = false;
        base_ = a;
        const EclipseNode& first = ring_.node(kNodesPerSide - 1);
        if (first.good) {
            const Sample s = node_sample(kNodesPerSide - 1);
            if (inside(s, kPenumbra)) enter(s, false, false);
        }
    }
    process_interval(out);
}

Sample EclipseSearch::sample_of(double u, const double r[3], const double v[3], const double sun[3],
                                const double w[3], const double pole[3]) const {
    // The velocity in the frame that turns with the Sun: v - w x r, w the
    // Sun's spin.
    const double relative[3] = {v[0] - (w[1] * r[2] - w[2] * r[1]), v[1] - (w[2] * r[0] - w[0] * r[2]),
                                v[2] - (w[0] * r[1] - w[1] * r[0])};
    return Sample{u, sun::shadow_angles(r, relative, sun, pole, earth_), {r[0], r[1], r[2]}};
}

const Sample& EclipseSearch::node_sample(int i) {
    const int at = ring_.slot(i);
    if (!viewed_[at]) {
        viewed_[at] = true;
        const EclipseNode& n = ring_.node(i);
        double v[3];
        ring_.velocity(i, step_, v);
        at_node_[at] = sample_of(0.0, n.r, v, n.sky.sun, n.sky.sun_spin, n.sky.pole);
    }
    at_node_[at].u = static_cast<double>(ring_.node(i).second - base_);
    return at_node_[at];
}

void EclipseSearch::prepare_interpolant() {
    if (interpolant_.terms > 0) return;
    ring_.interpolant(interpolant_);
    const SunAtNode& a = ring_.node(kNodesPerSide - 1).sky;
    const SunAtNode& b = ring_.node(kNodesPerSide).sky;
    for (int i = 0; i < 3; ++i) {
        sun_[i] = a.sun[i];
        sun_change_[i] = b.sun[i] - a.sun[i];
        spin_[i] = a.sun_spin[i];
        spin_change_[i] = b.sun_spin[i] - a.sun_spin[i];
        pole_[i] = a.pole[i];
        pole_change_[i] = b.pole[i] - a.pole[i];
    }
}

Sample EclipseSearch::sample_at(double u, bool before_step) const {
    double r[3], v[3];
    interpolant_.at(u, r, v);
    // The part of the time from A to B elapsed, counting the leap second.
    const double elapsed = u + (u > step_u_ || (u == step_u_ && !before_step) ? step_seconds_ : 0.0);
    const double f = elapsed / elapsed_;
    double sun[3], spin[3], pole[3];
    for (int i = 0; i < 3; ++i) {
        sun[i] = sun_[i] + f * sun_change_[i];
        spin[i] = spin_[i] + f * spin_change_[i];
        pole[i] = pole_[i] + f * pole_change_[i];
    }
    return sample_of(u, r, v, sun, spin, pole);
}

Sample EclipseSearch::crossing(Shadow f, Sample lo, Sample hi) const {
    // g >= 0 outside the penumbra (g_p >= 0), or inside the umbra (-g_u >= 0).
    const double sign = f == kPenumbra ? 1.0 : -1.0;
    narrow([&](double u) { return sample_at(u); }, [&](const Sample& s) { return sign * value(s, f); },
           [&](const Sample& s) { return sign * rate(s, f); },
           [](const Sample& a, const Sample& b) { return b.u - a.u <= kCrossingTolerance; }, kCrossingTolerance, lo,
           hi);
    return std::fabs(value(lo, f)) <= std::fabs(value(hi, f)) ? lo : hi;
}

Sample EclipseSearch::extremum(Shadow f, Sample lo, Sample hi, bool minimum) const {
    // g = the rate, < 0 on the falling side: lo's side for a minimum.
    narrow([&](double u) { return sample_at(u); },
           // A zero rate is on the rising side, as where the intervals are classified.
           [&](const Sample& s) {
               const double d = rate(s, f);
               return d > 0.0 || d < 0.0 ? d : kTinyRate;
           },
           [](const Sample&) { return std::nan(""); },
           [&](const Sample& a, const Sample& b) {
               const double w = b.u - a.u;
               return w <= kExtremumTolerance ||
                      w * std::fmax(std::fabs(rate(a, f)), std::fabs(rate(b, f))) <= kAngleTolerance;
           },
           kExtremumTolerance, lo, hi);
    // The extremum among the ends and the secant's zero of the rate between them.
    Sample best = (value(lo, f) <= value(hi, f)) == minimum ? lo : hi;
    const double ra = rate(lo, f), rb = rate(hi, f);
    const double x = lo.u - ra * ((hi.u - lo.u) / (rb - ra));
    if (x > lo.u && x < hi.u) {
        const Sample s = sample_at(x);
        if (minimum ? value(s, f) < value(best, f) : value(s, f) > value(best, f)) best = s;
    }
    return best;
}

void EclipseSearch::enter(const Sample& s, bool starts_before, bool interrupted) {
    Open& o = open_;
    if (o.open) return;
    o = Open{};
    o.open = true;
    o.start = instant_of(s.u);
    o.starts_before = starts_before;
    o.interrupted = interrupted || degraded_;
    o.deepest = s;
    copy(s.r, o.r_start);
    if (inside(s, kUmbra)) {
        o.umbra = o.in_umbra = true;
        o.umbra_start = o.start;
        copy(s.r, o.r_umbra_start);
    }
}

void EclipseSearch::consider(const Sample& s) {
    Open& o = open_;
    if (o.open && value(s, kPenumbra) < value(o.deepest, kPenumbra)) o.deepest = s;
}

void EclipseSearch::leave(const Sample& s, bool ends_after, bool interrupted, std::vector<Eclipse>& out) {
    Open& o = open_;
    if (!o.open) return;
    consider(s);
    if (o.in_umbra) {
        o.umbra_end = instant_of(s.u);
        copy(s.r, o.r_umbra_end);
    }
    Eclipse e;
    copy(o.r_start, e.r_penumbra_start);
    copy(o.r_umbra_start, e.r_umbra_start);
    copy(o.r_umbra_end, e.r_umbra_end);
    copy(s.r, e.r_penumbra_end);
    e.satellite = satellite_;
    e.penumbra_start = o.start;
    e.umbra_start = o.umbra_start;
    e.umbra_end = o.umbra_end;
    e.penumbra_end = instant_of(s.u);
    e.umbra = o.umbra;
    e.min_illumination = sun::illumination(o.deepest.a);
    e.starts_before = o.starts_before;
    e.ends_after = ends_after;
    e.interrupted = o.interrupted || interrupted || degraded_;
    out.push_back(e);
    o = Open{};
}

void EclipseSearch::process_interval(std::vector<Eclipse>& out) {
    const EclipseNode& a = ring_.node(kNodesPerSide - 1);
    const EclipseNode& b = ring_.node(kNodesPerSide);
    base_ = a.second;
    interpolant_.terms = 0;
    // The interval ends at the next node or at the end of the window.
    const bool last = !(static_cast<double>(b.second) < window_);
    const double end = last ? window_ - static_cast<double>(base_) : static_cast<double>(step_);
    const bool end_is_node = end == static_cast<double>(step_);
    // A node without a state among the twelve: the interpolant and the
    // rates of A and B have fewer nodes, and the passages that meet this
    // interval are flagged.
    degraded_ = ring_.any_without_state();
    // A leap second in (A, B]: the time from A to B is a second longer
    // than the clock's step, the Sun (and in an Earth-fixed frame the
    // rotation angle) steps there, and the interval is searched as two, on
    // either side of it, where it lies before the interval's end.
    step_u_ = std::numeric_limits<double>::infinity();
    step_seconds_ = 0.0;
    for (std::size_t i = 0; i < clock_step_count_; ++i) {
        const ClockStep& c = clock_steps_[i];
        const double u = static_cast<double>(c.at.second - base_) + c.at.offset;
        if (u > 0.0 && u <= static_cast<double>(step_)) {
            step_u_ = u;
            step_seconds_ = c.seconds;
            break;
        }
    }
    elapsed_ = static_cast<double>(step_) + step_seconds_;
    if (degraded_ && open_.open) open_.interrupted = true;
    if (a.good && a.second == 0) {
        const Sample s = node_sample(kNodesPerSide - 1);
        if (inside(s, kPenumbra)) enter(s, true, false);
    }
    if (a.good && b.good) {
        const Sample sa = node_sample(kNodesPerSide - 1);
        Sample sb;
        if (end_is_node) {
            sb = node_sample(kNodesPerSide);
        } else {
            prepare_interpolant();
            sb = sample_at(end);
        }
        if (step_u_ <= end) {
            prepare_interpolant();
            const Sample before = sample_at(step_u_, true);
            const Sample after = step_u_ == end ? sb : sample_at(step_u_);
            interval(sa, before, out);
            // The step itself: whatever it crosses, at its instant.
            Event events[4];
            int count = 0;
            if (inside(before, kUmbra) && !inside(after, kUmbra)) events[count++] = Event{step_u_, kLeaveUmbra, before};
            if (inside(before, kPenumbra) && !inside(after, kPenumbra)) {
                events[count++] = Event{step_u_, kLeavePenumbra, before};
            }
            if (!inside(before, kPenumbra) && inside(after, kPenumbra)) {
                events[count++] = Event{step_u_, kEnterPenumbra, after};
            }
            if (!inside(before, kUmbra) && inside(after, kUmbra)) events[count++] = Event{step_u_, kEnterUmbra, after};
            apply(events, count, out);
            consider(after);
            if (step_u_ < end) interval(after, sb, out);
        } else {
            interval(sa, sb, out);
        }
        if (last) leave(sb, true, false, out);
        probe(end);
    } else if (a.good) {
        // No state at the next node: a passage ends at the last good one.
        leave(node_sample(kNodesPerSide - 1), false, true, out);
    } else if (b.good && end_is_node) {
        const Sample sb = node_sample(kNodesPerSide);
        if (inside(sb, kPenumbra)) enter(sb, false, true);
        if (last) leave(sb, true, false, out);
    }
}

// The events of one function over [a, b] (samples of the current
// interval), as the pass search finds those of the elevation: "inside"
// where g < 0 (g <= 0 for the umbra), a minimum of g where its rate turns
// from falling to rising.
void EclipseSearch::scan(Shadow f, const Sample& a, const Sample& b, Event* events, int& count) {
    const int enters = f == kPenumbra ? kEnterPenumbra : kEnterUmbra;
    const int leaves = f == kPenumbra ? kLeavePenumbra : kLeaveUmbra;
    const bool in_a = inside(a, f), in_b = inside(b, f);
    const bool falling_a = rate(a, f) < 0.0, falling_b = rate(b, f) < 0.0;
    if (falling_a && !falling_b) {
        // A minimum inside: with both ends outside, a passage only if it
        // reaches below 0.
        prepare_interpolant();
        const Sample bottom = extremum(f, a, b, true);
        events[count++] = Event{bottom.u, kDeepest, bottom};
        if (!in_a && !in_b && !inside(bottom, f)) return;
        if (!in_a) {
            const Sample c = crossing(f, a, bottom);
            events[count++] = Event{c.u, enters, c};
        }
        if (!in_b) {
            const Sample c = crossing(f, bottom, b);
            events[count++] = Event{c.u, leaves, c};
        }
    } else if (!falling_a && falling_b && in_a && in_b) {
        // A maximum inside, between two ends inside: outside there?
        prepare_interpolant();
        const Sample top = extremum(f, a, b, false);
        if (!inside(top, f)) {
            const Sample out = crossing(f, a, top), in = crossing(f, top, b);
            events[count++] = Event{out.u, leaves, out};
            events[count++] = Event{in.u, enters, in};
        }
    } else if (in_a != in_b) {
        // One crossing: g is monotonic, or has an extremum beyond the end
        // that is outside.
        prepare_interpolant();
        const Sample c = crossing(f, a, b);
        events[count++] = Event{c.u, in_a ? leaves : enters, c};
    }
}

void EclipseSearch::interval(const Sample& a, const Sample& b, std::vector<Eclipse>& out) {
    Event events[kMaxEvents];
    int count = 0;
    scan(kPenumbra, a, b, events, count);
    // The umbra lies within the penumbra (g_u = g_p + 2 sun_radius): only
    // where the penumbra reaches this interval.
    bool reached = inside(a, kPenumbra) || inside(b, kPenumbra);
    for (int i = 0; i < count; ++i) reached = reached || events[i].kind == kEnterPenumbra || events[i].kind == kLeavePenumbra;
    if (reached) scan(kUmbra, a, b, events, count);
    apply(events, count, out);
    consider(b);
}

void EclipseSearch::probe(double end) {
    // The probes in [A, A + end) (to the window's end in its last interval),
    // those before A passed over (an interval without states).
    const double base = static_cast<double>(base_);
    const bool last = base + end >= window_;
    while (next_probe_ < probe_count_ && probes_[next_probe_] < base) ++next_probe_;
    for (; next_probe_ < probe_count_; ++next_probe_) {
        const double u = probes_[next_probe_] - base;
        if (!(u < end || (last && u <= end))) break;
        prepare_interpolant();
        ProbeHit hit{next_probe_, {}};
        double v[3];
        interpolant_.at(u, hit.r, v);
        hits_->push_back(hit);
    }
}

void EclipseSearch::apply(const Event* events, int count, std::vector<Eclipse>& out) {
    // In the order of time, and of kind at one instant (insertion sort of
    // a handful).
    int order[kMaxEvents];
    for (int i = 0; i < count; ++i) {
        int j = i;
        while (j > 0 && (events[order[j - 1]].u > events[i].u ||
                         (events[order[j - 1]].u == events[i].u && events[order[j - 1]].kind > events[i].kind))) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = i;
    }
    for (int k = 0; k < count; ++k) {
        const Event& e = events[order[k]];
        Open& o = open_;
        switch (e.kind) {
            case kEnterPenumbra:
                enter(e.s, false, false);
                break;
            case kEnterUmbra:
                if (o.open && !o.in_umbra) {
                    if (!o.umbra) {
                        o.umbra_start = instant_of(e.u);
                        copy(e.s.r, o.r_umbra_start);
                    }
                    o.umbra = o.in_umbra = true;
                }
                consider(e.s);
                break;
            case kDeepest:
                consider(e.s);
                break;
            case kLeaveUmbra:
                consider(e.s);
                if (o.open && o.in_umbra) {
                    o.in_umbra = false;
                    o.umbra_end = instant_of(e.u);
                    copy(e.s.r, o.r_umbra_end);
                }
                break;
            case kLeavePenumbra:
                leave(e.s, false, false, out);
                break;
        }
    }
}

}  // namespace tellurix::passes
