#include "common.hpp"

namespace tellurix::arrays {

using namespace pybind11::literals;

py::module_ numpy() { return py::module_::import("numpy"); }

Shape shape_of(const py::array& a) { return Shape(a.shape(), a.shape() + a.ndim()); }

std::size_t size_of(const Shape& shape) {
    std::size_t n = 1;
    for (py::ssize_t d : shape) n *= static_cast<std::size_t>(d);
    return n;
}

std::string shape_text(const Shape& shape) { return py::str(py::tuple(py::cast(shape))).cast<std::string>(); }

std::string float_text(double x) { return py::repr(py::float_(x)).cast<std::string>(); }

Shape with_axes(Shape shape, std::initializer_list<py::ssize_t> axes) {
    shape.insert(shape.end(), axes);
    return shape;
}

void fail(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

Shape broadcast_shape(const char* function, const std::vector<const char*>& names, const std::vector<Shape>& shapes) {
    py::list args;
    for (const auto& s : shapes) args.append(py::tuple(py::cast(s)));
    try {
        return numpy().attr("broadcast_shapes")(*args).cast<Shape>();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        std::string message = std::string(function) + ": the shapes do not broadcast together:";
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            message += std::string(i == 0 ? " " : ", ") + names[i] + " " + shape_text(shapes[i]);
        }
        fail(PyExc_ValueError, message);
    }
}

py::array real_array(const char* function, const char* name, py::handle obj, const char* expected) {
    py::array a = numpy().attr("asarray")(obj);
    const char kind = a.dtype().kind();
    const bool real = kind == 'f' || kind == 'i' || kind == 'u';
    if (!real || (kind == 'f' && a.dtype().itemsize() > 8)) {
        fail(PyExc_TypeError, std::string(function) + ": " + name + " must be " + expected +
                                  ", not an array of dtype " + py::str(a.dtype()).cast<std::string>());
    }
    return a;
}

py::array contiguous(const py::array& a, const Shape& shape, const char* dtype) {
    py::module_ np = numpy();
    py::object b = a;
    if (shape_of(a) != shape) b = np.attr("broadcast_to")(a, py::tuple(py::cast(shape)));
    return np.attr("ascontiguousarray")(b, "dtype"_a = dtype);
}

py::array vectors_in(const char* function, const char* name, py::handle obj) {
    py::array a = real_array(function, name, obj, "an array of vectors (real numbers, last axis of length 3)");
    if (a.ndim() == 0 || a.shape(a.ndim() - 1) != 3) {
        fail(PyExc_ValueError, std::string(function) + ": " + name + " must have a last axis of length 3, got shape " +
                                   shape_text(shape_of(a)));
    }
    return a;
}

Shape leading_shape(const py::array& a) {
    Shape s = shape_of(a);
    s.pop_back();
    return s;
}

}  // namespace tellurix::arrays
