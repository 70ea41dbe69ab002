// Helpers shared by the parts of tellurix_np: NumPy conversions, shapes,
// broadcasting and the errors they raise.  Only src/arrays and src/bindings
// include pybind11; the numeric core under them knows nothing of Python.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace tellurix::arrays {

namespace py = pybind11;

// Instants made and used together, in a buffer of records that stays in
// the first-level cache (kBlock * 176 bytes).
constexpr std::size_t kBlock = 64;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

using Shape = std::vector<py::ssize_t>;

py::module_ numpy();

Shape shape_of(const py::array& a);
std::size_t size_of(const Shape& shape);
std::string shape_text(const Shape& shape);
std::string float_text(double x);
Shape with_axes(Shape shape, std::initializer_list<py::ssize_t> axes);

// Sets a Python exception of type and message and throws it to pybind11.
[[noreturn]] void fail(PyObject* type, const std::string& message);

// The broadcast shape of several shapes, or ValueError naming them.
Shape broadcast_shape(const char* function, const std::vector<const char*>& names, const std::vector<Shape>& shapes);

// An array-like of real numbers as an array, or TypeError: strings, objects,
// booleans, complex numbers and datetimes are no Julian dates or positions.
// long double is refused too, as it would lose digits as float64.
py::array real_array(const char* function, const char* name, py::handle obj, const char* expected);

// a broadcast to shape, as one contiguous native buffer of dtype (a copy
// only where a is not one already).
py::array contiguous(const py::array& a, const Shape& shape, const char* dtype);

// An array of vectors (real numbers, last axis of length 3), or TypeError /
// ValueError naming the parameter.
py::array vectors_in(const char* function, const char* name, py::handle obj);

// The shape of the vectors of a: its shape without the last axis.
Shape leading_shape(const py::array& a);

template <class T>
py::array_t<T> new_array(const Shape& shape) {
    return py::array_t<T>(shape);
}

}  // namespace tellurix::arrays
