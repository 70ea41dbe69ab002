// visible_passes: the passes a person at a station can see, between two
// instants: the parts of each pass (passes) in which the satellite is lit
// (eclipses, with the edge that `lit` names) while the Sun is at or below
// a limit at the station.
//
// One drive of propagate's nodes serves both searches: each satellite's
// pass search over the stations and its eclipse search, the rotations and
// the Sun made once per node instant.  The stations' dark intervals depend
// on the Sun alone and are found first; their ends are probes at which the
// eclipse search gives each satellite's interpolated position, so that a
// visible interval that begins or ends in twilight has its angles from the
// same trajectory as the rest.  The result's angles at each end come from
// the search that made that end: the pass search's at a rise or set, the
// positions of the shadow's edges and of the probes otherwise.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "../frames/vector_rotation.hpp"
#include "../geodesy/station.hpp"
#include "../passes/eclipse_search.hpp"
#include "../passes/pass_search.hpp"
#include "../passes/visible.hpp"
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

namespace visible_part {

namespace {

using tellurix::Frame;
using tellurix::passes::Eclipse;
using tellurix::passes::EclipseSearch;
using tellurix::passes::Pass;
using tellurix::passes::Reason;
using tellurix::passes::SatelliteSearch;
using tellurix::passes::Span;

// Opens the error messages built here and is handed to the shared argument checkers, so that what
// they raise names the Python function the caller used.
constexpr const char* kName = "visible_passes";
// The Sun's elevation at a station is sampled every ten minutes for its
// dark intervals (visible.hpp refines the changes and the extrema).
constexpr std::int64_t kSunGridNs = 600 * kNsPerSecond;
// A pass's end next to a node without a state: its elevation is not the
// mask's (a rise or set is refined to 1 us, within 1e-8 rad of it).
constexpr double kOnMask = 1e-6;

// The order is tied to the list of names in lit_of, which casts a name's index to this type: a
// value moved or added here has to be moved or added there too.
enum class Lit { centre, any, full };

// Compares obj with each name in turn and turns the matching index into the enum, so "any" at
// index 1 gives Lit::any. The match is exact, with no folding of case.
Lit lit_of(py::handle obj) {
    const char* names[] = {"centre", "any", "full"};
    if (py::isinstance<py::str>(obj)) {
        for (int k = 0; k < 3; ++k) {
            if (obj.equal(py::str(names[k]))) return static_cast<Lit>(k);
        }
    }
    // Reached when nothing matched: a string of another value is a ValueError, an object that is
    // not a string a TypeError.
    fail(py::isinstance<py::str>(obj) ? PyExc_ValueError : PyExc_TypeError,
         std::string(kName) + ": lit must be 'centre', 'any' or 'full', not " + py::repr(obj).cast<std::string>());
}

// ---- The result -----------------------------------------------------------------

struct VisiblePassesResult : ArraysByName {};
// The order is a contract with result_of, which fills the columns by number: 0 and 1 the indices,
// 2 to 4 the times, 5 to 13 the float columns, 14 and 15 the reasons. Inserting a name shifts the
// ones after it, and result_of must then shift with them.
constexpr NamedArray kVisibleNames[] = {
    {"satellite", "int64"},
    {"station", "int64"},
    {"start", "datetime64[ns]"},
    {"culmination", "datetime64[ns]"},
    {"end", "datetime64[ns]"},
    {"start_azimuth", "float64"},
    {"start_elevation", "float64"},
    {"culmination_azimuth", "float64"},
    {"culmination_elevation", "float64"},
    {"end_azimuth", "float64"},
    {"end_elevation", "float64"},
    {"culmination_range", "float64"},
    {"phase_angle", "float64"},
    {"magnitude", "float64"},
    {"start_reason", "int8"},
    {"end_reason", "int8"},
};
constexpr std::size_t kVisibleNameCount = sizeof kVisibleNames / sizeof kVisibleNames[0];

// How a station sees the satellite at one end of a visible interval.
struct View {
    // Angles in radians and range in km, as position_of and the magnitude formula take them.
    double azimuth, elevation, range;
};

// One visible interval, filled in stages by visible_passes: first indices, ends and reasons, then
// the views at the ends, then the culmination, and last the phase angle and magnitude, which need
// the culmination's view.
struct Row {
    std::int64_t satellite, station;
    std::int64_t start, culmination, end;  // ns after the window's start
    View at_start, at_culmination, at_end;
    double phase_angle, magnitude;
    Reason start_reason, end_reason;
};

// Sorts the caller's rows in place and then copies them column by column into new numpy arrays.
// The sort moves rows, so pointers into them (Pending::view) must have been written through before
// this call. With no rows it gives columns of length 0 that still have their dtypes.
py::object result_of(std::vector<Row>& rows, std::int64_t start_ns) {
    // Rows that tie on start, satellite and station keep the order in which they were found, since
    // the sort is stable.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.start != b.start) return a.start < b.start;
        if (a.satellite != b.satellite) return a.satellite < b.satellite;
        return a.station < b.station;
    });
    const py::ssize_t n = static_cast<py::ssize_t>(rows.size());
    py::module_ np = numpy();
    VisiblePassesResult result;
    // The arrays come uninitialised, so the loop over rows below has to write each of the 16
    // columns. They are all made before any data pointer is taken from them.
    for (const NamedArray& name : kVisibleNames) result.arrays.push_back(np.attr("empty")(n, name.dtype));
    auto column = [&](std::size_t k) { return result.arrays[k].mutable_data(); };
    auto* sat = static_cast<std::int64_t*>(column(0));
    auto* station = static_cast<std::int64_t*>(column(1));
    std::int64_t* times[3];
    for (std::size_t k = 0; k < 3; ++k) times[k] = static_cast<std::int64_t*>(column(2 + k));
    double* real[9];
    for (std::size_t k = 0; k < 9; ++k) real[k] = static_cast<double*>(column(5 + k));
    auto* start_reason = static_cast<std::int8_t*>(column(14));
    auto* end_reason = static_cast<std::int8_t*>(column(15));
    for (py::ssize_t i = 0; i < n; ++i) {
        const Row& r = rows[static_cast<std::size_t>(i)];
        sat[i] = r.satellite;
        station[i] = r.station;
        // Row times are offsets from the window's start. Adding start_ns gives the int64 count
        // that a datetime64[ns] cell stores, so the times can be written through a plain integer
        // pointer.
        times[0][i] = start_ns + r.start;
        times[1][i] = start_ns + r.culmination;
        times[2][i] = start_ns + r.end;
        real[0][i] = r.at_start.azimuth;
        real[1][i] = r.at_start.elevation;
        real[2][i] = r.at_culmination.azimuth;
        real[3][i] = r.at_culmination.elevation;
        real[4][i] = r.at_end.azimuth;
        real[5][i] = r.at_end.elevation;
        real[6][i] = r.at_culmination.range;
        real[7][i] = r.phase_angle;
        real[8][i] = r.magnitude;
        start_reason[i] = static_cast<std::int8_t>(r.start_reason);
        end_reason[i] = static_cast<std::int8_t>(r.end_reason);
    }
    return py::cast(std::move(result));
}

// ---- Instants made into records ------------------------------------------------------

// Records (everything derived) of instants ns after start_ns, a block at a
// time: body(i, record) for each.
template <class Body>
void for_each_record(std::int64_t start_ns, const std::vector<std::int64_t>& t, const tellurix::EopTable* eop,
                     Body&& body) {
    // src is made from a pointer into counts, so counts has to stay alive and unchanged until the
    // last block is made.
    std::vector<std::int64_t> counts(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) counts[i] = start_ns + t[i];
    const InstantSource src = nanosecond_counts(counts.data());
    // One buffer serves all the blocks. The record passed to body is overwritten by the next
    // block, so a body that needs it later must copy it, as the dark interval search does.
    std::vector<DateTime> records(kBlock, blank_record());
    for (std::size_t first = 0; first < t.size(); first += kBlock) {
        // The last block may be short: with 2 * kBlock + 5 instants, the third pass makes 5
        // records. An empty t runs no pass at all.
        const std::size_t n = std::min(kBlock, t.size() - first);
        // The instants lie in the window, whose ends were made: none is refused.
        make_records(src, first, n, records.data(), Derivation::everything, eop);
        for (std::size_t i = 0; i < n; ++i) body(first + i, records[i]);
    }
}

// Takes an Earth-fixed position to the station's east, north and up components and those to angles
// and range. The position must already be in ITRF; position_of goes the other way.
View view_of(const geodesy::Station& station, const double r_itrf[3]) {
    double enu[3];
    geodesy::local_of(station, r_itrf, enu);
    const geodesy::LookAngles a = geodesy::look_angles_of(enu);
    return View{a.azimuth, a.elevation, a.range};
}

// The Earth-fixed position that a station sees at v.
void position_of(const geodesy::Station& s, const View& v, double r[3]) {
    // Inverts view_of: splits the range into east, north and up parts, with azimuth counted from
    // north through east, and adds them to the station along its local axes. At elevation 0,
    // azimuth pi / 2 and range 1000 the parts are e = 1000, n = 0, u = 0 (to rounding), a point
    // 1,000 km due east.
    const double ce = std::cos(v.elevation), se = std::sin(v.elevation);
    const double e = v.range * ce * std::sin(v.azimuth), n = v.range * ce * std::cos(v.azimuth), u = v.range * se;
    for (int i = 0; i < 3; ++i) r[i] = s.position[i] + ((e * s.east[i] + n * s.north[i]) + u * s.up[i]);
}

// Angle from 0 to pi by atan2 of the cross product's length and the dot product. The vectors need
// not be of unit length, and the result stays accurate near 0 and pi, where an arc cosine loses
// digits. For (1, 0, 0) and (0, 2, 0) the length is 2 and the dot product 0, which gives pi / 2.
double angle_between(const double a[3], const double b[3]) {
    const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return std::atan2(std::sqrt((c[0] * c[0] + c[1] * c[1]) + c[2] * c[2]), (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]);
}

// ---- visible_passes -----------------------------------------------------------------

// An end of a visible interval whose view is still to be made from a
// position in the eclipse search's frame.
struct Pending {
    std::int64_t t;  // ns after start
    double r[3];
    // Points into an element of rows, so rows may neither grow nor be sorted between the making of
    // this entry and the write through it.
    View* view;
    std::size_t station;
};

// Runs in a fixed order: arguments, dark intervals and their probes, the node drive that fills
// passes and shadows, the cutting of passes into rows, the views at the ends, the culminations,
// and the sort. Each stage reads what the one before has finished, and several hold pointers into
// its vectors.
py::object visible_passes(py::object propagate, py::object lat, py::object lon, py::object height, py::object start,
                          py::object stop, py::object min_elevation, py::object max_sun_elevation, py::object lit,
                          py::object std_magnitude, py::object frame, py::object ellipsoid, py::object eop) {
    check_propagate(kName, propagate);
    const tellurix::EopTable* table = eop_table_of(kName, eop);
    const Frame from = frame_of(kName, "frame", frame);
    const geodesy::Ellipsoid e = ellipsoid_of(kName, ellipsoid);
    const double mask = elevation_of(kName, "min_elevation", min_elevation);
    const double limit = elevation_of(kName, "max_sun_elevation", max_sun_elevation);
    const Lit edge = lit_of(lit);
    // window_instant fills these records along with the counts; their years are what the check
    // against the Sun's table needs further down.
    DateTime first = blank_record(), final = blank_record();
    const std::int64_t start_ns = window_instant(kName, "start", start, table, &first);
    const std::int64_t stop_ns = window_instant(kName, "stop", stop, table, &final);
    if (stop_ns < start_ns) fail(PyExc_ValueError, std::string(kName) + ": stop is before start");
    const std::vector<geodesy::Station> stations = stations_of(kName, e, lat, lon, height);
    const Window w = window_between(kName, start_ns, stop_ns);
    // Checked before any Sun position is asked for. Both ends are tested, and the instants between
    // them lie between the two years.
    if (!tellurix::sun::covers_utc_year(first.year)) fail_outside_sun_window(kName, "start", first);
    if (!tellurix::sun::covers_utc_year(final.year)) fail_outside_sun_window(kName, "stop", final);
    std::vector<Row> rows;
    // An empty window or an empty list of stations is a valid question with no rows, and is
    // answered before any state is asked of propagate.
    if (stop_ns == start_ns || stations.empty()) return result_of(rows, start_ns);
    const std::int64_t window_ns = stop_ns - start_ns;

    // The stations' dark intervals, and their ends in twilight as probes.
    std::vector<std::vector<Span>> dark(stations.size());
    // Each station is searched separately, through a function that gives the Sun's elevation minus
    // the limit at any instants dark_intervals asks for: zero or less is dark. With a limit of
    // -0.10 rad, a Sun at -0.15 gives -0.05 and counts as dark.
    for (std::size_t k = 0; k < stations.size(); ++k) {
        dark[k] = tellurix::passes::dark_intervals(
            window_ns, kSunGridNs, [&](const std::int64_t* t, std::size_t n, double* f) {
                const std::vector<std::int64_t> at(t, t + n);
                // Copies of the records, since for_each_record reuses its buffer and sun_positions
                // below wants them side by side in one array.
                std::vector<DateTime> made;
                made.reserve(n);
                for_each_record(start_ns, at, table, [&](std::size_t, const DateTime& r) { made.push_back(r); });
                std::vector<double> sun(3 * n);
                // Blocks again, so that no call to sun_positions covers more than kBlock records.
                // The flat vector is viewed as rows of three, row i starting at element 3 * i.
                for (std::size_t i = 0; i < n; i += kBlock) {
                    sun_positions(made.data() + i, std::min(kBlock, n - i), Frame::itrf, true,
                                  reinterpret_cast<double(*)[3]>(sun.data() + 3 * i));
                }
                for (std::size_t i = 0; i < n; ++i) f[i] = view_of(stations[k], &sun[3 * i]).elevation - limit;
            });
    }
    std::vector<std::int64_t> probe_ns;
    for (const std::vector<Span>& d : dark) {
        for (const Span& s : d) {
            // Only ends made by twilight need a probe. A dark interval that ends at the window's
            // edge does not cut a pass there: the pass has its own end with its own angles.
            if (s.begin_reason == Reason::twilight) probe_ns.push_back(s.begin);
            if (s.end_reason == Reason::twilight) probe_ns.push_back(s.end);
        }
    }
    // Sorted and without repeats, so that an instant's place in this list is its probe number. The
    // views at twilight ends find that number by binary search, and stations that share an instant
    // share its probe.
    std::sort(probe_ns.begin(), probe_ns.end());
    probe_ns.erase(std::unique(probe_ns.begin(), probe_ns.end()), probe_ns.end());
    std::vector<double> probe_seconds(probe_ns.size());
    // Beyond 2^53 ns, about 104 days, a count no longer fits a double exactly. Hits are therefore
    // matched later by probe number and not by comparing these seconds.
    for (std::size_t i = 0; i < probe_ns.size(); ++i) probe_seconds[i] = static_cast<double>(probe_ns[i]) * 1e-9;

    // The probe of the window and each satellite's step, as passes.
    States probe;
    // Also fills probe, from which the number of satellites is first known; steps then holds one
    // node spacing per satellite.
    const std::vector<std::int64_t> steps = sampling_steps(kName, propagate, w, start_ns, stop_ns, from, table, probe);
    const std::size_t n = probe.satellites;
    if (n == 0) return result_of(rows, start_ns);
    std::vector<double> magnitudes;
    if (!std_magnitude.is_none()) {
        const py::array m = real_array(kName, "std_magnitude", std_magnitude, "standard magnitudes");
        // A scalar is asked for in shape (n,); anything else keeps its own shape and must already
        // be (n,). With three satellites 4.5 is accepted, while shape (1,) fails on size and shape
        // (3, 1) on its number of dimensions.
        const py::array flat = contiguous(m, m.ndim() == 0 ? Shape{static_cast<py::ssize_t>(n)} : shape_of(m), "float64");
        if (static_cast<std::size_t>(flat.size()) != n || flat.ndim() != 1) {
            fail(PyExc_ValueError, std::string(kName) + ": std_magnitude must hold one value per satellite (" +
                                       std::to_string(n) + "), got shape " + shape_text(shape_of(m)));
        }
        // n is at least 1 here, so an empty vector later on means just one thing: no std_magnitude
        // was given.
        magnitudes.assign(doubles(flat), doubles(flat) + n);
        for (double x : magnitudes) {
            if (!std::isfinite(x)) {
                fail(PyExc_ValueError, std::string(kName) + ": std_magnitude must be finite, got " + float_text(x));
            }
        }
    }

    const tellurix::TransformPlan to_itrf = tellurix::transform_plan(from, Frame::itrf, true);
    const bool earth_fixed = tellurix::earth_fixed(from);
    // The eclipse search runs in a frame that does not turn with the Earth: states given in an
    // Earth-fixed frame are rotated to TEME at each node, others are used as they come. The
    // positions it reports are in this frame too, which is why search_to_itrf starts from it.
    const Frame frame_of_search = earth_fixed ? Frame::teme : from;
    const tellurix::TransformPlan to_search = tellurix::transform_plan(from, Frame::teme, true);
    const tellurix::TransformPlan search_to_itrf = tellurix::transform_plan(frame_of_search, Frame::itrf, false);
    // The shadow that counts: the Sun's centre (a disc of no radius, whose
    // penumbra and umbra meet at its centre), any part of it (the umbra),
    // or all of it (the penumbra).
    const tellurix::sun::ShadowEarth earth{e.a, e.b, edge == Lit::centre ? 0.0 : tellurix::sun::kSunRadiusKm};
    // The searches use nodes outside the window, so the clock and rotation tables are extended on
    // both sides by the longest step times one more than the nodes per side. The extra 1 in the
    // upper bound covers a last second that is only partly inside the window.
    const std::int64_t reach = (tellurix::passes::kNodesPerSide + 1) * tellurix::passes::kMaxStepSeconds;
    const std::vector<tellurix::passes::ClockStep> clock = clock_steps(w.begin, -reach, w.whole_seconds + 1 + reach);
    const std::vector<tellurix::passes::RotationStep> turns = tellurix::passes::rotation_steps(clock);
    std::vector<SatelliteSearch> pass_searches;
    std::vector<EclipseSearch> shadow_searches;
    // Sized once, before the loop: each eclipse search is given the address of its own element, so
    // this vector must not be resized while the searches run. The same holds for stations, turns,
    // clock and probe_seconds, whose data they are handed as pointers.
    std::vector<std::vector<EclipseSearch::ProbeHit>> hits(n);
    pass_searches.reserve(n);
    shadow_searches.reserve(n);
    NodeSchedule schedule;
    for (std::size_t s = 0; s < n; ++s) {
        pass_searches.emplace_back(static_cast<std::int64_t>(s), steps[s], w.length, mask, to_itrf, stations.data(),
                                   stations.size(), turns.data(), turns.size());
        shadow_searches.emplace_back(static_cast<std::int64_t>(s), steps[s], w.length, earth, clock.data(),
                                     clock.size());
        shadow_searches.back().set_probes(probe_seconds.data(), probe_seconds.size(), &hits[s]);
        // Both searches of a satellite run on the same step and node range, taken from the pass
        // search, so one entry in the schedule serves the pair.
        schedule.add(steps[s], pass_searches.back().first_node_second(), pass_searches.back().last_node_second());
    }
    std::vector<Pass> passes;
    std::vector<Eclipse> shadows;
    // Calls the function below for each scheduled instant. Finished passes and eclipses are
    // appended as the searches complete them, so the satellites are mixed in both lists.
    drive_nodes(kName, propagate, schedule, w.begin, probe, n, Derivation::everything, table,
                [&](std::int64_t second, const DateTime& record, const States& states, std::size_t node,
                    std::size_t m) {
                    const tellurix::VectorRotation rot = tellurix::vector_rotation(record, to_itrf);
                    // Set only for Earth-fixed states. In the other case eclipse_state gets a null
                    // pointer in its place, so the unset rotation is not read.
                    tellurix::VectorRotation to_teme;
                    if (earth_fixed) to_teme = tellurix::vector_rotation(record, to_search);
                    // The Sun is computed at the first satellite that has a node at this instant,
                    // and its place in lit_state is then shared by the satellites after it;
                    // eclipse_state is called again for each of them.
                    bool made = false;
                    tellurix::passes::EclipseNode lit_state;
                    for (std::size_t s = 0; s < n; ++s) {
                        SatelliteSearch& search = pass_searches[s];
                        // Satellites may have different steps, and the schedule drives the
                        // instants of all of them. One that has no node at this second must be
                        // skipped, or its searches would be fed a node off their own grid.
                        if (!on_grid(second, search.step(), search.first_node_second(), search.last_node_second())) {
                            continue;
                        }
                        if (!made) {
                            lit_state.sky = sun_at_node(record, frame_of_search);
                            made = true;
                        }
                        // States lie satellite after satellite, m nodes each: with m = 4, node 1
                        // of satellite 2 is at 2 * 4 + 1 = 9.
                        const std::size_t k = s * m + node;
                        search.add_node(pass_node(second, states, k, rot, record.gmst), passes);
                        eclipse_state(second, states, k, earth_fixed ? &to_teme : nullptr, to_search, lit_state);
                        // The shadow only where a pass is open: the
                        // pass search has just searched the same interval.
                        shadow_searches[s].add_node(lit_state, shadows, search.active());
                    }
                });

    // Each satellite's shadow intervals, in order, with their ends' positions.
    const Split& begin = w.begin;
    // Brings the searches' instants to whole ns after start, the unit of the dark intervals and
    // probes. From here on times are compared as integers, and the exact matches below depend on
    // that.
    auto ns = [&](const tellurix::passes::Instant& t) { return ns_of(begin, t) - start_ns; };
    struct Shadow {
        Span span;
        // These point into the elements of shadows, which must stay as it is until the pending
        // positions have been copied.
        const double* r_begin;
        const double* r_end;
    };
    std::vector<std::vector<Shadow>> shadow_of(n);
    for (const Eclipse& x : shadows) {
        const bool umbra = edge == Lit::any;
        // With 'any' the satellite counts as lit until the umbra, so an eclipse that reaches only
        // the penumbra takes nothing away. The other two choices use the penumbra's ends, which
        // for 'centre' are the crossings of the Sun's centre because the disc was given no radius.
        if (umbra && !x.umbra) continue;
        Shadow sh;
        sh.span.begin = ns(umbra ? x.umbra_start : x.penumbra_start);
        sh.span.end = ns(umbra ? x.umbra_end : x.penumbra_end);
        // The reason travels with the span, so that an end cut by this shadow can be told later
        // from a rise, a set or a twilight end.
        sh.span.begin_reason = sh.span.end_reason = Reason::shadow;
        sh.r_begin = umbra ? x.r_umbra_start : x.r_penumbra_start;
        sh.r_end = umbra ? x.r_umbra_end : x.r_penumbra_end;
        shadow_of[static_cast<std::size_t>(x.satellite)].push_back(sh);
    }
    for (std::vector<Shadow>& v : shadow_of) {
        std::sort(v.begin(), v.end(), [](const Shadow& a, const Shadow& b) { return a.span.begin < b.span.begin; });
    }

    // The visible parts of each pass, their ends' views from the pass
    // search where it made them, else pending on a position.
    std::vector<Pending> pending;
    std::vector<Span> spans, shadow_spans;
    // This and pass_of_row run parallel to rows: one entry is pushed with each row, and the three
    // must not be reordered separately.
    std::vector<std::size_t> culmination_at_end;  // per row: 0 the pass's, 1 its start, 2 its end
    std::vector<std::size_t> pass_of_row;
    for (std::size_t pi = 0; pi < passes.size(); ++pi) {
        const Pass& p = passes[pi];
        const std::size_t s = static_cast<std::size_t>(p.satellite), k = static_cast<std::size_t>(p.station);
        Span whole;
        whole.begin = ns(p.rise);
        whole.end = ns(p.set);
        // The window's edge is tested first. The interrupted flag does not say which end was cut,
        // so the elevation decides: with a mask of 0, an interrupted pass whose rise is at 0.2 rad
        // and whose set is at 1e-9 rad began at a propagation error and ended with an ordinary
        // set.
        whole.begin_reason = p.starts_before                                              ? Reason::window_edge
                             : p.interrupted && std::fabs(p.rise_elevation - mask) > kOnMask ? Reason::propagation_error
                                                                                         : Reason::rise_or_set;
        whole.end_reason = p.ends_after                                               ? Reason::window_edge
                           : p.interrupted && std::fabs(p.set_elevation - mask) > kOnMask ? Reason::propagation_error
                                                                                      : Reason::rise_or_set;
        shadow_spans.clear();
        for (const Shadow& sh : shadow_of[s]) shadow_spans.push_back(sh.span);
        spans.clear();
        // Cuts the pass by the satellite's shadows and the station's dark intervals; a pass may
        // leave no span, one or several. A pass from 0 to 600 s in full darkness with a shadow
        // from 200 to 300 s gives 0 to 200 s and 300 to 600 s.
        tellurix::passes::visible_spans(whole, shadow_spans, dark[k], spans);
        const std::int64_t culmination = ns(p.culmination);
        for (const Span& v : spans) {
            Row row{};
            row.satellite = p.satellite;
            row.station = p.station;
            row.start = v.begin;
            row.end = v.end;
            row.start_reason = v.begin_reason;
            row.end_reason = v.end_reason;
            rows.push_back(row);
            std::size_t culm = 0;
            // When the pass culminates outside the interval, the interval's highest point is taken
            // at the nearer end. For a pass that culminates at 300 s, a part from 350 to 500 s is
            // highest at its start (1) and a part from 100 to 250 s at its end (2). A culmination
            // exactly on an end stays 0.
            if (culmination < v.begin) culm = 1;
            if (culmination > v.end) culm = 2;
            culmination_at_end.push_back(culm);
            pass_of_row.push_back(pi);
        }
    }
    // The views at the ends, now that rows no longer moves.
    for (std::size_t r_index = 0; r_index < rows.size(); ++r_index) {
        const Pass& p = passes[pass_of_row[r_index]];
        const std::size_t s = static_cast<std::size_t>(p.satellite), k = static_cast<std::size_t>(p.station);
        {
            Row& row = rows[r_index];
            const std::size_t culm = culmination_at_end[r_index];
            for (int end = 0; end < 2; ++end) {
                const std::int64_t t = end == 0 ? row.start : row.end;
                View& view = end == 0 ? row.at_start : row.at_end;
                const Reason reason = end == 0 ? row.start_reason : row.end_reason;
                if (reason == Reason::shadow) {
                    for (const Shadow& sh : shadow_of[s]) {
                        // Found by exact equality, so visible_spans has to pass a shadow's ends on
                        // unchanged. A visible interval begins where a shadow ends and ends where
                        // one begins: with a shadow from 200 to 300 s, the row that starts at 300
                        // s takes r_end and the row that ends at 200 s takes r_begin.
                        if (sh.span.end == t || sh.span.begin == t) {
                            Pending q{t, {}, &view, k};
                            std::copy(sh.span.end == t ? sh.r_end : sh.r_begin,
                                      (sh.span.end == t ? sh.r_end : sh.r_begin) + 3, q.r);
                            pending.push_back(q);
                            break;
                        }
                    }
                } else if (reason == Reason::twilight) {
                    // The instant came from a dark interval, so it is in the list, and its index
                    // is the number that the eclipse search put in its hits.
                    const auto at = std::lower_bound(probe_ns.begin(), probe_ns.end(), t) - probe_ns.begin();
                    bool found = false;
                    for (const EclipseSearch::ProbeHit& h : hits[s]) {
                        if (h.probe == static_cast<std::size_t>(at)) {
                            pending.push_back(Pending{t, {h.r[0], h.r[1], h.r[2]}, &view, k});
                            found = true;
                            break;
                        }
                    }
                    // No position was recorded for this satellite at the probe, so the angles are
                    // NaN. If the culmination falls on this end, the NaN carries on into its view
                    // and the phase angle.
                    if (!found) view = View{std::nan(""), std::nan(""), std::nan("")};
                } else if (end == 0) {
                    // The remaining reasons (rise or set, window edge, propagation error) belong
                    // to the pass itself, so the interval begins where the pass does and takes its
                    // angles; the set below does the same for the end.
                    view = View{p.rise_azimuth, p.rise_elevation, p.rise_range};
                } else {
                    view = View{p.set_azimuth, p.set_elevation, p.set_range};
                }
            }
            // Only a culmination inside the interval can be filled in now. One at an end copies
            // that end's view, which may still be pending.
            if (culm == 0) {
                row.culmination = ns(p.culmination);
                row.at_culmination = View{p.culmination_azimuth, p.max_elevation, p.culmination_range};
            }
        }
    }
    // Positions in the search's frame to ITRF, and their views.
    {
        std::vector<std::int64_t> t(pending.size());
        for (std::size_t i = 0; i < pending.size(); ++i) t[i] = pending[i].t;
        for_each_record(start_ns, t, table, [&](std::size_t i, const DateTime& record) {
            // The rotation is made for each entry's own instant, because the Earth turns between
            // them. The view is written straight into its row through the stored pointer.
            const tellurix::VectorRotation rot = tellurix::vector_rotation(record, search_to_itrf);
            double r[3];
            tellurix::rotate(rot.m, pending[i].r, r);
            *pending[i].view = view_of(stations[pending[i].station], r);
        });
    }
    // The culminations at an end, the phase angles and magnitudes.
    std::vector<std::int64_t> culminations(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        // Must follow the loop over pending: copied earlier, a view at a shadow or twilight end
        // would still hold its initial zeros.
        if (culmination_at_end[i] == 1) {
            row.culmination = row.start;
            row.at_culmination = row.at_start;
        } else if (culmination_at_end[i] == 2) {
            row.culmination = row.end;
            row.at_culmination = row.at_end;
        }
        culminations[i] = row.culmination;
    }
    for_each_record(start_ns, culminations, table, [&](std::size_t i, const DateTime& record) {
        Row& row = rows[i];
        double sun[1][3];
        sun_positions(&record, 1, Frame::itrf, true, sun);
        const geodesy::Station& st = stations[static_cast<std::size_t>(row.station)];
        double sat[3], to_sun[3], to_station[3];
        // A row keeps angles and range but no position, so the satellite's place is rebuilt from
        // the view at culmination. The Sun, the station and the satellite are then all in ITRF and
        // can be subtracted.
        position_of(st, row.at_culmination, sat);
        for (int c = 0; c < 3; ++c) {
            to_sun[c] = sun[0][c] - sat[c];
            to_station[c] = st.position[c] - sat[c];
        }
        // Both vectors start at the satellite: 0 means that the station sees its fully lit side,
        // pi that the satellite stands between station and Sun.
        row.phase_angle = angle_between(to_sun, to_station);
        row.magnitude = std::nan("");
        if (!magnitudes.empty()) {
            // A diffuse sphere: its brightness goes as (sin a + (pi - a) cos a) / pi
            // for phase angle a, so that the standard magnitude (1,000 km, half
            // phase, a = pi / 2) takes the term's value 1.
            const double a = row.phase_angle;
            // Near a = pi the two terms cancel and rounding could leave a tiny negative number,
            // whose logarithm is NaN. Held at 0, the logarithm is minus infinity and the magnitude
            // plus infinity, that is, no light.
            const double phase = std::fmax(std::sin(a) + (tellurix::PI - a) * std::cos(a), 0.0);
            // Larger is fainter. A standard magnitude of 4 at 2,000 km and phase angle 0 gives 4 +
            // 1.505 - 2.5 log10(pi) = 4 + 1.505 - 1.243, about 4.26.
            row.magnitude = magnitudes[static_cast<std::size_t>(row.satellite)] +
                            5.0 * std::log10(row.at_culmination.range / 1000.0) - 2.5 * std::log10(phase);
        }
    });
    // The sort comes last because pending, culmination_at_end and pass_of_row all refer to rows by
    // address or index.
    return result_of(rows, start_ns);
}

}  // namespace

}  // namespace visible_part

void register_visible_passes(py::module_& m) {
    using namespace visible_part;
    auto cls = register_by_name<VisiblePassesResult>(
        m, "VisiblePasses",
        "The visible passes found by visible_passes(), one row per visible interval, one array per name: "
        "p.start or p['start']; len(p) is the number of rows.  Its names cannot be set or deleted; it pickles and "
        "copies.",
        {std::begin(kVisibleNames), std::end(kVisibleNames)}, {kVisibleNameCount});
    // The inherited __len__ has to go first: pybind11 adds a second def of the same name as a
    // further overload, and the earlier one would go on answering.
    py::delattr(cls, "__len__");
    cls.def("__len__", [](const VisiblePassesResult& self) -> std::size_t {
        // The columns have equal lengths, so the first one gives the number of rows; an object
        // without arrays counts as empty.
        return self.arrays.empty() ? 0 : static_cast<std::size_t>(self.arrays[0].size());
    });
    // Taken from the enum that result_of casts into the int8 columns, so the Python constants and
    // the stored codes stay equal if the enum's values change.
    m.attr("REASON_RISE_OR_SET") = static_cast<int>(Reason::rise_or_set);
    m.attr("REASON_SHADOW") = static_cast<int>(Reason::shadow);
    m.attr("REASON_TWILIGHT") = static_cast<int>(Reason::twilight);
    m.attr("REASON_WINDOW_EDGE") = static_cast<int>(Reason::window_edge);
    m.attr("REASON_PROPAGATION_ERROR") = static_cast<int>(Reason::propagation_error);
    // The arguments after stop are keyword only. Their order here must be that of the C++
    // parameters, since pybind11 pairs names with parameters by position.
    m.def("visible_passes", &visible_passes, py::arg("propagate"), py::arg("lat"), py::arg("lon"), py::arg("height"),
          py::arg("start"), py::arg("stop"), py::kw_only(), py::arg("min_elevation") = 0.0,
          py::arg("max_sun_elevation") = -0.10472, py::arg("lit") = "centre", py::arg("std_magnitude") = py::none(),
          py::arg("frame") = "teme", py::arg("ellipsoid") = "wgs84", py::arg("eop") = py::none(),
          (std::string(R"(The passes a person at each station can see, between start and stop.

A visible interval is a part of a pass (as passes finds them) in which
the satellite is lit and the Sun's elevation at the station (geometric,
its apparent place as sun gives it, seen as look_angles sees a point) is
at or below max_sun_elevation.  lit names the shadow's edge that counts:
'centre' (the default) the Sun's centre above the Earth's limb as seen
from the satellite (sunlit), 'any' any part of the Sun's disc (lit until
the umbra), 'full' the whole disc (outside the penumbra).  A pass that
leaves the shadow and enters it again gives two rows.

Returns a VisiblePasses object, one row per visible interval sorted by
start, then satellite, then station, with by name: satellite and station
(int64 indices); start, culmination (the highest point of the interval)
and end (datetime64[ns], UTC); start_azimuth, start_elevation,
culmination_azimuth, culmination_elevation, end_azimuth and end_elevation
(rad), culmination_range (km); phase_angle (rad, Sun - satellite -
station, at the culmination); magnitude (with std_magnitude, at the
culmination, else NaN); start_reason and end_reason (int8): why the
interval begins and ends, REASON_RISE_OR_SET (the mask),
REASON_SHADOW, REASON_TWILIGHT, REASON_WINDOW_EDGE or
REASON_PROPAGATION_ERROR (the pass ends next to an instant where
propagate reported an error).

The magnitude is that of a diffuse (Lambertian) sphere: std_magnitude +
5 log10(range / 1000 km) - 2.5 log10(sin a + (pi - a) cos a), a the
phase angle, so that std_magnitude is the magnitude at 1,000 km and half
phase (a = 90 degrees).

The guarantee is that of passes and eclipses, on whose searches this
rests (each satellite's nodes drive both): provided that extrema of
elevation and of the distance from the shadow's edge are at least one
step apart, every visible interval of at least one second is exactly one
row, its ends within 1 ms of the propagator's own and the culmination
within 1e-7 rad of elevation.  The Sun's elevation at each station is
sampled every ten minutes; its crossings of the limit are refined to
1 us, and each extremum between samples is searched, so that a dip
below the limit shorter than the samples is found.

Parameters
----------
propagate
    propagate(jd, fr) -> (error, r, v), as passes takes it.
lat, lon, height
    The stations' geodetic latitude and longitude (rad) and height (km),
    broadcast together to (K,), or scalars for one station.
start, stop
    The window: each one instant, a UTC Julian date or a numpy.datetime64,
    within the Sun's table (1900-01-01 to 2050-12-31, UTC).
min_elevation
    The mask, rad (keyword only; default 0).
max_sun_elevation
    The highest elevation of the Sun (rad) at which the station's sky
    counts as dark (keyword only; default -0.10472, civil twilight's
    -6 degrees).
lit
    'centre', 'any' or 'full' (keyword only), above.
std_magnitude
    The standard magnitude of each satellite (one value per satellite,
    array-like of shape (N,)), or None (keyword only).
frame
    The frame of propagate's states, as passes (keyword only).
ellipsoid
    The stations' ellipsoid and the Earth's figure for the shadow
    (keyword only).)") +
           kEopDoc + R"(

Raises
------
ValueError
    start or stop outside the Sun's table; an unknown lit; a
    std_magnitude of another length or not finite; and as passes, for a
    bad window, stations or result of propagate.)")
              .c_str());
}

}  // namespace tellurix::arrays
