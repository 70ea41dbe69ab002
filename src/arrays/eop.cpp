// Earth orientation in tellurix_np: EopTable, a daily table of the user's
// (from the IERS files or from arrays) that every function reading Earth
// orientation takes as eop=; eop_info, where a table comes from and how far
// each of its parts reaches; the EOP_* codes of derive's eop_source.

#include "eop.hpp"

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

constexpr const char* kClass = "EopTable";

// A path as str (str, bytes or os.PathLike), as the file system names it.
std::string path_of(py::handle path) {
    // The file system's own bytes, which need not be UTF-8.
    py::module_ os = py::module_::import("os");
    return py::bytes(os.attr("fsencode")(path)).cast<std::string>();
}

// A refused table as ValueError (OSError for a file that cannot be read).
[[noreturn]] void fail_table(const std::string& prefix, const tellurix::EopTableError& e) {
    fail(PyExc_ValueError, prefix + (e.row >= 0 ? "at index " + std::to_string(e.row) + ": " : "") + e.what());
}

std::unique_ptr<EopTable> from_files(py::object finals, py::object c04) {
    const std::string finals_path = path_of(finals);
    const std::string c04_path = c04.is_none() ? std::string() : path_of(c04);
    std::unique_ptr<EopTable> table;
    try {
        py::gil_scoped_release unlocked;
        table = std::make_unique<EopTable>(
            tellurix::eop_table_from_iers_files(finals_path, c04.is_none() ? nullptr : &c04_path));
    } catch (const tellurix::IersFileError& e) {
        fail(e.cannot_read ? PyExc_OSError : PyExc_ValueError, e.what());
    } catch (const tellurix::EopTableError& e) {
        fail(PyExc_ValueError, e.what());
    }
    return table;
}

// One column of the rows: a one-dimensional array of real numbers.
py::array column(const char* name, py::handle values) {
    const std::string function = std::string(kClass);
    py::array a = real_array(function.c_str(), name, values, "a one-dimensional array of real numbers");
    if (a.ndim() != 1) {
        fail(PyExc_ValueError, function + ": " + name + " must be one-dimensional, got shape " + shape_text(shape_of(a)));
    }
    return a;
}

std::unique_ptr<EopTable> from_arrays(py::handle mjd, py::handle px, py::handle py_, py::handle ut1, py::handle source) {
    const std::string prefix = std::string(kClass) + ": ";
    const py::array columns[4] = {column("mjd", mjd), column("px", px), column("py", py_),
                                  column("ut1_minus_utc", ut1)};
    const char* names[4] = {"mjd", "px", "py", "ut1_minus_utc"};
    const py::ssize_t n = columns[0].shape(0);
    for (int c = 1; c < 4; ++c) {
        if (columns[c].shape(0) != n) {
            fail(PyExc_ValueError, prefix + names[c] + " has " + std::to_string(columns[c].shape(0)) + " rows, mjd has " +
                                       std::to_string(n));
        }
    }
    const Shape shape{n};
    py::array values[4];
    for (int c = 0; c < 4; ++c) values[c] = contiguous(columns[c], shape, "float64");
    const double* days = static_cast<const double*>(values[0].data());
    // Daily rows at 0h UTC: whole, consecutive MJDs.
    for (py::ssize_t i = 0; i < n; ++i) {
        const double d = days[i];
        if (i == 0 ? !(std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 2147483647.0) : d != days[i - 1] + 1.0) {
            fail(PyExc_ValueError, prefix + "mjd[" + std::to_string(i) + "] is " + float_text(d) + ", " +
                                       (i == 0 ? std::string("not a whole-day MJD")
                                               : "expected " + float_text(days[i - 1] + 1.0)) +
                                       ": the rows are daily, at 0h UTC of consecutive days");
        }
    }
    std::vector<EopSource> codes(static_cast<std::size_t>(n), EopSource::c04);
    if (!source.is_none()) {
        py::array s = numpy().attr("asarray")(source);
        const char kind = s.dtype().kind();
        if (kind != 'i' && kind != 'u') {
            fail(PyExc_TypeError, prefix + "source must be an array of integer codes (EOP_REFERENCE, EOP_C04, "
                                           "EOP_RAPID, EOP_PREDICTED), not an array of dtype " +
                                           py::str(s.dtype()).cast<std::string>());
        }
        if (s.ndim() != 1 || s.shape(0) != n) {
            fail(PyExc_ValueError, prefix + "source must have one code per row, " + std::to_string(n) + ", got shape " +
                                       shape_text(shape_of(s)));
        }
        const py::array s64 = contiguous(s, shape, "int64");
        const std::int64_t* k = static_cast<const std::int64_t*>(s64.data());
        for (py::ssize_t i = 0; i < n; ++i) {
            if (k[i] < static_cast<int>(EopSource::reference) || k[i] > static_cast<int>(EopSource::predicted)) {
                fail(PyExc_ValueError, prefix + "source[" + std::to_string(i) + "] is " + std::to_string(k[i]) +
                                           ", not the source of a row (EOP_REFERENCE, EOP_C04, EOP_RAPID or "
                                           "EOP_PREDICTED)");
            }
            codes[static_cast<std::size_t>(i)] = static_cast<EopSource>(k[i]);
        }
    }
    if (n == 0) fail(PyExc_ValueError, prefix + "a table needs at least one row");
    try {
        return std::make_unique<EopTable>(
            static_cast<std::int32_t>(days[0]), static_cast<std::size_t>(n), static_cast<const double*>(values[1].data()),
            static_cast<const double*>(values[2].data()), static_cast<const double*>(values[3].data()), codes.data(),
            "arrays");
    } catch (const tellurix::EopTableError& e) {
        fail_table(prefix, e);
    }
}

// A read-only copy of one column of the rows.
template <class T, class F>
py::array column_of(const EopTable& t, F value) {
    py::array_t<T> out(static_cast<py::ssize_t>(t.size()));
    T* p = out.mutable_data();
    for (std::size_t i = 0; i < t.size(); ++i) p[i] = value(i);
    out.attr("flags").attr("writeable") = false;
    return std::move(out);
}

py::array mjd_column(const EopTable& t) {
    return column_of<double>(t, [&](std::size_t i) { return static_cast<double>(t.first_mjd()) + static_cast<double>(i); });
}
py::array px_column(const EopTable& t) { return column_of<double>(t, [&](std::size_t i) { return t.row(i).px; }); }
py::array py_column(const EopTable& t) { return column_of<double>(t, [&](std::size_t i) { return t.row(i).py; }); }
py::array ut1_column(const EopTable& t) {
    return column_of<double>(t, [&](std::size_t i) { return t.row(i).ut1_minus_utc; });
}
py::array source_column(const EopTable& t) {
    return column_of<std::int8_t>(t, [&](std::size_t i) { return static_cast<std::int8_t>(t.source(i)); });
}

// A table that was made: an instance from a bare EopTable.__new__ holds no
// rows, and is refused wherever it would be read.
const EopTable& made(const char* function, const EopTable& t) {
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
    return py::make_tuple(t.first_mjd(), px_column(t), py_column(t), ut1_column(t), source_column(t), t.description());
}

py::object mjd_or_none(std::int32_t mjd) { return mjd == tellurix::kNoMjd ? py::object(py::none()) : py::int_(mjd); }
py::object date_or_none(std::int32_t mjd) {
    return mjd == tellurix::kNoMjd ? py::object(py::none()) : py::str(tellurix::iso_date_of_mjd(mjd));
}

// A table again from its state, checked as any table is.
EopTable table_of_state(const py::tuple& state) {
    const std::string what = std::string(kClass) + ".__setstate__: ";
    if (py::len(state) != 6) fail(PyExc_ValueError, what + "the state must be a tuple of 6 items");
    const auto first = state[0].cast<std::int32_t>();
    const py::array_t<double, py::array::c_style | py::array::forcecast> px(state[1]), py_(state[2]), ut1(state[3]);
    const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> codes(state[4]);
    const std::size_t n = static_cast<std::size_t>(px.size());
    if (py_.size() != px.size() || ut1.size() != px.size() || codes.size() != px.size()) {
        fail(PyExc_ValueError, what + "the columns differ in length");
    }
    std::vector<EopSource> source(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Out of int8's range is no code; the table checks the rest.
        const std::int64_t k = codes.data()[i];
        if (k < INT8_MIN || k > INT8_MAX) fail(PyExc_ValueError, what + "source holds " + std::to_string(k));
        source[i] = static_cast<EopSource>(k);
    }
    try {
        return EopTable(first, n, px.data(), py_.data(), ut1.data(), source.data(), state[5].cast<std::string>());
    } catch (const tellurix::EopTableError& e) {
        fail_table(what, e);
    }
}

py::dict eop_info(py::object eop) {
    const EopTable* given = eop_table_of("eop_info", eop);
    const EopTable& t = given ? *given : tellurix::builtin_eop_table();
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
    info["leap_seconds_last_step"] = tellurix::iso_date_of_mjd(tellurix::last_leap_second_mjd());
    info["leap_seconds_expire"] = tellurix::leap_seconds_expire_iso();
    return info;
}

}  // namespace

const EopTable* eop_table_of(const char* function, py::handle eop) {
    if (eop.is_none()) return nullptr;
    if (!py::isinstance<EopTable>(eop)) {
        fail(PyExc_TypeError, std::string(function) + ": eop must be a tellurix_np.EopTable or None, not " +
                                  py::repr(py::type::of(eop)).cast<std::string>());
    }
    return &made(function, eop.cast<const EopTable&>());
}

const char* const kEopDoc = R"(
eop
    The Earth-orientation table (keyword only): a tellurix_np.EopTable, or
    None for the table built into tellurix (eop_info() says how far it
    reaches).)";

void register_eop(py::module_& m) {
    py::class_<EopTable>(m, "EopTable", R"(A daily Earth-orientation table of your own: pole coordinates and UT1-UTC
at 0h UTC of consecutive days, for the eop= parameter of derive, matrix and
transform.  Read-only once made; it holds its own copy of the rows and may
be shared by threads.  The leap seconds stay those built into tellurix: a
table whose UT1-UTC jumps on another day is refused.

Made from arrays of one row per day, ``EopTable(*, mjd, px, py,
ut1_minus_utc, source=None)``, or from IERS files,
``EopTable.from_files(finals, c04=None)``.

Parameters
----------
mjd
    Whole, consecutive MJDs (0h UTC) from 1972-01-01 (MJD 41317) on.
px, py
    Pole coordinates, arcsec.
ut1_minus_utc
    UT1-UTC, s.
source
    One code per row: EOP_C04, EOP_RAPID, EOP_PREDICTED or EOP_REFERENCE;
    None: every row EOP_C04.

Raises
------
ValueError
    Columns of different lengths; a non-finite value, a day that is not
    whole, not the day after the one before or before 1972-01-01, an
    unknown source code, or a UT1-UTC step on a day without a built-in
    leap second, named by its index.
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
array(-0.02))")
        .def(py::init(&from_arrays), py::kw_only(), py::arg("mjd"), py::arg("px"), py::arg("py"),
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
            const EopTable& t = made("EopTable.__repr__", table);
            return "<tellurix_np.EopTable of " + std::to_string(t.size()) + " days, " +
                   tellurix::iso_date_of_mjd(t.first_mjd()) + " to " + tellurix::iso_date_of_mjd(t.last_mjd()) +
                   ", from " + t.description() + ">";
        });

    py::detail::get_type_info(typeid(EopTable))->operator_new = &new_empty_table;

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

    const std::pair<const char*, EopSource> codes[] = {
        {"EOP_REFERENCE", EopSource::reference}, {"EOP_C04", EopSource::c04},
        {"EOP_RAPID", EopSource::rapid},         {"EOP_PREDICTED", EopSource::predicted},
        {"EOP_BEFORE", EopSource::before},       {"EOP_AFTER", EopSource::after},
    };
    for (const auto& c : codes) m.attr(c.first) = static_cast<int>(c.second);
}

}  // namespace tellurix::arrays
