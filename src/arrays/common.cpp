/*
 * Turns Python arguments into NumPy arrays that numeric loops can read, and reports bad ones as
 * Python exceptions. An input is first checked by real_array or vectors_in, shapes are combined by
 * broadcast_shape, and contiguous or aligned then fixes dtype and memory layout, copying only when
 * needed. Errors raised here go through fail, which never returns. Functions that touch Python
 * objects need the interpreter lock held.
 */
#include "common.hpp"

namespace tellurix::arrays {

using namespace pybind11::literals;

py::module_ numpy() { return py::module_::import("numpy"); }

Shape shape_of(const py::array& a) { return Shape(a.shape(), a.shape() + a.ndim()); }

// An empty shape, that of a scalar, gives 1, and an axis of length 0 gives 0. The product is not
// checked for overflow here; broadcast_shape refuses shapes too large to count.
std::size_t size_of(const Shape& shape) {
    std::size_t n = 1;
    for (py::ssize_t d : shape) n *= static_cast<std::size_t>(d);
    return n;
}

// Goes through a tuple to get Python's own spelling, such as (3,) for one axis.
std::string shape_text(const Shape& shape) { return py::str(py::tuple(py::cast(shape))).cast<std::string>(); }

std::string float_text(double x) { return py::repr(py::float_(x)).cast<std::string>(); }

Shape with_axes(Shape shape, std::initializer_list<py::ssize_t> axes) {
    shape.insert(shape.end(), axes);
    return shape;
}

void fail(PyObject* type, const std::string& message) {
    // A message may quote bytes that are not UTF-8 (a file's name or line):
    // they are shown escaped rather than failing the error itself.
    PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "backslashreplace");
    // If decoding itself fails, Python has already set an exception, and that one is thrown
    // instead.
    if (text != nullptr) {
        PyErr_SetObject(type, text);
        // PyErr_SetObject takes its own reference, so ours is released.
        Py_DECREF(text);
    }
    throw py::error_already_set();
}

void check_axes(const char* function, const char* name, const Shape& shape) {
    if (shape.size() > kMaxAxes) {
        fail(PyExc_ValueError, std::string(function) + ": " + name + " has " + std::to_string(shape.size()) +
                                   " axes; at most " + std::to_string(kMaxAxes) + " are taken");
    }
}

void refuse_masked(const char* function, const char* name, py::handle obj) {
    if (py::isinstance(obj, numpy().attr("ma").attr("MaskedArray"))) {
        fail(PyExc_TypeError, std::string(function) + ": " + name +
                                  " is a masked array, whose mask would be lost; pass " + name +
                                  ".filled(value) or " + name + ".compressed() instead");
    }
}

Shape broadcast_shape(const char* function, const std::vector<const char*>& names, const std::vector<Shape>& shapes) {
    // Called on the error paths only, so the text of the shapes costs nothing when they fit.
    auto listed = [&](std::string message) {
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            message += std::string(i == 0 ? " " : ", ") + names[i] + " " + shape_text(shapes[i]);
        }
        return message;
    };
    // NumPy's rule: the shapes aligned at their last axes, each axis of
    // length 1 stretched to the others' length.
    std::size_t axes = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        check_axes(function, names[i], shapes[i]);
        if (shapes[i].size() > axes) axes = shapes[i].size();
    }
    Shape out(axes, 1);
    for (const Shape& s : shapes) {
        for (std::size_t k = 0; k < s.size(); ++k) {
            // Shorter shapes are aligned at the right: with axes = 3, a shape of 2 axes starts at
            // out[1]. So (4, 1, 3) and (5, 1) give (4, 5, 3).
            py::ssize_t& o = out[axes - s.size() + k];
            if (s[k] == o || s[k] == 1) continue;
            // An axis of length 0 follows the same rule: it combines with 1 to 0, but clashes with
            // 3.
            if (o != 1) fail(PyExc_ValueError, listed(std::string(function) + ": the shapes do not broadcast together:"));
            o = s[k];
        }
    }
    // The elements of the result, as NumPy counts them (a signed size).
    const std::size_t limit = static_cast<std::size_t>(std::numeric_limits<py::ssize_t>::max());
    std::size_t size = 1;
    bool too_large = false;
    for (py::ssize_t d : out) {
        // An empty result is allowed however long its other axes are. This is why an excess is
        // only noted below and reported after the loop: a later axis may still be 0.
        if (d == 0) return out;
        // Dividing the limit tests the product without computing it, so size cannot overflow. d is
        // not 0 here.
        if (size > limit / static_cast<std::size_t>(d)) too_large = true;
        if (!too_large) size *= static_cast<std::size_t>(d);
    }
    if (too_large) {
        fail(PyExc_ValueError, listed(std::string(function) + ": the shapes broadcast to " + shape_text(out) +
                                      ", too large for an array:"));
    }
    return out;
}

py::array real_array(const char* function, const char* name, py::handle obj, const char* expected) {
    // Has to come before asarray, which would return the plain data without the mask.
    refuse_masked(function, name, obj);
    py::array a = numpy().attr("asarray")(obj);
    const char kind = a.dtype().kind();
    const bool real = kind == 'f' || kind == 'i' || kind == 'u';
    // Half and single precision pass, as do integers of any width; only floats wider than 8 bytes
    // are refused.
    if (!real || (kind == 'f' && a.dtype().itemsize() > 8)) {
        fail(PyExc_TypeError, std::string(function) + ": " + name + " must be " + expected +
                                  ", not an array of dtype " + py::str(a.dtype()).cast<std::string>());
    }
    return a;
}

py::tuple reduce_by_state(py::object self) {
    // Unpickling calls __newobj__ with the class, which makes an instance by __new__ without
    // running __init__, and then hands the state to __setstate__.
    return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"), py::make_tuple(py::type::of(self)),
                          self.attr("__getstate__")());
}

py::array contiguous(const py::array& a, const Shape& shape, const char* dtype) {
    py::module_ np = numpy();
    py::object b = a;
    // broadcast_to repeats elements through zero strides without copying; require then makes the
    // real buffer. When nothing has to change, the result is the caller's own array, so it must
    // not be written to.
    if (shape_of(a) != shape) b = np.attr("broadcast_to")(a, py::tuple(py::cast(shape)));
    return np.attr("require")(b, dtype, py::make_tuple("C", "A"));
}

py::array aligned(const py::array& a, const char* dtype) {
    return numpy().attr("require")(a, dtype, py::make_tuple("A"));
}

py::array vectors_in(const char* function, const char* name, py::handle obj) {
    py::array a = real_array(function, name, obj, "an array of vectors (real numbers, last axis of length 3)");
    // The test for no axes comes first, since a scalar has no last axis to ask for. It also meets
    // the precondition of leading_shape below.
    if (a.ndim() == 0 || a.shape(a.ndim() - 1) != 3) {
        fail(PyExc_ValueError, std::string(function) + ": " + name + " must have a last axis of length 3, got shape " +
                                   shape_text(shape_of(a)));
    }
    // As many leading axes as any broadcast shape may have.
    check_axes(function, (std::string(name) + "[..., :]").c_str(), leading_shape(a));
    // Read in place through its strides, broadcast or not: no copy unless
    // it is not aligned native float64.
    return aligned(a, "float64");
}

// a must have at least one axis: pop_back on an empty shape is undefined.
Shape leading_shape(const py::array& a) {
    Shape s = shape_of(a);
    s.pop_back();
    return s;
}

}  // namespace tellurix::arrays
