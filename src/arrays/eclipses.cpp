// eclipses: every passage of each satellite of a propagator through the
// Earth's shadow, between two instants.
//
// The user's propagate(jd, fr) is driven through the satellites' nodes as
// propagation.hpp describes.  At each node instant the Sun's apparent place
// and the Earth's pole are taken to the search's frame once, for every
// satellite with a node there (the propagator's frame, or TEME for an
// Earth-fixed one, where the states are turned too), and each satellite's
// states are searched (src/passes/eclipse_search.hpp), with the
// interpreter lock released.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "../frames/vector_rotation.hpp"
#include "../passes/eclipse_search.hpp"
#include "../sun/ephemeris.hpp"
#include "../sun/shadow.hpp"
#include "../time/constants.hpp"
#include "by_name.hpp"
#include "eop.hpp"
#include "frames.hpp"
#include "geodesy.hpp"
#include "instants.hpp"
#include "module_parts.hpp"
#include "propagation.hpp"
#include "search_nodes.hpp"
#include "sun.hpp"

namespace tellurix::arrays {

// Named, so that its names do not meet those of the other parts compiled
// with it in one file.
namespace eclipses_part {

namespace {

using tellurix::Frame;
using tellurix::passes::Eclipse;
using tellurix::passes::EclipseSearch;
using tellurix::passes::SunAtNode;

// Handed to the helpers that check arguments and drive propagate, so that their errors name the
// Python function the user called.
constexpr const char* kName = "eclipses";

// ---- The result -----------------------------------------------------------------

struct EclipsesResult : ArraysByName {};
// The position of a name is the column index that result_of writes by: 0 is the satellite, 1 to 4
// the times, 5 the illumination, 6 to 8 the flags. The dtypes must agree with the pointer casts
// there, so a name added, moved or retyped here needs the same change in result_of.
constexpr NamedArray kEclipseNames[] = {
    {"satellite", "int64"},
    {"penumbra_start", "datetime64[ns]"},
    {"umbra_start", "datetime64[ns]"},
    {"umbra_end", "datetime64[ns]"},
    {"penumbra_end", "datetime64[ns]"},
    {"min_illumination", "float64"},
    {"starts_before", "bool"},
    {"ends_after", "bool"},
    {"interrupted", "bool"},
};
constexpr std::size_t kEclipseNameCount = sizeof kEclipseNames / sizeof kEclipseNames[0];
// datetime64's NaT.
constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();

// Turns the passages, whose times are offsets from start, into one array per name. The rows are
// sorted in place, so the caller's vector comes back reordered. No rows give nine typed arrays of
// length 0, which is what the early returns of eclipses rely on.
py::object result_of(std::vector<Eclipse>& rows, const Split& start) {
    // The keys are the nanosecond values written to the column, not the finer offsets, so passages
    // that show the same penumbra_start are ordered by satellite: satellites 3 and 1 starting at
    // the same nanosecond come out as 1, 3. Rows equal in both keep the order in which the search
    // appended them.
    std::stable_sort(rows.begin(), rows.end(), [start](const Eclipse& a, const Eclipse& b) {
        const std::int64_t ta = ns_of(start, a.penumbra_start), tb = ns_of(start, b.penumbra_start);
        if (ta != tb) return ta < tb;
        return a.satellite < b.satellite;
    });
    const py::ssize_t n = static_cast<py::ssize_t>(rows.size());
    py::module_ np = numpy();
    EclipsesResult result;
    // numpy.empty leaves the memory unset, so the loop over the rows has to write each of the nine
    // columns for each row.
    for (const NamedArray& name : kEclipseNames) result.arrays.push_back(np.attr("empty")(n, name.dtype));
    auto column = [&](std::size_t k) { return result.arrays[k].mutable_data(); };
    auto* sat = static_cast<std::int64_t*>(column(0));
    std::int64_t* times[4];
    // The four times lie side by side in the table of names, so times[0] is column 1
    // (penumbra_start) and times[3] is column 4 (penumbra_end).
    for (std::size_t k = 0; k < 4; ++k) times[k] = static_cast<std::int64_t*>(column(1 + k));
    auto* least = static_cast<double*>(column(5));
    bool* flags[3];
    for (std::size_t k = 0; k < 3; ++k) flags[k] = static_cast<bool*>(column(6 + k));
    for (py::ssize_t i = 0; i < n; ++i) {
        const Eclipse& e = rows[static_cast<std::size_t>(i)];
        sat[i] = e.satellite;
        times[0][i] = ns_of(start, e.penumbra_start);
        // The umbra's two instants are read only where the passage has an umbra. Otherwise the
        // smallest int64 is stored, which numpy shows as NaT.
        times[1][i] = e.umbra ? ns_of(start, e.umbra_start) : kNaT;
        times[2][i] = e.umbra ? ns_of(start, e.umbra_end) : kNaT;
        times[3][i] = ns_of(start, e.penumbra_end);
        least[i] = e.min_illumination;
        flags[0][i] = e.starts_before;
        flags[1][i] = e.ends_after;
        flags[2][i] = e.interrupted;
    }
    return py::cast(std::move(result));
}

// ---- eclipses -------------------------------------------------------------------

py::object eclipses(py::object propagate, py::object start, py::object stop, py::object frame, py::object ellipsoid,
                    py::object atmosphere, py::object eop) {
    // The arguments are checked before propagate is driven. The Earth-orientation table comes
    // before the window because window_instant takes it to read start and stop.
    check_propagate(kName, propagate);
    const tellurix::EopTable* table = eop_table_of(kName, eop);
    const Frame from = frame_of(kName, "frame", frame);
    const geodesy::Ellipsoid e = ellipsoid_of(kName, ellipsoid);
    const double height = real_scalar_of(kName, "atmosphere", atmosphere);
    // Written as a negated range so that NaN, for which each comparison is false, is refused too.
    // The upper bound refuses infinity.
    if (!(height >= 0.0 && height <= std::numeric_limits<double>::max())) {
        fail(PyExc_ValueError, std::string(kName) + ": atmosphere must be a height (km) above the ellipsoid, "
                                                    "finite and >= 0, got " + float_text(height));
    }
    // window_instant fills these records beside the nanosecond count it returns. They give the
    // year tested against the Sun's table and the date that the error shows.
    DateTime first = blank_record(), final = blank_record();
    const std::int64_t start_ns = window_instant(kName, "start", start, table, &first);
    const std::int64_t stop_ns = window_instant(kName, "stop", stop, table, &final);
    const Window w = window_between(kName, start_ns, stop_ns);
    // Both ends are tested before the return for an empty window, so start == stop outside the
    // Sun's table still raises.
    if (!tellurix::sun::covers_utc_year(first.year)) fail_outside_sun_window(kName, "start", first);
    if (!tellurix::sun::covers_utc_year(final.year)) fail_outside_sun_window(kName, "stop", final);
    std::vector<Eclipse> rows;
    const Split& begin = w.begin;
    // An empty window gives empty columns here, before the probe would call propagate.
    if (stop_ns == start_ns) return result_of(rows, begin);

    // The probe: each satellite's step from its first good state among the
    // start, the middle and the end of the window, taken to TEME.
    States probe;
    const std::vector<std::int64_t> steps = sampling_steps(kName, propagate, w, start_ns, stop_ns, from, table, probe);
    // The number of satellites is known only from the shape of what propagate returned to the
    // probe. An array of none ends here with empty columns.
    const std::size_t n = probe.satellites;
    if (n == 0) return result_of(rows, begin);
    // Both radii grow by the same height. For WGS84 and an atmosphere of 100 km the equatorial
    // radius 6378.137 becomes 6478.137, and the polar one, about 6356.752, becomes about 6456.752.
    const tellurix::sun::ShadowEarth earth{e.a + height, e.b + height, tellurix::sun::kSunRadiusKm};
    // The search's frame: inertial (eclipse_search.hpp), TEME for states
    // in an Earth-fixed frame, turned there at each node.
    const bool earth_fixed = tellurix::earth_fixed(from);
    const Frame frame_of_search = earth_fixed ? Frame::teme : from;
    // The plan is made for an inertial frame too, since eclipse_state takes it in either case. The
    // rotation itself is worked out only for an Earth-fixed frame, once per node instant.
    const tellurix::TransformPlan to_search = tellurix::transform_plan(from, Frame::teme, true);
    // The nodes lie within kNodesPerSide of the longest step on either side
    // of the window.
    const std::int64_t reach = (tellurix::passes::kNodesPerSide + 1) * tellurix::passes::kMaxStepSeconds;
    // A leap second just outside the window still falls between nodes that the search uses, so the
    // table runs from reach before the start to reach after the end. The 1 covers a fraction of a
    // second beyond whole_seconds. The searches get a pointer into this vector, so it is declared
    // before them and not changed afterwards.
    const std::vector<tellurix::passes::ClockStep> leaps = clock_steps(begin, -reach, w.whole_seconds + 1 + reach);
    std::vector<EclipseSearch> searches;
    searches.reserve(n);
    NodeSchedule schedule;
    for (std::size_t s = 0; s < n; ++s) {
        // Each search works out its own first and last node from its step and the window's length.
        // The schedule is given those same values, so the instants that are propagated include the
        // ones the grid test below accepts. The index s is what ties a search to its row of the
        // states.
        searches.emplace_back(static_cast<std::int64_t>(s), steps[s], w.length, earth, leaps.data(), leaps.size());
        schedule.add(steps[s], searches.back().first_node_second(), searches.back().last_node_second());
    }

    // Block after block of nodes, each instant's Sun shared by the
    // satellites with a node there.
    drive_nodes(kName, propagate, schedule, begin, probe, n, Derivation::everything, table,
                [&](std::int64_t second, const DateTime& record, const States& states, std::size_t node,
                    std::size_t m) {
                    // Reset at each instant, so the Sun's place is computed for the first
                    // satellite with a node there and reused for the others.
                    bool made = false;
                    tellurix::passes::EclipseNode state;
                    tellurix::VectorRotation rotation;
                    for (std::size_t s = 0; s < n; ++s) {
                        EclipseSearch& search = searches[s];
                        // An instant is scheduled if at least one satellite needs it, and the
                        // others must skip it, since a search expects nodes one step apart. With
                        // steps of 64 s and 256 s and both first nodes at second 0, second 192
                        // feeds only the first satellite.
                        if (!on_grid(second, search.step(), search.first_node_second(), search.last_node_second())) {
                            continue;
                        }
                        if (!made) {
                            state.sky = sun_at_node(record, frame_of_search);
                            // Left unset for an inertial frame, where a null pointer is passed on
                            // in its place.
                            if (earth_fixed) rotation = tellurix::vector_rotation(record, to_search);
                            made = true;
                        }
                        // The states of a block lie satellite by satellite: with m = 100, node 5
                        // of satellite 2 is at 2 * 100 + 5 = 205. The same state object serves
                        // each satellite in turn, so eclipse_state has to replace the satellite's
                        // part and leave state.sky as it was set above.
                        eclipse_state(second, states, s * m + node, earth_fixed ? &rotation : nullptr, to_search,
                                      state);
                        // Finished passages are appended to the shared rows, so those of different
                        // satellites are interleaved until result_of sorts them. No call follows
                        // the last node, so a search must close a passage that is still open while
                        // it takes that node.
                        search.add_node(state, rows);
                    }
                });
    return result_of(rows, begin);
}

}  // namespace

}  // namespace eclipses_part

void register_eclipses(py::module_& m) {
    using namespace eclipses_part;
    auto cls = register_by_name<EclipsesResult>(
        m, "Eclipses",
        "The passages through the Earth's shadow found by eclipses(), one row per passage, one array per name: "
        "e.penumbra_start or e['penumbra_start']; len(e) is the number of passages.  Its names cannot be set or "
        "deleted; it pickles and copies.",
        {std::begin(kEclipseNames), std::end(kEclipseNames)}, {kEclipseNameCount});
    // len() counts the passages (the rows), not the names.
    py::delattr(cls, "__len__");
    // The inherited method is removed first because pybind11 would otherwise add this one as a
    // further overload, and the earlier one, which counts names, would still answer.
    cls.def("__len__", [](const EclipsesResult& self) -> std::size_t {
        // An object without columns has length 0; reading its first array would run past the end
        // of the vector.
        return self.arrays.empty() ? 0 : static_cast<std::size_t>(self.arrays[0].size());
    });
    // The docstring is joined in a temporary string that lives until the end of this statement.
    // That is long enough, because pybind11 copies the text when it registers the function.
    m.def("eclipses", &eclipses, py::arg("propagate"), py::arg("start"), py::arg("stop"), py::kw_only(),
          py::arg("frame") = "teme", py::arg("ellipsoid") = "wgs84", py::arg("atmosphere") = 0.0,
          py::arg("eop") = py::none(),
          (std::string(R"(Every passage of each satellite through the Earth's shadow between start and stop.

A passage is an interval in which the satellite does not see the whole
of the Sun's disc past the Earth: it is in the penumbra, and may pass
through the umbra, where it sees none of it.  The Sun is a disc of the
IAU 2015 nominal radius at its apparent geocentric place (from DE421, as
sun gives it), the Earth the ellipsoid, grown by atmosphere km.  Returns
an Eclipses object, one row per passage sorted by penumbra_start, then
satellite, with by name: satellite (int64 index), penumbra_start,
umbra_start, umbra_end and penumbra_end (datetime64[ns], UTC; the umbra's
NaT where the passage stays in the penumbra, and where it passes through
the umbra more than once its first entry and last exit),
min_illumination (the part of the Sun's disc seen at the deepest point of
the passage within the window, the overlap of the two discs taken as
caps of the sky: 0 in the umbra), and the flags starts_before (in the shadow at start, which is then
penumbra_start, and umbra_start too if in the umbra then), ends_after
(still in it at stop, then penumbra_end, and umbra_end too if in the
umbra then) and interrupted (the passage reaches an instant where
propagate reported an error, and ends or starts at the last good instant
found; or it comes within six steps of one, where it is searched on fewer
nodes and may miss the guarantee below).

The guarantee: each satellite is followed on nodes a step apart, chosen
as passes chooses them (256 s for the International Space Station, 64 s
for a Molniya orbit, 1024 s for a geostationary satellite).  Provided
that two extrema of the distance from the shadow's edge (its angle
separation - earth_radius - sun_radius on the sky of the satellite) are
at least one step apart, every interval of at least one second in [start,
stop] in which the satellite is in the penumbra is exactly one row, even
one that grazes the penumbra between two nodes; entries and exits are
within 1 ms of the propagator's own.  The search refines them to 1 us on
the polynomial through the positions of twelve nodes around them (its
derivative the velocity), with the Sun and the Earth's pole taken at each
node's instant and interpolated between them; states in 'itrf' or 'gtod'
are turned to TEME at each node and interpolated there (the states of an
inertial propagator such as SGP4 turned to a frame that turns with the
Earth step at a leap second, as UT1 - UTC does).  At a leap second the Sun, a function of
the time that passes, moves on by a second that the nodes' clock, UTC as
datetime64 counts it, does not count.

Parameters
----------
propagate
    propagate(jd, fr) -> (error, r, v), as passes takes it: called with
    two float64 arrays of shape (M,), a two-part UTC Julian date, it
    returns positions (km) and velocities (km/s) in frame, of shape
    (N, M, 3) for N satellites or (M, 3) for one, and integer error codes
    of shape (N, M) or (M,), 0 where the state is good: sgp4's
    SatrecArray.sgp4 and Satrec.sgp4_array.
start, stop
    The window: each one instant, a UTC Julian date or a numpy.datetime64,
    within the Sun's table (1900-01-01 to 2050-12-31, UTC); stop before
    start raises ValueError, start == stop gives no rows.
frame
    The frame of propagate's states: 'teme' (the default, SGP4's), or
    'itrf', 'gtod', 'tod', 'mod', 'j2000' (keyword only).
ellipsoid
    The Earth's figure: 'wgs84' (the default), 'grs80', 'wgs72', or an
    (a, f) pair in km (keyword only).
atmosphere
    A height (km, finite and >= 0; default 0) added to both radii of the
    ellipsoid, for an Earth whose atmosphere blocks the Sun up to it
    (keyword only).)") +
           kEopDoc + R"(

Raises
------
ValueError
    start or stop outside the Sun's table, 1900-01-01 to 2050-12-31 (UTC),
    named in the message with the span; and as passes, for a bad window
    or a bad result of propagate.)")
              .c_str());
}

}  // namespace tellurix::arrays
