// DateTimeArray: an unchangeable sequence of instants held by value.  The
// Python accessors read its elements in one pass each (src/bindings).
#pragma once

#include <cstdint>
#include <vector>

#include "../time/datetime.hpp"
#include "large_block_allocator.hpp"

class DateTimeArray {
public:
    using Storage = std::vector<DateTime, tellurix::LargeBlockAllocator<DateTime>>;

    DateTimeArray() = default;
    // Takes the elements over (or copies them); throws std::length_error if
    // there are more than a signed 32-bit count can index.
    explicit DateTimeArray(Storage elements);
    explicit DateTimeArray(const std::vector<DateTime>& elements);

    std::int32_t size() const { return static_cast<std::int32_t>(elements_.size()); }

    // A copy of element i; std::out_of_range unless 0 <= i < size().
    DateTime at(std::int32_t i) const;

    const Storage& elements() const { return elements_; }

private:
    void check_size() const;

    Storage elements_;
};
