#include "outputs.hpp"

#include <algorithm>
#include <string>

namespace tellurix::arrays {

using namespace pybind11::literals;

std::vector<py::handle> out_entries(const char* function, py::handle out, std::size_t results) {
    const std::string where = std::string(function) + ": ";
    std::vector<py::handle> entries(results, py::none());
    if (out.is_none()) return entries;
    if (!py::isinstance<py::tuple>(out)) {
        if (results == 1) {
            entries[0] = out;
            return entries;
        }
        fail(PyExc_TypeError, where + "out must be a tuple of " + std::to_string(results) +
                                  " arrays (or None), one per result, not " +
                                  py::repr(py::type::of(out)).cast<std::string>());
    }
    const py::tuple t = py::reinterpret_borrow<py::tuple>(out);
    if (t.size() != results) {
        fail(PyExc_ValueError, where + "out must have exactly one entry per result (" + std::to_string(results) +
                                   "), got a tuple of " + std::to_string(t.size()));
    }
    for (std::size_t k = 0; k < results; ++k) entries[k] = t[k];
    return entries;
}

Output output_array(const char* function, const char* name, py::handle given, const Shape& shape) {
    Output o;
    const std::string where = std::string(function) + ": " + name;
    if (given.is_none()) {
        o.array = new_array<double>(shape);
    } else {
        if (!py::isinstance<py::array>(given)) {
            fail(PyExc_TypeError, where + " must be a numpy.ndarray of float64 (or None), not " +
                                      py::repr(py::type::of(given)).cast<std::string>());
        }
        const py::array a = py::reinterpret_borrow<py::array>(given);
        if (!a.dtype().is(py::dtype::of<double>()) && !a.dtype().equal(py::dtype::of<double>())) {
            fail(PyExc_TypeError, where + " must have dtype float64 in the machine's byte order, not " +
                                      py::str(a.dtype()).cast<std::string>());
        }
        if (shape_of(a) != shape) {
            fail(PyExc_ValueError, where + " has shape " + shape_text(shape_of(a)) + "; the result has shape " +
                                       shape_text(shape));
        }
        if (!a.writeable()) fail(PyExc_ValueError, where + " is read-only");
        o.array = a;
    }
    o.data = static_cast<char*>(o.array.mutable_data());
    o.strides.assign(o.array.strides(), o.array.strides() + o.array.ndim());
    return o;
}

void check_outputs_apart(const char* function, const std::vector<Output>& outputs,
                         const std::vector<const char*>& names) {
    py::module_ np = numpy();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (np.attr("may_share_memory")(outputs[i].array, outputs[j].array).cast<bool>()) {
                fail(PyExc_ValueError, std::string(function) + ": " + names[i] + " and " + names[j] +
                                           " share memory; each result needs an array of its own");
            }
        }
    }
}

py::array apart_from_outputs(const py::array& a, const std::vector<Output>& outputs) {
    py::module_ np = numpy();
    for (const Output& o : outputs) {
        if (!np.attr("may_share_memory")(a, o.array).cast<bool>()) continue;
        const bool identical = a.data() == o.array.data() && a.ndim() == o.array.ndim() &&
                               shape_of(a) == shape_of(o.array) &&
                               std::equal(a.strides(), a.strides() + a.ndim(), o.array.strides());
        if (!identical) return np.attr("array")(a, "copy"_a = true);
    }
    return a;
}

}  // namespace tellurix::arrays
