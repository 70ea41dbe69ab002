// Results given by name: an object holding one array per quantity, read as
// attributes and as items (q.gast, q['gast']), with the names in a fixed
// order.  derive's Quantities and look_angles's LookAngles are such objects.
//
// The names are read-only properties (they cannot be set or deleted), and
// the object pickles at every protocol and copies: its state is the dict
// {name: array}.  The classes are final.  An object holds either all of its class's names or a
// leading part of them (LookAngles without velocities has no rates); a name
// it does not hold is an AttributeError, as for any missing attribute.
#pragma once

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common.hpp"

namespace tellurix::arrays {

// The arrays of one result, in the order of its class's names.
struct ArraysByName {
    std::vector<py::array> arrays;
};

// A name a class may hold and the dtype of its array.
struct NamedArray {
    const char* name;
    const char* dtype;
};

namespace by_name_detail {

// pybind11 gives an instance made by T.__new__ (as unpickling does before
// __setstate__) a value the first time a method needs one, from the class's
// operator_new and with no constructor run: here an empty one, which holds
// no quantity.
template <class T>
void* new_empty(std::size_t size) {
    return ::new (::operator new(size)) T();
}

inline std::string type_name(const char* name) { return std::string("tellurix_np.") + name; }

// The state that pickling and copying carry: {name: array}.  An object made
// by __new__ alone holds none, and would not load again: refused.
inline py::dict state_of(const ArraysByName& a, const std::vector<NamedArray>& names, const std::string& full_name) {
    if (a.arrays.empty()) {
        fail(PyExc_TypeError, "cannot pickle this " + full_name +
                                  ": it holds no quantities (it was made by __new__, not by tellurix_np or "
                                  "unpickling)");
    }
    py::dict state;
    for (std::size_t k = 0; k < a.arrays.size(); ++k) state[names[k].name] = a.arrays[k];
    return state;
}

// The arrays again from a state, which must hold a leading part of the
// names of one of the allowed lengths, each an array of its dtype, all of
// one shape.
inline std::vector<py::array> arrays_of_state(const char* cls_name, const std::vector<NamedArray>& names,
                                              const std::vector<std::size_t>& lengths, const py::dict& state) {
    const std::string what = std::string(cls_name) + ".__setstate__: ";
    const std::size_t n = py::len(state);
    bool allowed = false;
    std::string counts;
    for (std::size_t length : lengths) {
        allowed = allowed || n == length;
        counts += (counts.empty() ? "" : " or ") + std::to_string(length);
    }
    if (!allowed) {
        fail(PyExc_ValueError,
             what + "the state must hold " + counts + " quantities, not " + std::to_string(n) + " items");
    }
    std::vector<py::array> arrays;
    py::object shape;
    for (std::size_t k = 0; k < n; ++k) {
        const char* name = names[k].name;
        if (!state.contains(name)) fail(PyExc_ValueError, what + "the state has no " + name);
        py::object a = state[name];
        const char* dtype = names[k].dtype;
        if (!py::isinstance<py::array>(a) || !py::object(a.attr("dtype")).equal(numpy().attr("dtype")(dtype))) {
            fail(PyExc_TypeError, what + name + " must be a numpy array of dtype " + dtype);
        }
        if (k == 0) shape = a.attr("shape");
        if (!py::object(a.attr("shape")).equal(shape)) {
            fail(PyExc_ValueError, what + name + " has another shape than " + names[0].name);
        }
        arrays.push_back(py::reinterpret_borrow<py::array>(a));
    }
    return arrays;
}

}  // namespace by_name_detail

// Registers class T (an ArraysByName) as `cls_name` on m, with the names a
// value of it may hold and the numbers of leading names it may hold.
template <class T>
py::class_<T> register_by_name(py::module_& m, const char* cls_name, const char* doc, std::vector<NamedArray> names,
                               std::vector<std::size_t> lengths) {
    using namespace by_name_detail;
    // Final: its objects come only from tellurix_np, and a subclass's own
    // attributes would not survive pickling and copying.
    py::class_<T> cls(m, cls_name, py::module_local(), py::is_final(), doc);
    const std::string full_name = type_name(cls_name);
    for (std::size_t k = 0; k < names.size(); ++k) {
        const char* name = names[k].name;
        cls.def_property_readonly(name, [k, name, full_name](const T& self) -> py::array {
            if (self.arrays.empty()) {
                fail(PyExc_AttributeError, "this " + full_name +
                                               " holds no quantities: it was made by __new__, not by tellurix_np "
                                               "or unpickling");
            }
            if (k >= self.arrays.size()) {
                fail(PyExc_AttributeError, "'" + full_name + "' object has no attribute '" + name + "'");
            }
            return self.arrays[k];
        });
    }
    cls.def(
           "__getitem__",
           [names, cls_name](py::object self, py::handle key) -> py::object {
               if (!py::isinstance<py::str>(key)) {
                   fail(PyExc_TypeError, std::string(cls_name) + " keys are the names of the quantities (str), not " +
                                             py::repr(py::type::of(key)).cast<std::string>());
               }
               const std::size_t held = self.cast<const T&>().arrays.size();
               for (std::size_t k = 0; k < held; ++k) {
                   if (key.equal(py::str(names[k].name))) return self.attr(names[k].name);
               }
               PyErr_SetObject(PyExc_KeyError, key.ptr());
               throw py::error_already_set();
           },
           py::arg("name"))
        .def(
            "keys",
            [names](const T& self) {
                py::list out;
                for (std::size_t k = 0; k < self.arrays.size(); ++k) out.append(names[k].name);
                return out;
            },
            "The names of the quantities, in a fixed order.")
        .def("__iter__", [](py::object self) { return self.attr("keys")().attr("__iter__")(); })
        .def("__len__", [](const T& self) { return self.arrays.size(); })
        .def("__contains__", [](py::object self, py::object key) { return self.attr("keys")().contains(key); })
        .def("__repr__",
             [names, full_name](py::object self) {
                 return "<" + full_name + " of shape " +
                        py::str(self.attr(names[0].name).attr("shape")).cast<std::string>() + ": " +
                        py::str(", ").attr("join")(self.attr("keys")()).cast<std::string>() + ">";
             })
        .def(py::pickle([names, full_name](const T& self) { return state_of(self, names, full_name); },
                        [names, lengths, cls_name](const py::dict& state) {
                            T value;
                            value.arrays = arrays_of_state(cls_name, names, lengths, state);
                            return value;
                        }))
        // Every pickle protocol, copy.copy and copy.deepcopy (see
        // reduce_by_state).
        .def("__reduce_ex__", [](py::object self, int) { return reduce_by_state(self); })
        .def("__reduce__", &reduce_by_state);
    py::detail::get_local_type_info(typeid(T))->operator_new = &new_empty<T>;
    return cls;
}

}  // namespace tellurix::arrays
