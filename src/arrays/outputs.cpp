#include "outputs.hpp"

#include <algorithm>
#include <utility>
#include <string>

namespace tellurix::arrays {

using namespace pybind11::literals;

namespace {

// The entries of out for `results` results (None where a new array is
// wanted), or TypeError / ValueError.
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

// false where the elements of an array of doubles of this shape and these
// strides (bytes) are surely apart: its axes of more than one element,
// taken by growing |stride|, each step over all the elements of the axes
// before it.  true where they may not be (a zero stride, say, or rarely an
// interleaving that is apart after all).
bool may_overlap_itself(const Shape& shape, const std::vector<std::ptrdiff_t>& strides) {
    std::vector<std::pair<std::size_t, std::size_t>> axes;  // |stride|, length
    for (std::size_t k = 0; k < shape.size(); ++k) {
        const std::size_t length = static_cast<std::size_t>(shape[k]);
        if (length == 0) return false;
        if (length == 1) continue;
        const std::ptrdiff_t s = strides[k];
        axes.emplace_back(static_cast<std::size_t>(s < 0 ? -s : s), length);
    }
    std::sort(axes.begin(), axes.end());
    std::size_t extent = sizeof(double);  // bytes spanned by the axes so far
    for (const auto& [stride, length] : axes) {
        if (stride < extent) return true;
        extent = stride * (length - 1) + extent;
    }
    return false;
}

// The result of `shape` in `given` (checked, naming it `name`: "out" or
// "out[k]"), or in a new C-contiguous array where given is None.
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
    o.may_overlap_itself = may_overlap_itself(shape, o.strides);
    return o;
}

// ValueError if two of the outputs share memory.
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

}  // namespace

std::vector<Output> outputs_of(const char* function, py::handle out, const std::vector<const char*>& names,
                               const Shape& shape) {
    const std::vector<py::handle> given = out_entries(function, out, names.size());
    std::vector<Output> outputs;
    for (std::size_t k = 0; k < names.size(); ++k) outputs.push_back(output_array(function, names[k], given[k], shape));
    if (outputs.size() > 1) check_outputs_apart(function, outputs, names);
    return outputs;
}

unsigned threads_for(unsigned threads, const std::vector<Output>& outputs) {
    for (const Output& o : outputs) {
        if (o.may_overlap_itself) return 1;
    }
    return threads;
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
