// Earth orientation in tellurix_np: EopTable, a daily table of the user's
// (from the IERS files or from arrays) that every function reading Earth
// orientation takes as eop=; eop_info, where a table comes from and how far
// each of its parts reaches; the EOP_* codes of derive's eop_source.

#include "eop.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "../time/iers_files.hpp"
#include "module_parts.hpp"

namespace tellurix::arrays {

using namespace pybind11::literals;
using tellurix::EopSource;
using tellurix::EopTable;

namespace {

// Starts the error messages of the constructor, from_files and __setstate__, so that each names
// the class the user called.
constexpr const char* kClass = "EopTable";

// Text as UTF-8 with every byte that is not UTF-8 escaped (\xff), as the
// error messages show it.
std::string escaped_text(const std::string& bytes) {
    // With backslashreplace a stray byte 0xff becomes the four characters \xff instead of raising.
    // The call returns a new reference, which is taken over here; a null result means that Python
    // has already set an exception, which is passed on.
    const py::str text = py::reinterpret_steal<py::str>(
        PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "backslashreplace"));
    if (!text) throw py::error_already_set();
    return text.cast<std::string>();
}

// A path (str, bytes or os.PathLike) as the file system names it, which
// need not be UTF-8, and as messages and the table's description show it.
// An embedded null byte is refused, as open() refuses it: the C library
// would read the path only up to it.
tellurix::IersFile file_of(const char* parameter, py::handle path) {
    // os.fsencode accepts str, bytes and path objects and raises TypeError for anything else. Its
    // bytes are the name the file system uses, so a name that is not UTF-8 can still be opened.
    py::module_ os = py::module_::import("os");
    const std::string bytes = py::bytes(os.attr("fsencode")(path)).cast<std::string>();
    if (bytes.find('\0') != std::string::npos) {
        fail(PyExc_ValueError, std::string(kClass) + ".from_files: " + parameter + ": embedded null byte");
    }
    // The raw bytes are for opening the file and the escaped text for showing it. The two differ
    // only where the name is not valid UTF-8.
    return {bytes, escaped_text(bytes)};
}

// A refused table as ValueError (OSError for a file that cannot be read).
[[noreturn]] void fail_table(const std::string& prefix, const tellurix::EopTableError& e) {
    // A negative row marks an error that belongs to no single row, and the index is then left out.
    // Row 3 gives the prefix, then "at index 3: ", then the reason.
    fail(PyExc_ValueError, prefix + (e.row >= 0 ? "at index " + std::to_string(e.row) + ": " : "") + e.what());
}

// The paths are turned into plain strings first, since that calls Python and needs the interpreter
// lock. Reading and checking the files then runs without it.
std::unique_ptr<EopTable> from_files(py::object finals, py::object c04) {
    const tellurix::IersFile finals_file = file_of("finals", finals);
    tellurix::IersFile c04_file;
    if (!c04.is_none()) c04_file = file_of("c04", c04);
    std::unique_ptr<EopTable> table;
    try {
        // Declared inside the try block so that an exception takes the lock back while the stack
        // unwinds, before the handler runs. The handler sets a Python exception and must hold the
        // lock.
        py::gil_scoped_release unlocked;
        table = std::make_unique<EopTable>(
            tellurix::eop_table_from_iers_files(finals_file, c04.is_none() ? nullptr : &c04_file));
    } catch (const tellurix::IersFileError& e) {
        // The reader tells a file it could not read from one it refused, and Python sees the first
        // as OSError and the second as ValueError. No class prefix is added here.
        fail(e.cannot_read ? PyExc_OSError : PyExc_ValueError, e.what());
    }
    return table;
}

// One column of the rows: a one-dimensional array of real numbers, as a
// contiguous float64 array.
py::array column(const std::string& function, const char* name, py::handle values) {
    // The shape is tested only after the type, so a two-dimensional array of strings is reported
    // for its strings.
    py::array a = real_array(function.c_str(), name, values, "a one-dimensional array of real numbers");
    if (a.ndim() != 1) {
        fail(PyExc_ValueError, function + ": " + name + " must be one-dimensional, got shape " + shape_text(shape_of(a)));
    }
    // The result is contiguous float64 whatever the input's type or stride, which lets the callers
    // walk it through a plain pointer.
    return contiguous(a, shape_of(a), "float64");
}

// px, py and ut1_minus_utc, each with as many rows as the first column
// (named first_name).
std::array<py::array, 3> value_columns(const std::string& function, py::handle px, py::handle py_, py::handle ut1,
                                       const char* first_name, py::ssize_t rows) {
    const char* names[3] = {"px", "py", "ut1_minus_utc"};
    // The three conversions run in the order written, so a bad type in px is reported before one
    // in py. Each is converted before the lengths are compared.
    const std::array<py::array, 3> columns = {column(function, names[0], px), column(function, names[1], py_),
                                              column(function, names[2], ut1)};
    for (int c = 0; c < 3; ++c) {
        // The length to match is the caller's: that of mjd for the constructor, and that of px
        // itself for a pickled state.
        if (columns[c].shape(0) != rows) {
            fail(PyExc_ValueError, function + ": " + names[c] + " has " + std::to_string(columns[c].shape(0)) +
                                       " rows, " + first_name + " has " + std::to_string(rows));
        }
    }
    return columns;
}

// The source of each of rows rows: a one-dimensional array of integer codes
// (None: every row EOP_C04), each checked in its own integer type.
std::vector<EopSource> source_codes(const std::string& function, py::handle source, py::ssize_t rows) {
    // Filled with EOP_C04 beforehand, so None needs no further work. Otherwise each entry is
    // overwritten below, or the call fails.
    std::vector<EopSource> codes(static_cast<std::size_t>(rows), EopSource::c04);
    if (source.is_none()) return codes;
    // Must come before asarray, which drops the mask of a masked array and would let the hidden
    // values through as codes.
    refuse_masked(function.c_str(), "source", source);
    py::array s = numpy().attr("asarray")(source);
    const char kind = s.dtype().kind();
    // Booleans and floats are refused, not converted. An empty list is refused here as well,
    // because numpy makes it float64.
    if (kind != 'i' && kind != 'u') {
        fail(PyExc_TypeError, function + ": source must be an array of integer codes (EOP_REFERENCE, EOP_C04, "
                                         "EOP_RAPID, EOP_PREDICTED), not an array of dtype " +
                                         py::str(s.dtype()).cast<std::string>());
    }
    // The number of dimensions is tested first because asking a zero-dimensional array for its
    // first length raises an error of pybind11's own.
    if (s.ndim() != 1 || s.shape(0) != rows) {
        fail(PyExc_ValueError, function + ": source must have one code per row, " + std::to_string(rows) +
                                   ", got shape " + shape_text(shape_of(s)));
    }
    // This does not return, since fail throws. The loops below rely on that: a value outside the
    // range never reaches the cast to EopSource.
    const auto refuse = [&](py::ssize_t i, const std::string& value) {
        fail(PyExc_ValueError, function + ": source[" + std::to_string(i) + "] is " + value +
                                   ", not the source of a row (EOP_REFERENCE, EOP_C04, EOP_RAPID or EOP_PREDICTED)");
    };
    // A range test stands for the four accepted codes, so it needs them to be consecutive, with
    // reference the lowest and predicted the highest. An enumerator added between them would be
    // accepted as well.
    constexpr auto kFirst = static_cast<int>(EopSource::reference), kLast = static_cast<int>(EopSource::predicted);
    if (kind == 'u') {
        // Unsigned input keeps its own type, since a conversion to int64 would wrap:
        // 18446744073709551615 would become -1 and the message would show a value the user never
        // gave.
        const py::array u = contiguous(s, shape_of(s), "uint64");
        const std::uint64_t* k = static_cast<const std::uint64_t*>(u.data());
        for (py::ssize_t i = 0; i < rows; ++i) {
            if (k[i] > static_cast<std::uint64_t>(kLast)) refuse(i, std::to_string(k[i]));
            codes[static_cast<std::size_t>(i)] = static_cast<EopSource>(k[i]);
        }
    } else {
        const py::array v = contiguous(s, shape_of(s), "int64");
        const std::int64_t* k = static_cast<const std::int64_t*>(v.data());
        for (py::ssize_t i = 0; i < rows; ++i) {
            // Signed input of any width fits int64, so a negative code is seen, and reported, as
            // it was given.
            if (k[i] < kFirst || k[i] > kLast) refuse(i, std::to_string(k[i]));
            codes[static_cast<std::size_t>(i)] = static_cast<EopSource>(k[i]);
        }
    }
    return codes;
}

// The days are checked here, because the table takes only the first one and a count. The limits on
// the values and the leap-second steps are checked by the EopTable constructor, whose errors are
// turned into ValueError.
std::unique_ptr<EopTable> from_arrays(py::handle mjd, py::handle px, py::handle py_, py::handle ut1, py::handle source) {
    const std::string function = kClass;
    const std::string prefix = function + ": ";
    const py::array days_column = column(function, "mjd", mjd);
    const py::ssize_t n = days_column.shape(0);
    const std::array<py::array, 3> values = value_columns(function, px, py_, ut1, "mjd", n);
    // Points into days_column, which must stay alive for as long as the pointer is used.
    const double* days = doubles(days_column);
    // Daily rows at 0h UTC: whole, consecutive MJDs.
    for (py::ssize_t i = 0; i < n; ++i) {
        const double d = days[i];
        // The first day must be finite, whole and small enough for a 32-bit day number. Each later
        // day must be exactly one more than the day before, a test that NaN and infinity fail too.
        // The sum is exact for whole numbers of this size. Days 60000, 60001, 60003 fail at index
        // 2, where 60002 is expected.
        if (i == 0 ? !(std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 2147483647.0) : d != days[i - 1] + 1.0) {
            fail(PyExc_ValueError, prefix + "mjd[" + std::to_string(i) + "] is " + float_text(d) + ", " +
                                       (i == 0 ? std::string("not a whole-day MJD")
                                               : "expected " + float_text(days[i - 1] + 1.0)) +
                                       ": the rows are daily, at 0h UTC of consecutive days");
        }
    }
    const std::vector<EopSource> codes = source_codes(function, source, n);
    // Comes after the other columns have been checked, so a wrong type or length is reported
    // first. It must come before days[0] is read.
    if (n == 0) fail(PyExc_ValueError, prefix + "a table needs at least one row");
    try {
        // The cast to an integer is exact because the loop above has shown that the first day is
        // whole and in range. The last argument is the description that __repr__ shows after
        // "from".
        return std::make_unique<EopTable>(static_cast<std::int64_t>(days[0]), static_cast<std::size_t>(n),
                                          doubles(values[0]), doubles(values[1]), doubles(values[2]), codes.data(),
                                          "arrays");
    } catch (const tellurix::EopTableError& e) {
        fail_table(prefix, e);
    }
}

// A read-only copy of one column of the rows.
template <class T, class F>
py::array column_of(const EopTable& t, F value) {
    // The values are copied, so the array stays valid after the table is gone. Clearing the
    // writeable flag makes an assignment raise instead of changing a copy without any effect on
    // the table.
    py::array_t<T> out(static_cast<py::ssize_t>(t.size()));
    T* p = out.mutable_data();
    for (std::size_t i = 0; i < t.size(); ++i) p[i] = value(i);
    out.attr("flags").attr("writeable") = false;
    return std::move(out);
}

py::array mjd_column(const EopTable& t) {
    // The rows are consecutive days, so the first day and the index are enough: with a first MJD
    // of 60000, row 3 is 60003.0.
    return column_of<double>(t, [&](std::size_t i) { return static_cast<double>(t.first_mjd()) + static_cast<double>(i); });
}
py::array px_column(const EopTable& t) { return column_of<double>(t, [&](std::size_t i) { return t.row(i).px; }); }
py::array py_column(const EopTable& t) { return column_of<double>(t, [&](std::size_t i) { return t.row(i).py; }); }
py::array ut1_column(const EopTable& t) {
    return column_of<double>(t, [&](std::size_t i) { return t.row(i).ut1_minus_utc; });
}
py::array source_column(const EopTable& t) {
    // The codes are narrowed to one byte each. source_codes accepts any integer type, so this
    // column can be given back to the constructor as it is.
    return column_of<std::int8_t>(t, [&](std::size_t i) { return static_cast<std::int8_t>(t.source(i)); });
}

// A table that was made: an instance from a bare EopTable.__new__ holds no
// rows, and is refused wherever it would be read.
const EopTable& made(const char* function, const EopTable& t) {
    // Having no rows is the mark of an instance that was never initialised, which works because
    // from_arrays refuses an empty table. The argument itself is returned, so the check can wrap a
    // use of the table.
    if (t.size() == 0) {
        fail(PyExc_TypeError, std::string(function) +
                                  ": this EopTable holds no rows: it was made by EopTable.__new__, not by "
                                  "EopTable(...), EopTable.from_files or unpickling");
    }
    return t;
}

// An instance from a bare EopTable.__new__ gets, the first time a method
// needs it, a table of no rows instead of memory never constructed.
void* new_empty_table(std::size_t size) { return ::new (::operator new(size)) EopTable(); }

// The state that pickling and copying carry: (first MJD, px, py, UT1-UTC,
// source codes, description).
py::tuple state_of(const EopTable& table) {
    const EopTable& t = made("EopTable.__getstate__", table);
    // The order is fixed by table_of_state, which reads the items by position. The days need only
    // the first MJD, as the length of the columns gives the rest.
    return py::make_tuple(t.first_mjd(), px_column(t), py_column(t), ut1_column(t), source_column(t), t.description());
}

// kNoMjd stands for a part that the table does not have, and Python sees None instead of the
// number.
py::object mjd_or_none(std::int32_t mjd) { return mjd == tellurix::kNoMjd ? py::object(py::none()) : py::int_(mjd); }
py::object date_or_none(std::int32_t mjd) {
    return mjd == tellurix::kNoMjd ? py::object(py::none()) : py::str(tellurix::iso_date_of_mjd(mjd));
}

// A table again from its state, checked as any table made from arrays is:
// the first MJD an int, the columns one-dimensional real numbers of one
// length, the codes integers, the description text (bytes that are not
// UTF-8 escaped).
EopTable table_of_state(const py::tuple& state) {
    // A state can be any object that a caller passes, so each item is checked before use. The
    // errors name __setstate__, where those of from_arrays name the class.
    const std::string function = std::string(kClass) + ".__setstate__";
    const std::string what = function + ": ";
    if (py::len(state) != 6) fail(PyExc_ValueError, what + "the state must be a tuple of 6 items");
    const py::handle first = state[0];
    // Only a Python int or a subclass passes. A numpy integer is refused, as is a whole float such
    // as 60000.0.
    if (!PyLong_Check(first.ptr())) {
        fail(PyExc_TypeError, what + "the first MJD must be an int, not " +
                                  py::str(py::type::of(first).attr("__name__")).cast<std::string>());
    }
    int overflow = 0;
    // This call reports a value beyond 64 bits through overflow instead of raising, so 10**30
    // gives the ValueError below with the number in it. A value that fits 64 bits but is no valid
    // day is left to the EopTable constructor.
    const long long first_mjd = PyLong_AsLongLongAndOverflow(first.ptr(), &overflow);
    if (overflow != 0) {
        fail(PyExc_ValueError, what + "the first MJD is " + py::str(first).cast<std::string>() + ", " +
                                   (overflow < 0 ? "before 1972-01-01" : "after MJD 2147483646") +
                                   ", outside the days a table may have");
    }
    // px is converted once here for its length and again inside value_columns, where it is
    // compared with itself. In effect py and ut1_minus_utc must be as long as px.
    const std::array<py::array, 3> values = value_columns(function, state[1], state[2], state[3], "px",
                                                          column(function, "px", state[1]).shape(0));
    const py::ssize_t n = values[0].shape(0);
    const std::vector<EopSource> source = source_codes(function, state[4], n);
    const py::handle description = state[5];
    std::string text;
    if (py::isinstance<py::bytes>(description)) {
        text = escaped_text(description.cast<std::string>());
    } else if (py::isinstance<py::str>(description)) {
        const py::bytes utf8 = py::reinterpret_steal<py::bytes>(
            PyUnicode_AsEncodedString(description.ptr(), "utf-8", "backslashreplace"));
        if (!utf8) throw py::error_already_set();
        text = utf8.cast<std::string>();
    } else {
        fail(PyExc_TypeError, what + "the description must be a str, not " +
                                  py::str(py::type::of(description).attr("__name__")).cast<std::string>());
    }
    try {
        // The same constructor as for arrays, so a state that was altered is held to the same
        // limits on its values and leap-second steps.
        return EopTable(first_mjd, static_cast<std::size_t>(n), doubles(values[0]), doubles(values[1]),
                        doubles(values[2]), source.data(), std::move(text));
    } catch (const tellurix::EopTableError& e) {
        fail_table(what, e);
    }
}

// pybind11 ignores __init__ and __setstate__ on an instance already made
// (its dispatcher returns None at once), which would leave a table someone
// holds as it was while the call seems to succeed.  A table is read-only,
// so each of the two is wrapped in a builtin that refuses such a call
// first, then calls pybind11's own (its __self__).
PyObject* made_once(PyObject* original, PyObject* args, PyObject* kwargs) {
    // The instance is the first positional argument. A call with none goes straight on to
    // pybind11's function, which reports it.
    if (PyTuple_GET_SIZE(args) > 0) {
        PyObject* self = PyTuple_GET_ITEM(args, 0);
        const py::detail::type_info* info = py::detail::get_type_info(typeid(EopTable));
        // The type is tested first, since only an object of this type has the layout that the cast
        // assumes. An instance is registered once its construction has succeeded, so a first
        // __init__, or one that follows a failed __init__, passes, while a second one after
        // success is refused.
        if (PyObject_TypeCheck(self, info->type) &&
            reinterpret_cast<py::detail::instance*>(self)->get_value_and_holder(info).instance_registered()) {
            // One function serves both methods, so the name in the message is taken from the
            // wrapped one.
            const std::string name = py::str(py::handle(original).attr("__name__")).cast<std::string>();
            PyErr_SetString(PyExc_TypeError, (std::string(kClass) + "." + name +
                                              ": this table is already made; a table is read-only (make a new one)")
                                                 .c_str());
            return nullptr;
        }
    }
    // The arguments go on unchanged, the instance included, and the original's result or exception
    // is returned as it is.
    return PyObject_Call(original, args, kwargs);
}

// Replaces a method already defined on the class by a builtin that calls made_once and holds the
// original. It must run after the method is defined, and after its last overload, as a later one
// would not be added to the original.
void make_once(py::class_<EopTable>& cls, const char* name) {
    // pybind11's metaclass gives a method as the instancemethod that holds
    // the function, not as the function.
    py::object original = py::getattr(cls, name);
    if (PyInstanceMethod_Check(original.ptr())) {
        original = py::reinterpret_borrow<py::object>(PyInstanceMethod_GET_FUNCTION(original.ptr()));
    }
    // The cast to PyCFunctionObject below is valid only for a builtin, so anything else stops the
    // import here.
    if (!PyCFunction_Check(original.ptr())) throw std::logic_error("EopTable: make_once of a method that is not a builtin");
    // Names and docstrings are the originals' (which the wrappers keep).
    static PyMethodDef definitions[2];
    // Counts the slots in use across calls. There is one slot each for __init__ and __setstate__,
    // and a third call throws instead of writing past the array.
    static std::size_t used = 0;
    if (used == 2) throw std::logic_error("EopTable: make_once for more than two methods");
    // The name and docstring pointers are borrowed from the original's definition. They stay valid
    // because the wrapper holds a reference to the original.
    PyMethodDef* def = reinterpret_cast<PyCFunctionObject*>(original.ptr())->m_ml;
    PyMethodDef& made = definitions[used++];
    // Python keeps a pointer to this definition, not a copy, which is why it lives in static
    // storage. The flags make Python pass three arguments, matching made_once; the cast goes
    // through a plain function type because PyCFunction is declared with two.
    made = {def->ml_name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&made_once)),
            METH_VARARGS | METH_KEYWORDS, def->ml_doc};
    // The original is stored as the builtin's self, and Python hands it back as the first argument
    // of made_once.
    py::object wrapped = py::reinterpret_steal<py::object>(
        PyCFunction_NewEx(&made, original.ptr(), py::str(cls.attr("__module__")).ptr()));
    if (!wrapped) throw py::error_already_set();
    // A builtin stored in a class does not bind to instances. The instancemethod around it does,
    // and so puts the table in front of the arguments, where made_once looks for it.
    py::object method = py::reinterpret_steal<py::object>(PyInstanceMethod_New(wrapped.ptr()));
    if (!method) throw py::error_already_set();
    py::setattr(cls, name, method);
}

py::dict eop_info(py::object eop) {
    // A null pointer stands for None, and the built-in table is then described. An instance that
    // holds no rows is refused inside the call.
    const EopTable* given = eop_table_of("eop_info", eop);
    const EopTable& t = given ? *given : tellurix::builtin_eop_table();
    // One list feeds both loops below, so the MJD and the date under a name always belong to the
    // same day: "first" gives first_mjd and first_date.
    const std::pair<const char*, std::int32_t> days[] = {
        {"first", t.first_mjd()},
        {"last_c04", t.last_c04_mjd()},
        {"first_rapid", t.first_rapid_mjd()},
        {"first_predicted", t.first_predicted_mjd()},
        {"last", t.last_mjd()},
    };
    py::dict info;
    for (const auto& d : days) info[(std::string(d.first) + "_mjd").c_str()] = mjd_or_none(d.second);
    for (const auto& d : days) info[(std::string(d.first) + "_date").c_str()] = date_or_none(d.second);
    info["source"] = t.description();
    // The leap seconds are those built in, so this entry and the next are the same whichever table
    // is given.
    info["leap_seconds_last_step"] = tellurix::iso_date_of_mjd(tellurix::last_leap_second_mjd());
    info["leap_seconds_expire"] = tellurix::leap_seconds_expire_iso();
    return info;
}

}  // namespace

// The null pointer returned for None means the built-in table to the callers. Any other pointer
// leads into the Python object, so it is valid only while the caller keeps eop alive.
const EopTable* eop_table_of(const char* function, py::handle eop) {
    if (eop.is_none()) return nullptr;
    if (!py::isinstance<EopTable>(eop)) {
        fail(PyExc_TypeError, std::string(function) + ": eop must be a tellurix_np.EopTable or None, not " +
                                  py::repr(py::type::of(eop)).cast<std::string>());
    }
    // The cast of an instance from a bare EopTable.__new__ makes a table of no rows in it, and
    // made then refuses that with a TypeError in the calling function's name.
    return &made(function, eop.cast<const EopTable&>());
}

// Begins with a line break and ends without one, so it can be appended directly after the last
// parameter of a docstring, and the text that follows must bring its own line break.
const char* const kEopDoc = R"(
eop
    The Earth-orientation table (keyword only): a tellurix_np.EopTable, or
    None for the table built into tellurix (eop_info() says how far it
    reaches).)";

void register_eop(py::module_& m) {
    py::class_<EopTable> cls(m, "EopTable", py::is_final(), R"(A daily Earth-orientation table of your own: pole coordinates and UT1-UTC
at 0h UTC of consecutive days, for the eop= parameter of derive, matrix and
transform.  Read-only once made; it holds its own copy of the rows and may
be shared by threads.  The leap seconds stay those built into tellurix: a
table whose UT1-UTC jumps on another day is refused.

Made from arrays of one row per day, ``EopTable(*, mjd, px, py,
ut1_minus_utc, source=None)``, or from IERS files,
``EopTable.from_files(finals, c04=None)``.  Not a base class; made once (a
second __init__ or __setstate__ raises TypeError).

Parameters
----------
mjd
    Whole, consecutive MJDs (0h UTC) from 1972-01-01 (MJD 41317) on.
px, py
    Pole coordinates, arcsec, at most 3 in magnitude.
ut1_minus_utc
    UT1-UTC, s, at most 1 in magnitude.
source
    One code per row: EOP_C04, EOP_RAPID, EOP_PREDICTED or EOP_REFERENCE;
    None: every row EOP_C04.

Raises
------
ValueError
    Columns of different lengths; a non-finite value, a UT1-UTC beyond 1 s
    or a pole coordinate beyond 3 arcsec, a day that is not whole, not the
    day after the one before or before 1972-01-01, an unknown source code,
    or a UT1-UTC step on a day without a built-in leap second, named by its
    index.
TypeError
    Columns that are not one-dimensional arrays of real numbers.

Examples
--------
>>> import numpy as np
>>> import tellurix_np as tn
>>> table = tn.EopTable(mjd=np.arange(60000, 60010), px=np.full(10, 0.1),
...                     py=np.full(10, 0.3), ut1_minus_utc=np.full(10, -0.02))
>>> table
<tellurix_np.EopTable of 10 days, 2023-02-25 to 2023-03-06, from arrays>
>>> tn.derive(2400000.5, 60003.25, eop=table).ut1_minus_utc
array(-0.02))");
    // Keyword only, so that columns of the same type and length cannot be swapped by position.
    cls.def(py::init(&from_arrays), py::kw_only(), py::arg("mjd"), py::arg("px"), py::arg("py"),
            py::arg("ut1_minus_utc"), py::arg("source") = py::none())
        .def_static("from_files", &from_files, py::arg("finals"), py::arg("c04") = py::none(),
                    R"(A table from IERS files: finals2000A.all (IERS Bulletin A, its rapid
values then its predictions) alone, or the IERS 20 C04 series
(eopc04.1962-now) from 1972-01-01 to its last day followed by Bulletin A,
as tools/refresh_eop.py makes the built-in table (the same code reads and
checks them).  Every line must parse, the days be consecutive, the finals
file whole (it ends with days without values and predicts about a year
ahead), and UT1-UTC jump by about +1 s exactly at the built-in leap seconds.

Parameters
----------
finals
    Path of finals2000A.all (IERS Bulletin A, the IAU 2000 series).
c04
    Path of the IERS 20 C04 series, eopc04.1962-now, or None for
    Bulletin A alone.

Returns
-------
EopTable
    The table, its source codes EOP_C04, EOP_RAPID and EOP_PREDICTED by
    the file and the column each row comes from.

Raises
------
OSError
    A file that cannot be read.
ValueError
    A refused file (truncated, malformed, oversized, not consecutive, or
    stepping off the built-in leap seconds), naming the file and the
    line.)")
        .def_property_readonly("mjd", &mjd_column, "The MJD of each row (0h UTC), float64, read-only.")
        .def_property_readonly("px", &px_column, "Pole coordinate x of each row (arcsec), read-only.")
        .def_property_readonly("py", &py_column, "Pole coordinate y of each row (arcsec), read-only.")
        .def_property_readonly("ut1_minus_utc", &ut1_column, "UT1-UTC of each row (s), read-only.")
        .def_property_readonly("source", &source_column, "The source code of each row (EOP_*), int8, read-only.")
        .def(py::pickle(&state_of, &table_of_state))
        // Every pickle protocol, copy.copy and copy.deepcopy (see
        // reduce_by_state).
        .def("__reduce_ex__", [](py::object self, int) { return reduce_by_state(self); })
        .def("__reduce__", &reduce_by_state)
        .def("__len__", [](const EopTable& t) { return t.size(); })
        .def("__repr__", [](const EopTable& table) {
            // An instance without rows has no first or last day to show, so its repr raises
            // TypeError, while len() of it answers 0.
            const EopTable& t = made("EopTable.__repr__", table);
            return "<tellurix_np.EopTable of " + std::to_string(t.size()) + " days, " +
                   tellurix::iso_date_of_mjd(t.first_mjd()) + " to " + tellurix::iso_date_of_mjd(t.last_mjd()) +
                   ", from " + t.description() + ">";
        });

    // pybind11 calls this when it needs the C++ object of an instance that has none yet. Its
    // default only allocates memory, and a method would then read a table that was never
    // constructed, before made could test its size.
    py::detail::get_type_info(typeid(EopTable))->operator_new = &new_empty_table;
    // Both methods exist by now: __init__ comes from the constructor's definition and __setstate__
    // from py::pickle.
    make_once(cls, "__init__");
    make_once(cls, "__setstate__");

    m.def("eop_info", &eop_info, py::arg("eop") = py::none(),
          R"(Where a table's Earth orientation comes from and how far each part reaches.

Parameters
----------
eop
    An EopTable, or None for the built-in table.

Returns
-------
dict
    first_mjd, last_c04_mjd, first_rapid_mjd, first_predicted_mjd,
    last_mjd (int MJDs, None where the table has no such part) and the
    same days as ISO dates under first_date, last_c04_date,
    first_rapid_date, first_predicted_date, last_date; source (the release
    or files the table was made from); leap_seconds_last_step (the day of
    the last built-in leap second) and leap_seconds_expire (the expiry
    date stated by the IERS leap-second file of the built-in table: until
    then the built-in leap seconds are known to be complete).

Raises
------
TypeError
    An eop that is neither an EopTable nor None.

Examples
--------
>>> import tellurix_np as tn
>>> info = tn.eop_info()
>>> info["first_date"], info["leap_seconds_last_step"]
('1972-01-01', '2017-01-01'))");

    // EOP_BEFORE and EOP_AFTER are exported with the others, though the message of source_codes
    // does not list them among the codes a row may have.
    const std::pair<const char*, EopSource> codes[] = {
        {"EOP_REFERENCE", EopSource::reference}, {"EOP_C04", EopSource::c04},
        {"EOP_RAPID", EopSource::rapid},         {"EOP_PREDICTED", EopSource::predicted},
        {"EOP_BEFORE", EopSource::before},       {"EOP_AFTER", EopSource::after},
    };
    // Stored as plain ints, so they compare directly with the int8 codes of a table's source
    // column.
    for (const auto& c : codes) m.attr(c.first) = static_cast<int>(c.second);
}

}  // namespace tellurix::arrays
