// Module functions that pickle by reference, as the functions of any C
// extension (and NumPy's ufuncs) do, so that they can be handed to a
// process pool.
//
// pybind11 makes each function a builtin whose __self__ is the capsule
// holding its overloads.  pickle saves a builtin method as
// getattr(__self__, name), and a capsule cannot be pickled; a builtin whose
// __self__ is its module is saved as a global instead (module and name) and
// loaded as that very object.  So once a module has registered everything,
// each of its functions is replaced by a builtin of the same name,
// docstring and __module__ whose __self__ is the module, and which calls
// pybind11's dispatcher with the original capsule: the same overloads,
// conversions and messages.  A static method of one of the module's classes
// gets the class as its __self__ and is saved as getattr(class, name).
//
// Visible beyond pickling: __self__ (the module or class for the capsule),
// and what follows from it, __qualname__ ("derive" for "PyCapsule.derive")
// and repr ("<built-in function derive>").
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tellurix::bindings {

// The state below is the including module's own (one file of each module
// includes this header).
namespace {

namespace py = pybind11;

// Room for the functions and static methods of one module.
constexpr std::size_t kCapacity = 48;

// What a replacement calls: pybind11's dispatcher and the capsule of the
// function it replaces (kept for the life of the process: it owns the name,
// the docstring and the overloads).
struct Target {
    PyCFunctionWithKeywords dispatch;
    PyObject* capsule;
};
Target targets[kCapacity];
PyMethodDef definitions[kCapacity];
std::size_t used = 0;

template <std::size_t I>
PyObject* forward(PyObject*, PyObject* args, PyObject* kwargs) {
    return targets[I].dispatch(targets[I].capsule, args, kwargs);
}

template <std::size_t... I>
constexpr std::array<PyCFunctionWithKeywords, sizeof...(I)> forwarders(std::index_sequence<I...>) {
    return {&forward<I>...};
}
constexpr std::array<PyCFunctionWithKeywords, kCapacity> kForwarders =
    forwarders(std::make_index_sequence<kCapacity>{});

// A function pybind11 made: a builtin whose __self__ is one of its capsules.
bool made_by_pybind11(py::handle f) {
    if (!PyCFunction_Check(f.ptr()) || PyCFunction_GET_FLAGS(f.ptr()) != (METH_VARARGS | METH_KEYWORDS)) return false;
    PyObject* self = PyCFunction_GET_SELF(f.ptr());
    return self != nullptr && PyCapsule_CheckExact(self) &&
           py::detail::is_function_record_capsule(py::reinterpret_borrow<py::capsule>(self));
}

// f (made_by_pybind11) again with `self` as its __self__.
py::object with_self(py::handle f, py::handle self) {
    if (used == kCapacity) throw std::length_error("more functions than tellurix::bindings::by_reference holds");
    const std::size_t i = used++;
    PyMethodDef* def = reinterpret_cast<PyCFunctionObject*>(f.ptr())->m_ml;
    PyObject* capsule = PyCFunction_GET_SELF(f.ptr());
    Py_INCREF(capsule);
    targets[i] = {reinterpret_cast<PyCFunctionWithKeywords>(reinterpret_cast<void (*)()>(def->ml_meth)), capsule};
    definitions[i] = {def->ml_name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(kForwarders[i])),
                      def->ml_flags, def->ml_doc};
    PyObject* made = PyCFunction_NewEx(&definitions[i], self.ptr(), reinterpret_cast<PyCFunctionObject*>(f.ptr())->m_module);
    if (made == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(made);
}

// Every function of m, and every static method of its classes, made to
// pickle by reference.  Called once m has registered everything.
void functions_by_reference(pybind11::module_& m) {
    const py::dict names = m.attr("__dict__");
    std::vector<std::pair<py::object, py::object>> entries;
    for (auto item : names) entries.emplace_back(py::reinterpret_borrow<py::object>(item.first),
                                                 py::reinterpret_borrow<py::object>(item.second));
    const py::object module_name = m.attr("__name__");
    for (const auto& [name, value] : entries) {
        if (made_by_pybind11(value)) {
            m.attr(name) = with_self(value, m);
            continue;
        }
        if (!PyType_Check(value.ptr()) || !py::getattr(value, "__module__", py::none()).equal(module_name)) continue;
        std::vector<std::pair<py::object, py::object>> statics;
        for (auto member : py::dict(value.attr("__dict__"))) {
            py::handle v = member.second;
            if (!py::isinstance(v, py::module_::import("builtins").attr("staticmethod"))) continue;
            py::object f = v.attr("__func__");
            if (made_by_pybind11(f)) statics.emplace_back(py::reinterpret_borrow<py::object>(member.first), f);
        }
        for (const auto& [member, f] : statics) {
            py::setattr(value, member, py::module_::import("builtins").attr("staticmethod")(with_self(f, value)));
        }
    }
}

}  // namespace
}  // namespace tellurix::bindings
