// passes: every interval in which each satellite of a propagator is at or
// above an elevation mask from each station, between two instants.
//
// The user's propagate(jd, fr) is called, with the interpreter lock held,
// on blocks of instants that every satellite shares: a probe at the start,
// the middle and the end of the window, which sets each satellite's
// sampling step (src/passes/pass_search.hpp), then the nodes of all the
// satellites' grids, a block at a time (their steps are powers of two
// seconds, so the grids nest and a block holds the nodes of all of them).
// Each block's states are taken to ITRF (the rotations of transform, one
// record per instant for every satellite) and searched, with the lock
// released; the memory held is that of one block, whatever the window's
// length.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "../frames/vector_rotation.hpp"
#include "../geodesy/station.hpp"
#include "../passes/pass_search.hpp"
#include "../time/calendar.hpp"
#include "../time/constants.hpp"
#include "../time/leap_seconds.hpp"
#include "by_name.hpp"
#include "eop.hpp"
#include "frames.hpp"
#include "geodesy.hpp"
#include "instants.hpp"
#include "module_parts.hpp"

namespace tellurix::arrays {

using namespace pybind11::literals;

namespace {

using tellurix::Frame;
using tellurix::passes::Pass;
using tellurix::passes::SatelliteSearch;

constexpr const char* kName = "passes";
constexpr std::int64_t kNsPerSecond = 1000000000;
constexpr std::int64_t kNsPerDay = 86400 * kNsPerSecond;
// The Julian date of 1970-01-01 0h UTC, where datetime64 counts from.
constexpr double kUnixEpochJd = 2440587.5;
constexpr std::int64_t kUnixEpochDayNumber = 2440588;
// The days a datetime64[ns] reaches on either side of 1970-01-01.
constexpr std::int64_t kMaxDays = std::numeric_limits<std::int64_t>::max() / kNsPerDay - 1;
// The states (satellites x instants) asked of propagate at once: some 12 MB
// of positions and velocities.
constexpr std::size_t kStatesPerCall = std::size_t{1} << 18;
constexpr std::size_t kMinInstantsPerCall = 16;
constexpr std::size_t kMaxInstantsPerCall = 4096;

// ---- The window ------------------------------------------------------------

// An instant of start or stop as nanoseconds since 1970-01-01 (POSIX time,
// as datetime64 counts).
std::int64_t nanoseconds_of(const char* parameter, py::handle t, const tellurix::EopTable* eop) {
    const Instants in = instants_of(kName, t, py::none());
    if (!in.shape.empty()) {
        fail(PyExc_ValueError, std::string(kName) + ": " + parameter +
                                   " must be one instant (a UTC Julian date or a numpy.datetime64), got shape " +
                                   shape_text(in.shape));
    }
    DateTime record = blank_record();
    const RefusedInstant refused = make_records(in.source, 0, 1, &record, Derivation::earth_rotation, eop);
    if (refused.index != kNone) fail_instant(kName, in, refused);
    const double jd0 = tellurix::julian_date_from_calendar(record.year, record.month, record.day, 0, 0, 0, 0);
    const std::int64_t days = static_cast<std::int64_t>(jd0 + 0.5) - kUnixEpochDayNumber;
    if (days < -kMaxDays || days > kMaxDays) {
        fail(PyExc_ValueError, std::string(kName) + ": " + parameter + " lies on " + std::to_string(record.year) +
                                   "-" + std::to_string(record.month) + "-" + std::to_string(record.day) +
                                   ", beyond the years 1678 to 2261 that datetime64[ns] results can hold");
    }
    return days * kNsPerDay + ((record.hour * std::int64_t{60} + record.minute) * 60 + record.second) * kNsPerSecond +
           record.nanosecond;
}

// The two-part UTC Julian date of an instant: the Julian date of its day's
// 0h and the fraction of the day, as SGP4 takes them.
void two_part_of(std::int64_t ns, double& jd, double& fr) {
    std::int64_t day = ns / kNsPerDay, rest = ns % kNsPerDay;
    if (rest < 0) {
        rest += kNsPerDay;
        day -= 1;
    }
    jd = kUnixEpochJd + static_cast<double>(day);
    fr = static_cast<double>(rest) / static_cast<double>(kNsPerDay);
}

double real_scalar(const char* parameter, py::handle obj) {
    const py::array a = real_array(kName, parameter, obj, "a real number");
    if (a.ndim() != 0) {
        fail(PyExc_ValueError, std::string(kName) + ": " + parameter + " must be a scalar, got shape " +
                                   shape_text(shape_of(a)));
    }
    return numpy().attr("float64")(a).cast<double>();
}

// ---- Calling propagate -----------------------------------------------------

// The states of one call: positions and velocities (satellites, instants,
// 3) and whether each state is good, as contiguous native buffers.
struct States {
    py::array r, v, good;
    std::size_t satellites = 0, instants = 0;
    bool single = false;  // propagate gives (M, 3): one satellite
    const double* rp() const { return static_cast<const double*>(r.data()); }
    const double* vp() const { return static_cast<const double*>(v.data()); }
    const bool* gp() const { return static_cast<const bool*>(good.data()); }
};

std::string got(py::handle obj) {
    std::string text = py::repr(obj).cast<std::string>();
    if (text.size() > 80) text = text.substr(0, 77) + "...";
    return py::repr(py::type::of(obj)).cast<std::string>() + " " + text;
}

// propagate(jd, fr) at the instants ns, checked: (error, r, v) of shapes
// (N, M), (N, M, 3), (N, M, 3) or (M,), (M, 3), (M, 3), each of real
// numbers, the states finite where error is 0.  `expected` holds the form
// of the first call, which later calls must keep.
States call(py::handle propagate, const std::vector<std::int64_t>& ns, const States* expected) {
    const std::size_t m = ns.size();
    py::array_t<double> jd = new_array<double>({static_cast<py::ssize_t>(m)});
    py::array_t<double> fr = new_array<double>({static_cast<py::ssize_t>(m)});
    for (std::size_t i = 0; i < m; ++i) two_part_of(ns[i], jd.mutable_data()[i], fr.mutable_data()[i]);
    const py::object result = propagate(jd, fr);  // its exceptions pass through
    const std::string what = std::string(kName) + ": propagate(jd, fr) must return (error, r, v): ";
    if (!py::isinstance<py::tuple>(result) && !py::isinstance<py::list>(result)) {
        fail(PyExc_TypeError, what + "a tuple of three arrays, got " + got(result));
    }
    const py::sequence parts = result;
    if (py::len(parts) != 3) {
        fail(PyExc_TypeError, what + "a tuple of three arrays, got one of " + std::to_string(py::len(parts)) +
                                  " items");
    }
    const py::array error = real_array(kName, "propagate's error", parts[0], "an array of integer error codes");
    const py::array r = real_array(kName, "propagate's r", parts[1], "an array of positions (km)");
    const py::array v = real_array(kName, "propagate's v", parts[2], "an array of velocities (km/s)");
    States s;
    s.instants = m;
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
    s.good = contiguous(np.attr("equal")(error, 0), codes, "bool");
    // Good states must be finite.
    const py::array bad = np.attr("logical_and")(
        s.good, np.attr("logical_not")(np.attr("logical_and")(np.attr("isfinite")(s.r).attr("all")(-1),
                                                                np.attr("isfinite")(s.v).attr("all")(-1))));
    const py::array where = np.attr("argwhere")(bad);
    if (where.shape(0) > 0) {
        const py::object first = where.attr("__getitem__")(0);
        const std::size_t sat = s.single ? 0 : first.attr("__getitem__")(0).cast<std::size_t>();
        const std::size_t i = first.attr("__getitem__")(s.single ? 0 : 1).cast<std::size_t>();
        const double* rp = s.rp() + 3 * (sat * m + i);
        const double* vp = s.vp() + 3 * (sat * m + i);
        fail(PyExc_ValueError,
             std::string(kName) + ": propagate returned a state that is not finite with error code 0: satellite " +
                 std::to_string(sat) + " at jd " + float_text(jd.at(i)) + " + fr " + float_text(fr.at(i)) + ": r (" +
                 float_text(rp[0]) + ", " + float_text(rp[1]) + ", " + float_text(rp[2]) + "), v (" +
                 float_text(vp[0]) + ", " + float_text(vp[1]) + ", " + float_text(vp[2]) +
                 "); a state that could not be computed needs a nonzero error code");
    }
    return s;
}

// ---- The grids ----------------------------------------------------------------

// The nodes of every satellite's grid in increasing order, without
// repeats: the union of the progressions first, first + step, ... last of
// each distinct step.
class NodeSchedule {
public:
    void add(std::int64_t step, std::int64_t first, std::int64_t last) {
        for (Progression& p : progressions_) {
            if (p.step == step) {
                p.last = std::max(p.last, last);
                return;
            }
        }
        progressions_.push_back({step, last, first});
    }
    // The next node, false after the last.
    bool next(std::int64_t& second) {
        bool any = false;
        std::int64_t lowest = 0;
        for (const Progression& p : progressions_) {
            if (p.next <= p.last && (!any || p.next < lowest)) {
                lowest = p.next;
                any = true;
            }
        }
        if (!any) return false;
        for (Progression& p : progressions_) {
            if (p.next == lowest) p.next += p.step;
        }
        second = lowest;
        return true;
    }

private:
    struct Progression {
        std::int64_t step, last, next;
    };
    std::vector<Progression> progressions_;
};

bool on_grid(std::int64_t second, const SatelliteSearch& s) {
    return second % s.step() == 0 && second >= s.first_node_second() && second <= s.last_node_second();
}

// ---- The result -----------------------------------------------------------------

struct PassesResult : ArraysByName {};
constexpr NamedArray kPassNames[] = {
    {"satellite", "int64"},          {"station", "int64"},
    {"rise", "datetime64[ns]"},      {"culmination", "datetime64[ns]"},
    {"set", "datetime64[ns]"},       {"rise_azimuth", "float64"},
    {"culmination_azimuth", "float64"}, {"set_azimuth", "float64"},
    {"max_elevation", "float64"},    {"culmination_range", "float64"},
    {"starts_before", "bool"},       {"ends_after", "bool"},
    {"interrupted", "bool"},
};
constexpr std::size_t kPassNameCount = sizeof kPassNames / sizeof kPassNames[0];

// An instant of the window as whole seconds since 1970-01-01 and the
// nanoseconds after them (0 .. 999,999,999), so that instants a window
// apart are counted without overflowing nanoseconds.
struct Split {
    std::int64_t second, nanosecond;
};

Split split(std::int64_t ns) {
    Split s{ns / kNsPerSecond, ns % kNsPerSecond};
    if (s.nanosecond < 0) {
        s.nanosecond += kNsPerSecond;
        s.second -= 1;
    }
    return s;
}

// `second` whole seconds and `offset` nanoseconds after start, as
// datetime64[ns] counts: within a day of the window, which lies within the
// range of datetime64[ns] with more than a day to spare.
std::int64_t ns_after(const Split& start, std::int64_t second, std::int64_t offset) {
    return (start.second + second) * kNsPerSecond + (start.nanosecond + offset);
}

std::int64_t ns_of(const Split& start, const tellurix::passes::Instant& t) {
    return ns_after(start, t.second, std::llround(t.offset * 1e9));
}

// The leap seconds as steps of the Earth's rotation angle against the
// nodes' clock: UT1 - UTC steps by the leap second at its 0h (the second
// that UTC inserts has no datetime64 of its own), and the angle with it,
// while propagate's states, a function of the same clock, do not.  Those
// from first to last seconds after start, the span of the nodes.
std::vector<tellurix::passes::RotationStep> rotation_steps(const Split& start, std::int64_t first,
                                                           std::int64_t last) {
    std::vector<tellurix::passes::RotationStep> steps;
    for (int k = 1; k < tellurix::leap_second_rows(); ++k) {
        const std::int64_t day = static_cast<std::int64_t>(tellurix::leap_second_step_jd(k) + 0.5) - kUnixEpochDayNumber;
        // The 0h of that day less start: whole seconds, then the rest.
        std::int64_t second = day * 86400 - start.second;
        double offset = 0.0;
        if (start.nanosecond != 0) {
            second -= 1;
            offset = static_cast<double>(kNsPerSecond - start.nanosecond) * 1e-9;
        }
        if (second < first || second > last) continue;
        steps.push_back({{second, offset}, tellurix::leap_second_step(k) * tellurix::kEarthRotationRadPerS});
    }
    return steps;
}

py::object result_of(std::vector<Pass>& rows, const Split& start) {
    std::stable_sort(rows.begin(), rows.end(), [start](const Pass& a, const Pass& b) {
        const std::int64_t ra = ns_of(start, a.rise), rb = ns_of(start, b.rise);
        if (ra != rb) return ra < rb;
        if (a.satellite != b.satellite) return a.satellite < b.satellite;
        return a.station < b.station;
    });
    const py::ssize_t n = static_cast<py::ssize_t>(rows.size());
    py::module_ np = numpy();
    PassesResult result;
    for (const NamedArray& name : kPassNames) result.arrays.push_back(np.attr("empty")(n, name.dtype));
    auto column = [&](std::size_t k) { return result.arrays[k].mutable_data(); };
    auto* sat = static_cast<std::int64_t*>(column(0));
    auto* station = static_cast<std::int64_t*>(column(1));
    auto* rise = static_cast<std::int64_t*>(column(2));
    auto* culmination = static_cast<std::int64_t*>(column(3));
    auto* set = static_cast<std::int64_t*>(column(4));
    double* angles[5];
    for (std::size_t k = 0; k < 5; ++k) angles[k] = static_cast<double*>(column(5 + k));
    bool* flags[3];
    for (std::size_t k = 0; k < 3; ++k) flags[k] = static_cast<bool*>(column(10 + k));
    for (py::ssize_t i = 0; i < n; ++i) {
        const Pass& p = rows[static_cast<std::size_t>(i)];
        sat[i] = p.satellite;
        station[i] = p.station;
        rise[i] = ns_of(start, p.rise);
        culmination[i] = ns_of(start, p.culmination);
        set[i] = ns_of(start, p.set);
        angles[0][i] = p.rise_azimuth;
        angles[1][i] = p.culmination_azimuth;
        angles[2][i] = p.set_azimuth;
        angles[3][i] = p.max_elevation;
        angles[4][i] = p.culmination_range;
        flags[0][i] = p.starts_before;
        flags[1][i] = p.ends_after;
        flags[2][i] = p.interrupted;
    }
    return py::cast(std::move(result));
}

// ---- passes ---------------------------------------------------------------------

py::object passes(py::object propagate, py::object lat, py::object lon, py::object height, py::object start,
                  py::object stop, py::object min_elevation, py::object frame, py::object ellipsoid, py::object eop) {
    if (!PyCallable_Check(propagate.ptr())) {
        fail(PyExc_TypeError, std::string(kName) + ": propagate must be a callable propagate(jd, fr) -> (error, r, v), "
                                                   "such as sgp4's SatrecArray.sgp4, not " + got(propagate));
    }
    const tellurix::EopTable* table = eop_table_of(kName, eop);
    const Frame from = frame_of(kName, "frame", frame);
    const geodesy::Ellipsoid e = ellipsoid_of(kName, ellipsoid);
    const GeodeticInputs sites = geodetic_inputs(kName, lat, lon, height);
    if (sites.shape.size() > 1) {
        fail(PyExc_ValueError, std::string(kName) + ": the stations (lat, lon, height) must broadcast to one axis "
                                                    "(K,) or be scalars, got shape " + shape_text(sites.shape));
    }
    const double mask = real_scalar("min_elevation", min_elevation);
    if (!(mask >= -0.5 * tellurix::PI && mask <= 0.5 * tellurix::PI)) {
        fail(PyExc_ValueError, std::string(kName) + ": min_elevation must be an elevation in radians, from -pi/2 to "
                                                    "pi/2, got " + float_text(mask));
    }
    const std::int64_t start_ns = nanoseconds_of("start", start, table);
    const std::int64_t stop_ns = nanoseconds_of("stop", stop, table);
    if (stop_ns < start_ns) {
        fail(PyExc_ValueError, std::string(kName) + ": stop is before start");
    }
    // The stations.
    std::vector<geodesy::Station> stations(sites.size);
    {
        // A few stations: copied to their broadcast shape.
        const py::array lat_k = contiguous(sites.lat, sites.shape, "float64");
        const py::array lon_k = contiguous(sites.lon, sites.shape, "float64");
        const py::array h_k = contiguous(sites.h, sites.shape, "float64");
        const double* la = static_cast<const double*>(lat_k.data());
        const double* lo = static_cast<const double*>(lon_k.data());
        const double* h = static_cast<const double*>(h_k.data());
        for (std::size_t k = 0; k < sites.size; ++k) {
            const double phi = read_once(la + k), lambda = read_once(lo + k), height_k = read_once(h + k);
            if (!std::isfinite(phi) || !std::isfinite(lambda) || !std::isfinite(height_k)) {
                fail_non_finite(kName, {{"lat", sites.lat}, {"lon", sites.lon}, {"height", sites.h}});
            }
            stations[k] = geodesy::station_at(e, phi, lambda, height_k);
        }
    }
    std::vector<Pass> rows;
    // The window's length in whole seconds and the nanoseconds beyond them
    // (stop - start itself may not fit in int64 nanoseconds).
    const Split begin = split(start_ns), end = split(stop_ns);
    std::int64_t whole_seconds = end.second - begin.second, rest_ns = end.nanosecond - begin.nanosecond;
    if (rest_ns < 0) {
        rest_ns += kNsPerSecond;
        whole_seconds -= 1;
    }
    // stop - start as timedelta64[ns]: whole_seconds * 1e9 + rest_ns fits
    // in int64 where whole_seconds is below the largest count of seconds,
    // or equal to it with rest_ns within the largest count's remainder.
    constexpr std::int64_t kMaxWindowSeconds = std::numeric_limits<std::int64_t>::max() / kNsPerSecond;
    constexpr std::int64_t kMaxWindowRest = std::numeric_limits<std::int64_t>::max() % kNsPerSecond;
    if (whole_seconds > kMaxWindowSeconds || (whole_seconds == kMaxWindowSeconds && rest_ns > kMaxWindowRest)) {
        fail(PyExc_ValueError, std::string(kName) + ": the window from start to stop must be at most 292 years "
                                                    "(2**63 - 1 ns, the longest numpy.timedelta64[ns]), got " +
                                   float_text(static_cast<double>(whole_seconds) / (365.25 * 86400.0)) + " years");
    }
    if (stop_ns == start_ns || stations.empty()) return result_of(rows, begin);
    const double window = static_cast<double>(whole_seconds) + static_cast<double>(rest_ns) * 1e-9;  // s

    // The probe: each satellite's step from its first good state among the
    // start, the middle and the end of the window, taken to TEME.
    const std::vector<std::int64_t> probe_ns = {start_ns, ns_after(begin, whole_seconds / 2, 0), stop_ns};
    const States probe = call(propagate, probe_ns, nullptr);
    const std::size_t n = probe.satellites;
    if (n == 0) return result_of(rows, begin);
    const Derivation what = tellurix::needs_only_earth_rotation(from, Frame::itrf) &&
                                    tellurix::needs_only_earth_rotation(from, Frame::teme)
                                ? Derivation::earth_rotation
                                : Derivation::everything;
    std::vector<std::int64_t> steps(n, 0);
    {
        std::vector<DateTime> records(3, blank_record());
        InstantSource src{};
        src.form = InstantForm::datetime64;
        src.counts = probe_ns.data();
        src.unit = tellurix::TimeUnit::nanosecond;
        src.multiple = 1;
        const RefusedInstant refused = make_records(src, 0, 3, records.data(), what, table);
        if (refused.index != kNone) fail(PyExc_ValueError, std::string(kName) + ": an instant of the window is refused");
        const tellurix::TransformPlan to_teme = tellurix::transform_plan(from, Frame::teme, true);
        std::int64_t finest = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            const tellurix::VectorRotation rot = tellurix::vector_rotation(records[i], to_teme);
            for (std::size_t s = 0; s < n; ++s) {
                if (steps[s] != 0 || !probe.gp()[s * 3 + i]) continue;
                double r[3], v[3];
                tellurix::apply(rot, to_teme, probe.rp() + 3 * (s * 3 + i), probe.vp() + 3 * (s * 3 + i), r, v);
                steps[s] = tellurix::passes::sampling_step_seconds(r, v);
                if (finest == 0 || steps[s] < finest) finest = steps[s];
            }
        }
        // A satellite without a good state there: the finest step of the others.
        for (std::int64_t& step : steps) {
            if (step == 0) step = finest != 0 ? finest : 64;
        }
    }
    const tellurix::TransformPlan to_itrf = tellurix::transform_plan(from, Frame::itrf, true);
    // The nodes lie within kNodesPerSide of the longest step on either side
    // of the window.
    const std::int64_t reach = (tellurix::passes::kNodesPerSide + 1) * tellurix::passes::kMaxStepSeconds;
    const std::vector<tellurix::passes::RotationStep> leaps =
        rotation_steps(begin, -reach, whole_seconds + 1 + reach);
    std::vector<SatelliteSearch> searches;
    searches.reserve(n);
    NodeSchedule schedule;
    for (std::size_t s = 0; s < n; ++s) {
        searches.emplace_back(static_cast<std::int64_t>(s), steps[s], window, mask, to_itrf, stations.data(),
                              stations.size(), leaps.data(), leaps.size());
        schedule.add(steps[s], searches.back().first_node_second(), searches.back().last_node_second());
    }

    // Block after block of nodes.
    const std::size_t per_call =
        std::min(kMaxInstantsPerCall, std::max(kMinInstantsPerCall, kStatesPerCall / n));
    std::vector<std::int64_t> seconds, ns;
    std::vector<DateTime> records(kBlock, blank_record());
    std::int64_t second = 0;
    bool more = schedule.next(second);
    while (more) {
        seconds.clear();
        ns.clear();
        for (; more && seconds.size() < per_call; more = schedule.next(second)) {
            seconds.push_back(second);
            ns.push_back(ns_after(begin, second, 0));
        }
        const States states = call(propagate, ns, &probe);
        bool interrupted = false;
        {
            py::gil_scoped_release unlocked;
            PendingSignals signals;
            InstantSource src{};
            src.form = InstantForm::datetime64;
            src.counts = ns.data();
            src.unit = tellurix::TimeUnit::nanosecond;
            src.multiple = 1;
            const std::size_t m = ns.size();
            for (std::size_t first = 0; first < m && !interrupted; first += kBlock) {
                if (signals.raised()) {
                    interrupted = true;
                    break;
                }
                const std::size_t count = std::min(kBlock, m - first);
                make_records(src, first, count, records.data(), what, table);
                for (std::size_t i = 0; i < count; ++i) {
                    const std::size_t node = first + i;
                    const tellurix::VectorRotation rot = tellurix::vector_rotation(records[i], to_itrf);
                    for (std::size_t s = 0; s < n; ++s) {
                        SatelliteSearch& search = searches[s];
                        if (!on_grid(seconds[node], search)) continue;
                        tellurix::passes::Node state;
                        state.second = seconds[node];
                        const std::size_t k = s * m + node;
                        state.good = states.gp()[k];
                        for (int c = 0; c < 3; ++c) {
                            state.r[c] = states.rp()[3 * k + c];
                            state.v[c] = states.vp()[3 * k + c];
                        }
                        state.rotation = rot;
                        state.gmst = records[i].gmst;
                        search.add_node(state, rows);
                    }
                }
            }
        }
        if (interrupted) throw py::error_already_set();
    }
    return result_of(rows, begin);
}

}  // namespace

void register_passes(py::module_& m) {
    auto cls = register_by_name<PassesResult>(
        m, "Passes",
        "The passes found by passes(), one row per pass, one array per name: p.rise or p['rise']; len(p) is the "
        "number of passes.  Its names cannot be set or deleted; it pickles and copies.",
        {std::begin(kPassNames), std::end(kPassNames)}, {kPassNameCount});
    // len() counts the passes (the rows), not the names.
    py::delattr(cls, "__len__");
    cls.def("__len__", [](const PassesResult& self) -> std::size_t {
        return self.arrays.empty() ? 0 : static_cast<std::size_t>(self.arrays[0].size());
    });
    m.def("passes", &passes, py::arg("propagate"), py::arg("lat"), py::arg("lon"), py::arg("height"),
          py::arg("start"), py::arg("stop"), py::kw_only(), py::arg("min_elevation") = 0.0,
          py::arg("frame") = "teme", py::arg("ellipsoid") = "wgs84", py::arg("eop") = py::none(),
          (std::string(R"(Every pass of each satellite over each station between start and stop.

A pass is an interval in which the satellite is at or above min_elevation
(geometric, as look_angles gives it) from the station.  Returns a Passes
object, one row per pass sorted by rise, then satellite, then station,
with by name: satellite and station (int64 indices), rise, culmination and
set (datetime64[ns], UTC), rise_azimuth, culmination_azimuth, set_azimuth
and max_elevation (rad), culmination_range (km), and the flags
starts_before (above the mask at start, which is then the rise),
ends_after (still above it at stop, then the set) and interrupted (the
pass reaches an instant where propagate reported an error, and ends or
starts at the last good instant found; or it comes within six steps of
one, where it is searched on fewer nodes and may miss the guarantee
below).  The culmination is the highest point of the pass within the
window.

The guarantee: each satellite is followed on nodes a step apart, chosen
from its state at start (a twentieth of its orbital period, shortened for
an eccentric orbit to the time it would take at its perigee speed, as a
power of two seconds from 1 to 1024 s, and halved until the interpolant
below is within 1 mm of the Kepler orbit through that state near
perigee: 256 s for the International Space Station, 64 s for a Molniya
orbit, 1024 s for a geostationary satellite).  Provided that two extrema
of elevation (a maximum and the next minimum) are at least one step
apart, every interval of at least one second in [start, stop] in which
the satellite is at or above the mask is exactly one row; a pass with
several maxima is one row, its culmination the highest.  Rises and sets
are within 1 ms of the propagator's own, or where the elevation barely
changes (a geostationary satellite on the mask's edge) at an instant
where its elevation is within 1e-9 rad of the mask, whichever is looser;
max_elevation within 1e-7 rad of its highest.  The search refines rises
and sets to 1 us and culminations to within 1e-10 rad of the highest
point on the polynomial through the positions of twelve nodes around
them (its derivative the velocity), taken to ITRF with the Earth's
rotation angle interpolated between the nodes; the culmination's columns
are that polynomial's, within a few mm of the propagator's (SGP4's
short-period terms, for a low orbit).  At a leap second, UT1 - UTC steps
by one second: the nodes count UTC as datetime64 does, which has no
instant inside the inserted second, so the elevation seen there steps
as the Earth turns by one second under a propagated state that does not
move; a crossing of the mask by that step is a rise or set at the 0h
that follows it.

Parameters
----------
propagate
    propagate(jd, fr) -> (error, r, v): called with two float64 arrays of
    shape (M,), a two-part UTC Julian date (the Julian date of 0h and the
    fraction of the day), it returns positions (km) and velocities (km/s)
    in frame, of shape (N, M, 3) for N satellites or (M, 3) for one, and
    integer error codes of shape (N, M) or (M,), 0 where the state is
    good: sgp4's SatrecArray.sgp4 and Satrec.sgp4_array.  It is called on
    blocks of instants that all satellites share, never once per instant.
lat, lon, height
    The stations' geodetic latitude and longitude (rad) and height (km),
    broadcast together to (K,), or scalars for one station.
start, stop
    The window: each one instant, a UTC Julian date or a numpy.datetime64,
    from 1678 to 2261 (the years of datetime64[ns]); stop before start
    raises ValueError, start == stop gives no rows.
min_elevation
    The mask, rad (keyword only; default 0).
frame
    The frame of propagate's states: 'teme' (the default, SGP4's), or
    'itrf', 'gtod', 'tod', 'mod', 'j2000' (keyword only).
ellipsoid
    The stations' ellipsoid: 'wgs84' (the default), 'grs80', 'wgs72', or
    an (a, f) pair in km (keyword only).)") +
           kEopDoc)
              .c_str());
}

}  // namespace tellurix::arrays
