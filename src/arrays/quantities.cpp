// derive: every derived quantity of a set of instants, one array per name,
// gathered from the records of each block straight into the returned arrays.

#include <cstdint>
#include <string>
#include <vector>

#include "by_name.hpp"
#include "eop.hpp"
#include "instants.hpp"
#include "module_parts.hpp"
#include "parallel.hpp"

namespace tellurix::arrays {

using namespace pybind11::literals;

namespace {

// ---- The derived quantities, by name --------------------------------------

struct DoubleField {
    const char* name;
    // A pointer to member names a field without a record: r[i].*field reads it from whichever
    // record is at hand, so one loop in derive serves the whole table.
    double DateTime::*field;
};
// The order of the rows fixes both the order of the names (quantity_names) and that of the arrays
// (derive), which walk this table alike. A new row therefore brings its name and its array
// together, provided the member is a double.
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
    // The calendar fields need a table of their own because a pointer to a double member cannot
    // refer to an int32 one.
    std::int32_t DateTime::*field;
};
constexpr IntField kIntFields[] = {
    {"year", &DateTime::year}, {"month", &DateTime::month}, {"day", &DateTime::day},
    {"hour", &DateTime::hour}, {"minute", &DateTime::minute}, {"second", &DateTime::second},
    {"nanosecond", &DateTime::nanosecond},
};
// Counted from the table itself (18 rows here, 7 in the other), so the pointer arrays in derive
// grow with it.
constexpr std::size_t kDoubleCount = sizeof kDoubleFields / sizeof kDoubleFields[0];
constexpr std::size_t kIntCount = sizeof kIntFields / sizeof kIntFields[0];
// And where each instant's Earth orientation comes from (int8, EOP_*).
constexpr const char* kEopSourceName = "eop_source";

// What derive returns: one array per quantity, in the order of the names
// (the float64 ones, the calendar fields, then eop_source), read-only by
// name.
struct Quantities : ArraysByName {};

// Names and arrays are matched by position, so this order must stay that in which derive fills
// q.arrays. The dtype texts must likewise agree with the arrays made there.
std::vector<NamedArray> quantity_names() {
    std::vector<NamedArray> names;
    for (const auto& f : kDoubleFields) names.push_back({f.name, "float64"});
    for (const auto& f : kIntFields) names.push_back({f.name, "int32"});
    names.push_back({kEopSourceName, "int8"});
    return names;
}

// Makes the output arrays first, then lets each block of records fill its own stretch of them
// through raw pointers, and last gathers the arrays in the order of the names.
py::object derive(py::object t, py::object t2, py::object eop, py::object workers) {
    const tellurix::EopTable* table = eop_table_of("derive", eop);
    const unsigned threads = workers_of("derive", workers);
    // The records are made with table, which may be null; the lookup of sources needs a real
    // table, so the built-in one stands in for null.
    const tellurix::EopTable& sources = table ? *table : tellurix::builtin_eop_table();
    const Instants in = instants_of("derive", t, t2);
    std::vector<py::array_t<double>> doubles;
    std::vector<py::array_t<std::int32_t>> ints;
    // Raw pointers are taken before the loop so that the block function handles no Python object,
    // whichever thread it runs on.
    double* double_out[kDoubleCount];
    std::int32_t* int_out[kIntCount];
    for (std::size_t f = 0; f < kDoubleCount; ++f) {
        // When the vector grows it moves the array handles, not their data, so pointers taken in
        // earlier rounds stay valid.
        doubles.push_back(new_array<double>(in.shape));
        double_out[f] = doubles.back().mutable_data();
    }
    for (std::size_t f = 0; f < kIntCount; ++f) {
        ints.push_back(new_array<std::int32_t>(in.shape));
        int_out[f] = ints.back().mutable_data();
    }
    py::array_t<std::int8_t> eop_source = new_array<std::int8_t>(in.shape);
    std::int8_t* eop_source_out = eop_source.mutable_data();
    // A block writes elements first to first + n - 1 of each array and nothing else: with first =
    // 100 and n = 50, elements 100 to 149. Blocks that do not overlap thus need no locking.
    for_each_block_of_records("derive", in, Derivation::everything,
                              [&](std::size_t first, std::size_t n, const DateTime* r, Stop&) {
                                  // The fields are the outer loop, so one output array is filled
                                  // in a single run before the next is touched.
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
                                  // The source is not copied from a field as the others are: it is
                                  // looked up from the instant's UTC date, then narrowed to the
                                  // int8 that quantity_names declares.
                                  for (std::size_t i = 0; i < n; ++i) {
                                      eop_source_out[first + i] =
                                          static_cast<std::int8_t>(tellurix::eop_source_at(sources, r[i].mjd_utc));
                                  }
                              },
                              table, threads);
    Quantities q;
    // The 18 float64 arrays come first, then the 7 int32 ones, then eop_source as the 26th;
    // another order would put values under the wrong names.
    q.arrays.assign(doubles.begin(), doubles.end());
    q.arrays.insert(q.arrays.end(), ints.begin(), ints.end());
    q.arrays.push_back(eop_source);
    return py::cast(std::move(q));
}

}  // namespace

// The Quantities class has to be registered for the py::cast at the end of derive to find a Python
// type for its result.
void register_quantities(py::module_& m) {
    const std::vector<NamedArray> names = quantity_names();
    register_by_name<Quantities>(m, "Quantities",
                                 "Every derived quantity of a set of instants, one array per name: q.gast or "
                                 "q['gast'].  Its names cannot be set or deleted; it pickles and copies.",
                                 names, {names.size()});

    // t and t2 may be given by position, eop and workers by keyword only. The joined docstring is
    // a temporary, which suffices because pybind11 keeps its own copy.
    m.def("derive", &derive, py::arg("t"), py::arg("t2") = py::none(), py::kw_only(), py::arg("eop") = py::none(),
          py::arg("workers") = py::none(),
          (std::string(R"(Every derived quantity of the instants, as arrays of their (broadcast) shape.

Parameters
----------)") + kInstantsDoc + kEopDoc + kWorkersDoc + R"(

Returns
-------
Quantities
    Every quantity by name, as attributes and items (q.gast, q['gast']),
    each a new array of the instants' broadcast shape:

    - jd_utc, jd_ut1, jd_tai, jd_tt, mjd_utc, mjd_ut1, mjd_tai, mjd_tt:
      Julian and modified Julian dates, days (float64);
    - t_tt: Julian centuries of TT from J2000.0 (float64);
    - gmst, gast, dpsi, deps, mean_obliquity: rad (float64);
    - px, py: pole coordinates, arcsec (float64);
    - tai_minus_utc, ut1_minus_utc: s (float64);
    - year, month, day, hour, minute, second, nanosecond: the normalised
      calendar fields (int32);
    - eop_source: where each instant's pole coordinates and UT1-UTC come
      from (int8), in increasing order of uncertainty EOP_REFERENCE (the
      reference rows tellurix was defined with), EOP_C04 (IERS 20 C04),
      EOP_RAPID (IERS Bulletin A rapid values), EOP_PREDICTED (Bulletin A
      predictions), EOP_BEFORE and EOP_AFTER (before the first row or
      after the last: that row's pole and UT1-TAI, held).  Between two
      rows of different sources an instant gets the less certain; at 0h
      UTC, its day's row's.

Raises
------)" + kInstantsRaisesDoc + R"(

Examples
--------
>>> import tellurix_np as tn
>>> q = tn.derive([2451545.0, 2460000.5])
>>> q.tai_minus_utc
array([32., 37.])
>>> q["year"]
array([2000, 2023], dtype=int32)
>>> tn.derive(2400000.5, 60000.0).jd_utc
array(2460000.5))")
              .c_str());
}

}  // namespace tellurix::arrays
