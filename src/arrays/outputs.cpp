#include "outputs.hpp"

#include <algorithm>
#include <cstdint>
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

// false where the elements (of itemsize bytes) of an array of this shape
// and these strides (bytes) are surely apart: its axes of more than one element,
// taken by growing |stride|, each step over all the elements of the axes
// before it.  true where they may not be (a zero stride, say, or rarely an
// interleaving that is apart after all: such an output is only staged
// without need).
bool may_overlap_itself(const Shape& shape, const std::vector<std::ptrdiff_t>& strides, std::size_t itemsize) {
    std::vector<std::pair<std::size_t, std::size_t>> axes;  // |stride|, length
    for (std::size_t k = 0; k < shape.size(); ++k) {
        const std::size_t length = static_cast<std::size_t>(shape[k]);
        if (length == 0) return false;
        if (length == 1) continue;
        const std::ptrdiff_t s = strides[k];
        axes.emplace_back(static_cast<std::size_t>(s < 0 ? -s : s), length);
    }
    std::sort(axes.begin(), axes.end());
    std::size_t extent = itemsize;  // bytes spanned by the axes so far
    for (const auto& [stride, length] : axes) {
        if (stride < extent) return true;
        extent = stride * (length - 1) + extent;
    }
    return false;
}

// Whether two arrays share memory: surely not, surely, or too costly to
// decide.
enum class Sharing { apart, shared, undecided };

// The addresses of the first and one past the last byte that a's elements
// span, where they are within reach of the integers (false otherwise: an
// as_strided view of absurd strides).
bool byte_bounds(const py::array& a, std::intptr_t& low, std::intptr_t& high) {
    std::intptr_t lo = reinterpret_cast<std::intptr_t>(a.data()), hi = lo;
    for (py::ssize_t k = 0; k < a.ndim(); ++k) {
        std::intptr_t reach;
        if (__builtin_mul_overflow(static_cast<std::intptr_t>(a.shape(k) - 1), static_cast<std::intptr_t>(a.strides(k)),
                                   &reach)) {
            return false;
        }
        if (__builtin_add_overflow(reach < 0 ? lo : hi, reach, reach < 0 ? &lo : &hi)) return false;
    }
    if (__builtin_add_overflow(hi, static_cast<std::intptr_t>(a.itemsize()), &hi)) return false;
    low = lo;
    high = hi;
    return true;
}

// Most arrays are apart by their bounds, decided here; the others by
// numpy.shares_memory, which solves for a byte that both reach exactly
// (Diophantine, in NumPy's mem_overlap.c).  Its effort grows exponentially
// with the axes whose strides interleave; past kMaxWork steps (some
// milliseconds) it gives up, and the arrays are taken as undecided.
constexpr long kMaxWork = 100000;

// numpy.shares_memory, and the exception it raises when it gives up,
// looked up once per process.
struct SharesMemory {
    py::object function, too_hard;
};

const SharesMemory& shares_memory() {
    PYBIND11_CONSTINIT static py::gil_safe_call_once_and_store<SharesMemory> storage;
    return storage
        .call_once_and_store_result([] {
            py::module_ np = numpy();
            return SharesMemory{np.attr("shares_memory"), py::hasattr(np, "exceptions")
                                                              ? np.attr("exceptions").attr("TooHardError")
                                                              : np.attr("TooHardError")};
        })
        .get_stored();
}

Sharing sharing(const py::array& a, const py::array& b) {
    if (a.size() == 0 || b.size() == 0) return Sharing::apart;
    std::intptr_t a_low, a_high, b_low, b_high;
    if (byte_bounds(a, a_low, a_high) && byte_bounds(b, b_low, b_high) && (a_high <= b_low || b_high <= a_low)) {
        return Sharing::apart;
    }
    const SharesMemory& numpy_function = shares_memory();
    try {
        // shares_memory(a, b, max_work)
        return numpy_function.function(a, b, kMaxWork).cast<bool>() ? Sharing::shared : Sharing::apart;
    } catch (py::error_already_set& e) {
        if (!e.matches(numpy_function.too_hard)) throw;
        return Sharing::undecided;
    }
}

py::array new_output(const Shape& shape, Element element) {
    if (element == Element::boolean) return new_array<bool>(shape);
    return new_array<double>(shape);
}

// The result of `shape` in `given` (checked, naming it `name`: "out" or
// "out[k]"), or in a new C-contiguous array where given is None.
Output output_array(const char* function, const char* name, py::handle given, const Shape& shape, Element element) {
    Output o;
    o.itemsize = element == Element::boolean ? sizeof(bool) : sizeof(double);
    const std::string where = std::string(function) + ": " + name;
    const py::dtype dtype = element == Element::boolean ? py::dtype::of<bool>() : py::dtype::of<double>();
    const char* const type_name = element == Element::boolean ? "bool" : "float64";
    if (given.is_none()) {
        o.array = new_output(shape, element);
        o.data = static_cast<char*>(o.array.mutable_data());
        o.strides.assign(o.array.strides(), o.array.strides() + o.array.ndim());
        return o;
    }
    if (!py::isinstance<py::array>(given)) {
        fail(PyExc_TypeError, where + " must be a numpy.ndarray of " + type_name + " (or None), not " +
                                  py::repr(py::type::of(given)).cast<std::string>());
    }
    const py::array a = py::reinterpret_borrow<py::array>(given);
    if (!a.dtype().is(dtype) && !a.dtype().equal(dtype)) {
        fail(PyExc_TypeError, where + " must have dtype " + type_name +
                                  (element == Element::boolean ? "" : " in the machine's byte order") + ", not " +
                                  py::str(a.dtype()).cast<std::string>());
    }
    if (shape_of(a) != shape) {
        fail(PyExc_ValueError, where + " has shape " + shape_text(shape_of(a)) + "; the result has shape " +
                                   shape_text(shape));
    }
    if (!a.writeable()) fail(PyExc_ValueError, where + " is read-only");
    o.array = a;
    o.given = true;
    const std::vector<std::ptrdiff_t> strides(a.strides(), a.strides() + a.ndim());
    if (may_overlap_itself(shape, strides, o.itemsize)) {
        py::array staging = new_output(shape, element);
        o.staging = staging;
        o.data = static_cast<char*>(staging.mutable_data());
        o.strides.assign(staging.strides(), staging.strides() + staging.ndim());
    } else {
        o.data = static_cast<char*>(o.array.mutable_data());
        o.strides = strides;
    }
    return o;
}

// ValueError if two of the outputs share memory.
void check_outputs_apart(const char* function, const std::vector<Output>& outputs,
                         const std::vector<const char*>& names) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (!outputs[i].given || !outputs[j].given) continue;
            const Sharing s = sharing(outputs[i].array, outputs[j].array);
            if (s == Sharing::apart) continue;
            fail(PyExc_ValueError, std::string(function) + ": " + names[i] + " and " + names[j] +
                                       (s == Sharing::shared ? " share memory"
                                                             : " may share memory (their strides make it too "
                                                               "costly to decide)") +
                                       "; each result needs an array of its own");
        }
    }
}

}  // namespace

const char* const kOutOverItselfDoc = R"(
    An out whose own elements overlap (a stride of 0, say) gets the
    results of new arrays copied into it in flat (C) order once all are
    made: where elements are the same memory, the later one stands.)";

std::vector<Output> outputs_of(const char* function, py::handle out, const std::vector<const char*>& names,
                               const Shape& shape, Element element) {
    const std::vector<py::handle> given = out_entries(function, out, names.size());
    std::vector<Output> outputs;
    for (std::size_t k = 0; k < names.size(); ++k) {
        outputs.push_back(output_array(function, names[k], given[k], shape, element));
    }
    if (outputs.size() > 1) check_outputs_apart(function, outputs, names);
    return outputs;
}

void write_staged(const std::vector<Output>& outputs) {
    for (const Output& o : outputs) {
        if (!o.staging) continue;
        const std::vector<std::ptrdiff_t> stride(o.array.strides(), o.array.strides() + o.array.ndim());
        FlatOffsets at(shape_of(o.array), stride);
        const py::array staging = py::reinterpret_borrow<py::array>(o.staging);
        const char* from = static_cast<const char*>(staging.data());
        const std::size_t size = static_cast<std::size_t>(staging.size());
        py::array target = o.array;
        char* const base = static_cast<char*>(target.mutable_data());
        py::gil_scoped_release unlocked;
        for (std::size_t i = 0; i < size; ++i, at.advance()) std::memcpy(base + at.offset(), from + i * o.itemsize, o.itemsize);
    }
}

py::array apart_from_outputs(const py::array& a, const std::vector<Output>& outputs) {
    for (const Output& o : outputs) {
        // New arrays share nothing; staged outputs are written after the
        // inputs are read.
        if (!o.given || o.staging) continue;
        if (sharing(a, o.array) == Sharing::apart) continue;
        const bool identical = a.data() == o.array.data() && a.ndim() == o.array.ndim() &&
                               shape_of(a) == shape_of(o.array) &&
                               std::equal(a.strides(), a.strides() + a.ndim(), o.array.strides());
        if (!identical) return numpy().attr("array")(a, "copy"_a = true);
    }
    return a;
}

}  // namespace tellurix::arrays
