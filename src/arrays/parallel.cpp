#include "parallel.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace tellurix::arrays {

namespace {

// The cores this process may run on (its affinity mask), at least 1.
unsigned available_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

// One call's work as the pool's threads see it: helpers 1 .. helpers each
// run share once.
struct Job {
    detail::Share share;
    void* context;
    Team* team;
    unsigned helpers;
    unsigned started = 0, finished = 0;
    std::exception_ptr error;
};

// Runs share for a worker, turning an exception into the job's error (the
// first one) and a stop for the whole team.
void run_guarded(Job& job, unsigned worker, Stop& stop, std::mutex& lock) {
    try {
        job.share(job.context, worker, stop);
    } catch (...) {
        job.team->stop.store(true);
        std::lock_guard<std::mutex> guard(lock);
        if (!job.error) job.error = std::current_exception();
    }
}

// Threads that wait for a job, one job at a time.  Never destroyed: its
// threads live as long as the process (or until a fork, whose child leaves
// this pool behind and makes a new one).
class Pool {
public:
    // Runs job on the calling thread and up to job.helpers threads of the
    // pool; false (and nothing run) when another call holds the pool.
    bool run(Job& job, Stop& caller_stop) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (job_ != nullptr) return false;
            while (threads_ < job.helpers) start_thread();
            job_ = &job;
        }
        wake_.notify_all();
        run_guarded(job, 0, caller_stop, mutex_);
        // Wait for the helpers, looking for signals every 10 ms meanwhile
        // (without holding the pool's lock, which another thread holding the
        // interpreter lock may be waiting for).
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (done_.wait_for(lock, std::chrono::milliseconds(10), [&] { return job.finished == job.helpers; })) {
                    job_ = nullptr;
                    return true;
                }
            }
            caller_stop.requested();
        }
    }

private:
    void start_thread() {
        // The pool's threads take no signals: they go to the threads that
        // the interpreter knows.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        std::thread(&Pool::serve, this).detach();
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        ++threads_;
    }

    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return job_ != nullptr && job_->started < job_->helpers; });
            Job& job = *job_;
            const unsigned worker = ++job.started;
            lock.unlock();
            Stop stop(*job.team, false);
            run_guarded(job, worker, stop, mutex_);
            lock.lock();
            if (++job.finished == job.helpers) done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    Job* job_ = nullptr;
    unsigned threads_ = 0;
};

// The process's pool, made on first use.  At a fork the child forgets it
// (its threads are not in the child) and makes a new one when asked; the
// lock that guards the pointer is held across the fork so that the child
// gets it unlocked.  The pools left behind stay reachable (no leak report).
std::mutex pool_lock;
Pool* pool = nullptr;
std::vector<Pool*>* left_behind = nullptr;

void before_fork() { pool_lock.lock(); }
void after_fork_in_parent() { pool_lock.unlock(); }
void after_fork_in_child() {
    if (pool != nullptr) {
        if (left_behind == nullptr) left_behind = new std::vector<Pool*>();
        left_behind->push_back(pool);
        pool = nullptr;
    }
    pool_lock.unlock();
}

Pool& the_pool() {
    std::lock_guard<std::mutex> guard(pool_lock);
    if (pool == nullptr) {
        static const bool registered = [] {
            pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
            return true;
        }();
        (void)registered;
        pool = new Pool();
    }
    return *pool;
}

}  // namespace

unsigned workers_of(const char* function, py::handle workers) {
    if (workers.is_none()) return 1;
    const std::string where = std::string(function) + ": workers must be ";
    if (PyBool_Check(workers.ptr()) || !PyIndex_Check(workers.ptr())) {
        fail(PyExc_TypeError, where + "an integer (a number of threads, or -1 for all cores) or None, not " +
                                  py::repr(py::type::of(workers)).cast<std::string>());
    }
    const py::int_ value = py::reinterpret_steal<py::int_>(PyNumber_Index(workers.ptr()));
    if (!value) throw py::error_already_set();
    int overflow = 0;
    const long long k = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow == 0 && k == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow < 0 || (overflow == 0 && k < -1) || (overflow == 0 && k == 0)) {
        fail(PyExc_ValueError, where + "a positive number of threads or -1 (all cores), got " +
                                   py::repr(value).cast<std::string>());
    }
    const unsigned cores = available_cores();
    if (overflow > 0 || k == -1 || static_cast<unsigned long long>(k) >= cores) return cores;
    return static_cast<unsigned>(k);
}

const char* const kWorkersDoc = R"(
workers
    The number of threads (keyword only), as in SciPy: None or 1 for the
    calling thread alone, -1 for every core this process may run on, k
    for at most k.  The elements are split among them in blocks; the
    results are the same bits for any number.  The threads are started
    once per process, at the first call that asks for more than one.)";

namespace detail {

void run_shares(unsigned count, Share share, void* context, Team& team) {
    Stop caller_stop(team, true);
    Job job{share, context, &team, count > 1 ? count - 1 : 0};
    if (job.helpers == 0 || !the_pool().run(job, caller_stop)) {
        // One worker, or the pool busy with another call: every share here,
        // in turn.
        std::mutex lock;
        for (unsigned w = 0; w < count; ++w) run_guarded(job, w, caller_stop, lock);
    }
    if (job.error) std::rethrow_exception(job.error);
}

}  // namespace detail

}  // namespace tellurix::arrays
