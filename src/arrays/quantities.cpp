// derive: every derived quantity of a set of instants, one array per name,
// gathered from the records of each block straight into the returned arrays.

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "instants.hpp"
#include "module_parts.hpp"

namespace tellurix::arrays {

using namespace pybind11::literals;

namespace {

// ---- The derived quantities, by name --------------------------------------

struct DoubleField {
    const char* name;
    double DateTime::*field;
};
constexpr DoubleField kDoubleFields[] = {
    {"jd_utc", &DateTime::jd_utc}, {"jd_ut1", &DateTime::jd_ut1}, {"jd_tai", &DateTime::jd_tai},
    {"jd_tt", &DateTime::jd_tt}, {"mjd_utc", &DateTime::mjd_utc}, {"mjd_ut1", &DateTime::mjd_ut1},
    {"mjd_tai", &DateTime::mjd_tai}, {"mjd_tt", &DateTime::mjd_tt}, {"t_tt", &DateTime::t_tt},
    {"gmst", &DateTime::gmst}, {"gast", &DateTime::gast}, {"dpsi", &DateTime::dpsi},
    {"deps", &DateTime::deps}, {"mean_obliquity", &DateTime::mean_obliquity}, {"px", &DateTime::px},
    {"py", &DateTime::py}, {"tai_minus_utc", &DateTime::tai_minus_utc},
    {"ut1_minus_utc", &DateTime::ut1_minus_utc},
};
struct IntField {
    const char* name;
    std::int32_t DateTime::*field;
};
constexpr IntField kIntFields[] = {
    {"year", &DateTime::year}, {"month", &DateTime::month}, {"day", &DateTime::day},
    {"hour", &DateTime::hour}, {"minute", &DateTime::minute}, {"second", &DateTime::second},
    {"nanosecond", &DateTime::nanosecond},
};
constexpr std::size_t kDoubleCount = sizeof kDoubleFields / sizeof kDoubleFields[0];
constexpr std::size_t kIntCount = sizeof kIntFields / sizeof kIntFields[0];

// What derive returns: one array per quantity, in the order of keys()
// (the float64 ones, then the calendar fields), read-only by name.
struct Quantities {
    std::vector<py::array> arrays;
};

constexpr std::size_t kQuantityCount = kDoubleCount + kIntCount;

const char* quantity_name(std::size_t k) {
    return k < kDoubleCount ? kDoubleFields[k].name : kIntFields[k - kDoubleCount].name;
}

// pybind11 gives an instance made by Quantities.__new__ (as unpickling does
// before __setstate__) a value the first time a method needs one, from the
// class's operator_new and with no constructor run: here an empty one,
// which holds no quantity.
void* new_empty_quantities(std::size_t size) { return ::new (::operator new(size)) Quantities(); }

const py::array& quantity(const Quantities& q, std::size_t k) {
    if (q.arrays.size() != kQuantityCount) {
        fail(PyExc_AttributeError, "this Quantities holds no quantities: it was made by Quantities.__new__, "
                                   "not by derive or unpickling");
    }
    return q.arrays[k];
}

py::object derive(py::object t, py::object t2) {
    const Instants in = instants_of("derive", t, t2);
    std::vector<py::array_t<double>> doubles;
    std::vector<py::array_t<std::int32_t>> ints;
    double* double_out[kDoubleCount];
    std::int32_t* int_out[kIntCount];
    for (std::size_t f = 0; f < kDoubleCount; ++f) {
        doubles.push_back(new_array<double>(in.shape));
        double_out[f] = doubles.back().mutable_data();
    }
    for (std::size_t f = 0; f < kIntCount; ++f) {
        ints.push_back(new_array<std::int32_t>(in.shape));
        int_out[f] = ints.back().mutable_data();
    }
    for_each_block_of_records("derive", in, Derivation::everything,
                              [&](std::size_t first, std::size_t n, const DateTime* r) {
                                  for (std::size_t f = 0; f < kDoubleCount; ++f) {
                                      double* out = double_out[f] + first;
                                      const double DateTime::*field = kDoubleFields[f].field;
                                      for (std::size_t i = 0; i < n; ++i) out[i] = r[i].*field;
                                  }
                                  for (std::size_t f = 0; f < kIntCount; ++f) {
                                      std::int32_t* out = int_out[f] + first;
                                      const std::int32_t DateTime::*field = kIntFields[f].field;
                                      for (std::size_t i = 0; i < n; ++i) out[i] = r[i].*field;
                                  }
                              });
    Quantities q;
    q.arrays.assign(doubles.begin(), doubles.end());
    q.arrays.insert(q.arrays.end(), ints.begin(), ints.end());
    return py::cast(std::move(q));
}

// The state that pickling and copying carry: {name: array} of every quantity.
py::dict state_of(const Quantities& q) {
    py::dict state;
    for (std::size_t k = 0; k < kQuantityCount; ++k) state[quantity_name(k)] = quantity(q, k);
    return state;
}

// A Quantities again from its state, which must hold every name, each an
// array of its dtype, all of one shape.
Quantities quantities_of_state(const py::dict& state) {
    constexpr const char* kWhat = "Quantities.__setstate__: ";
    if (py::len(state) != kQuantityCount) {
        fail(PyExc_ValueError, std::string(kWhat) + "the state must hold the " + std::to_string(kQuantityCount) +
                                   " quantities, not " + std::to_string(py::len(state)) + " items");
    }
    Quantities q;
    py::object shape;
    for (std::size_t k = 0; k < kQuantityCount; ++k) {
        const char* name = quantity_name(k);
        if (!state.contains(name)) fail(PyExc_ValueError, std::string(kWhat) + "the state has no " + name);
        py::object a = state[name];
        const char* dtype = k < kDoubleCount ? "float64" : "int32";
        if (!py::isinstance<py::array>(a) || !py::object(a.attr("dtype")).equal(numpy().attr("dtype")(dtype))) {
            fail(PyExc_TypeError, std::string(kWhat) + name + " must be a numpy array of dtype " + dtype);
        }
        if (k == 0) shape = a.attr("shape");
        if (!py::object(a.attr("shape")).equal(shape)) {
            fail(PyExc_ValueError, std::string(kWhat) + name + " has another shape than jd_utc");
        }
        q.arrays.push_back(py::reinterpret_borrow<py::array>(a));
    }
    return q;
}

}  // namespace

void register_quantities(py::module_& m) {
    py::class_<Quantities> cls(m, "Quantities", py::module_local(),
                               "Every derived quantity of a set of instants, one array per name: q.gast or "
                               "q['gast'].  Its names cannot be set or deleted; it pickles and copies.");
    for (std::size_t k = 0; k < kQuantityCount; ++k) {
        cls.def_property_readonly(quantity_name(k), [k](const Quantities& q) { return quantity(q, k); });
    }
    cls.def(
           "__getitem__",
           [](const Quantities& q, py::handle name) -> py::array {
               if (!py::isinstance<py::str>(name)) {
                   fail(PyExc_TypeError, "Quantities keys are the names of the quantities (str), not " +
                                             py::repr(py::type::of(name)).cast<std::string>());
               }
               for (std::size_t k = 0; k < kQuantityCount; ++k) {
                   if (name.equal(py::str(quantity_name(k)))) return quantity(q, k);
               }
               PyErr_SetObject(PyExc_KeyError, name.ptr());
               throw py::error_already_set();
           },
           py::arg("name"))
        .def(
            "keys",
            [](const Quantities&) {
                py::list names;
                for (std::size_t k = 0; k < kQuantityCount; ++k) names.append(quantity_name(k));
                return names;
            },
            "The names of the quantities, in a fixed order.")
        .def("__iter__", [](py::object self) { return self.attr("keys")().attr("__iter__")(); })
        .def("__len__", [](const Quantities&) { return kQuantityCount; })
        .def("__contains__",
             [](py::object self, py::object name) { return self.attr("keys")().contains(name); })
        .def("__repr__",
             [](py::object self) {
                 return "<tellurix_np.Quantities of shape " +
                        py::str(self.attr("jd_utc").attr("shape")).cast<std::string>() + ": " +
                        py::str(", ").attr("join")(self.attr("keys")()).cast<std::string>() + ">";
             })
        .def(py::pickle(&state_of, &quantities_of_state))
        // Every pickle protocol, and copy.copy and copy.deepcopy, through
        // __setstate__ on a new instance: protocols 0 and 1 would otherwise
        // take the generic path of copyreg, which cannot make a pybind11
        // instance.
        .def("__reduce_ex__",
             [](py::object self, int) {
                 return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"),
                                       py::make_tuple(py::type::of(self)), self.attr("__getstate__")());
             })
        .def("__reduce__", [](py::object self) { return self.attr("__reduce_ex__")(2); });
    py::detail::get_local_type_info(typeid(Quantities))->operator_new = &new_empty_quantities;

    m.def("derive", &derive, py::arg("t"), py::arg("t2") = py::none(),
          (std::string(R"(Every derived quantity of the instants, as arrays of their (broadcast) shape.

Returns a Quantities object holding, by name as attributes and items:
jd_utc, jd_ut1, jd_tai, jd_tt, mjd_utc, mjd_ut1, mjd_tai, mjd_tt (days),
t_tt (Julian centuries of TT from J2000.0), gmst, gast, dpsi, deps,
mean_obliquity (rad), px, py (arcsec), tai_minus_utc, ut1_minus_utc (s):
float64; and the normalised calendar fields year, month, day, hour,
minute, second, nanosecond: int32.

Parameters
----------)") + kInstantsDoc)
              .c_str());
}

}  // namespace tellurix::arrays
