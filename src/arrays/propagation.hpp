// What the searches along propagated trajectories share (passes.cpp,
// eclipses.cpp): the window between two instants, the user's
// propagate(jd, fr) called and its results checked, each satellite's
// sampling step from a probe of the window, and the nodes of all the
// satellites' grids driven through propagate a block at a time.
//
// propagate is called, with the interpreter lock held, on blocks of
// instants that every satellite shares: a probe at the start, the middle
// and the end of the window, which sets each satellite's sampling step
// (src/passes/node_ring.hpp), then the nodes of all the satellites' grids,
// a block at a time (their steps are powers of two seconds, so the grids
// nest and a block holds the nodes of all of them).  Each block's nodes are
// handed to the search with the lock released; the memory held is that of
// one block, whatever the window's length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "../frames/frame_chain.hpp"
#include "../geodesy/station.hpp"
#include "../passes/node_ring.hpp"
#include "../time/eop.hpp"
#include "common.hpp"
#include "instants.hpp"

namespace tellurix::arrays {

inline constexpr std::int64_t kNsPerSecond = 1000000000;
inline constexpr std::int64_t kNsPerDay = 86400 * kNsPerSecond;

// An instant of start or stop as nanoseconds since 1970-01-01 (POSIX time,
// as datetime64 counts); its record (Derivation::earth_rotation) in
// `record` where not null.
std::int64_t window_instant(const char* function, const char* parameter, py::handle t,
                            const tellurix::EopTable* eop, DateTime* record = nullptr);

// A real scalar argument.
double real_scalar_of(const char* function, const char* parameter, py::handle obj);

// An elevation argument (rad): a real scalar from -pi/2 to pi/2, else
// ValueError naming the parameter.
double elevation_of(const char* function, const char* parameter, py::handle obj);

// The stations at lat, lon (rad), height (km) on e, broadcast together to
// one axis (K,) or scalars: ValueError for another shape or a non-finite
// value.
std::vector<geodesy::Station> stations_of(const char* function, const geodesy::Ellipsoid& e, py::handle lat,
                                          py::handle lon, py::handle height);

// TypeError unless propagate is callable.
void check_propagate(const char* function, py::handle propagate);

// An instant of the window as whole seconds since 1970-01-01 and the
// nanoseconds after them (0 .. 999,999,999), so that instants a window
// apart are counted without overflowing nanoseconds.
struct Split {
    std::int64_t second, nanosecond;
};

Split split(std::int64_t ns);

// `second` whole seconds and `offset` nanoseconds after start, as
// datetime64[ns] counts: within a day of the window, which lies within the
// range of datetime64[ns] with more than a day to spare.
inline std::int64_t ns_after(const Split& start, std::int64_t second, std::int64_t offset) {
    return (start.second + second) * kNsPerSecond + (start.nanosecond + offset);
}

inline std::int64_t ns_of(const Split& start, const tellurix::passes::Instant& t) {
    return ns_after(start, t.second, std::llround(t.offset * 1e9));
}

// The window from start to stop: its start, its length in whole seconds and
// the nanoseconds beyond them, and in seconds (a double).  ValueError where
// stop is before start, or the window is longer than a timedelta64[ns].
struct Window {
    Split begin;
    std::int64_t whole_seconds, rest_ns;
    double length;
};

Window window_between(const char* function, std::int64_t start_ns, std::int64_t stop_ns);

// The states of one call of propagate: positions and velocities
// (satellites, instants, 3) and whether each state is good, as contiguous
// native buffers.
struct States {
    py::array r, v, good;
    std::size_t satellites = 0, instants = 0;
    bool single = false;  // propagate gives (M, 3): one satellite
    const double* rp() const { return static_cast<const double*>(r.data()); }
    const double* vp() const { return static_cast<const double*>(v.data()); }
    const bool* gp() const { return static_cast<const bool*>(good.data()); }
};

// propagate(jd, fr) at the instants ns, checked: (error, r, v) of shapes
// (N, M), (N, M, 3), (N, M, 3) or (M,), (M, 3), (M, 3), each of real
// numbers, the states finite where error is 0.  `expected` holds the form
// of the first call, which later calls must keep.
States call_propagate(const char* function, py::handle propagate, const std::vector<std::int64_t>& ns,
                      const States* expected);

// The probe of the window (its start, middle and end) in `probe`, and each
// satellite's step from its first good state there, taken to TEME from
// `from`; a satellite without a good state gets the finest step of the
// others.  No steps where propagate gives no satellite.
std::vector<std::int64_t> sampling_steps(const char* function, py::handle propagate, const Window& w,
                                         std::int64_t start_ns, std::int64_t stop_ns, tellurix::Frame from,
                                         const tellurix::EopTable* eop, States& probe);

// The leap seconds as steps of the nodes' clock: the 0h UTC of each that
// lies from `first` to `last` seconds after start, and the seconds it
// inserts.
std::vector<tellurix::passes::ClockStep> clock_steps(const Split& start, std::int64_t first, std::int64_t last);

// The nodes of every satellite's grid in increasing order, without
// repeats: the union of the progressions first, first + step, ... last of
// each distinct step.
class NodeSchedule {
public:
    void add(std::int64_t step, std::int64_t first, std::int64_t last) {
        for (Progression& p : progressions_) {
            if (p.step == step) {
                p.last = std::max(p.last, last);
                return;
            }
        }
        progressions_.push_back({step, last, first});
    }
    // The next node, false after the last.
    bool next(std::int64_t& second) {
        bool any = false;
        std::int64_t lowest = 0;
        for (const Progression& p : progressions_) {
            if (p.next <= p.last && (!any || p.next < lowest)) {
                lowest = p.next;
                any = true;
            }
        }
        if (!any) return false;
        for (Progression& p : progressions_) {
            if (p.next == lowest) p.next += p.step;
        }
        second = lowest;
        return true;
    }

private:
    struct Progression {
        std::int64_t step, last, next;
    };
    std::vector<Progression> progressions_;
};

// Whether a node second lies on a grid of `step` from first to last.
inline bool on_grid(std::int64_t second, std::int64_t step, std::int64_t first, std::int64_t last) {
    return second % step == 0 && second >= first && second <= last;
}

// The states (satellites x instants) asked of propagate at once: some 12 MB
// of positions and velocities.
inline constexpr std::size_t kStatesPerCall = std::size_t{1} << 18;
inline constexpr std::size_t kMinInstantsPerCall = 16;
inline constexpr std::size_t kMaxInstantsPerCall = 4096;

// Every node of the schedule through propagate, block after block (n
// satellites, in the form of the probe): for each node, in order,
// body(second, record, states, node, m) with the interpreter lock released,
// where record is the node's instant made with `what`, and the states of
// satellite s at it are states' element s * m + node.  A signal handler
// that raises (KeyboardInterrupt), looked for between blocks of records,
// ends the search with its exception.
template <class Body>
void drive_nodes(const char* function, py::handle propagate, NodeSchedule& schedule, const Split& begin,
                 const States& probe, std::size_t n, tellurix::Derivation what, const tellurix::EopTable* eop,
                 Body&& body) {
    const std::size_t per_call = std::min(kMaxInstantsPerCall, std::max(kMinInstantsPerCall, kStatesPerCall / n));
    std::vector<std::int64_t> seconds, ns;
    std::vector<DateTime> records(kBlock, blank_record());
    std::int64_t second = 0;
    bool more = schedule.next(second);
    while (more) {
        seconds.clear();
        ns.clear();
        for (; more && seconds.size() < per_call; more = schedule.next(second)) {
            seconds.push_back(second);
            ns.push_back(ns_after(begin, second, 0));
        }
        const States states = call_propagate(function, propagate, ns, &probe);
        bool interrupted = false;
        {
            py::gil_scoped_release unlocked;
            PendingSignals signals;
            const InstantSource src = nanosecond_counts(ns.data());
            const std::size_t m = ns.size();
            for (std::size_t first = 0; first < m && !interrupted; first += kBlock) {
                if (signals.raised()) {
                    interrupted = true;
                    break;
                }
                const std::size_t count = std::min(kBlock, m - first);
                make_records(src, first, count, records.data(), what, eop);
                for (std::size_t i = 0; i < count; ++i) body(seconds[first + i], records[i], states, first + i, m);
            }
        }
        if (interrupted) throw py::error_already_set();
    }
}

}  // namespace tellurix::arrays
