// out=: results written into the caller's arrays, in NumPy's ufunc
// convention.  For a function of one result, out is None, an array or a
// tuple of one; for several, a tuple with one entry per result, each an
// array or None (None: a new array).  Each array is a numpy.ndarray of
// float64 in the machine's byte order (of bool for a result of truth
// values), of exactly the result's shape,
// writeable, of any strides and alignment, and shares no memory with the
// call's other outputs (decided exactly, by numpy.shares_memory: columns of
// one array are apart; refused where that is too costly to decide); the
// results are written into it and it is returned.  Every output shows the results that new arrays would hold,
// as if copied into it in flat (C) order:
// - an input that shares memory with an output is read as it was before
//   the call (copied first, unless it is that output itself element for
//   element, which is then read before it is written), so
//   transform(r, ..., out=r) rotates in place and gives the bits of a
//   fresh result;
// - an output whose elements may overlap one another (an as_strided view
//   with a zero stride, say) gets the results in a new array first, copied
//   into it once all are made, element by element in flat order: where
//   two elements are the same memory the later one stands, and no result
//   is made from a value that another element wrote.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "common.hpp"

namespace tellurix::arrays {

// The type of a result's elements.
enum class Element { float64, boolean };

// Where one result goes.
struct Output {
    py::array array;     // returned: the caller's array, or a new one
    bool given = false;  // the caller's
    // Where the loops write the result, any thread any element: array, or
    // staging where array's elements may overlap one another.
    char* data = nullptr;                 // element 0
    std::vector<std::ptrdiff_t> strides;  // bytes, along each axis of the result's shape
    std::size_t itemsize = sizeof(double);
    py::object staging;                   // a new C-contiguous array, or null
};

// The outputs of a call's results, named names[k] ("out" or "out[k]"), of
// `shape` each: the entries of out, each checked (TypeError, ValueError;
// ValueError too where two share memory), or new C-contiguous arrays where
// out or its entry is None; of float64, or of bool for Element::boolean.
std::vector<Output> outputs_of(const char* function, py::handle out, const std::vector<const char*>& names,
                               const Shape& shape, Element element = Element::float64);

// The results staged for outputs whose elements may overlap, copied into
// them in flat order; called once all results are made (not after an
// error: such an output is then left as it was).
void write_staged(const std::vector<Output>& outputs);

// The input a as it may be read while the loops write the outputs: a
// itself unless it shares memory with one that they write in place, and is
// not that output element for element (the same start, shape and strides;
// an output with axes past a's own, such as the (3, 3) of a matrix per
// instant, never is); else a copy.
py::array apart_from_outputs(const py::array& a, const std::vector<Output>& outputs);

// The byte offset of each element of a shape's flat (C-order) index in an
// array of that shape's leading axes, walked one index at a time or moved
// to any index; no allocation (kMaxAxes axes at most).
class FlatOffsets {
public:
    FlatOffsets(const Shape& shape, const std::vector<std::ptrdiff_t>& strides) : axes_(shape.size()) {
        for (std::size_t k = 0; k < axes_; ++k) {
            length_[k] = shape[k];
            stride_[k] = strides[k];
        }
        // One step between consecutive flat indices where the strides
        // allow (a C-contiguous array, or one evenly strided as such).
        bool started = false;
        std::ptrdiff_t run = 0;  // the step of one index of the axes after k
        for (std::size_t k = axes_; k-- > 0;) {
            if (length_[k] == 1) continue;
            if (!started) {
                started = true;
                step_ = stride_[k];
                run = stride_[k] * length_[k];
            } else if (stride_[k] == run) {
                run *= length_[k];
            } else {
                linear_ = false;
            }
        }
    }
    std::ptrdiff_t offset() const { return offset_; }
    // Whether the offset of flat index i is i * step() for every i.
    bool linear() const { return linear_; }
    std::ptrdiff_t step() const { return step_; }
    void seek(std::size_t flat) {
        offset_ = 0;
        for (std::size_t k = axes_; k-- > 0;) {
            const std::size_t len = static_cast<std::size_t>(length_[k]);
            index_[k] = static_cast<py::ssize_t>(flat % len);
            flat /= len;
            offset_ += index_[k] * stride_[k];
        }
    }
    void advance() {
        for (std::size_t k = axes_; k-- > 0;) {
            offset_ += stride_[k];
            if (++index_[k] < length_[k]) return;
            index_[k] = 0;
            offset_ -= stride_[k] * length_[k];
        }
    }

private:
    std::size_t axes_;
    py::ssize_t length_[kMaxAxes] = {}, index_[kMaxAxes] = {};
    std::ptrdiff_t stride_[kMaxAxes] = {};
    std::ptrdiff_t offset_ = 0;
    bool linear_ = true;
    std::ptrdiff_t step_ = 0;
};

// The docstring sentences on an out whose elements overlap one another,
// for the end of an out paragraph.
extern const char* const kOutOverItselfDoc;

// A double stored at base + offset bytes, aligned or not.
inline void store(char* base, std::ptrdiff_t offset, double x) { std::memcpy(base + offset, &x, sizeof x); }

// A truth value stored as NumPy's bool (one byte, 0 or 1) at base + offset.
inline void store_bool(char* base, std::ptrdiff_t offset, bool x) {
    const unsigned char byte = x ? 1 : 0;
    std::memcpy(base + offset, &byte, 1);
}

}  // namespace tellurix::arrays
