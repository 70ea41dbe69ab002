// passes: every interval in which each satellite of a propagator is at or
// above an elevation mask from each station, between two instants.
//
// The user's propagate(jd, fr) is driven through the satellites' nodes as
// propagation.hpp describes.  Each block's states are taken to ITRF (the
// rotations of transform, one record per instant for every satellite) and
// searched, with the interpreter lock released.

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
#include "propagation.hpp"
#include "search_nodes.hpp"

namespace tellurix::arrays {

using namespace pybind11::literals;

namespace {

using tellurix::Frame;
using tellurix::passes::Pass;
using tellurix::passes::SatelliteSearch;

constexpr const char* kName = "passes";
// ---- The result -----------------------------------------------------------------

struct PassesResult : ArraysByName {};
// An entry's position is its column number in result_of, which writes columns 0 to 4 through int64
// pointers, 5 to 9 through double and 10 to 12 through bool. Moving or retyping an entry without
// changing result_of puts values under the wrong name or writes the wrong element size.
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

// Sorts rows in place, then copies them field by field into one numpy array per name. With no rows
// it still gives every array, of length 0 and with its dtype, which the early returns of passes()
// rely on.
py::object result_of(std::vector<Pass>& rows, const Split& start) {
    // The key is the same count that goes into the rise column below, so the order agrees with
    // what the user sees: rises that give one count tie and go by satellite, then station.
    std::stable_sort(rows.begin(), rows.end(), [start](const Pass& a, const Pass& b) {
        const std::int64_t ra = ns_of(start, a.rise), rb = ns_of(start, b.rise);
        if (ra != rb) return ra < rb;
        if (a.satellite != b.satellite) return a.satellite < b.satellite;
        return a.station < b.station;
    });
    const py::ssize_t n = static_cast<py::ssize_t>(rows.size());
    py::module_ np = numpy();
    PassesResult result;
    // numpy's empty leaves the elements unset. The loop over i writes every column, so a name
    // added to the table needs its own assignment there.
    for (const NamedArray& name : kPassNames) result.arrays.push_back(np.attr("empty")(n, name.dtype));
    auto column = [&](std::size_t k) { return result.arrays[k].mutable_data(); };
    auto* sat = static_cast<std::int64_t*>(column(0));
    auto* station = static_cast<std::int64_t*>(column(1));
    // A datetime64[ns] element is a 64-bit count of nanoseconds since 1970, so the three time
    // columns are filled as int64.
    auto* rise = static_cast<std::int64_t*>(column(2));
    auto* culmination = static_cast<std::int64_t*>(column(3));
    auto* set = static_cast<std::int64_t*>(column(4));
    // angles[k] is column 5 + k: angles[3] is max_elevation (column 8), and angles[4] is
    // culmination_range (column 9), a distance in km among the angles.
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
    // The arguments are converted and checked before propagate is first called, in sampling_steps,
    // so a wrong mask or station fails without running the propagator.
    check_propagate(kName, propagate);
    const tellurix::EopTable* table = eop_table_of(kName, eop);
    const Frame from = frame_of(kName, "frame", frame);
    const geodesy::Ellipsoid e = ellipsoid_of(kName, ellipsoid);
    const double mask = elevation_of(kName, "min_elevation", min_elevation);
    const std::int64_t start_ns = window_instant(kName, "start", start, table);
    const std::int64_t stop_ns = window_instant(kName, "stop", stop, table);
    if (stop_ns < start_ns) {
        fail(PyExc_ValueError, std::string(kName) + ": stop is before start");
    }
    // Read before the test for an empty window, so that bad coordinates raise even when start ==
    // stop.
    const std::vector<geodesy::Station> stations = stations_of(kName, e, lat, lon, height);
    std::vector<Pass> rows;
    const Window w = window_between(kName, start_ns, stop_ns);
    const Split& begin = w.begin;
    // Neither case needs a state, so propagate is not called at all and what it would return goes
    // unchecked.
    if (stop_ns == start_ns || stations.empty()) return result_of(rows, begin);
    const double window = w.length;  // s

    // The probe: each satellite's step from its first good state among the
    // start, the middle and the end of the window, taken to TEME.
    States probe;
    const std::vector<std::int64_t> steps = sampling_steps(kName, propagate, w, start_ns, stop_ns, from, table, probe);
    const std::size_t n = probe.satellites;
    // An r of shape (0, 3, 3) is a valid answer: no satellites, hence no rows.
    if (n == 0) return result_of(rows, begin);
    // Records with the Earth's rotation alone are enough only if neither the way to ITRF nor the
    // one to TEME needs more; if either does, each node's record carries everything.
    const Derivation what = tellurix::needs_only_earth_rotation(from, Frame::itrf) &&
                                    tellurix::needs_only_earth_rotation(from, Frame::teme)
                                ? Derivation::earth_rotation
                                : Derivation::everything;
    const tellurix::TransformPlan to_itrf = tellurix::transform_plan(from, Frame::itrf, true);
    // The nodes lie within kNodesPerSide of the longest step on either side
    // of the window.
    const std::int64_t reach = (tellurix::passes::kNodesPerSide + 1) * tellurix::passes::kMaxStepSeconds;
    // The range is in whole seconds from begin, so it starts below zero. The 1 added covers the
    // part of a second beyond whole_seconds: a window of 10.4 s has 10 of them and is covered to
    // 11 + reach.
    const std::vector<tellurix::passes::RotationStep> leaps =
        tellurix::passes::rotation_steps(clock_steps(begin, -reach, w.whole_seconds + 1 + reach));
    std::vector<SatelliteSearch> searches;
    searches.reserve(n);
    NodeSchedule schedule;
    for (std::size_t s = 0; s < n; ++s) {
        // stations and leaps go in as bare pointers with their lengths. Both vectors are const and
        // declared before searches, so they are neither reallocated nor destroyed while a search
        // exists; keep that order.
        searches.emplace_back(static_cast<std::int64_t>(s), steps[s], window, mask, to_itrf, stations.data(),
                              stations.size(), leaps.data(), leaps.size());
        // The schedule takes its step and its first and last node from the search itself, the same
        // three numbers that on_grid tests in the callback. If they differed, a search could miss
        // nodes it counts on.
        schedule.add(steps[s], searches.back().first_node_second(), searches.back().last_node_second());
    }

    // Block after block of nodes, each instant's rotation shared by the
    // satellites with a node there.
    drive_nodes(kName, propagate, schedule, begin, probe, n, what, table,
                [&](std::int64_t second, const DateTime& record, const States& states, std::size_t node,
                    std::size_t m) {
                    const tellurix::VectorRotation rot = tellurix::vector_rotation(record, to_itrf);
                    for (std::size_t s = 0; s < n; ++s) {
                        SatelliteSearch& search = searches[s];
                        // states holds all n satellites at each instant, also those without a node
                        // there. With steps of 64 s and 256 s, an instant wanted only by the first
                        // satellite is skipped for the second.
                        if (!on_grid(second, search.step(), search.first_node_second(), search.last_node_second())) {
                            continue;
                        }
                        // States lie satellite after satellite: with m = 4 instants, satellite 2
                        // at node 1 is state 9. Passes of different satellites reach rows
                        // interleaved, hence the sort in result_of. No closing call follows the
                        // last node, so a pass still open there has to be added by that
                        // satellite's last add_node.
                        search.add_node(pass_node(second, states, s * m + node, rot, record.gmst), rows);
                    }
                });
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
    // pybind11 adds a def over an existing name as a further overload and tries overloads in
    // order, so without the deletion above the earlier __len__ would still answer.
    cls.def("__len__", [](const PassesResult& self) -> std::size_t {
        // All columns have the same length, so the first one stands for the rows; an object
        // holding no arrays counts as 0.
        return self.arrays.empty() ? 0 : static_cast<std::size_t>(self.arrays[0].size());
    });
    // Arguments after kw_only() can be given by name only. The docstring is a temporary joined
    // with kEopDoc, whose c_str() is valid until the end of this statement; that is enough because
    // pybind11 copies the text.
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
