// Results given by name: an object holding one array per quantity, read as
// attributes and as items (q.gast, q['gast']), with the names in a fixed
// order.  derive's Quantities and look_angles's LookAngles are such objects.
#pragma once

#include <string>
#include <vector>

#include "common.hpp"

namespace tellurix::arrays {

// Registers class T as `name` on m: its arrays are attributes set on each
// object, and names(const T&) lists them in order.  __getitem__, keys,
// __iter__, __len__, __contains__ and __repr__ follow from that list.
template <class T, class Names>
py::class_<T> register_by_name(py::module_& m, const char* name, const char* doc, Names names) {
    py::class_<T> cls(m, name, py::dynamic_attr(), py::module_local(), doc);
    const std::string type_name = std::string("tellurix_np.") + name;
    auto keys = [names](const T& self) {
        py::list out;
        for (const char* n : names(self)) out.append(n);
        return out;
    };
    cls.def(
           "__getitem__",
           [names](py::object self, const std::string& key) -> py::object {
               for (const char* n : names(self.cast<const T&>())) {
                   if (key == n) return self.attr(n);
               }
               throw py::key_error(key);
           },
           py::arg("name"))
        .def("keys", keys, "The names of the quantities, in a fixed order.")
        .def("__iter__", [keys](const T& self) { return keys(self).attr("__iter__")(); })
        .def("__len__", [names](const T& self) { return names(self).size(); })
        .def("__contains__", [keys](const T& self, py::object key) { return keys(self).contains(key); })
        .def("__repr__", [names, type_name](py::object self) {
            const auto list = names(self.cast<const T&>());
            std::string text = "<" + type_name + " of shape " +
                               py::str(self.attr(list.front()).attr("shape")).cast<std::string>() + ": ";
            for (std::size_t i = 0; i < list.size(); ++i) text += (i ? ", " : "") + std::string(list[i]);
            return text + ">";
        });
    return cls;
}

}  // namespace tellurix::arrays
