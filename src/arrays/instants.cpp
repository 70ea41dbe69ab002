/*
 * Turns the time arguments of an array function into one readable source of instants, then into
 * blocks of DateTime records. instants_of picks the form (single Julian dates, two-part dates or
 * datetime64 counts) and sets raw pointers into arrays that the same Instants object holds.
 * keep_apart_from_outputs may replace those arrays, so it has to run before the pointers are
 * handed on. make_records then fills one block per call and reports a refused element by value,
 * which fail_instant turns into the Python error. The form stored in the source decides which
 * pointers and which refused values have a meaning.
 */
#include "instants.hpp"

#include <limits>
#include <stdexcept>
#include <utility>

namespace tellurix::arrays {

using namespace pybind11::literals;
using tellurix::Derivation;

namespace {

// Looks the unit up by exact, case-sensitive match, since "M" is a month and "m" a minute. The
// result counts only when known comes back true; the second returned for an unknown unit is a
// filler.
tellurix::TimeUnit time_unit_of(const std::string& unit, bool& known) {
    using tellurix::TimeUnit;
    static const std::pair<const char*, TimeUnit> kUnits[] = {
        {"Y", TimeUnit::year},         {"M", TimeUnit::month},        {"W", TimeUnit::week},
        {"D", TimeUnit::day},          {"h", TimeUnit::hour},         {"m", TimeUnit::minute},
        {"s", TimeUnit::second},       {"ms", TimeUnit::millisecond}, {"us", TimeUnit::microsecond},
        {"ns", TimeUnit::nanosecond},  {"ps", TimeUnit::picosecond},  {"fs", TimeUnit::femtosecond},
        {"as", TimeUnit::attosecond},
        {"generic", TimeUnit::second},  // holds only NaT
    };
    for (const auto& u : kUnits) {
        if (unit == u.first) {
            known = true;
            return u.second;
        }
    }
    known = false;
    return TimeUnit::second;
}

}  // namespace

// The pointers in the result's source point into the buffers of first and second, so the source
// may be used only while those arrays are held.
Instants instants_of(const char* function, py::handle t, py::handle t2) {
    constexpr const char* kExpected = "UTC Julian dates (real numbers) or numpy.datetime64 values";
    Instants in;
    py::module_ np = numpy();
    if (t2.is_none()) {
        // This has to come before asarray, which returns the plain data of a masked array and
        // drops its mask.
        refuse_masked(function, "t", t);
        py::array a = np.attr("asarray")(t);
        in.shape = shape_of(a);
        check_axes(function, "t", in.shape);
        in.size = size_of(in.shape);
        if (a.dtype().kind() == 'M') {
            // datetime_data gives the unit and its multiple: datetime64[25s] yields ('s', 25). For
            // an empty array the all() below is true, so an empty array without a unit passes and
            // is read as "generic".
            const py::tuple unit = np.attr("datetime_data")(a.dtype());
            // A datetime64 without a unit holds only NaT in NumPy's own
            // arithmetic; a count in it names no instant.
            if (unit[0].cast<std::string>() == "generic" && !np.attr("isnat")(a).attr("all")().cast<bool>()) {
                fail(PyExc_TypeError, std::string(function) +
                                          ": t is a datetime64 array without a unit, whose values name no "
                                          "instant; a unit is needed, such as datetime64[s]");
            }
            bool known = false;
            in.source.unit = time_unit_of(unit[0].cast<std::string>(), known);
            if (!known) {
                fail(PyExc_TypeError, std::string(function) + ": datetime64 unit " +
                                          py::repr(unit[0]).cast<std::string>() + " is not supported");
            }
            // One count stands for this many units: with datetime64[25s], a count of 3 is 75
            // seconds after the POSIX epoch.
            in.source.multiple = unit[1].cast<std::int64_t>();
            in.unit_name = unit[0];
            in.source.form = InstantForm::datetime64;
            // The native byte order, contiguous and aligned, read as the int64 counts.
            py::object native = a.attr("astype")(a.dtype().attr("newbyteorder")("="), "copy"_a = false);
            // The view reinterprets the eight bytes of each element, so the byte order must
            // already be native here; on swapped bytes it would give wrong counts.
            in.first = contiguous(native.attr("view")("int64"), in.shape, "int64");
            in.source.counts = static_cast<const std::int64_t*>(in.first.data());
            return in;
        }
        real_array(function, "t", a, kExpected);
        in.source.form = InstantForm::julian_date;
        in.first = contiguous(a, in.shape, "float64");
        in.source.jd1 = static_cast<const double*>(in.first.data());
        return in;
    }
    constexpr const char* kExpectedPart = "a part of a UTC Julian date (real numbers)";
    py::array a = real_array(function, "t", t, kExpectedPart);
    py::array b = real_array(function, "t2", t2, kExpectedPart);
    // Shapes (3, 1) and (4,) broadcast to (3, 4), so size is 12. Both parts are then laid out in
    // this shape, which lets make_records read them with one flat index.
    in.shape = broadcast_shape(function, {"t", "t2"}, {shape_of(a), shape_of(b)});
    in.size = size_of(in.shape);
    in.source.form = InstantForm::two_part;
    in.first = contiguous(a, in.shape, "float64");
    in.second = contiguous(b, in.shape, "float64");
    in.source.jd1 = static_cast<const double*>(in.first.data());
    in.source.jd2 = static_cast<const double*>(in.second.data());
    return in;
}

// Each pointer is taken again after its array is reassigned, because the replacement may have
// another buffer and the old one may be freed with the array it belonged to.
void keep_apart_from_outputs(Instants& in, const std::vector<Output>& outputs) {
    if (in.first) {
        in.first = apart_from_outputs(in.first, outputs);
        if (in.source.form == InstantForm::datetime64) {
            in.source.counts = static_cast<const std::int64_t*>(in.first.data());
        } else {
            in.source.jd1 = static_cast<const double*>(in.first.data());
        }
    }
    if (in.second) {
        in.second = apart_from_outputs(in.second, outputs);
        in.source.jd2 = static_cast<const double*>(in.second.data());
    }
}

// Month 0 and day 0 make this no real date. It gives storage a constructed value, which the
// assignment to records[i] in make_records needs.
DateTime blank_record() { return DateTime(DateTime::FieldsOnly{}, 0, 0, 0, 0, 0, 0, 0); }

// Converts the elements first to first + n - 1 into records[0] to records[n - 1]. In the
// julian_date form n must not exceed kBlock, the size of the local buffer. A refusal ends the
// block at once, leaving records incomplete, so they must not be used then.
RefusedInstant make_records(const InstantSource& src, std::size_t first, std::size_t n, DateTime* records,
                            Derivation what, const tellurix::EopTable* eop) {
    using tellurix::CalendarFields;
    RefusedInstant refused;
    if (src.form == InstantForm::julian_date) {
        // The conversion checks every date; only when it refuses one is the
        // block searched for it.
        double jd[kBlock];
        // The dates are copied before conversion, so the search after a refusal tests and reports
        // the very values converted, even if the array changes meanwhile.
        for (std::size_t i = 0; i < n; ++i) jd[i] = read_once(src.jd1 + first + i);
        try {
            tellurix::jd_to_datetime_many(jd, n, records, what, eop);
        } catch (const std::domain_error&) {
            for (std::size_t i = 0; i < n; ++i) {
                if (!tellurix::jd_to_datetime_accepts(jd[i])) {
                    // The index counts from the start of the whole input, not of the block: with
                    // first = 1000 and i = 5 it is 1005.
                    refused.index = first + i;
                    refused.jd1 = jd[i];
                    return refused;
                }
            }
            // No date of the block is refused, so the error has another cause and is passed on
            // rather than blamed on an element.
            throw;
        }
        return refused;
    }
    for (std::size_t i = 0; i < n; ++i) {
        CalendarFields f;
        const std::size_t k = first + i;
        bool ok;
        if (src.form == InstantForm::two_part) {
            // The values are read straight into refused, so a failure in this pass leaves the
            // offending ones there for the message.
            refused.jd1 = read_once(src.jd1 + k);
            refused.jd2 = read_once(src.jd2 + k);
            ok = tellurix::calendar_fields_of_two_part_julian_date(refused.jd1, refused.jd2, f);
        } else {
            refused.count = read_once(src.counts + k);
            // The smallest int64 is NumPy's NaT. It is tested first, and the && keeps it from
            // being converted as an ordinary count.
            ok = refused.count != std::numeric_limits<std::int64_t>::min() &&
                 tellurix::calendar_fields_of_posix_count(refused.count, src.multiple, src.unit, f);
        }
        if (!ok) {
            refused.index = k;
            return refused;
        }
        // Only the calendar fields are set here; update_many derives what was asked for once the
        // whole block has been accepted.
        records[i] = DateTime(DateTime::FieldsOnly{}, f.year, f.month, f.day, f.hour, f.minute, f.second,
                              f.nanosecond);
    }
    // Fields made from an instant are normalised already, so no carry can fail.
    tellurix::update_many(records, n, what, eop);
    // A fresh value is returned because refused still holds the numbers of the last element read.
    return RefusedInstant{};
}

// The message uses the values kept in refused and does not read the array again, so in must be the
// input that refused came from.
void fail_instant(const char* function, const Instants& in, const RefusedInstant& refused) {
    std::string message = std::string(function) + ": the instant at flat index " + std::to_string(refused.index);
    const std::string domain = " a finite number from -780000000000 to 780000000000";
    switch (in.source.form) {
        case InstantForm::julian_date:
            message += " is the Julian date " + float_text(refused.jd1) + "; a UTC Julian date must be" + domain;
            break;
        case InstantForm::two_part:
            message += " is the two-part Julian date " + float_text(refused.jd1) + " + " + float_text(refused.jd2) +
                       "; the sum of the parts must be" + domain;
            break;
        case InstantForm::datetime64:
            if (refused.count == std::numeric_limits<std::int64_t>::min()) {
                message += " is NaT (not a time)";
            } else {
                // A count alone names no instant, so the unit and multiple are given too: count 3
                // of unit 's' (multiple 25) means 75 seconds.
                message += " is the datetime64 count " + std::to_string(refused.count) + " of unit " +
                           py::repr(in.unit_name).cast<std::string>() + " (multiple " +
                           std::to_string(in.source.multiple) +
                           "), beyond the instants of Julian dates -780000000000 to 780000000000";
            }
            break;
    }
    fail(PyExc_ValueError, message);
}

const char* const kInstantsDoc = R"(
t, t2
    The instants, in one of three forms:

    - t alone, UTC Julian dates (float64 array-like of any shape): each
      instant is the one tellurix.jd_to_datetime(t) makes, with its
      seconds truncated to the nanosecond;
    - t and t2, a two-part UTC Julian date t + t2 in any split (SGP4's
      jd, fr; ERFA's 2400000.5, mjd), broadcast together: each instant is
      the nanosecond nearest the exact sum, halfway cases to the even
      nanosecond (so (jd, 0.0) may be 1 ns from jd alone);
    - t alone, a numpy.datetime64 array of any unit, UTC counted as POSIX
      time (no 23:59:60), converted exactly (units finer than a
      nanosecond to the nearest nanosecond); one without a unit is
      refused.

    Masked arrays are refused (their mask would be lost); the shapes may
    have up to 32 axes.

    Each instant is then tellurix.DateTime of its calendar fields, and
    every value below has the bits that DateTime gives.)";

// The limits quoted here also stand in the messages of fail_instant, so a change to the accepted
// range has to be made in both places.
const char* const kInstantsRaisesDoc = R"(
ValueError
    An instant that is NaN, infinite, NaT or outside the Julian dates
    -780000000000 to 780000000000 (for t, t2 the exact sum of the two),
    named by its flat index and the value read there; shapes that do not
    broadcast, broadcast to more elements than an array can hold, or have
    more than 32 axes.
TypeError
    Instants given as strings, objects, booleans, complex numbers, long
    double, a datetime64 without a unit or a masked array; an eop that is
    neither an EopTable nor None.
KeyboardInterrupt
    Ctrl-C, within some 10 ms, also in the middle of a long call.)";

}  // namespace tellurix::arrays
