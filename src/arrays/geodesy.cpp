// geodetic, from_geodetic, enu_matrix, to_enu and look_angles: Earth-fixed
// positions on an ellipsoid and as a ground station sees them, for arrays
// of any shape broadcast together.  The loops read each input element once
// into locals (read_once: a concurrent writer gives the old or the new
// value, and the value checked is the value used), go a block at a time,
// touch no Python object and run with the interpreter lock released; a
// non-finite input is found by the loop and reported, with its flat index,
// once the lock is back.

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../geodesy/ellipsoid.hpp"
#include "../geodesy/geodesy_paths.hpp"
#include "../geodesy/geodetic.hpp"
#include "../geodesy/station.hpp"
#include "by_name.hpp"
#include "common.hpp"
#include "geodesy.hpp"
#include "module_parts.hpp"
#include "outputs.hpp"
#include "parallel.hpp"
#include "strided.hpp"

namespace tellurix::arrays {

using namespace pybind11::literals;

namespace {

using geodesy::Ellipsoid;
using geodesy::Station;

// Turns arrays of positions, geodetic coordinates and stations into one another's terms, with
// every result shape set by broadcasting. A call first resolves its ellipsoid, opens the inputs
// and outputs, and parts inputs from outputs where the caller may supply them. Blocks are then
// gathered into local arrays, computed together and stored. A block reports a non-finite input
// through its return value, and the arrays are searched for the culprit after the loop. The
// station functions go through views_of, which fixes the common shape and may make the stations
// beforehand, and for_each_view, which pairs each position with its station.
struct NamedEllipsoid {
    const char* name;
    Ellipsoid ellipsoid;
};
// Serves both the lookup by name and the ELLIPSOIDS dictionary of the module.
constexpr NamedEllipsoid kEllipsoids[] = {
    {"wgs84", geodesy::kWgs84}, {"grs80", geodesy::kGrs80}, {"wgs72", geodesy::kWgs72}};
// Quoted in error messages and written out by hand, so it must be kept in step with the table
// above.
constexpr const char* kEllipsoidList = "'wgs84', 'grs80', 'wgs72'";

}  // namespace

// A named ellipsoid, or an (a, f) pair: a > 0 in the unit of the positions,
// 0 <= f < 1.
Ellipsoid ellipsoid_of(const char* function, py::handle obj) {
    const std::string where = std::string(function) + ": ";
    if (py::isinstance<py::str>(obj)) {
        // Compared as Python strings: a name that cannot be encoded is
        // unknown too.
        for (const auto& e : kEllipsoids) {
            if (obj.equal(py::str(e.name))) return e.ellipsoid;
        }
        fail(PyExc_ValueError, where + "unknown ellipsoid " + py::repr(obj).cast<std::string>() +
                                   "; the ellipsoids are " + kEllipsoidList + ", or an (a, f) pair");
    }
    // Strings have been dealt with by now, so what remains has to convert to an array of real
    // numbers.
    const py::array pair = real_array(function, "ellipsoid", obj,
                                      std::string("one of ").append(kEllipsoidList).append(" or an (a, f) pair of real numbers").c_str());
    // Checked before the two elements are read: a scalar, a triple or a 1 by 2 array stops here.
    if (pair.ndim() != 1 || pair.shape(0) != 2) {
        fail(PyExc_ValueError, where + "ellipsoid must be a name or an (a, f) pair, got shape " +
                                   shape_text(shape_of(pair)));
    }
    const py::array_t<double> values = contiguous(pair, {2}, "float64");
    const double a = values.at(0), f = values.at(1);
    // Written as a negated condition so that NaN fails too: NaN > 0 is false. Infinity passes the
    // comparison and is stopped by isfinite.
    if (!(a > 0.0 && std::isfinite(a))) {
        fail(PyExc_ValueError, where + "the ellipsoid's equatorial radius a must be a finite number > 0, got " +
                                   float_text(a));
    }
    // The same form turns NaN away. An f of 0, a sphere, is accepted and 1 is not.
    if (!(f >= 0.0 && f < 1.0)) {
        fail(PyExc_ValueError, where + "the ellipsoid's flattening f must be in [0, 1), got " + float_text(f));
    }
    return geodesy::ellipsoid(a, f);
}

namespace {

// True where all of x, y, z are finite (x - x is 0 only for a finite x).
inline bool finite3(double x, double y, double z) { return (x - x) == 0.0 && (y - y) == 0.0 && (z - z) == 0.0; }

// body(first, n) over blocks of [0, size) without the interpreter lock;
// body returns false when its block held a non-finite input, which ends the
// loop.  Returns whether every block was finite.  A signal handler that
// raises (Ctrl-C), checked between blocks, ends the loop too and its
// exception is thrown once the lock is back.
template <class Body>
bool in_blocks(std::size_t size, Body&& body) {
    // Runs the blocks in ascending order on the calling thread, so a body may keep a walk going
    // from one block to the next without seeking.
    bool finite = true, interrupted = false;
    {
        // The inner braces end the release before the code below, which needs the interpreter lock
        // to throw.
        py::gil_scoped_release unlocked;
        PendingSignals signals;
        for (std::size_t first = 0; first < size && finite; first += kBlock) {
            if (signals.raised()) {
                interrupted = true;
                break;
            }
            // The last block may be short: a size of 2 * kBlock + 5 gives blocks of kBlock, kBlock
            // and 5. A size of 0 runs no block and counts as finite.
            finite = body(first, size - first < kBlock ? size - first : kBlock);
        }
    }
    // Picks up the Python exception that the signal handler left set, so it must run with the lock
    // held.
    if (interrupted) throw py::error_already_set();
    return finite;
}

}  // namespace

// ValueError for the first non-finite element among the named inputs.
[[noreturn]] void fail_non_finite(const char* function,
                                  const std::vector<std::pair<const char*, py::array>>& inputs) {
    // The loops report only that some input was bad; this searches the arrays again through NumPy.
    // Inputs are tried in the order given, so an earlier argument is named first when several are
    // bad.
    py::module_ np = numpy();
    for (const auto& [name, a] : inputs) {
        // Flattened in C order over the array's own shape, so the index reported is that of the
        // argument and not of the broadcast result.
        const py::array flat = np.attr("ravel")(a).attr("astype")("float64");
        const py::array bad = np.attr("flatnonzero")(np.attr("logical_not")(np.attr("isfinite")(flat)));
        if (bad.size() == 0) continue;
        // flatnonzero gives ascending indices, so element 0 is the first bad one.
        const py::ssize_t k = bad.attr("__getitem__")(0).cast<py::ssize_t>();
        fail(PyExc_ValueError, std::string(function) + ": " + name + " must be finite; it holds " +
                                   float_text(flat.attr("__getitem__")(k).cast<double>()) + " at flat index " +
                                   std::to_string(k));
    }
    // Reached when the search finds nothing, as can happen if another thread overwrote the bad
    // value after the loop had read it. The call must still fail, since results were computed from
    // that value.
    fail(PyExc_ValueError, std::string(function) + ": an input is not finite");
}

namespace {

py::array reals_in(const char* function, const char* name, py::handle obj) {
    return real_array(function, name, obj, "real numbers");
}

// ---- geodetic, from_geodetic --------------------------------------------
//
// Each loop walks its inputs in place (StridedWalk): a block of up to kBlock
// elements is gathered into local arrays, then computed and written to the
// new, contiguous outputs; the walk keeps its place from one block to the
// next.

// The n values at res stored into the output o from flat index first on.
inline void store_run(const Output& o, const FlatOffsets& start, std::size_t first, std::size_t n, const double* res) {
    // Where elements lie one constant step apart, the address is a plain product: with a step of 8
    // bytes and first = 512, storing starts at byte 4096. Other layouts take the walk below.
    if (start.linear()) {
        char* q = o.data + static_cast<std::ptrdiff_t>(first) * start.step();
        for (std::size_t i = 0; i < n; ++i) store(q, static_cast<std::ptrdiff_t>(i) * start.step(), res[i]);
        return;
    }
    // The caller's offsets are copied before seeking, so workers can share the same start.
    FlatOffsets at = start;
    at.seek(first);
    for (std::size_t i = 0; i < n; ++i, at.advance()) store(o.data, at.offset(), res[i]);
}

// The vectors of n values each at res[0..2] stored into the output o
// (shape (..., 3)) from flat index first on.
inline void store_vectors(const Output& o, const FlatOffsets& start, std::size_t first, std::size_t n,
                          const double* const* res) {
    // The last stride separates x, y and z; start covers the leading axes alone.
    const std::ptrdiff_t component = o.strides.back();
    if (start.linear()) {
        char* q = o.data + static_cast<std::ptrdiff_t>(first) * start.step();
        for (std::size_t i = 0; i < n; ++i, q += start.step()) {
            for (int c = 0; c < 3; ++c) store(q, c * component, res[c][i]);
        }
        return;
    }
    // Layouts without a constant step move from vector to vector with the walk, and the component
    // step is added on top.
    FlatOffsets at = start;
    at.seek(first);
    for (std::size_t i = 0; i < n; ++i, at.advance()) {
        for (int c = 0; c < 3; ++c) store(o.data, at.offset() + c * component, res[c][i]);
    }
}

// The byte offsets of the vectors of a (broadcast to shape) in shape's
// flat order: where they are one step apart (FlatOffsets::linear), a loop
// reads them without a StridedWalk.
FlatOffsets flat_offsets_of(const py::array& a, const Shape& shape) {
    // The last argument is true for arrays whose last axis holds vector components, which is then
    // left out of the steps.
    std::vector<std::ptrdiff_t> strides = steps_of(a, shape, true);
    // From doubles to bytes, the unit of FlatOffsets. Readers divide step() by sizeof(double)
    // again, which is exact because of this product.
    for (std::ptrdiff_t& s : strides) s *= static_cast<std::ptrdiff_t>(sizeof(double));
    return FlatOffsets(shape, strides);
}

// Splits positions into separate x, y and z lanes for geodetic_many, then stores its three result
// lanes into three outputs that may each have a different layout.
py::tuple geodetic(py::object r, py::object ellipsoid, py::object out, py::object workers) {
    constexpr const char* kName = "geodetic";
    const Ellipsoid e = ellipsoid_of(kName, ellipsoid);
    const unsigned threads = workers_of(kName, workers);
    py::array r_in = vectors_in(kName, "r", r);
    const Shape shape = leading_shape(r_in);
    const std::size_t size = size_of(shape);
    const std::vector<Output> outputs = outputs_of(kName, out, {"out[0]", "out[1]", "out[2]"}, shape);
    // May replace r_in, so the pointer and strides below are taken afterwards.
    r_in = apart_from_outputs(r_in, outputs);
    const double* rp = doubles(r_in);
    const std::ptrdiff_t component = r_in.strides(r_in.ndim() - 1) / static_cast<py::ssize_t>(sizeof(double));
    StridedWalk walk(shape);
    const std::size_t r_at = walk.add(steps_of(r_in, shape, true));
    // One walk per worker: seeking changes a walk, so sharing one between threads would mix up
    // their places.
    std::vector<StridedWalk> walks(threads, walk);
    const FlatOffsets start[3] = {{shape, outputs[0].strides}, {shape, outputs[1].strides}, {shape, outputs[2].strides}};
    // The positions one step apart in flat order (a C-contiguous r, say):
    // read without the walk.
    const FlatOffsets r_flat = flat_offsets_of(r_in, shape);
    const std::size_t failed =
        for_each_block_on_workers(size, threads, [&](unsigned worker, std::size_t first, std::size_t n, Stop&) {
            double p[3][kBlock], res[3][kBlock];
            bool ok = true;
            if (r_flat.linear()) {
                const std::ptrdiff_t step = r_flat.step() / static_cast<std::ptrdiff_t>(sizeof(double));
                // The block's start is computed directly from first, so no state passes between
                // blocks.
                const double* q = rp + static_cast<std::ptrdiff_t>(first) * step;
                for (std::size_t i = 0; i < n; ++i, q += step) {
                    for (int c = 0; c < 3; ++c) p[c][i] = read_once(q + c * component);
                    // Gathered with &= and no early exit: the block is read to its end, and the
                    // flag alone carries the failure.
                    ok &= finite3(p[0][i], p[1][i], p[2][i]);
                }
            } else {
                // Seeks at each block, since the blocks a worker receives need not follow one
                // another.
                StridedWalk& at = walks[worker];
                at.seek(first);
                for (std::size_t i = 0; i < n; ++i, at.advance()) {
                    const double* q = rp + at[r_at];
                    for (int c = 0; c < 3; ++c) p[c][i] = read_once(q + c * component);
                    ok &= finite3(p[0][i], p[1][i], p[2][i]);
                }
            }
            // Runs even when ok is false. The results of such a block do not reach the caller as a
            // return value, because the false return makes the function throw.
            geodesy::geodetic_many(e, p[0], p[1], p[2], n, res[0], res[1], res[2]);
            for (int k = 0; k < 3; ++k) store_run(outputs[k], start[k], first, n, res[k]);
            return ok;
        });
    // Tested before write_staged, so a failed call does not get to that step.
    if (failed != kNone) fail_non_finite(kName, {{"r", r_in}});
    write_staged(outputs);
    return py::make_tuple(outputs[0].array, outputs[1].array, outputs[2].array);
}

}  // namespace

// Converts the three coordinates to aligned doubles and notes their common shape without expanding
// them. With lat (3, 1), lon (4,) and a scalar height, shape is (3, 4) and size 12, while the
// arrays keep their own shapes.
GeodeticInputs geodetic_inputs(const char* function, py::handle lat, py::handle lon, py::handle height) {
    GeodeticInputs g;
    g.lat = aligned(reals_in(function, "lat", lat), "float64");
    g.lon = aligned(reals_in(function, "lon", lon), "float64");
    g.h = aligned(reals_in(function, "height", height), "float64");
    g.shape = broadcast_shape(function, {"lat", "lon", "height"}, {shape_of(g.lat), shape_of(g.lon), shape_of(g.h)});
    g.size = size_of(g.shape);
    return g;
}

namespace {

// The slots of lat, lon and height in a walk over shape (their broadcast
// shape or one they broadcast to).
struct GeodeticSlots {
    std::size_t lat, lon, h;
};

// Registers the three arrays in one walk, so a single advance moves all of them. Here false marks
// plain numbers with no component axis. The braces evaluate left to right, matching the slots to
// the fields.
GeodeticSlots add_geodetic(StridedWalk& walk, const GeodeticInputs& g, const Shape& shape) {
    return {walk.add(steps_of(g.lat, shape, false)), walk.add(steps_of(g.lon, shape, false)),
            walk.add(steps_of(g.h, shape, false))};
}

// The latitude, longitude and height at the walk's place, each read once.
inline void read_geodetic(const GeodeticInputs& g, const StridedWalk& walk, const GeodeticSlots& at, double& phi,
                          double& lambda, double& h) {
    // Each slot holds an offset in doubles from the start of its own array, which is why the data
    // pointers are fetched separately.
    phi = read_once(doubles(g.lat) + walk[at.lat]);
    lambda = read_once(doubles(g.lon) + walk[at.lon]);
    h = read_once(doubles(g.h) + walk[at.h]);
}

// The inverse direction: three scalar inputs are gathered into lanes and positions_many returns x,
// y and z lanes, stored as vectors with a last axis of 3.
py::array from_geodetic(py::object lat, py::object lon, py::object height, py::object ellipsoid, py::object out,
                        py::object workers) {
    constexpr const char* kName = "from_geodetic";
    const Ellipsoid e = ellipsoid_of(kName, ellipsoid);
    const unsigned threads = workers_of(kName, workers);
    GeodeticInputs in = geodetic_inputs(kName, lat, lon, height);
    const std::vector<Output> outputs = outputs_of(kName, out, {"out"}, with_axes(in.shape, {3}));
    // Each coordinate is treated separately, since an output may overlap one of them and not the
    // others.
    in.lat = apart_from_outputs(in.lat, outputs);
    in.lon = apart_from_outputs(in.lon, outputs);
    in.h = apart_from_outputs(in.h, outputs);
    StridedWalk walk(in.shape);
    const GeodeticSlots at = add_geodetic(walk, in, in.shape);
    std::vector<StridedWalk> walks(threads, walk);
    const FlatOffsets start(in.shape, outputs[0].strides);
    const std::size_t failed =
        for_each_block_on_workers(in.size, threads, [&](unsigned worker, std::size_t first, std::size_t n, Stop&) {
            StridedWalk& w = walks[worker];
            // Only the walk of this worker is moved; at holds slot numbers, which are the same in
            // each copy.
            w.seek(first);
            double phi[kBlock], lambda[kBlock], h[kBlock], x[3][kBlock];
            bool ok = true;
            for (std::size_t i = 0; i < n; ++i, w.advance()) {
                read_geodetic(in, w, at, phi[i], lambda[i], h[i]);
                ok &= finite3(phi[i], lambda[i], h[i]);
            }
            geodesy::positions_many(e, phi, lambda, h, n, x[0], x[1], x[2]);
            const double* const res[3] = {x[0], x[1], x[2]};
            store_vectors(outputs[0], start, first, n, res);
            return ok;
        });
    // The search uses the arrays the loop read, after they were parted from the outputs, so the
    // storing of results cannot have altered what is looked for.
    if (failed != kNone) fail_non_finite(kName, {{"lat", in.lat}, {"lon", in.lon}, {"height", in.h}});
    write_staged(outputs);
    return outputs[0].array;
}

// ---- The station's frame ---------------------------------------------------

py::array enu_matrix(py::object lat, py::object lon) {
    // Takes neither out nor workers, so it writes to a fresh contiguous array on the calling
    // thread and needs no step to part inputs from outputs.
    constexpr const char* kName = "enu_matrix";
    // A scalar height of 0 lets the shared reader be used. A scalar broadcasts with any shape, so
    // the result shape depends on lat and lon alone.
    const GeodeticInputs in = geodetic_inputs(kName, lat, lon, py::float_(0.0));
    py::array_t<double> out = new_array<double>(with_axes(in.shape, {3, 3}));
    StridedWalk walk(in.shape);
    const GeodeticSlots at = add_geodetic(walk, in, in.shape);
    double* q = out.mutable_data();
    // The walk is captured by reference and not sought, which relies on in_blocks going through
    // the elements in order.
    const bool finite = in_blocks(in.size, [&](std::size_t first, std::size_t n) {
        double phi[kBlock], lambda[kBlock], h[kBlock];
        bool ok = true;
        for (std::size_t i = 0; i < n; ++i, walk.advance()) {
            read_geodetic(in, walk, at, phi[i], lambda[i], h[i]);
            // Only the two angles can be bad, as the height is the constant given above.
            ok &= finite3(phi[i], lambda[i], 0.0);
        }
        for (std::size_t i = 0; i < n; ++i) {
            // Nine doubles per matrix, with east, north and up written as rows at m, m + 3 and m +
            // 6. The matrix at flat index 2 starts at q + 18.
            double* m = q + 9 * (first + i);
            geodesy::enu_basis(phi[i], lambda[i], m, m + 3, m + 6);
        }
        return ok;
    });
    if (!finite) fail_non_finite(kName, {{"lat", in.lat}, {"lon", in.lon}});
    // Moved because the return type is py::array and not array_t; the array's data are not copied.
    return std::move(out);
}

// Positions (and velocities) and the stations that see them, broadcast
// together, each read in place.  Where the stations are few against the
// views (each serves kViewsPerStation views or more on average), each is
// made once, and a view finds its station by its flat index in the
// stations' broadcast shape, computed along the walk; otherwise each view's
// station is made beside it.
struct Views {
    // The arrays here own what for_each_view reads through raw pointers, so a Views object must
    // outlive the loop over it.
    py::array r, v;
    GeodeticInputs sites;
    Shape shape;
    std::size_t size = 0;
    bool velocities = false;
    std::vector<Station> stations;  // empty: each view's own station
};

// Stations made once only when this many views share each on average:
// then their table (96 bytes each) is at most a few per cent of the results
// (24 or 48 bytes a view).
constexpr std::size_t kViewsPerStation = 32;

// Opens the inputs, broadcasts positions, stations and velocities together, and decides whether a
// table of stations pays. A bad coordinate throws here if the table is built, and otherwise in the
// loop over the views.
Views views_of(const char* function, const Ellipsoid& e, py::handle r, py::handle lat, py::handle lon,
               py::handle height, py::handle v) {
    Views w;
    w.velocities = !v.is_none();
    w.r = vectors_in(function, "r", r);
    if (w.velocities) w.v = vectors_in(function, "v", v);
    w.sites = geodetic_inputs(function, lat, lon, height);
    // The stations take part under a single name with their own broadcast shape, since lat, lon
    // and height have already been matched to one another.
    std::vector<const char*> names = {"r[..., :]", "the stations (lat, lon, height)"};
    std::vector<Shape> shapes = {leading_shape(w.r), w.sites.shape};
    if (w.velocities) {
        names.push_back("v[..., :]");
        shapes.push_back(leading_shape(w.v));
    }
    w.shape = broadcast_shape(function, names, shapes);
    w.size = size_of(w.shape);
    const GeodeticInputs& s = w.sites;
    // Integer division sets the limit: 10 stations for 320 views get a table, as 320 / 32 = 10,
    // but for 319 views the limit is 9 and they do not. One station with 31 views has a limit of 0
    // and is made beside each view. An empty set of stations or views leaves here as well.
    if (s.size == 0 || s.size > w.size / kViewsPerStation) return w;

    // Few stations: each once, read in place over their own broadcast shape.
    w.stations.resize(s.size);
    // Walks the stations' own shape and not that of the views, so no station is made twice for
    // being broadcast.
    StridedWalk walk(s.shape);
    const GeodeticSlots at = add_geodetic(walk, s, s.shape);
    Station* out = w.stations.data();
    const bool finite = in_blocks(s.size, [&](std::size_t first, std::size_t n) {
        bool ok = true;
        // Here k and the walk advance together, which puts each station at its flat index;
        // for_each_view relies on that to look it up.
        for (std::size_t k = first; k < first + n; ++k, walk.advance()) {
            double phi, lambda, h;
            read_geodetic(s, walk, at, phi, lambda, h);
            ok &= finite3(phi, lambda, h);
            // Also run for non-finite coordinates; the table is then dropped when the check below
            // throws.
            out[k] = geodesy::station_at(e, phi, lambda, h);
        }
        return ok;
    });
    if (!finite) fail_non_finite(function, {{"lat", s.lat}, {"lon", s.lon}, {"height", s.h}});
    return w;
}

// One view as the loops below hand it on: its station, and its position and
// velocity (0 without v) as read.
struct View {
    // Points into the shared table or into an array local to the block, so a body must not keep it
    // after returning.
    const Station* station;
    double r[3], v[3];
};

// body(first, n, views) for each block of views, with each view's station,
// on `threads` workers (parallel.hpp); false when an input was not finite,
// which the caller reports.
template <class Body>
bool for_each_view(const Views& w, const Ellipsoid& e, unsigned threads, Body&& body) {
    // One walk carries the offsets of positions, velocities and stations in the shape of the
    // views, so they stay in step under broadcasting.
    StridedWalk walk(w.shape);
    const std::size_t r_at = walk.add(steps_of(w.r, w.shape, true));
    // Slot 0 is a placeholder without velocities; it is not looked up because vp is null then.
    const std::size_t v_at = w.velocities ? walk.add(steps_of(w.v, w.shape, true)) : 0;
    const bool shared = !w.stations.empty();
    // Gives the walk steps that add up to a flat station index and not to a memory offset. For
    // views (4, 5), stations of shape (5,) need steps 0 and 1, while stations of shape (4, 1) need
    // 1 and 0.
    const std::size_t station_at = shared ? walk.add(flat_index_steps(w.shape, w.sites.shape)) : 0;
    // With a shared table the coordinates are not read again, so these slots stay unused.
    const GeodeticSlots site_at = shared ? GeodeticSlots{} : add_geodetic(walk, w.sites, w.shape);
    std::vector<StridedWalk> walks(threads, walk);
    const double* rp = doubles(w.r);
    const double* vp = w.velocities ? doubles(w.v) : nullptr;
    const auto component = [](const py::array& a) {
        return a.strides(a.ndim() - 1) / static_cast<py::ssize_t>(sizeof(double));
    };
    const std::ptrdiff_t r_component = component(w.r), v_component = w.velocities ? component(w.v) : 0;
    // One station, and positions (and velocities) one step apart in flat
    // order (C-contiguous, say, or one vector to every station): read
    // without the walk.
    const FlatOffsets r_flat = flat_offsets_of(w.r, w.shape),
                      v_flat = w.velocities ? flat_offsets_of(w.v, w.shape) : r_flat;
    // A single table entry means every view has the same station, so its index needs no walk.
    // Without velocities v_flat equals r_flat and its test adds nothing.
    const bool direct = w.stations.size() == 1 && r_flat.linear() && v_flat.linear();
    const std::ptrdiff_t r_step = r_flat.step() / static_cast<std::ptrdiff_t>(sizeof(double));
    const std::ptrdiff_t v_step = v_flat.step() / static_cast<std::ptrdiff_t>(sizeof(double));
    const std::size_t failed =
        for_each_block_on_workers(w.size, threads, [&](unsigned worker, std::size_t first, std::size_t n, Stop&) {
            bool ok = true;
            View views[kBlock];
            if (direct) {
                const double* r0 = rp + static_cast<std::ptrdiff_t>(first) * r_step;
                // Kept null without velocities, which the loop uses as its test.
                const double* v0 = vp ? vp + static_cast<std::ptrdiff_t>(first) * v_step : nullptr;
                for (std::size_t i = 0; i < n; ++i, r0 += r_step) {
                    View& view = views[i];
                    view.station = &w.stations[0];
                    for (int c = 0; c < 3; ++c) view.r[c] = read_once(r0 + c * r_component);
                    ok &= finite3(view.r[0], view.r[1], view.r[2]);
                    // Zeros stand in for missing velocities, so the finite check passes and the
                    // body receives defined numbers.
                    for (int c = 0; c < 3; ++c) view.v[c] = v0 ? read_once(v0 + c * v_component) : 0.0;
                    ok &= finite3(view.v[0], view.v[1], view.v[2]);
                    // Advanced under a test and not in the loop header, because a null pointer
                    // must not be moved.
                    if (v0) v0 += v_step;
                }
                // Called even if the block held a bad value. A body must therefore tolerate
                // non-finite numbers, and its caller must check the returned flag before using the
                // outputs.
                body(first, n, static_cast<const View*>(views));
                return ok;
            }
            StridedWalk& at = walks[worker];
            at.seek(first);
            // Declared outside the loop so that the addresses put into views stay valid until body
            // has returned.
            Station own[kBlock];
            for (std::size_t i = 0; i < n; ++i, at.advance()) {
                View& view = views[i];
                if (shared) {
                    // No check of the coordinates here: views_of has already checked every station
                    // in the table.
                    view.station = &w.stations[static_cast<std::size_t>(at[station_at])];
                } else {
                    double phi, lambda, h;
                    read_geodetic(w.sites, at, site_at, phi, lambda, h);
                    ok &= finite3(phi, lambda, h);
                    // A station made beside its view may be made again for another view; below the
                    // limit set by kViewsPerStation that is accepted in place of a table.
                    own[i] = geodesy::station_at(e, phi, lambda, h);
                    view.station = &own[i];
                }
                for (int c = 0; c < 3; ++c) view.r[c] = read_once(rp + at[r_at] + c * r_component);
                ok &= finite3(view.r[0], view.r[1], view.r[2]);
                for (int c = 0; c < 3; ++c) view.v[c] = vp ? read_once(vp + at[v_at] + c * v_component) : 0.0;
                ok &= finite3(view.v[0], view.v[1], view.v[2]);
            }
            body(first, n, static_cast<const View*>(views));
            return ok;
        });
    return failed == kNone;
}

// The local vectors of n views (velocities: of their velocities, else of
// their positions) on lanes, into e, n, u; a component beyond the double
// range as it comes (the callers scale such a vector).
void local_vectors(const View* views, std::size_t n, bool velocities, double* e, double* north, double* up) {
    // Turns an array of View records into one lane per component, the layout locals_many takes.
    // Stations are passed by pointer, so neighbouring views may have different ones.
    const Station* stations[kBlock];
    double in[3][kBlock];
    for (std::size_t i = 0; i < n; ++i) {
        stations[i] = views[i].station;
        const double* x = velocities ? views[i].v : views[i].r;
        for (int c = 0; c < 3; ++c) in[c][i] = x[c];
    }
    const double* const from[3] = {in[0], in[1], in[2]};
    double* const into[3] = {e, north, up};
    // The flag is true for positions, which are taken relative to the station, and false for
    // velocities, which are rotated without subtracting it.
    geodesy::locals_many(stations, from, !velocities, n, into);
}

// The inputs of the views as they may be read while outputs are written.
void keep_views_apart(Views& w, const std::vector<Output>& outputs) {
    // Must run after views_of, which fills these arrays, and before for_each_view, which takes
    // pointers to their data. The coordinates are included because they are read during the loop
    // when there is no table, and by fail_view in either case.
    w.r = apart_from_outputs(w.r, outputs);
    if (w.velocities) w.v = apart_from_outputs(w.v, outputs);
    w.sites.lat = apart_from_outputs(w.sites.lat, outputs);
    w.sites.lon = apart_from_outputs(w.sites.lon, outputs);
    w.sites.h = apart_from_outputs(w.sites.h, outputs);
}

// The order of the list decides which argument is blamed when several hold bad values: positions
// first, then the station, then velocities. The velocities are added only when given, as w.v is
// otherwise a placeholder.
[[noreturn]] void fail_view(const char* function, const Views& w) {
    std::vector<std::pair<const char*, py::array>> inputs = {
        {"r", w.r}, {"lat", w.sites.lat}, {"lon", w.sites.lon}, {"height", w.sites.h}};
    if (w.velocities) inputs.emplace_back("v", w.v);
    fail_non_finite(function, inputs);
}

// Rotates whole blocks first and then repairs the views whose result overflowed, so ordinary
// positions do not pay for scaling.
py::object to_enu(py::object r, py::object lat, py::object lon, py::object height, py::object v,
                  py::object ellipsoid, py::object out) {
    constexpr const char* kName = "to_enu";
    const Ellipsoid e = ellipsoid_of(kName, ellipsoid);
    Views w = views_of(kName, e, r, lat, lon, height, v);
    const std::vector<Output> outputs =
        w.velocities ? outputs_of(kName, out, {"out[0]", "out[1]"}, with_axes(w.shape, {3}))
                     : outputs_of(kName, out, {"out"}, with_axes(w.shape, {3}));
    keep_views_apart(w, outputs);
    const FlatOffsets r_start(w.shape, outputs[0].strides);
    // Without velocities this repeats r_start and is not used, since the body returns before
    // storing rates.
    const FlatOffsets v_start = w.velocities ? FlatOffsets(w.shape, outputs[1].strides) : r_start;
    // Always one worker, as this function has no workers argument.
    const bool finite = for_each_view(w, e, 1, [&](std::size_t first, std::size_t n, const View* views) {
        // The local vectors on lanes; one beyond the double range again,
        // scaled: a component beyond it is +-inf, never NaN.
        double local[3][kBlock], local_rate[3][kBlock];
        local_vectors(views, n, false, local[0], local[1], local[2]);
        if (w.velocities) local_vectors(views, n, true, local_rate[0], local_rate[1], local_rate[2]);
        for (std::size_t i = 0; i < n; ++i) {
            double l[3];
            // For a finite input, a non-finite result means the plain calculation left the double
            // range. Non-finite inputs also pass through here, but the call fails for them after
            // the loop.
            if (!finite3(local[0][i], local[1][i], local[2][i])) {
                const int m = geodesy::scaled_local_of(*views[i].station, views[i].r, l);
                // The components come scaled, with true value l * 2^m. With m = 1025, a component
                // of 0.25 becomes 2^1023, which fits, while 0.75 becomes infinite. Each component
                // is judged alone, so one overflow does not spoil the others.
                for (int c = 0; c < 3; ++c) local[c][i] = std::ldexp(l[c], m);
            }
            if (w.velocities && !finite3(local_rate[0][i], local_rate[1][i], local_rate[2][i])) {
                // Velocities have an exponent of their own, since they can overflow while the
                // position does not, and the reverse.
                const int mv = geodesy::scaled_local_direction_of(*views[i].station, views[i].v, l);
                for (int c = 0; c < 3; ++c) local_rate[c][i] = std::ldexp(l[c], mv);
            }
        }
        const double* const r_res[3] = {local[0], local[1], local[2]};
        store_vectors(outputs[0], r_start, first, n, r_res);
        if (!w.velocities) return;
        const double* const v_res[3] = {local_rate[0], local_rate[1], local_rate[2]};
        store_vectors(outputs[1], v_start, first, n, v_res);
    });
    // The views are still at hand with the arrays that were read, so the search can name the
    // argument.
    if (!finite) fail_view(kName, w);
    write_staged(outputs);
    if (!w.velocities) return outputs[0].array;
    return py::make_tuple(outputs[0].array, outputs[1].array);
}

// ---- look_angles ---------------------------------------------------------

// What look_angles returns: azimuth, elevation and range, and with
// velocities their rates, by name.
struct LookAnglesResult : ArraysByName {};
// The order is a contract: the lanes in look_angles and the arrays of its result follow it by
// position. The first three stand alone without velocities, so any further rate belongs after
// them.
constexpr NamedArray kLookNames[] = {{"azimuth", "float64"},      {"elevation", "float64"},
                                     {"range", "float64"},        {"range_rate", "float64"},
                                     {"azimuth_rate", "float64"}, {"elevation_rate", "float64"}};

// Splits each block in two: views whose local vectors stayed finite go through the lane routine
// together, and the rest are computed singly from scaled vectors. Both groups meet again in res,
// at their own places, before storing.
py::object look_angles(py::object r, py::object lat, py::object lon, py::object height, py::object v,
                       py::object ellipsoid, py::object out, py::object workers) {
    constexpr const char* kName = "look_angles";
    const Ellipsoid e = ellipsoid_of(kName, ellipsoid);
    const unsigned threads = workers_of(kName, workers);
    Views w = views_of(kName, e, r, lat, lon, height, v);
    const bool rates = w.velocities;
    // Three results without velocities and six with them; this count governs the outputs, the
    // packing and the storing alike.
    const std::size_t count = rates ? 6 : 3;
    std::vector<const char*> names = {"out[0]", "out[1]", "out[2]", "out[3]", "out[4]", "out[5]"};
    // Cutting the list to count makes outputs_of expect exactly that many outputs.
    names.resize(count);
    const std::vector<Output> outputs = outputs_of(kName, out, names, w.shape);
    keep_views_apart(w, outputs);
    std::vector<FlatOffsets> start;
    // One set of offsets per output, as the arrays of out may differ in strides.
    for (const Output& o : outputs) start.emplace_back(w.shape, o.strides);
    const bool finite = for_each_view(w, e, threads, [&](std::size_t first, std::size_t n, const View* views) {
        // The local vectors of the block, then their angles (and rates) on
        // lanes; a view whose local vectors had to be scaled (beyond the
        // double range) is done alone, its results scaled back.
        double local[6][kBlock], res[6][kBlock];
        bool alone[kBlock];
        local_vectors(views, n, false, local[0], local[1], local[2]);
        if (rates) local_vectors(views, n, true, local[3], local[4], local[5]);
        for (std::size_t i = 0; i < n; ++i) {
            // An overflow in either vector sends the view the slow way, because the rates need
            // both. Without velocities the rate lanes are uninitialised, so rates must be tested
            // before they are read.
            alone[i] = !finite3(local[0][i], local[1][i], local[2][i]) ||
                       (rates && !finite3(local[3][i], local[4][i], local[5][i]));
            if (!alone[i]) continue;
            double l[3], lr[3] = {0.0, 0.0, 0.0};
            const int m = geodesy::scaled_local_of(*views[i].station, views[i].r, l);
            const int mv = rates ? geodesy::scaled_local_direction_of(*views[i].station, views[i].v, lr) : 0;
            // Azimuth and elevation depend on direction alone, so the common scale of l does not
            // alter them and they need no correction.
            const geodesy::LookAngles a = geodesy::look_angles_of(l);
            res[0][i] = a.azimuth;
            res[1][i] = a.elevation;
            // A length grows with the scale of the position, here 2^m.
            res[2][i] = std::ldexp(a.range, m);
            if (rates) {
                const geodesy::LookRates d = geodesy::look_rates_of(l, lr, a);
                // The range rate scales with the velocity, the angle rates with velocity over
                // distance. With m = 3 and mv = 1, the range is multiplied by 8, the range rate by
                // 2 and the angle rates by 2^(1 - 3) = 1/4.
                res[3][i] = std::ldexp(d.range_rate, mv);
                res[4][i] = std::ldexp(d.azimuth_rate, mv - m);
                res[5][i] = std::ldexp(d.elevation_rate, mv - m);
            }
        }
        // The views that need no scaling, packed together.
        double packed[6][kBlock], got[6][kBlock];
        // Remembers where each packed view came from. With 4 views of which view 1 is done alone,
        // index holds 0, 2, 3 and held ends at 3.
        std::size_t index[kBlock], held = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (alone[i]) continue;
            // Packing closes the gaps, so look_angles_many works on a dense run and does not meet
            // the overflowed values.
            for (std::size_t c = 0; c < count; ++c) packed[c][held] = local[c][i];
            index[held++] = i;
        }
        double* const into[6] = {got[0], got[1], got[2], got[3], got[4], got[5]};
        // The null fourth argument stands for the absence of rates; the lanes packed[4] and
        // packed[5] hold nothing then. If every view was done alone, held is 0.
        geodesy::look_angles_many(packed[0], packed[1], packed[2], rates ? packed[3] : nullptr, packed[4], packed[5],
                                  held, into);
        // Scatters the packed results back to their original places; the entries filled by the
        // scaled branch are not in index and stay as they are.
        for (std::size_t j = 0; j < held; ++j) {
            for (std::size_t c = 0; c < count; ++c) res[c][index[j]] = got[c][j];
        }
        for (std::size_t c = 0; c < count; ++c) store_run(outputs[c], start[c], first, n, res[c]);
    });
    if (!finite) fail_view(kName, w);
    write_staged(outputs);
    LookAnglesResult result;
    // Appended in the order of kLookNames, which is how each array gets its name. The result holds
    // references to the output arrays, including those the caller supplied.
    for (const Output& o : outputs) result.arrays.push_back(o.array);
    return py::cast(std::move(result));
}

// Shared by to_enu and look_angles. The figure of 32 views repeats kViewsPerStation in words, so a
// change to the constant has to be made here too.
const char* const kStationDoc = R"(
r
    Earth-fixed (ITRF) positions, shape (..., 3), km for the named
    ellipsoids (the unit of a for an (a, f) pair).
lat, lon, height
    The stations' geodetic latitude and longitude (rad) and height above
    the ellipsoid (km), broadcast together and with r[..., :]: positions
    (N, M, 1, 3) and stations (K,) give N x M x K views in one call.  Each
    station is made once when it serves 32 views or more; every input is
    read in place through its strides.
v
    Velocities relative to the rotating Earth, shape (..., 3), km/s, as
    transform gives them into 'itrf' (keyword only).
ellipsoid
    'wgs84' (the default), 'grs80', 'wgs72', or an (a, f) pair (keyword
    only).)";

// Used by geodetic and from_geodetic. Like the other shared paragraphs it begins with a line break
// and ends without one, so it can follow any text directly.
const char* const kEllipsoidDoc = R"(
ellipsoid
    'wgs84' (the default; ITRF positions from transform are to be read on
    WGS 84), 'grs80', 'wgs72' (SGP4's own constants), or an (a, f) pair:
    equatorial radius a > 0 in the unit of the positions, flattening
    0 <= f < 1.)";

// The out= paragraph of the Parameters sections.
const char* const kOutDoc = R"(
out
    Arrays to write the results into and return (keyword only), in
    NumPy's convention for ufuncs: for one result an array or a tuple of
    one, for several a tuple with an entry per result, each None (a new
    array) or a float64 ndarray of exactly the result's shape, writeable,
    of any strides, no two sharing memory (parts of one array, such as
    its columns, may be given).  An output may share memory with an
    input: the result is that of new arrays.)";

// The Raises section of the functions that take positions or stations.
const char* const kGeodesyRaisesDoc = R"(

Raises
------
ValueError
    A non-finite input, named by its argument and flat index; a last axis
    of r or v that is not 3; shapes that do not broadcast; an unknown
    ellipsoid name (the message lists the three), or an (a, f) pair whose
    a is not a finite number > 0 or whose f is not in [0, 1); an out of
    another shape or number of entries, read-only, or two entries sharing
    memory (or whose strides make that too costly to decide); workers 0
    or below -1.
TypeError
    Inputs that are not real numbers (strings, booleans, objects); an out
    that is not a float64 ndarray (or, for several results, not a tuple);
    workers that is not an integer.
KeyboardInterrupt
    Ctrl-C, between blocks of a long call.)";

}  // namespace

void register_geodesy(py::module_& m) {
    py::dict ellipsoids;
    // Stored as (a, f) tuples, a form that the ellipsoid parameter accepts as well, so an entry
    // can be passed back as it is.
    for (const auto& e : kEllipsoids) ellipsoids[e.name] = py::make_tuple(e.ellipsoid.a, e.ellipsoid.f);
    m.attr("ELLIPSOIDS") = ellipsoids;

    // The default is the string 'wgs84', which goes through the same lookup in ellipsoid_of as a
    // name given by the caller.
    m.def("geodetic", &geodetic, py::arg("r"), py::arg("ellipsoid") = "wgs84", py::kw_only(),
          py::arg("out") = py::none(), py::arg("workers") = py::none(),
          (std::string(R"(Geodetic latitude, longitude and height of Earth-fixed positions.

A closed form exact to round-off everywhere (Vermeille 2004, J. Geodesy
78, 94, with Karney's treatment near the centre, arXiv:1102.1215 app. B),
not an iteration: against a 50-digit solution, over 230 positions from
1 m off the centre to 400,000 km, the latitude was within 2.3e-16 rad
(8e-16 rad within 50 km of the centre) and the height within
3e-12 km * max(1, ``|r|`` / a).  Every finite position gives a finite
result, to the edges of the double range and on any (a, f): on the polar
axis the longitude is 0; at the centre the latitude is +pi/2 (-pi/2 when z
is -0.0) and the height -b, the nearer pole; the latitude has the sign of
z.  Within some 43 km of the centre the nearest
point of the ellipsoid moves fast with the position, so the latitude there
depends on the last bits of the position more than elsewhere.

Parameters
----------
r
    Earth-fixed (ITRF) positions, shape (..., 3), km.)") +
           kEllipsoidDoc + R"(
out
    A tuple (lat, lon, height) of arrays to write the results into and
    return (keyword only), in NumPy's convention for ufuncs: each None (a
    new array) or a float64 ndarray of exactly r.shape[:-1], writeable, of
    any strides, no two sharing memory (the columns of one array may be
    given).  An output may share memory with r: the result is that of new
    arrays.)" + kOutOverItselfDoc + kWorkersDoc + R"(

Returns
-------
lat : numpy.ndarray
    Geodetic latitude in [-pi/2, pi/2], rad: a new float64 array of shape
    r.shape[:-1] (or out[0]), as are lon and height.
lon : numpy.ndarray
    Longitude in (-pi, pi], rad.
height : numpy.ndarray
    Height along the ellipsoid's normal, km (the unit of a for an (a, f)
    pair), negative inside the ellipsoid.)" + kGeodesyRaisesDoc + R"(

Examples
--------
>>> import numpy as np
>>> import tellurix_np as tn
>>> lat, lon, height = tn.geodetic([[4000.0, 3000.0, 4500.0], [0.0, 0.0, 6356.7523142]])
>>> np.degrees(lat).round(6), height.round(6)
(array([42.168438, 90.      ]), array([358.269716,  -0.      ])))")
              .c_str());
    // The ellipsoid may be given by position here, as in geodetic, while to_enu and look_angles
    // take it by keyword alone.
    m.def("from_geodetic", &from_geodetic, py::arg("lat"), py::arg("lon"), py::arg("height"),
          py::arg("ellipsoid") = "wgs84", py::kw_only(), py::arg("out") = py::none(), py::arg("workers") = py::none(),
          (std::string(R"(Earth-fixed positions of geodetic coordinates: the inverse of geodetic.

((N + h) cos lat cos lon, (N + h) cos lat sin lon, (N (1 - e2) + h) sin lat)
with N = a / sqrt(1 - e2 sin^2 lat).

Parameters
----------
lat, lon
    Geodetic latitude and longitude, rad.
height
    Height above the ellipsoid, km.)") +
           kEllipsoidDoc + kOutDoc + kOutOverItselfDoc + kWorkersDoc + R"(

Returns
-------
numpy.ndarray
    Earth-fixed positions, km (the unit of a for an (a, f) pair): a new
    float64 array of the broadcast shape of lat, lon and height, with a
    last axis of 3 (or out).)" + kGeodesyRaisesDoc + R"(

Examples
--------
>>> import numpy as np
>>> import tellurix_np as tn
>>> tn.from_geodetic(np.radians(49.8713), np.radians(8.6227), 0.144).round(6)
array([4072.356674,  617.536469, 4853.685314]))")
              .c_str());
    // The docstring is a single literal with no shared paragraphs, so no temporary string is
    // needed.
    m.def("enu_matrix", &enu_matrix, py::arg("lat"), py::arg("lon"),
          R"(The east-north-up basis at geodetic latitude lat and longitude lon (rad).

Shape (..., 3, 3) of the broadcast shape of lat and lon; the rows are the
east, north and up unit vectors in the Earth-fixed frame, so that
r_enu = M @ (r - station):
east  = (-sin lon, cos lon, 0),
north = (-sin lat cos lon, -sin lat sin lon, cos lat),
up    = (cos lat cos lon, cos lat sin lon, sin lat), the ellipsoid's normal.

Parameters
----------
lat, lon
    Geodetic latitude and longitude, rad, broadcast together.

Returns
-------
numpy.ndarray
    A new float64 array of the broadcast shape followed by (3, 3).

Raises
------
ValueError
    A non-finite latitude or longitude, named by its flat index; shapes
    that do not broadcast.
TypeError
    Inputs that are not real numbers.

Examples
--------
>>> import tellurix_np as tn
>>> tn.enu_matrix(0.0, 0.0)  # on the equator at Greenwich: up is x
array([[-0.,  1.,  0.],
       [-0., -0.,  1.],
       [ 1.,  0.,  0.]]))");
    // Offers no workers parameter, in line with the single worker the function uses.
    m.def("to_enu", &to_enu, py::arg("r"), py::arg("lat"), py::arg("lon"), py::arg("height"), py::kw_only(),
          py::arg("v") = py::none(), py::arg("ellipsoid") = "wgs84", py::arg("out") = py::none(),
          (std::string(R"(Positions (and velocities) in the east-north-up frames of stations.

r_enu = M @ (r - station) and v_enu = M @ v, M = enu_matrix(lat, lon) and
station = from_geodetic(lat, lon, height), each element summed in the
order of its terms.

Parameters
----------)") + kStationDoc + kOutDoc + kOutOverItselfDoc + R"(

Returns
-------
r_enu : numpy.ndarray
    East, north and up components of the positions seen from the
    stations, in the unit of r: a new float64 array of the broadcast
    shape with a last axis of 3 (or out, out[0] with v).
v_enu : numpy.ndarray
    Only when v is given, as the second element of a tuple (r_enu, v_enu):
    the velocities in the same frames, in the unit of v.)" + kGeodesyRaisesDoc + R"(

Examples
--------
>>> import numpy as np
>>> import tellurix_np as tn
>>> tn.to_enu([4000.0, 3000.0, 4500.0], np.radians(40.0), np.radians(35.0), 0.05).round(3)
array([163.15 , 256.027, 351.367]))")
              .c_str());

    // Registers the type that look_angles casts its result to, which must have happened before the
    // first call. The lengths 3 and 6 are the two counts it produces, without and with rates.
    register_by_name<LookAnglesResult>(m, "LookAngles",
                                       "How stations see positions, one array per name: a.azimuth or "
                                       "a['azimuth'].  Its names cannot be set or deleted; it pickles and copies.",
                                       {std::begin(kLookNames), std::end(kLookNames)}, {3, 6});
    // Its out paragraph is written out here and not taken from kOutDoc, because the tuple has two
    // possible lengths and a fixed order of entries, that of kLookNames.
    m.def("look_angles", &look_angles, py::arg("r"), py::arg("lat"), py::arg("lon"), py::arg("height"),
          py::kw_only(), py::arg("v") = py::none(), py::arg("ellipsoid") = "wgs84", py::arg("out") = py::none(),
          py::arg("workers") = py::none(),
          (std::string(R"(Azimuth, elevation and range of Earth-fixed positions seen from stations.

Geometric directions: no refraction, no light time, no aberration.
Where the azimuth is undefined it is 0: at the zenith and nadir (the
elevation is then +-pi/2) and at zero range (elevation 0).  Rates that are
one-sided there are the limits along the motion: at zero range the range
rate is ``|v|`` and the angle rates 0; at the zenith and nadir the azimuth
rate is 0 and the elevation rate -+ ``|v_horizontal|`` / range.  Never NaN
for finite input: a value beyond the double range is +-inf.

Parameters
----------)") + kStationDoc + R"(
out
    A tuple of arrays to write the results into (keyword only), in
    NumPy's convention for ufuncs: (azimuth, elevation, range), with v
    also (range_rate, azimuth_rate, elevation_rate) after them; each None
    (a new array) or a float64 ndarray of exactly the broadcast shape,
    writeable, of any strides, no two sharing memory (the columns of one
    array may be given).  An output may share memory with an input: the
    result is that of new arrays.)" + kOutOverItselfDoc + kWorkersDoc + R"(

Returns
-------
LookAngles
    By name as attributes and items (a.azimuth, a['range']), float64
    arrays of the broadcast shape (the arrays of out where given):

    - azimuth: from north through east, [0, 2 pi), rad;
    - elevation: above the station's local horizon, the plane normal to
      the ellipsoid's normal, [-pi/2, pi/2], rad;
    - range: km (the unit of r);
    - with v also range_rate (km/s, positive receding), azimuth_rate and
      elevation_rate (rad/s).)" + kGeodesyRaisesDoc + R"(

Examples
--------
>>> import numpy as np
>>> import tellurix_np as tn
>>> station = np.radians(40.0), np.radians(35.0), 0.05  # lat, lon (rad), height (km)
>>> a = tn.look_angles([4000.0, 3000.0, 4500.0], *station, v=[-3.0, 6.0, 1.0])
>>> list(a)
['azimuth', 'elevation', 'range', 'range_rate', 'azimuth_rate', 'elevation_rate']
>>> np.degrees(a.elevation).round(4), a["range"].round(3)
(np.float64(49.172), np.float64(464.356)))")
              .c_str());
}

}  // namespace tellurix::arrays
