// Instants in: UTC Julian dates, two-part Julian dates or numpy.datetime64
// values of any shape, turned a block at a time into DateTime records by
// the batched pipeline, with the interpreter lock released.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "../time/datetime.hpp"
#include "../time/eop.hpp"
#include "../time/instants.hpp"
#include "common.hpp"
#include "outputs.hpp"
#include "parallel.hpp"

namespace tellurix::arrays {

enum class InstantForm { julian_date, two_part, datetime64 };

// Where the instants are, for the loops that run without the interpreter
// lock: contiguous native buffers of `size` elements.
struct InstantSource {
    InstantForm form;
    const double* jd1;
    const double* jd2;
    const std::int64_t* counts;
    tellurix::TimeUnit unit;
    std::int64_t multiple;
};

// datetime64[ns] counts (nanoseconds since 1970-01-01, UTC as POSIX time
// counts it) at `counts`, as a source.
inline InstantSource nanosecond_counts(const std::int64_t* counts) {
    InstantSource src{};
    src.form = InstantForm::datetime64;
    src.counts = counts;
    src.unit = tellurix::TimeUnit::nanosecond;
    src.multiple = 1;
    return src;
}

// The arrays behind an InstantSource, and their (broadcast) shape.
struct Instants {
    InstantSource source{};
    py::array first, second;
    Shape shape;
    std::size_t size = 0;
    py::object unit_name;
};

// The instants of t (and t2): UTC Julian dates, a two-part UTC Julian date
// t + t2 broadcast together, or numpy.datetime64 values of any unit.
Instants instants_of(const char* function, py::handle t, py::handle t2);

// The instants as they may be read while the outputs are written
// (outputs.hpp): a copy of any input that shares memory with one of them.
void keep_apart_from_outputs(Instants& in, const std::vector<Output>& outputs);

DateTime blank_record();

// An instant that make_records refused: its flat index, and the value it
// read there (the message shows that value, whatever the array holds now).
struct RefusedInstant {
    std::size_t index = kNone;
    double jd1 = 0.0, jd2 = 0.0;
    std::int64_t count = 0;
};

// Records of the instants first .. first + n - 1 (n <= kBlock), with what is
// asked of the pipeline, Earth orientation from eop (the built-in table
// where null).  Each input element is read once, into a copy that the
// check, the conversion and a refusal all use.  Returns the first instant
// that cannot be made (the caller reports it), else index kNone.
RefusedInstant make_records(const InstantSource& src, std::size_t first, std::size_t n, DateTime* records,
                            Derivation what, const tellurix::EopTable* eop = nullptr);

// ValueError for the instant that make_records refused.
[[noreturn]] void fail_instant(const char* function, const Instants& in, const RefusedInstant& refused);

// For each block of instants, its records, then body(first, n, records,
// stop), all without the interpreter lock, on `workers` threads
// (parallel.hpp); each worker has its own records.  A refused instant ends
// the loop and is reported once the lock is back: the one with the lowest
// flat index, as one worker finds it.  A signal handler that raises
// (KeyboardInterrupt), looked for between blocks, ends the loop too; a body
// that may run long on one block asks stop.requested() and returns early.
// A body may return a bool: false ends the loop at its block as a refused
// instant does, and the caller reports why (the loop returns, unless an
// instant was refused too: then that is reported).
template <class Body>
void for_each_block_of_records(const char* function, const Instants& in, Derivation what, Body&& body,
                               const tellurix::EopTable* eop = nullptr, unsigned workers = 1) {
    std::vector<RefusedInstant> refused(workers);
    std::vector<std::vector<DateTime>> records(workers);
    const std::size_t failed = for_each_block_on_workers(
        in.size, workers, [&](unsigned w, std::size_t first, std::size_t n, Stop& stop) {
            std::vector<DateTime>& r = records[w];
            if (r.empty()) r.assign(kBlock, blank_record());
            const RefusedInstant refusal = make_records(in.source, first, n, r.data(), what, eop);
            if (refusal.index != kNone) {
                if (refused[w].index == kNone || refusal.index < refused[w].index) refused[w] = refusal;
                return false;
            }
            const DateTime* records_made = r.data();
            if constexpr (std::is_same_v<decltype(body(first, n, records_made, stop)), bool>) {
                return body(first, n, records_made, stop);
            } else {
                body(first, n, records_made, stop);
                return true;
            }
        });
    if (failed == kNone) return;
    const RefusedInstant* first = nullptr;
    for (const RefusedInstant& r : refused) {
        if (r.index != kNone && (first == nullptr || r.index < first->index)) first = &r;
    }
    if (first != nullptr) fail_instant(function, in, *first);
}

// The docstring paragraph on the parameters t, t2 that every function shares,
// and the entries of its Raises section on the instants and eop.
extern const char* const kInstantsDoc;
extern const char* const kInstantsRaisesDoc;

}  // namespace tellurix::arrays
