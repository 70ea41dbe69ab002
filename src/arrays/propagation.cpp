/*
 * Turns the arguments of a search over a time window into checked C++ values and wraps the user's
 * propagate so that its answers can be read as flat arrays. Each end of the window becomes an
 * int64 count of nanoseconds since 1970, and the two then become a start split into seconds and
 * nanoseconds plus a length. The first call of propagate, at three instants, gives each satellite
 * its sampling step and returns the states, whose form later calls can be held to. Nothing is kept
 * between calls, and bad input leaves as a Python exception, so these functions need the
 * interpreter lock.
 */
#include "propagation.hpp"

#include <cmath>
#include <string>

#include "../frames/vector_rotation.hpp"
#include "../time/constants.hpp"
#include "geodesy.hpp"
#include "../time/calendar.hpp"
#include "../time/leap_seconds.hpp"

namespace tellurix::arrays {

double elevation_of(const char* function, const char* parameter, py::handle obj) {
    const double x = real_scalar_of(function, parameter, obj);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too;
    // both limits themselves are allowed.
    if (!(x >= -0.5 * tellurix::PI && x <= 0.5 * tellurix::PI)) {
        fail(PyExc_ValueError, std::string(function) + ": " + parameter +
                                   " must be an elevation in radians, from -pi/2 to pi/2, got " + float_text(x));
    }
    return x;
}

std::vector<geodesy::Station> stations_of(const char* function, const geodesy::Ellipsoid& e, py::handle lat,
                                          py::handle lon, py::handle height) {
    const GeodeticInputs sites = geodetic_inputs(function, lat, lon, height);
    // Scalars give the shape () and pass as one station, and (K,) passes; a shape such as (2, 3)
    // is refused, since a station is named by a single index in the results.
    if (sites.shape.size() > 1) {
        fail(PyExc_ValueError, std::string(function) + ": the stations (lat, lon, height) must broadcast to one "
                                                       "axis (K,) or be scalars, got shape " + shape_text(sites.shape));
    }
    std::vector<geodesy::Station> stations(sites.size);
    // A few stations: copied to their broadcast shape.
    const py::array lat_k = contiguous(sites.lat, sites.shape, "float64");
    const py::array lon_k = contiguous(sites.lon, sites.shape, "float64");
    const py::array h_k = contiguous(sites.h, sites.shape, "float64");
    // These pointers reach into lat_k, lon_k and h_k, which must stay in scope for the loop; the
    // arrays are contiguous, so one index k serves all three.
    const double* la = static_cast<const double*>(lat_k.data());
    const double* lo = static_cast<const double*>(lon_k.data());
    const double* h = static_cast<const double*>(h_k.data());
    for (std::size_t k = 0; k < sites.size; ++k) {
        // Each value is copied to a local once, so the number tested for being finite is the very
        // one that station_at gets.
        const double phi = read_once(la + k), lambda = read_once(lo + k), height_k = read_once(h + k);
        if (!std::isfinite(phi) || !std::isfinite(lambda) || !std::isfinite(height_k)) {
            fail_non_finite(function, {{"lat", sites.lat}, {"lon", sites.lon}, {"height", sites.h}});
        }
        stations[k] = geodesy::station_at(e, phi, lambda, height_k);
    }
    return stations;
}

namespace {

// The Julian date of 1970-01-01 0h UTC, where datetime64 counts from.
constexpr double kUnixEpochJd = 2440587.5;
// The whole number that the Julian date of 1970-01-01 0h gives once 0.5 is added. Subtracting it
// turns such a number into days since 1970: 2440588.5, the next 0h, gives 2440589 and so day 1.
constexpr std::int64_t kUnixEpochDayNumber = 2440588;
// The days a datetime64[ns] reaches on either side of 1970-01-01.
constexpr std::int64_t kMaxDays = std::numeric_limits<std::int64_t>::max() / kNsPerDay - 1;

// The two-part UTC Julian date of an instant: the Julian date of its day's
// 0h and the fraction of the day, as SGP4 takes them.
void two_part_of(std::int64_t ns, double& jd, double& fr) {
    // C++ division rounds towards zero, so an instant before 1970 leaves a negative rest and is
    // moved to the day before: -1 ns gives day 0 and rest -1, then day -1 and the last nanosecond
    // of that day.
    std::int64_t day = ns / kNsPerDay, rest = ns % kNsPerDay;
    if (rest < 0) {
        rest += kNsPerDay;
        day -= 1;
    }
    // jd is a whole number and a half, which a double holds exactly. The time of day stays apart
    // in fr, from 0 to below 1, because a single double for both would lose the nanoseconds.
    jd = kUnixEpochJd + static_cast<double>(day);
    fr = static_cast<double>(rest) / static_cast<double>(kNsPerDay);
}

// Describes a refused object by its type and repr. A repr of more than 80 bytes is cut to its
// first 77 and three dots, so that a large array does not fill the message.
std::string got(py::handle obj) {
    std::string text = py::repr(obj).cast<std::string>();
    if (text.size() > 80) text = text.substr(0, 77) + "...";
    return py::repr(py::type::of(obj)).cast<std::string>() + " " + text;
}

}  // namespace

// Reads one instant through the same calendar record as the other functions use, then counts
// nanoseconds since 1970 from its fields. If made is not null it receives that record, but only
// once the instant has been accepted.
std::int64_t window_instant(const char* function, const char* parameter, py::handle t,
                            const tellurix::EopTable* eop, DateTime* made) {
    const Instants in = instants_of(function, t, py::none());
    if (!in.shape.empty()) {
        fail(PyExc_ValueError, std::string(function) + ": " + parameter +
                                   " must be one instant (a UTC Julian date or a numpy.datetime64), got shape " +
                                   shape_text(in.shape));
    }
    DateTime record = blank_record();
    const RefusedInstant refused = make_records(in.source, 0, 1, &record, Derivation::earth_rotation, eop);
    if (refused.index != kNone) fail_instant(function, in, refused);
    if (made != nullptr) *made = record;
    // The 0h of the record's day ends in .5, so adding 0.5 gives a whole number and the cast drops
    // nothing.
    const double jd0 = tellurix::julian_date_from_calendar(record.year, record.month, record.day, 0, 0, 0, 0);
    const std::int64_t days = static_cast<std::int64_t>(jd0 + 0.5) - kUnixEpochDayNumber;
    // kMaxDays is one day short of what int64 nanoseconds reach, so that adding the time of day in
    // the return cannot overflow.
    if (days < -kMaxDays || days > kMaxDays) {
        fail(PyExc_ValueError, std::string(function) + ": " + parameter + " lies on " +
                                   std::to_string(record.year) + "-" + std::to_string(record.month) + "-" +
                                   std::to_string(record.day) +
                                   ", beyond the years 1678 to 2261 that datetime64[ns] results can hold");
    }
    // Integer arithmetic throughout, so no nanosecond is lost to a Julian date in a double. A
    // record at 23:59:60 would count as 86400 s, the same as 0h of the next day.
    return days * kNsPerDay + ((record.hour * std::int64_t{60} + record.minute) * 60 + record.second) * kNsPerSecond +
           record.nanosecond;
}

double real_scalar_of(const char* function, const char* parameter, py::handle obj) {
    const py::array a = real_array(function, parameter, obj, "a real number");
    // Only an array without axes is a scalar here: a one-element array of shape (1,) is refused.
    if (a.ndim() != 0) {
        fail(PyExc_ValueError, std::string(function) + ": " + parameter + " must be a scalar, got shape " +
                                   shape_text(shape_of(a)));
    }
    return numpy().attr("float64")(a).cast<double>();
}

// Tests only that the object can be called; what it returns is checked at each call by
// call_propagate.
void check_propagate(const char* function, py::handle propagate) {
    if (!PyCallable_Check(propagate.ptr())) {
        fail(PyExc_TypeError, std::string(function) +
                                  ": propagate must be a callable propagate(jd, fr) -> (error, r, v), "
                                  "such as sgp4's SatrecArray.sgp4, not " + got(propagate));
    }
}

// Rounds down, so that nanosecond is never negative: -1 ns becomes second -1 and nanosecond
// 999999999.
Split split(std::int64_t ns) {
    Split s{ns / kNsPerSecond, ns % kNsPerSecond};
    if (s.nanosecond < 0) {
        s.nanosecond += kNsPerSecond;
        s.second -= 1;
    }
    return s;
}

Window window_between(const char* function, std::int64_t start_ns, std::int64_t stop_ns) {
    if (stop_ns < start_ns) {
        fail(PyExc_ValueError, std::string(function) + ": stop is before start");
    }
    // The window's length in whole seconds and the nanoseconds beyond them
    // (stop - start itself may not fit in int64 nanoseconds).
    const Split begin = split(start_ns), end = split(stop_ns);
    // Borrows a second where the nanoseconds come out negative: from 10.7 s to 12.2 s gives 2 and
    // -500000000, then 1 and 500000000. As stop is not before start, neither part is negative
    // afterwards.
    std::int64_t whole_seconds = end.second - begin.second, rest_ns = end.nanosecond - begin.nanosecond;
    if (rest_ns < 0) {
        rest_ns += kNsPerSecond;
        whole_seconds -= 1;
    }
    // stop - start as timedelta64[ns]: whole_seconds * 1e9 + rest_ns fits
    // in int64 where whole_seconds is below the largest count of seconds,
    // or equal to it with rest_ns within the largest count's remainder.
    constexpr std::int64_t kMaxWindowSeconds = std::numeric_limits<std::int64_t>::max() / kNsPerSecond;
    // The two limits are 9223372036 s and 854775807 ns; one nanosecond more is refused.
    constexpr std::int64_t kMaxWindowRest = std::numeric_limits<std::int64_t>::max() % kNsPerSecond;
    if (whole_seconds > kMaxWindowSeconds || (whole_seconds == kMaxWindowSeconds && rest_ns > kMaxWindowRest)) {
        fail(PyExc_ValueError, std::string(function) + ": the window from start to stop must be at most 292 years "
                                                       "(2**63 - 1 ns, the longest numpy.timedelta64[ns]), got " +
                                   float_text(static_cast<double>(whole_seconds) / (365.25 * 86400.0)) + " years");
    }
    // The length as a double is for computing. Near the longest window neighbouring doubles lie
    // about 2 us apart, so whole_seconds and rest_ns remain the exact form.
    return Window{begin, whole_seconds, rest_ns,
                  static_cast<double>(whole_seconds) + static_cast<double>(rest_ns) * 1e-9};
}

// Calls propagate once for all of ns and returns its answer as contiguous arrays of checked shape.
// With expected null any number of satellites is accepted; otherwise the answer must have the same
// number and the same form, single or not, as that earlier one.
States call_propagate(const char* function, py::handle propagate, const std::vector<std::int64_t>& ns,
                      const States* expected) {
    const std::size_t m = ns.size();
    // New arrays for each call, so a propagate that keeps its arguments does not see them change
    // later.
    py::array_t<double> jd = new_array<double>({static_cast<py::ssize_t>(m)});
    py::array_t<double> fr = new_array<double>({static_cast<py::ssize_t>(m)});
    for (std::size_t i = 0; i < m; ++i) two_part_of(ns[i], jd.mutable_data()[i], fr.mutable_data()[i]);
    const py::object result = propagate(jd, fr);  // its exceptions pass through
    const std::string what = std::string(function) + ": propagate(jd, fr) must return (error, r, v): ";
    // Only a tuple or list is unpacked. An array would also have a length and items, and one with
    // a first axis of 3 could be mistaken for the three parts.
    if (!py::isinstance<py::tuple>(result) && !py::isinstance<py::list>(result)) {
        fail(PyExc_TypeError, what + "a tuple of three arrays, got " + got(result));
    }
    const py::sequence parts = result;
    if (py::len(parts) != 3) {
        fail(PyExc_TypeError, what + "a tuple of three arrays, got one of " + std::to_string(py::len(parts)) +
                                  " items");
    }
    const py::array error = real_array(function, "propagate's error", parts[0], "an array of integer error codes");
    const py::array r = real_array(function, "propagate's r", parts[1], "an array of positions (km)");
    const py::array v = real_array(function, "propagate's v", parts[2], "an array of velocities (km/s)");
    States s;
    s.instants = m;
    // The axes of r alone decide the form: two mean one satellite, three mean N of them. With any
    // other number satellites is 0 and form_ok below refuses the answer.
    s.single = r.ndim() == 2;
    s.satellites = s.single ? 1 : (r.ndim() == 3 ? static_cast<std::size_t>(r.shape(0)) : 0);
    const py::ssize_t n = static_cast<py::ssize_t>(s.satellites), mm = static_cast<py::ssize_t>(m);
    const Shape vectors = s.single ? Shape{mm, 3} : Shape{n, mm, 3};
    const Shape codes = s.single ? Shape{mm} : Shape{n, mm};
    const bool form_ok = (r.ndim() == 2 || r.ndim() == 3) &&
                         (expected == nullptr ||
                          (expected->single == s.single && expected->satellites == s.satellites));
    if (!form_ok || shape_of(r) != vectors || shape_of(v) != vectors || shape_of(error) != codes) {
        const std::string n_text = expected != nullptr && !expected->single ? std::to_string(expected->satellites) : "N";
        const std::string expect =
            expected != nullptr && expected->single
                ? "shapes (M,), (M, 3), (M, 3)"
                : "shapes (" + n_text + ", M), (" + n_text + ", M, 3), (" + n_text + ", M, 3), or (M,), (M, 3), (M, 3) for one satellite";
        fail(PyExc_ValueError, what + expect + " for its M = " + std::to_string(m) + " instants, got error " +
                                   shape_text(shape_of(error)) + ", r " + shape_text(shape_of(r)) + ", v " +
                                   shape_text(shape_of(v)));
    }
    py::module_ np = numpy();
    s.r = contiguous(r, vectors, "float64");
    s.v = contiguous(v, vectors, "float64");
    // Only code 0 marks a good state. The others may hold NaN, so a reader of r and v has to look
    // at good first.
    s.good = contiguous(np.attr("equal")(error, 0), codes, "bool");
    // Good states must be finite.
    const py::array bad = np.attr("logical_and")(
        s.good, np.attr("logical_not")(np.attr("logical_and")(np.attr("isfinite")(s.r).attr("all")(-1),
                                                                np.attr("isfinite")(s.v).attr("all")(-1))));
    // Each row of argwhere is the index of one bad state: (i) for a single satellite, (satellite,
    // i) otherwise. Only the first is reported.
    const py::array where = np.attr("argwhere")(bad);
    if (where.shape(0) > 0) {
        const py::object first = where.attr("__getitem__")(0);
        const std::size_t sat = s.single ? 0 : first.attr("__getitem__")(0).cast<std::size_t>();
        const std::size_t i = first.attr("__getitem__")(s.single ? 0 : 1).cast<std::size_t>();
        const double* rp = s.rp() + 3 * (sat * m + i);
        const double* vp = s.vp() + 3 * (sat * m + i);
        fail(PyExc_ValueError,
             std::string(function) + ": propagate returned a state that is not finite with error code 0: satellite " +
                 std::to_string(sat) + " at jd " + float_text(jd.at(i)) + " + fr " + float_text(fr.at(i)) + ": r (" +
                 float_text(rp[0]) + ", " + float_text(rp[1]) + ", " + float_text(rp[2]) + "), v (" +
                 float_text(vp[0]) + ", " + float_text(vp[1]) + ", " + float_text(vp[2]) +
                 "); a state that could not be computed needs a nonzero error code");
    }
    return s;
}

std::vector<std::int64_t> sampling_steps(const char* function, py::handle propagate, const Window& w,
                                         std::int64_t start_ns, std::int64_t stop_ns, tellurix::Frame from,
                                         const tellurix::EopTable* eop, States& probe) {
    // The middle is taken to a whole second after start; in a window shorter than 2 s the halved
    // count is 0 and it falls on start itself.
    const std::vector<std::int64_t> probe_ns = {start_ns, ns_after(w.begin, w.whole_seconds / 2, 0), stop_ns};
    probe = call_propagate(function, propagate, probe_ns, nullptr);
    const std::size_t n = probe.satellites;
    std::vector<std::int64_t> steps(n, 0);
    if (n == 0) return steps;
    const Derivation what = tellurix::needs_only_earth_rotation(from, tellurix::Frame::teme)
                                ? Derivation::earth_rotation
                                : Derivation::everything;
    std::vector<DateTime> records(3, blank_record());
    const RefusedInstant refused = make_records(nanosecond_counts(probe_ns.data()), 0, 3, records.data(), what, eop);
    if (refused.index != kNone) fail(PyExc_ValueError, std::string(function) + ": an instant of the window is refused");
    const tellurix::TransformPlan to_teme = tellurix::transform_plan(from, tellurix::Frame::teme, true);
    std::int64_t finest = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const tellurix::VectorRotation rot = tellurix::vector_rotation(records[i], to_teme);
        for (std::size_t s = 0; s < n; ++s) {
            // A step of 0 means not yet set, so the earliest good state wins: a satellite with an
            // error at start and good states later gets its step from the middle one. The 3 in the
            // index is the number of probe instants.
            if (steps[s] != 0 || !probe.gp()[s * 3 + i]) continue;
            double r[3], v[3];
            // The step is judged from the orbit through r and v, which needs a velocity that does
            // not turn with the Earth; an ITRF velocity would describe another orbit.
            tellurix::apply(rot, to_teme, probe.rp() + 3 * (s * 3 + i), probe.vp() + 3 * (s * 3 + i), r, v);
            steps[s] = tellurix::passes::sampling_step_seconds(r, v);
            if (finest == 0 || steps[s] < finest) finest = steps[s];
        }
    }
    // A satellite without a good state there: the finest step of the others.
    for (std::int64_t& step : steps) {
        // Steps of 256, 0 and 64 s become 256, 64 and 64. If no satellite has a good state, each
        // gets 64 s.
        if (step == 0) step = finest != 0 ? finest : 64;
    }
    return steps;
}

// Lists the leap seconds whose 0h lies from first to last, both included, in whole seconds from
// start.
std::vector<tellurix::passes::ClockStep> clock_steps(const Split& start, std::int64_t first, std::int64_t last) {
    std::vector<tellurix::passes::ClockStep> steps;
    for (int k = 1; k < tellurix::leap_second_rows(); ++k) {
        // The same count of days since 1970 as in window_instant: the step at 0h of 2017-01-01,
        // Julian date 2457754.5, gives day 17167.
        const std::int64_t day = static_cast<std::int64_t>(tellurix::leap_second_step_jd(k) + 0.5) - kUnixEpochDayNumber;
        // The 0h of that day less start: whole seconds, then the rest.
        std::int64_t second = day * 86400 - start.second;
        double offset = 0.0;
        // With a start at 100.25 s, the 0h at 86400 s lies 86299.75 s later: the difference of the
        // whole seconds, 86300, loses one and offset becomes 0.75. The offset is thus never
        // negative, also for steps before start.
        if (start.nanosecond != 0) {
            second -= 1;
            offset = static_cast<double>(kNsPerSecond - start.nanosecond) * 1e-9;
        }
        if (second < first || second > last) continue;
        steps.push_back({{second, offset}, tellurix::leap_second_step(k)});
    }
    return steps;
}

}  // namespace tellurix::arrays
