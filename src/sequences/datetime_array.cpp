/*
 * Both constructors that take elements store them first and then check the count, so size() can
 * narrow it to 32 bits without loss and at() can use it as its bound.
 */
#include "datetime_array.hpp"

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

DateTimeArray::DateTimeArray(Storage elements) : elements_(std::move(elements)) { check_size(); }

// The two vector types differ in allocator, so the elements are copied, not taken over.
DateTimeArray::DateTimeArray(const std::vector<DateTime>& elements)
    : elements_(elements.begin(), elements.end()) {
    check_size();
}

void DateTimeArray::check_size() const {
    if (elements_.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("DateTimeArray: more than 2147483647 elements");
    }
}

DateTime DateTimeArray::at(std::int32_t i) const {
    if (i < 0 || i >= size()) {
        throw std::out_of_range("DateTimeArray index " + std::to_string(i) +
                                " out of range for length " + std::to_string(size()));
    }
    // The cast relies on the check above: an i of -1 would become a huge index.
    return elements_[static_cast<std::size_t>(i)];
}
