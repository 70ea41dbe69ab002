// workers=: the blocks of one call split among threads.  The threads are
// started once per process, on the first call that asks for more than one
// worker, and wait between calls; the calling thread is always one of the
// workers, and the only one that looks for signals (Ctrl-C), every 10 ms at
// most, whether working or waiting for the others.  A process forked while
// the threads exist gets none of them: the child makes its own on first use.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "common.hpp"

namespace tellurix::arrays {

// The number of workers a call asks for (SciPy's convention): None or 1 one
// (the calling thread), -1 every core this process may run on, k > 1 at most
// k (and at most that many cores).  TypeError for anything but an integer,
// ValueError for 0 or less than -1.
unsigned workers_of(const char* function, py::handle workers);

// What the workers of one call share: whether to stop, and why.
struct Team {
    std::atomic<bool> stop{false};         // every worker ends at its next look
    std::atomic<bool> interrupted{false};  // a signal handler raised (its exception is set)
};

// A worker's look at its team between pieces of work: true once it must
// stop.  The calling thread's (worker 0) runs the pending signal handlers
// too, at most every 10 ms; one that raises stops the team.
class Stop {
public:
    Stop(Team& team, bool caller) : team_(team), caller_(caller) {}
    bool requested() {
        if (caller_ && signals_.raised()) {
            team_.interrupted.store(true, std::memory_order_relaxed);
            team_.stop.store(true, std::memory_order_relaxed);
        }
        return team_.stop.load(std::memory_order_relaxed);
    }

private:
    Team& team_;
    bool caller_;
    PendingSignals signals_;
};

// The docstring paragraph on the parameter workers.
extern const char* const kWorkersDoc;

namespace detail {
using Share = void (*)(void* context, unsigned worker, Stop& stop);
// share(context, w, stop) for w = 0 .. count - 1, worker 0 on the calling
// thread, the others on the pool's threads (all on the calling thread when
// another call holds the pool); returns when all are done.  Called without
// the interpreter lock.  An exception from any worker stops the team and
// is rethrown here (the first one).
void run_shares(unsigned count, Share share, void* context, Team& team);
}  // namespace detail

// The blocks of kBlock elements of [0, size), handed out in increasing
// order to `workers` threads: body(worker, first, n, stop) for each, without
// the interpreter lock.  A body that returns false ends the loop at its
// block: the blocks before it are still done (by whichever worker holds
// them), those after it are not begun.  Returns the lowest such block's
// first element, or kNone.  A signal handler that raises (Ctrl-C) ends the
// loop too, and its exception is thrown once the lock is back.  A body that
// may run long within a block asks stop.requested() and returns early.
template <class Body>
std::size_t for_each_block_on_workers(std::size_t size, unsigned workers, Body&& body) {
    const std::size_t blocks = (size + kBlock - 1) / kBlock;
    if (workers > blocks) workers = blocks > 0 ? static_cast<unsigned>(blocks) : 1;
    Team team;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> end{blocks};  // no block from here on is begun
    struct Context {
        Body& body;
        std::size_t size;
        std::atomic<std::size_t>& next;
        std::atomic<std::size_t>& end;
    } context{body, size, next, end};
    const detail::Share share = [](void* c, unsigned worker, Stop& stop) {
        Context& x = *static_cast<Context*>(c);
        for (;;) {
            if (stop.requested()) return;
            const std::size_t b = x.next.fetch_add(1, std::memory_order_relaxed);
            if (b >= x.end.load(std::memory_order_relaxed)) return;
            const std::size_t first = b * kBlock;
            const std::size_t n = x.size - first < kBlock ? x.size - first : kBlock;
            if (!x.body(worker, first, n, stop)) {
                std::size_t e = x.end.load(std::memory_order_relaxed);
                while (b < e && !x.end.compare_exchange_weak(e, b, std::memory_order_relaxed)) {
                }
                return;  // the blocks handed out later all lie beyond b
            }
        }
    };
    {
        py::gil_scoped_release unlocked;
        detail::run_shares(workers, share, &context, team);
    }
    if (team.interrupted.load()) throw py::error_already_set();
    const std::size_t e = end.load();
    return e < blocks ? e * kBlock : kNone;
}

}  // namespace tellurix::arrays
