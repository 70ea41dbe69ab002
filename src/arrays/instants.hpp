// Instants in: UTC Julian dates, two-part Julian dates or numpy.datetime64
// values of any shape, turned a block at a time into DateTime records by
// the batched pipeline, with the interpreter lock released.
#pragma once

#include <cstdint>
#include <string>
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

// Records of the instants first .. first + n - 1 (n <= kBlock), with what is
// asked of the pipeline, Earth orientation from eop (the built-in table
// where null).  Returns the flat index of the first instant that cannot be
// made (the caller reports it), else kNone.
std::size_t make_records(const InstantSource& src, std::size_t first, std::size_t n, DateTime* records,
                         Derivation what, const tellurix::EopTable* eop = nullptr);

// ValueError for the instant at flat index k, which make_records refused.
[[noreturn]] void fail_instant(const char* function, const Instants& in, std::size_t k);

// For each block of instants, its records, then body(first, n, records),
// all without the interpreter lock; a refused instant ends the loop and is
// reported once the lock is back.
template <class Body>
void for_each_block_of_records(const char* function, const Instants& in, Derivation what, Body&& body,
                               const tellurix::EopTable* eop = nullptr) {
    std::size_t refused = kNone;
    {
        py::gil_scoped_release unlocked;
        std::vector<DateTime> records(kBlock, blank_record());
        for (std::size_t first = 0; first < in.size && refused == kNone; first += kBlock) {
            const std::size_t n = in.size - first < kBlock ? in.size - first : kBlock;
            refused = make_records(in.source, first, n, records.data(), what, eop);
            if (refused == kNone) body(first, n, records.data());
        }
    }
    if (refused != kNone) fail_instant(function, in, refused);
}

// The docstring paragraph on the parameters t, t2 that every function shares.
extern const char* const kInstantsDoc;

}  // namespace tellurix::arrays
