#include "visible.hpp"

#include <algorithm>
#include <cmath>

namespace tellurix::passes {

void visible_spans(const Span& pass, const std::vector<Span>& shadow, const std::vector<Span>& dark,
                   std::vector<Span>& out) {
    // The pass less the shadow: its lit parts, in order.
    std::vector<Span> lit;
    Span part = pass;
    bool open = true;
    for (const Span& s : shadow) {
        if (s.end < part.begin) continue;
        if (s.begin > part.end) break;
        if (s.begin > part.begin) lit.push_back(Span{part.begin, s.begin, part.begin_reason, Reason::shadow});
        if (s.end >= part.end) {
            open = false;
            break;
        }
        part.begin = s.end;
        part.begin_reason = Reason::shadow;
    }
    if (open) lit.push_back(part);
    // Each lit part within the dark intervals.
    for (const Span& l : lit) {
        for (const Span& d : dark) {
            if (d.end < l.begin) continue;
            if (d.begin > l.end) break;
            Span v = l;
            if (d.begin > v.begin) {
                v.begin = d.begin;
                v.begin_reason = d.begin_reason;
            }
            if (d.end < v.end) {
                v.end = d.end;
                v.end_reason = d.end_reason;
            }
            if (v.end > v.begin) out.push_back(v);
        }
    }
}

namespace {

constexpr std::int64_t kResolutionNs = 1000;  // 1 us

// A change of sign of f between lo and hi (f(lo) <= 0 < f(hi) or the
// reverse), narrowed together with the others to kResolutionNs.
struct Bracket {
    std::int64_t lo, hi;
    bool dark_at_lo;
};

void bisect(std::vector<Bracket>& brackets, const SunElevation& evaluate) {
    std::vector<std::int64_t> t;
    std::vector<double> f;
    for (;;) {
        t.clear();
        for (const Bracket& b : brackets) {
            if (b.hi - b.lo > kResolutionNs) t.push_back(b.lo + (b.hi - b.lo) / 2);
        }
        if (t.empty()) return;
        f.resize(t.size());
        evaluate(t.data(), t.size(), f.data());
        std::size_t k = 0;
        for (Bracket& b : brackets) {
            if (b.hi - b.lo <= kResolutionNs) continue;
            const std::int64_t mid = t[k];
            const bool dark = f[k++] <= 0.0;
            if (dark == b.dark_at_lo) {
                b.lo = mid;
            } else {
                b.hi = mid;
            }
        }
    }
}

}  // namespace

std::vector<Span> dark_intervals(std::int64_t window, std::int64_t grid, const SunElevation& evaluate) {
    // The samples: every grid ns, and the window's end.
    std::vector<std::int64_t> t;
    for (std::int64_t k = 0; k < window; k += grid) {
        t.push_back(k);
        if (window - k <= grid) break;
    }
    t.push_back(window);
    std::vector<double> f(t.size());
    evaluate(t.data(), t.size(), f.data());

    // Extrema of the samples: a golden-section search between the two
    // neighbours finds the extremum of f; where it lies across the limit
    // from its neighbours, it is inserted as a sample (a dip or a rise that
    // the grid stepped over).
    struct Search {
        std::int64_t a, b;
        bool minimum;
    };
    std::vector<Search> searches;
    for (std::size_t k = 1; k + 1 < t.size(); ++k) {
        const bool minimum = f[k] <= f[k - 1] && f[k] <= f[k + 1];
        const bool maximum = f[k] >= f[k - 1] && f[k] >= f[k + 1];
        if (minimum || maximum) searches.push_back(Search{t[k - 1], t[k + 1], minimum});
    }
    std::vector<std::int64_t> extra_t;
    if (!searches.empty()) {
        const double g = (std::sqrt(5.0) - 1.0) / 2.0;
        std::vector<std::int64_t> probe(2 * searches.size());
        std::vector<double> value(probe.size());
        for (int iteration = 0; iteration < 60; ++iteration) {
            bool narrowing = false;
            for (std::size_t i = 0; i < searches.size(); ++i) {
                const Search& s = searches[i];
                const auto span = static_cast<double>(s.b - s.a);
                probe[2 * i] = s.b - static_cast<std::int64_t>(g * span);
                probe[2 * i + 1] = s.a + static_cast<std::int64_t>(g * span);
                narrowing = narrowing || s.b - s.a > kResolutionNs;
            }
            if (!narrowing) break;
            evaluate(probe.data(), probe.size(), value.data());
            for (std::size_t i = 0; i < searches.size(); ++i) {
                Search& s = searches[i];
                if (s.b - s.a <= kResolutionNs) continue;
                const bool left = s.minimum ? value[2 * i] < value[2 * i + 1] : value[2 * i] > value[2 * i + 1];
                if (left) {
                    s.b = probe[2 * i + 1];
                } else {
                    s.a = probe[2 * i];
                }
            }
        }
        for (const Search& s : searches) extra_t.push_back(s.a + (s.b - s.a) / 2);
        std::vector<double> extra_f(extra_t.size());
        evaluate(extra_t.data(), extra_t.size(), extra_f.data());
        // Merged into the samples in order.
        std::vector<std::int64_t> t2;
        std::vector<double> f2;
        std::size_t j = 0;
        for (std::size_t k = 0; k < t.size(); ++k) {
            while (j < extra_t.size() && extra_t[j] < t[k]) {
                t2.push_back(extra_t[j]);
                f2.push_back(extra_f[j++]);
            }
            if (j < extra_t.size() && extra_t[j] == t[k]) ++j;  // the sample itself
            t2.push_back(t[k]);
            f2.push_back(f[k]);
        }
        t.swap(t2);
        f.swap(f2);
    }

    // Changes of sign, refined.
    std::vector<Bracket> brackets;
    for (std::size_t k = 0; k + 1 < t.size(); ++k) {
        const bool a = f[k] <= 0.0, b = f[k + 1] <= 0.0;
        if (a != b) brackets.push_back(Bracket{t[k], t[k + 1], a});
    }
    bisect(brackets, evaluate);

    std::vector<Span> dark;
    bool in = f[0] <= 0.0;
    Span current{0, 0, Reason::window_edge, Reason::window_edge};
    for (const Bracket& b : brackets) {
        if (in) {
            // Dark at lo, light at hi: the interval ends at lo.
            current.end = b.lo;
            current.end_reason = Reason::twilight;
            dark.push_back(current);
            in = false;
        } else {
            current = Span{b.hi, 0, Reason::twilight, Reason::window_edge};
            in = true;
        }
    }
    if (in) {
        current.end = window;
        current.end_reason = Reason::window_edge;
        dark.push_back(current);
    }
    return dark;
}

}  // namespace tellurix::passes
