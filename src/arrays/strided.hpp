// Reading arrays of one broadcast shape in place: each input keeps its own
// strides, with a step of 0 along the axes it is broadcast over, so that no
// input is copied to the broadcast shape (a stride-0 view is read where it
// is), and an index computed along the walk (a station's, say) takes no
// array of its own.
#pragma once

#include <cstddef>
#include <vector>

#include "common.hpp"

namespace tellurix::arrays {

// The step (in elements) along each axis of shape of an array of the given
// shape and strides (bytes), its axes aligned with the last of shape: 0
// where it has no such axis or one of length 1.
inline std::vector<std::ptrdiff_t> steps_along(const Shape& shape, const py::ssize_t* own_shape,
                                               const py::ssize_t* own_strides, std::size_t own_axes,
                                               std::size_t item_size) {
    std::vector<std::ptrdiff_t> steps(shape.size(), 0);
    for (std::size_t k = 0; k < own_axes; ++k) {
        if (own_shape[k] != 1) {
            steps[shape.size() - own_axes + k] = own_strides[k] / static_cast<py::ssize_t>(item_size);
        }
    }
    return steps;
}

// The steps of a (an aligned array of doubles) along shape: of its leading
// axes for an array of vectors (vectors = true: the last axis is the
// vector's), else of all its axes.
inline std::vector<std::ptrdiff_t> steps_of(const py::array& a, const Shape& shape, bool vectors) {
    const std::size_t axes = static_cast<std::size_t>(a.ndim()) - (vectors ? 1 : 0);
    return steps_along(shape, a.shape(), a.strides(), axes, sizeof(double));
}

// The steps along shape of the flat (C-order) index of an array of
// own_shape, broadcast to shape: the index of each element's source.
inline std::vector<std::ptrdiff_t> flat_index_steps(const Shape& shape, const Shape& own_shape) {
    std::vector<py::ssize_t> strides(own_shape.size());
    py::ssize_t stride = 1;
    for (std::size_t k = own_shape.size(); k-- > 0;) {
        strides[k] = stride;
        stride *= own_shape[k];
    }
    return steps_along(shape, own_shape.data(), strides.data(), own_shape.size(), 1);
}

// A position in C order in a shape, with the offset of each of several
// inputs there (in elements), advanced one index at a time or moved to any
// flat index (each worker of a call keeps its own copy).
class StridedWalk {
public:
    explicit StridedWalk(const Shape& shape) : length_(shape), index_(shape.size(), 0) {}

    // An input with these steps (steps_of, flat_index_steps); returns its slot.
    std::size_t add(const std::vector<std::ptrdiff_t>& steps) {
        steps_.push_back(steps);
        offset_.push_back(0);
        return offset_.size() - 1;
    }

    std::ptrdiff_t operator[](std::size_t slot) const { return offset_[slot]; }

    // To flat index `flat` of the shape (every axis of non-zero length).
    void seek(std::size_t flat) {
        const std::size_t inputs = offset_.size();
        for (std::size_t k = 0; k < inputs; ++k) offset_[k] = 0;
        for (std::size_t j = length_.size(); j-- > 0;) {
            const std::size_t len = static_cast<std::size_t>(length_[j]);
            index_[j] = static_cast<py::ssize_t>(flat % len);
            flat /= len;
            for (std::size_t k = 0; k < inputs; ++k) offset_[k] += index_[j] * steps_[k][j];
        }
    }

    void advance() {
        const std::size_t inputs = offset_.size();
        for (std::size_t j = length_.size(); j-- > 0;) {
            for (std::size_t k = 0; k < inputs; ++k) offset_[k] += steps_[k][j];
            if (++index_[j] < length_[j]) return;
            index_[j] = 0;
            for (std::size_t k = 0; k < inputs; ++k) offset_[k] -= steps_[k][j] * length_[j];
        }
    }

private:
    Shape length_;
    std::vector<py::ssize_t> index_;
    std::vector<std::vector<std::ptrdiff_t>> steps_;
    std::vector<std::ptrdiff_t> offset_;
};

}  // namespace tellurix::arrays
