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

// For each block of instants, its records, then body(first, n, records),
// all without the interpreter lock; a refused instant ends the loop and is
// reported once the lock is back, and so does a signal handler that raises
// (KeyboardInterrupt), checked between blocks.  A body that may run long
// on one block returns bool: false when its own PendingSignals raised.
template <class Body>
void for_each_block_of_records(const char* function, const Instants& in, Derivation what, Body&& body,
                               const tellurix::EopTable* eop = nullptr) {
    RefusedInstant refused;
    bool interrupted = false;
    {
        py::gil_scoped_release unlocked;
        PendingSignals signals;
        std::vector<DateTime> records(kBlock, blank_record());
        for (std::size_t first = 0; first < in.size && refused.index == kNone; first += kBlock) {
            if (signals.raised()) {
                interrupted = true;
                break;
            }
            const std::size_t n = in.size - first < kBlock ? in.size - first : kBlock;
            refused = make_records(in.source, first, n, records.data(), what, eop);
            if (refused.index != kNone) break;
            if constexpr (std::is_same_v<decltype(body(first, n, records.data())), bool>) {
                if (!body(first, n, records.data())) {
                    interrupted = true;
                    break;
                }
            } else {
                body(first, n, records.data());
            }
        }
    }
    if (interrupted) throw py::error_already_set();
    if (refused.index != kNone) fail_instant(function, in, refused);
}

// The docstring paragraph on the parameters t, t2 that every function shares,
// and the entries of its Raises section on the instants and eop.
extern const char* const kInstantsDoc;
extern const char* const kInstantsRaisesDoc;

}  // namespace tellurix::arrays
