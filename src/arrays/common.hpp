// Helpers shared by the parts of tellurix_np: NumPy conversions, shapes,
// broadcasting and the errors they raise.  Only src/arrays and src/bindings
// include pybind11; the numeric core under them knows nothing of Python.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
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
// The most axes an input or a broadcast shape may have: NumPy's iterators
// take no more (its arrays, since NumPy 2, up to 64).
constexpr std::size_t kMaxAxes = 32;

using Shape = std::vector<py::ssize_t>;

py::module_ numpy();

Shape shape_of(const py::array& a);
std::size_t size_of(const Shape& shape);
std::string shape_text(const Shape& shape);
std::string float_text(double x);
Shape with_axes(Shape shape, std::initializer_list<py::ssize_t> axes);

// Sets a Python exception of type and message and throws it to pybind11.
[[noreturn]] void fail(PyObject* type, const std::string& message);

// ValueError unless shape has at most kMaxAxes axes.
void check_axes(const char* function, const char* name, const Shape& shape);

// TypeError if obj is a numpy.ma.MaskedArray: its mask would be lost.
void refuse_masked(const char* function, const char* name, py::handle obj);

// The broadcast shape of several shapes, or ValueError naming them (when
// they do not broadcast, have too many axes, or broadcast to more elements
// than an array can hold).
Shape broadcast_shape(const char* function, const std::vector<const char*>& names, const std::vector<Shape>& shapes);

// An array-like of real numbers as an array, or TypeError: strings, objects,
// booleans, complex numbers and datetimes are no Julian dates or positions.
// long double is refused too, as it would lose digits as float64.
py::array real_array(const char* function, const char* name, py::handle obj, const char* expected);

// a broadcast to shape, as one contiguous, aligned native buffer of dtype
// (a copy only where a is not one already).
py::array contiguous(const py::array& a, const Shape& shape, const char* dtype);

// The data of a float64 array.
inline const double* doubles(const py::array& a) { return static_cast<const double*>(a.data()); }

// a as an aligned native array of dtype, of any strides (a copy only where
// a is not one already): elements read through a typed pointer.
py::array aligned(const py::array& a, const char* dtype);

// The value at p, read from memory exactly once: the loops that run without
// the interpreter lock read the caller's arrays through this into a copy of
// their own, and use only that copy, so that another thread writing the
// arrays meanwhile gives the old or the new value, never two different ones.
template <class T>
inline T read_once(const T* p) {
    return *static_cast<const volatile T*>(p);
}

// An array of vectors (real numbers, last axis of length 3), or TypeError /
// ValueError naming the parameter.
py::array vectors_in(const char* function, const char* name, py::handle obj);

// The shape of the vectors of a: its shape without the last axis.
Shape leading_shape(const py::array& a);

// Lets Ctrl-C stop a loop that runs without the interpreter lock: at most
// every kInterval, the lock is taken back for a moment to run the pending
// signal handlers, as the main thread does between bytecodes.
class PendingSignals {
public:
    // true once a handler has raised; its exception is then set, for the
    // caller to throw once it holds the lock again.  Called without the lock.
    bool raised() {
        const auto now = std::chrono::steady_clock::now();
        if (now < next_) return false;
        next_ = now + kInterval;
        py::gil_scoped_acquire locked;
        return PyErr_CheckSignals() != 0;
    }

private:
    static constexpr std::chrono::milliseconds kInterval{10};
    std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now() + kInterval;
};

// What pickling (every protocol) and copying take from an object whose class
// has __getstate__ and __setstate__: a new instance of its class, given its
// state.  Protocols 0 and 1 would otherwise take the generic path of
// copyreg, which calls pybind11's shared base type on the object and aborts
// the process.
py::tuple reduce_by_state(py::object self);

template <class T>
py::array_t<T> new_array(const Shape& shape) {
    return py::array_t<T>(shape);
}

}  // namespace tellurix::arrays
