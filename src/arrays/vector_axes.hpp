// Vectors (..., 3) broadcast with the instants: the axes of the broadcast
// shape, walked in C order with the offsets of the inputs r and v and of two
// outputs, as transform walks them (frames.cpp) and the shadow's functions
// (shadow.cpp).
#pragma once

#include <cstddef>
#include <vector>

#include "common.hpp"
#include "outputs.hpp"

namespace tellurix::arrays {

// An axis of the broadcast shape of the instants and the vectors, with the
// step that one index along it makes in r and v (in doubles; 0 where that
// input is broadcast along the axis) and in the two outputs (in bytes).
struct Axis {
    py::ssize_t length;
    std::ptrdiff_t r, v, r_out, v_out;
};

// The step along each axis of shape of the vectors a (..., 3), aligned
// right: 0 where a has no such axis or one of length 1.
inline std::vector<std::ptrdiff_t> vector_steps(const py::array& a, const Shape& shape) {
    std::vector<std::ptrdiff_t> steps(shape.size(), 0);
    const std::size_t lead = static_cast<std::size_t>(a.ndim()) - 1;
    for (std::size_t k = 0; k < lead; ++k) {
        if (a.shape(k) != 1) steps[shape.size() - lead + k] = a.strides(k) / static_cast<py::ssize_t>(sizeof(double));
    }
    return steps;
}

// A position in a set of axes, with the offsets of r, v and the outputs
// there, advanced one index at a time in C order or moved to a flat index.
// No allocation: copied for each block.
struct Odometer {
    std::size_t count = 0;
    Axis axes[kMaxAxes] = {};
    py::ssize_t index[kMaxAxes] = {};
    std::ptrdiff_t r = 0, v = 0, r_out = 0, v_out = 0;

    void add(const Axis& a) { axes[count++] = a; }
    void advance() {
        for (std::size_t j = count; j-- > 0;) {
            const Axis& a = axes[j];
            r += a.r;
            v += a.v;
            r_out += a.r_out;
            v_out += a.v_out;
            if (++index[j] < a.length) return;
            index[j] = 0;
            r -= a.r * a.length;
            v -= a.v * a.length;
            r_out -= a.r_out * a.length;
            v_out -= a.v_out * a.length;
        }
    }
    // At flat index `flat` of the axes (all of non-zero length).
    void seek(std::size_t flat) {
        r = v = r_out = v_out = 0;
        for (std::size_t j = count; j-- > 0;) {
            const Axis& a = axes[j];
            index[j] = static_cast<py::ssize_t>(flat % static_cast<std::size_t>(a.length));
            flat /= static_cast<std::size_t>(a.length);
            r += index[j] * a.r;
            v += index[j] * a.v;
            r_out += index[j] * a.r_out;
            v_out += index[j] * a.v_out;
        }
    }
};

// The three components of the vector at p (a step of `step` doubles apart),
// each read once.
inline void read_vector(const double* p, std::ptrdiff_t step, double* copy) {
    for (int c = 0; c < 3; ++c) copy[c] = read_once(p + c * step);
}

inline void store_vector(char* base, std::ptrdiff_t offset, std::ptrdiff_t step, const double* x) {
    for (int c = 0; c < 3; ++c) store(base, offset + c * step, x[c]);
}

}  // namespace tellurix::arrays
