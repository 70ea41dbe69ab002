// The Python face of tellurix: the module entry and the registration of its
// eleven functions and three classes, in a fixed order.  This is the only
// code that knows Python; everything below it is plain C++.
//
// The order of registration is visible from Python: overloads are tried in
// the order they were registered, and a signature line names a class with
// its module only if that class was registered before the line was made.
//
// The three classes are module-local, so that another pybind11 extension
// may register C++ types of the same names (a global `DateTime` is common)
// and both modules import, in either order.  Two C++ types of the same name
// look alike to pybind11, which would then hand one module's objects to the
// other as its own; the casters below and `keep_records_to_ourselves` keep
// each side to its own objects.

#include <pybind11/eigen.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "../sequences/datetime_array.hpp"
#include "../sequences/generators.hpp"
#include "../time/clock.hpp"
#include "../time/datetime.hpp"
#include "../time/timedelta.hpp"
#include "by_reference.hpp"
#include "main_interpreter.hpp"
#include "text_forms.hpp"

namespace py = pybind11;
using tellurix::Matrix3;

namespace pybind11 {
namespace detail {

// The registration of each of the three classes, noted once when the class
// is registered, so that a caster finds it without a lookup by C++ type.
template <class Record>
struct own_class {
    static inline const type_info* info = nullptr;
};

// Loads only instances of this module's own class (or of a Python subclass
// of it).  Without this, pybind11 would try a global registration of the
// same C++ name next, which may be another module's unrelated type whose
// memory it would then read as the record.  The class test alone is enough
// because no instance can change its class to or from one of the three
// (`seal_class` below), so an instance of a class always holds that
// class's record.
//
// What type_caster_base<Record> does, but with the registration noted at
// registration time instead of looked up by C++ type for every argument and
// every result.
template <class Record>
class own_record_caster : public type_caster_generic {
public:
    static constexpr auto name = const_name<Record>();

    own_record_caster() : type_caster_generic(own_class<Record>::info) {}

    bool load(handle src, bool convert) {
        const type_info* own = own_class<Record>::info;
        if (own == nullptr || !src) return false;
        PyTypeObject* type = Py_TYPE(src.ptr());
        if (type != own->type && PyType_IsSubtype(type, own->type) == 0) return false;
        return load_impl<own_record_caster>(src, convert);
    }

    static handle cast(const Record& src, return_value_policy policy, handle parent) {
        if (policy == return_value_policy::automatic || policy == return_value_policy::automatic_reference) {
            policy = return_value_policy::copy;
        }
        return cast(&src, policy, parent);
    }
    static handle cast(Record&& src, return_value_policy, handle parent) {
        return cast(&src, return_value_policy::move, parent);
    }
    static handle cast(const Record* src, return_value_policy policy, handle parent) {
        const type_info* own = own_class<Record>::info;
        if (own == nullptr) return type_caster_base<Record>::cast(src, policy, parent);
        return type_caster_generic::cast(
            src, policy, parent, own,
            [](const void* p) -> void* { return new Record(*static_cast<const Record*>(p)); },
            [](const void* p) -> void* {
                return new Record(std::move(*const_cast<Record*>(static_cast<const Record*>(p))));
            });
    }

    template <typename T>
    using cast_op_type = detail::cast_op_type<T>;

    // NOLINTNEXTLINE(google-explicit-constructor)
    operator Record*() { return static_cast<Record*>(value); }
    // NOLINTNEXTLINE(google-explicit-constructor)
    operator Record&() {
        if (value == nullptr) throw reference_cast_error();
        return *static_cast<Record*>(value);
    }
};

template <>
class type_caster<DateTime> : public own_record_caster<DateTime> {};
template <>
class type_caster<TimeDelta> : public own_record_caster<TimeDelta> {};
template <>
class type_caster<DateTimeArray> : public own_record_caster<DateTimeArray> {};

}  // namespace detail
}  // namespace pybind11

namespace {

constexpr const char* kLinspaceDoc = R"(
        Generate n evenly spaced DateTime objects between two specified DateTime points

        :param dt1: The first DateTime
        :param dt2: The second DateTime
        :param n: The number of DateTime objects to generate
        :return: A vector of DateTime objects
        )";

constexpr const char* kArangeDoc = R"(
        Generate DateTime objects between two specified DateTime points with a specified step size.

        :param dt1: The first DateTime
        :param dt2: The second DateTime
        :param step: The step size
        :return: A vector of DateTime objects
        )";

// Lets Ctrl-C stop a long linspace or arange: a pending signal handler that
// raises (KeyboardInterrupt) unwinds the generation through this exception.
void raise_pending_signals() {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

TimeDelta delta_of(std::int32_t years, std::int32_t months, std::int32_t days, std::int32_t hours,
                   std::int32_t minutes, std::int32_t seconds, std::int32_t nanoseconds) {
    return TimeDelta(years, months, days, hours, minutes, seconds, nanoseconds);
}

// pybind11 gives an instance made by Cls.__new__(Cls), without __init__, a
// value the first time a method needs one, from the class's operator_new
// and with no constructor run.  These hooks make that value a defined one:
// all-zero fields for the two records, an empty array for DateTimeArray.
static_assert(std::is_trivially_copyable<DateTime>::value &&
                  std::is_trivially_copyable<TimeDelta>::value,
              "records whose all-zero bytes are a valid value");

void* new_zeroed_record(std::size_t size) {
    void* p = ::operator new(size);
    std::memset(p, 0, size);
    return p;
}

void* new_empty_array(std::size_t size) {
    void* p = ::operator new(size);
    return ::new (p) DateTimeArray();
}

// Another module asks for a record of ours through the loader that a
// module-local class publishes, or through the class's C++ conduit method,
// when it holds a C++ type of the same name; it would take the record for
// its own type.  Neither hands anything out.
void* load_no_record(PyObject*, const py::detail::type_info*) { return nullptr; }

template <class Record, class Class>
void keep_records_to_ourselves(Class& cls) {
    py::detail::type_info* info = py::detail::get_local_type_info(typeid(Record));
    info->module_local_load = &load_no_record;
    py::delattr(cls, "_pybind11_conduit_v1_");
    py::detail::own_class<Record>::info = info;
}

// CPython lets `obj.__class__ = X` change an instance's class whenever the two
// classes have the same memory layout, which every pybind11 class without
// extra attributes has; the instance would keep its record, and the casters,
// which go by the class, would read it as another class's record (a
// TimeDelta's as a DateTime, a DateTime's as an array).  Two guards refuse
// every such assignment, to one of ours or from it, with TypeError:
// - an immutable type takes part in no such assignment (object.__class__'s
//   setter refuses it in CPython 3.11 to 3.14), and its attributes can be
//   neither set nor deleted;
// - each class gets a size of its own, `words` pointers more than a
//   pybind11 instance (bytes that nothing uses), so that the layouts differ
//   from each other's and from every other pybind11 class's, which the
//   setter refuses in every version (CPython 3.15 lets immutable types of
//   one layout through).
// A Python subclass stays mutable, and its layout is its base's plus what
// it adds, so it can change class only to another subclass of the same
// class of ours.  Set last, before any instance exists: registration itself
// sets attributes, and every instance is allocated with the type's size.
void seal_class(const py::handle& cls, int words) {
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    type->tp_basicsize += static_cast<Py_ssize_t>(words * sizeof(void*));
    type->tp_flags |= Py_TPFLAGS_IMMUTABLETYPE;
    PyType_Modified(type);
}

// Pickling, at any protocol, and copy.copy are refused with TypeError, as
// CPython refuses them for a type it cannot reconstruct: the records have no
// pickled form.  Protocols 0 and 1 would otherwise take copyreg's generic
// path, which calls pybind11's shared base type on the object, and that
// throws a C++ exception through CPython's C code (the process aborts).
template <class Class>
void refuse_pickling(Class& cls) {
    using Record = typename Class::type;
    const std::string message =
        "cannot pickle 'tellurix." + cls.attr("__name__").template cast<std::string>() + "' object";
    cls.def("__reduce__", [message](const Record&) -> py::typing::NoReturn { throw py::type_error(message); });
    cls.def("__reduce_ex__", [message](const Record&, py::object) -> py::typing::NoReturn {
        throw py::type_error(message);
    });
}

// A new Fortran-ordered float64 array owning a copy of the matrix: one
// allocation, no capsule, strides (8, 24) like the Eigen caster's.
py::array matrix_to_numpy(const Matrix3& m) {
    // NumPy's own constructor with fixed shape and strides: what
    // py::array_t<double, f_style>({3, 3}) does, without its two heap-held
    // shape and stride vectors, which cost more than the matrix in a long list.
    static const Py_intptr_t shape[2] = {3, 3};
    static const Py_intptr_t strides[2] = {sizeof(double), 3 * sizeof(double)};
    const py::detail::npy_api& api = py::detail::npy_api::get();
    PyObject* descr = api.PyArray_DescrFromType_(py::detail::npy_api::NPY_DOUBLE_);
    if (descr == nullptr) throw py::error_already_set();
    // Steals the reference to descr; allocates and owns the nine doubles.
    auto a = py::reinterpret_steal<py::array>(
        api.PyArray_NewFromDescr_(api.PyArray_Type_, descr, 2, shape, strides, nullptr, 0, nullptr));
    if (!a) throw py::error_already_set();
    std::memcpy(py::detail::array_proxy(a.ptr())->data, m.data(), sizeof(double) * 9);
    return a;
}

// A list of one stored field of every element, filled in one pass.
template <double DateTime::*Field>
py::typing::List<float> field_list(const DateTimeArray& arr) {
    const DateTimeArray::Storage& elements = arr.elements();
    py::typing::List<float> out(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        PyObject* value = PyFloat_FromDouble(elements[i].*Field);
        if (value == nullptr) throw py::error_already_set();
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), value);
    }
    return out;
}

// A list of one frame matrix of every element, each its own NumPy array.
template <Matrix3 (DateTime::*Op)() const>
py::typing::List<Matrix3> matrix_list(const DateTimeArray& arr) {
    const DateTimeArray::Storage& elements = arr.elements();
    py::typing::List<Matrix3> out(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        py::array m = matrix_to_numpy((elements[i].*Op)());
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), m.release().ptr());
    }
    return out;
}

}  // namespace

TELLURIX_MODULE(tellurix, m) {
    // Module functions, positional only, in their fixed order.
    m.def(
        "linspace",
        [](const DateTime& dt1, const DateTime& dt2, std::int32_t n) {
            return tellurix::linspace(dt1, dt2, n, raise_pending_signals);
        },
        kLinspaceDoc);
    m.def(
        "arange",
        [](const DateTime& dt1, const DateTime& dt2, const TimeDelta& step) {
            return tellurix::arange(dt1, dt2, step, raise_pending_signals);
        },
        kArangeDoc);
    m.def("jd_to_datetime", &jd_to_datetime, "Convert a Julian Date to a DateTime object.");
    m.def("now", &tellurix::now, "Get the current DateTime.");
    m.def("years", [](std::int32_t n) { return delta_of(n, 0, 0, 0, 0, 0, 0); });
    m.def("months", [](std::int32_t n) { return delta_of(0, n, 0, 0, 0, 0, 0); });
    m.def("days", [](std::int32_t n) { return delta_of(0, 0, n, 0, 0, 0, 0); });
    m.def("hours", [](std::int32_t n) { return delta_of(0, 0, 0, n, 0, 0, 0); });
    m.def("minutes", [](std::int32_t n) { return delta_of(0, 0, 0, 0, n, 0, 0); });
    m.def("seconds", [](std::int32_t n) { return delta_of(0, 0, 0, 0, 0, n, 0); });
    m.def("nanoseconds", [](std::int32_t n) { return delta_of(0, 0, 0, 0, 0, 0, n); });

    py::class_<DateTime> datetime_class(m, "DateTime", py::module_local());
    datetime_class
        .def(py::init<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t, std::int32_t>(),
             py::arg("year"), py::arg("month"), py::arg("day"), py::arg("hour") = 0,
             py::arg("minute") = 0, py::arg("second") = 0, py::arg("nanosecond") = 0)
        .def_readwrite("year", &DateTime::year)
        .def_readwrite("month", &DateTime::month)
        .def_readwrite("day", &DateTime::day)
        .def_readwrite("hour", &DateTime::hour)
        .def_readwrite("minute", &DateTime::minute)
        .def_readwrite("second", &DateTime::second)
        .def_readwrite("nanosecond", &DateTime::nanosecond)
        .def_readwrite("px", &DateTime::px)
        .def_readwrite("py", &DateTime::py)
        .def_readwrite("gmst", &DateTime::gmst)
        .def_readwrite("gast", &DateTime::gast)
        .def("__repr__", &tellurix::datetime_repr)
        .def("__str__", &tellurix::datetime_str)
        // Plain methods, not operators: a wrong operand raises TypeError here
        // instead of falling back to a reflected method of the other operand.
        .def("__sub__", [](const DateTime& a, const DateTime& b) { return a - b; })
        .def("__add__", [](const DateTime& dt, const TimeDelta& td) { return dt + td; })
        .def("__sub__", [](const DateTime& dt, const TimeDelta& td) { return dt - td; })
        .def_readwrite("jd_utc", &DateTime::jd_utc)
        .def_readwrite("jd_ut1", &DateTime::jd_ut1)
        .def_readwrite("jd_tai", &DateTime::jd_tai)
        .def_readwrite("jd_tt", &DateTime::jd_tt)
        .def_readwrite("mjd_utc", &DateTime::mjd_utc)
        .def_readwrite("mjd_ut1", &DateTime::mjd_ut1)
        .def_readwrite("mjd_tai", &DateTime::mjd_tai)
        .def_readwrite("mjd_tt", &DateTime::mjd_tt)
        .def("gtod_to_itrf", &DateTime::gtod_to_itrf)
        .def("teme_to_gtod", &DateTime::teme_to_gtod)
        .def("tod_to_teme", &DateTime::tod_to_teme)
        .def("mod_to_tod", &DateTime::mod_to_tod)
        .def("j2000_to_mod", &DateTime::j2000_to_mod)
        .def("itrf_to_j2000", &DateTime::itrf_to_j2000);

    py::class_<TimeDelta> timedelta_class(m, "TimeDelta", py::module_local());
    timedelta_class
        .def(py::init(&delta_of), py::arg("years") = 0, py::arg("months") = 0,
             py::arg("days") = 0, py::arg("hours") = 0, py::arg("minutes") = 0,
             py::arg("seconds") = 0, py::arg("nanoseconds") = 0)
        .def_readwrite("years", &TimeDelta::years)
        .def_readwrite("months", &TimeDelta::months)
        .def_readwrite("days", &TimeDelta::days)
        .def_readwrite("hours", &TimeDelta::hours)
        .def_readwrite("minutes", &TimeDelta::minutes)
        .def_readwrite("seconds", &TimeDelta::seconds)
        .def_readwrite("nanoseconds", &TimeDelta::nanoseconds)
        .def("total_seconds", &TimeDelta::total_seconds)
        .def("__repr__", &tellurix::timedelta_repr)
        .def("__str__", &tellurix::timedelta_str);

    py::class_<DateTimeArray> array_class(m, "DateTimeArray", py::module_local());
    array_class
        // Any sequence but str and bytes, each item a DateTime, copied in order.
        .def(py::init<const std::vector<DateTime>&>())
        .def("__getitem__", &DateTimeArray::at)
        .def("__len__", &DateTimeArray::size)
        .def("jd_utc", &field_list<&DateTime::jd_utc>)
        .def("jd_ut1", &field_list<&DateTime::jd_ut1>)
        .def("jd_tai", &field_list<&DateTime::jd_tai>)
        .def("jd_tt", &field_list<&DateTime::jd_tt>)
        .def("mjd_utc", &field_list<&DateTime::mjd_utc>)
        .def("mjd_ut1", &field_list<&DateTime::mjd_ut1>)
        .def("mjd_tai", &field_list<&DateTime::mjd_tai>)
        .def("mjd_tt", &field_list<&DateTime::mjd_tt>)
        .def("gast", &field_list<&DateTime::gast>)
        .def("gmst", &field_list<&DateTime::gmst>)
        .def("py", &field_list<&DateTime::py>)
        .def("px", &field_list<&DateTime::px>)
        .def("tai_minus_utc", &field_list<&DateTime::tai_minus_utc>)
        .def("ut1_minus_utc", &field_list<&DateTime::ut1_minus_utc>)
        .def("itrf_to_j2000", &matrix_list<&DateTime::itrf_to_j2000>)
        .def("gtod_to_itrf", &matrix_list<&DateTime::gtod_to_itrf>)
        .def("teme_to_gtod", &matrix_list<&DateTime::teme_to_gtod>)
        .def("tod_to_teme", &matrix_list<&DateTime::tod_to_teme>)
        .def("mod_to_tod", &matrix_list<&DateTime::mod_to_tod>)
        .def("j2000_to_mod", &matrix_list<&DateTime::j2000_to_mod>);

    refuse_pickling(datetime_class);
    refuse_pickling(timedelta_class);
    refuse_pickling(array_class);

    py::detail::get_local_type_info(typeid(DateTime))->operator_new = &new_zeroed_record;
    py::detail::get_local_type_info(typeid(TimeDelta))->operator_new = &new_zeroed_record;
    py::detail::get_local_type_info(typeid(DateTimeArray))->operator_new = &new_empty_array;
    keep_records_to_ourselves<DateTime>(datetime_class);
    keep_records_to_ourselves<TimeDelta>(timedelta_class);
    keep_records_to_ourselves<DateTimeArray>(array_class);
    seal_class(datetime_class, 1);
    seal_class(timedelta_class, 2);
    seal_class(array_class, 3);

    // Last: the functions as registered, made to pickle by reference.
    tellurix::bindings::functions_by_reference(m);
}
