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
#include "../geodesy/geodetic.hpp"
#include "../geodesy/station.hpp"
#include "by_name.hpp"
#include "common.hpp"
#include "geodesy.hpp"
#include "module_parts.hpp"
#include "strided.hpp"

namespace tellurix::arrays {

using namespace pybind11::literals;

namespace {

using geodesy::Ellipsoid;
using geodesy::Station;

struct NamedEllipsoid {
    const char* name;
    Ellipsoid ellipsoid;
};
constexpr NamedEllipsoid kEllipsoids[] = {
    {"wgs84", geodesy::kWgs84}, {"grs80", geodesy::kGrs80}, {"wgs72", geodesy::kWgs72}};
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
    const py::array pair = real_array(function, "ellipsoid", obj,
                                      std::string("one of ").append(kEllipsoidList).append(" or an (a, f) pair of real numbers").c_str());
    if (pair.ndim() != 1 || pair.shape(0) != 2) {
        fail(PyExc_ValueError, where + "ellipsoid must be a name or an (a, f) pair, got shape " +
                                   shape_text(shape_of(pair)));
    }
    const py::array_t<double> values = contiguous(pair, {2}, "float64");
    const double a = values.at(0), f = values.at(1);
    if (!(a > 0.0 && std::isfinite(a))) {
        fail(PyExc_ValueError, where + "the ellipsoid's equatorial radius a must be a finite number > 0, got " +
                                   float_text(a));
    }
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
    bool finite = true, interrupted = false;
    {
        py::gil_scoped_release unlocked;
        PendingSignals signals;
        for (std::size_t first = 0; first < size && finite; first += kBlock) {
            if (signals.raised()) {
                interrupted = true;
                break;
            }
            finite = body(first, size - first < kBlock ? size - first : kBlock);
        }
    }
    if (interrupted) throw py::error_already_set();
    return finite;
}

}  // namespace

// ValueError for the first non-finite element among the named inputs.
[[noreturn]] void fail_non_finite(const char* function,
                                  const std::vector<std::pair<const char*, py::array>>& inputs) {
    py::module_ np = numpy();
    for (const auto& [name, a] : inputs) {
        const py::array flat = np.attr("ravel")(a).attr("astype")("float64");
        const py::array bad = np.attr("flatnonzero")(np.attr("logical_not")(np.attr("isfinite")(flat)));
        if (bad.size() == 0) continue;
        const py::ssize_t k = bad.attr("__getitem__")(0).cast<py::ssize_t>();
        fail(PyExc_ValueError, std::string(function) + ": " + name + " must be finite; it holds " +
                                   float_text(flat.attr("__getitem__")(k).cast<double>()) + " at flat index " +
                                   std::to_string(k));
    }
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

py::tuple geodetic(py::object r, py::object ellipsoid) {
    constexpr const char* kName = "geodetic";
    const Ellipsoid e = ellipsoid_of(kName, ellipsoid);
    const py::array r_in = vectors_in(kName, "r", r);
    const Shape shape = leading_shape(r_in);
    const std::size_t size = size_of(shape);
    py::array_t<double> lat = new_array<double>(shape), lon = new_array<double>(shape),
                        height = new_array<double>(shape);
    const double* rp = doubles(r_in);
    const std::ptrdiff_t component = r_in.strides(r_in.ndim() - 1) / static_cast<py::ssize_t>(sizeof(double));
    StridedWalk walk(shape);
    const std::size_t r_at = walk.add(steps_of(r_in, shape, true));
    double *lat_p = lat.mutable_data(), *lon_p = lon.mutable_data(), *h_p = height.mutable_data();
    const bool finite = in_blocks(size, [&](std::size_t first, std::size_t n) {
        double p[3 * kBlock];
        bool ok = true;
        for (std::size_t i = 0; i < n; ++i, walk.advance()) {
            const double* at = rp + walk[r_at];
            for (int c = 0; c < 3; ++c) p[3 * i + c] = read_once(at + c * component);
            ok &= finite3(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
        }
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            geodesy::Geodetic g[4];
            geodesy::geodetic_of_4(e, p + 3 * i, g);
            for (std::size_t j = 0; j < 4; ++j) {
                lat_p[first + i + j] = g[j].lat;
                lon_p[first + i + j] = g[j].lon;
                h_p[first + i + j] = g[j].height;
            }
        }
        for (; i < n; ++i) {
            const geodesy::Geodetic g = geodesy::geodetic_of(e, p[3 * i], p[3 * i + 1], p[3 * i + 2]);
            lat_p[first + i] = g.lat;
            lon_p[first + i] = g.lon;
            h_p[first + i] = g.height;
        }
        return ok;
    });
    if (!finite) fail_non_finite(kName, {{"r", r_in}});
    return py::make_tuple(lat, lon, height);
}

}  // namespace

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

GeodeticSlots add_geodetic(StridedWalk& walk, const GeodeticInputs& g, const Shape& shape) {
    return {walk.add(steps_of(g.lat, shape, false)), walk.add(steps_of(g.lon, shape, false)),
            walk.add(steps_of(g.h, shape, false))};
}

// The latitude, longitude and height at the walk's place, each read once.
inline void read_geodetic(const GeodeticInputs& g, const StridedWalk& walk, const GeodeticSlots& at, double& phi,
                          double& lambda, double& h) {
    phi = read_once(doubles(g.lat) + walk[at.lat]);
    lambda = read_once(doubles(g.lon) + walk[at.lon]);
    h = read_once(doubles(g.h) + walk[at.h]);
}

py::array from_geodetic(py::object lat, py::object lon, py::object height, py::object ellipsoid) {
    constexpr const char* kName = "from_geodetic";
    const Ellipsoid e = ellipsoid_of(kName, ellipsoid);
    const GeodeticInputs in = geodetic_inputs(kName, lat, lon, height);
    py::array_t<double> out = new_array<double>(with_axes(in.shape, {3}));
    StridedWalk walk(in.shape);
    const GeodeticSlots at = add_geodetic(walk, in, in.shape);
    double* q = out.mutable_data();
    const bool finite = in_blocks(in.size, [&](std::size_t first, std::size_t n) {
        double phi[kBlock], lambda[kBlock], h[kBlock];
        bool ok = true;
        for (std::size_t i = 0; i < n; ++i, walk.advance()) {
            read_geodetic(in, walk, at, phi[i], lambda[i], h[i]);
            ok &= finite3(phi[i], lambda[i], h[i]);
        }
        for (std::size_t i = 0; i < n; ++i) geodesy::position_of(e, phi[i], lambda[i], h[i], q + 3 * (first + i));
        return ok;
    });
    if (!finite) fail_non_finite(kName, {{"lat", in.lat}, {"lon", in.lon}, {"height", in.h}});
    return std::move(out);
}

// ---- The station's frame ---------------------------------------------------

py::array enu_matrix(py::object lat, py::object lon) {
    constexpr const char* kName = "enu_matrix";
    const GeodeticInputs in = geodetic_inputs(kName, lat, lon, py::float_(0.0));
    py::array_t<double> out = new_array<double>(with_axes(in.shape, {3, 3}));
    StridedWalk walk(in.shape);
    const GeodeticSlots at = add_geodetic(walk, in, in.shape);
    double* q = out.mutable_data();
    const bool finite = in_blocks(in.size, [&](std::size_t first, std::size_t n) {
        double phi[kBlock], lambda[kBlock], h[kBlock];
        bool ok = true;
        for (std::size_t i = 0; i < n; ++i, walk.advance()) {
            read_geodetic(in, walk, at, phi[i], lambda[i], h[i]);
            ok &= finite3(phi[i], lambda[i], 0.0);
        }
        for (std::size_t i = 0; i < n; ++i) {
            double* m = q + 9 * (first + i);
            geodesy::enu_basis(phi[i], lambda[i], m, m + 3, m + 6);
        }
        return ok;
    });
    if (!finite) fail_non_finite(kName, {{"lat", in.lat}, {"lon", in.lon}});
    return std::move(out);
}

// Positions (and velocities) and the stations that see them, broadcast
// together, each read in place.  Where the stations are few against the
// views (each serves kViewsPerStation views or more on average), each is
// made once, and a view finds its station by its flat index in the
// stations' broadcast shape, computed along the walk; otherwise each view's
// station is made beside it.
struct Views {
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

Views views_of(const char* function, const Ellipsoid& e, py::handle r, py::handle lat, py::handle lon,
               py::handle height, py::handle v) {
    Views w;
    w.velocities = !v.is_none();
    w.r = vectors_in(function, "r", r);
    if (w.velocities) w.v = vectors_in(function, "v", v);
    w.sites = geodetic_inputs(function, lat, lon, height);
    std::vector<const char*> names = {"r[..., :]", "the stations (lat, lon, height)"};
    std::vector<Shape> shapes = {leading_shape(w.r), w.sites.shape};
    if (w.velocities) {
        names.push_back("v[..., :]");
        shapes.push_back(leading_shape(w.v));
    }
    w.shape = broadcast_shape(function, names, shapes);
    w.size = size_of(w.shape);
    const GeodeticInputs& s = w.sites;
    if (s.size == 0 || s.size > w.size / kViewsPerStation) return w;

    // Few stations: each once, read in place over their own broadcast shape.
    w.stations.resize(s.size);
    StridedWalk walk(s.shape);
    const GeodeticSlots at = add_geodetic(walk, s, s.shape);
    Station* out = w.stations.data();
    const bool finite = in_blocks(s.size, [&](std::size_t first, std::size_t n) {
        bool ok = true;
        for (std::size_t k = first; k < first + n; ++k, walk.advance()) {
            double phi, lambda, h;
            read_geodetic(s, walk, at, phi, lambda, h);
            ok &= finite3(phi, lambda, h);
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
    const Station* station;
    double r[3], v[3];
};

// body(first, n, views) for each block of views, with each view's station;
// false when an input was not finite, which the caller reports.
template <class Body>
bool for_each_view(const Views& w, const Ellipsoid& e, Body&& body) {
    StridedWalk walk(w.shape);
    const std::size_t r_at = walk.add(steps_of(w.r, w.shape, true));
    const std::size_t v_at = w.velocities ? walk.add(steps_of(w.v, w.shape, true)) : 0;
    const bool shared = !w.stations.empty();
    const std::size_t station_at = shared ? walk.add(flat_index_steps(w.shape, w.sites.shape)) : 0;
    const GeodeticSlots site_at = shared ? GeodeticSlots{} : add_geodetic(walk, w.sites, w.shape);
    const double* rp = doubles(w.r);
    const double* vp = w.velocities ? doubles(w.v) : nullptr;
    const auto component = [](const py::array& a) {
        return a.strides(a.ndim() - 1) / static_cast<py::ssize_t>(sizeof(double));
    };
    const std::ptrdiff_t r_component = component(w.r), v_component = w.velocities ? component(w.v) : 0;
    return in_blocks(w.size, [&](std::size_t first, std::size_t n) {
        bool ok = true;
        View views[kBlock];
        Station own[kBlock];
        for (std::size_t i = 0; i < n; ++i, walk.advance()) {
            View& view = views[i];
            if (shared) {
                view.station = &w.stations[static_cast<std::size_t>(walk[station_at])];
            } else {
                double phi, lambda, h;
                read_geodetic(w.sites, walk, site_at, phi, lambda, h);
                ok &= finite3(phi, lambda, h);
                own[i] = geodesy::station_at(e, phi, lambda, h);
                view.station = &own[i];
            }
            for (int c = 0; c < 3; ++c) view.r[c] = read_once(rp + walk[r_at] + c * r_component);
            ok &= finite3(view.r[0], view.r[1], view.r[2]);
            for (int c = 0; c < 3; ++c) view.v[c] = vp ? read_once(vp + walk[v_at] + c * v_component) : 0.0;
            ok &= finite3(view.v[0], view.v[1], view.v[2]);
        }
        body(first, n, static_cast<const View*>(views));
        return ok;
    });
}

[[noreturn]] void fail_view(const char* function, const Views& w) {
    std::vector<std::pair<const char*, py::array>> inputs = {
        {"r", w.r}, {"lat", w.sites.lat}, {"lon", w.sites.lon}, {"height", w.sites.h}};
    if (w.velocities) inputs.emplace_back("v", w.v);
    fail_non_finite(function, inputs);
}

py::object to_enu(py::object r, py::object lat, py::object lon, py::object height, py::object v,
                  py::object ellipsoid) {
    constexpr const char* kName = "to_enu";
    const Ellipsoid e = ellipsoid_of(kName, ellipsoid);
    const Views w = views_of(kName, e, r, lat, lon, height, v);
    py::array_t<double> r_out = new_array<double>(with_axes(w.shape, {3}));
    py::array_t<double> v_out;
    if (w.velocities) v_out = new_array<double>(with_axes(w.shape, {3}));
    double* rq = r_out.mutable_data();
    double* vq = w.velocities ? v_out.mutable_data() : nullptr;
    const bool finite = for_each_view(w, e, [&](std::size_t first, std::size_t n, const View* views) {
        for (std::size_t i = 0; i < n; ++i) {
            // A component beyond the double range is +-inf, never NaN.
            double* out = rq + 3 * (first + i);
            const int m = geodesy::scaled_local_of(*views[i].station, views[i].r, out);
            for (int c = 0; m != 0 && c < 3; ++c) out[c] = std::ldexp(out[c], m);
            if (vq == nullptr) continue;
            out = vq + 3 * (first + i);
            const int mv = geodesy::scaled_local_direction_of(*views[i].station, views[i].v, out);
            for (int c = 0; mv != 0 && c < 3; ++c) out[c] = std::ldexp(out[c], mv);
        }
    });
    if (!finite) fail_view(kName, w);
    if (!w.velocities) return std::move(r_out);
    return py::make_tuple(r_out, v_out);
}

// ---- look_angles ---------------------------------------------------------

// What look_angles returns: azimuth, elevation and range, and with
// velocities their rates, by name.
struct LookAnglesResult : ArraysByName {};
constexpr NamedArray kLookNames[] = {{"azimuth", "float64"},      {"elevation", "float64"},
                                     {"range", "float64"},        {"range_rate", "float64"},
                                     {"azimuth_rate", "float64"}, {"elevation_rate", "float64"}};

py::object look_angles(py::object r, py::object lat, py::object lon, py::object height, py::object v,
                       py::object ellipsoid) {
    constexpr const char* kName = "look_angles";
    const Ellipsoid e = ellipsoid_of(kName, ellipsoid);
    const Views w = views_of(kName, e, r, lat, lon, height, v);
    const std::size_t count = w.velocities ? 6 : 3;
    std::vector<py::array_t<double>> arrays;
    double* out[6] = {};
    for (std::size_t i = 0; i < count; ++i) {
        arrays.push_back(new_array<double>(w.shape));
        out[i] = arrays.back().mutable_data();
    }
    const bool rates = w.velocities;
    // The angles of a local vector (e, n, u) * 2^m and their rates for the
    // local velocity rate * 2^mv, into the outputs at k.
    const auto emit = [&](std::size_t k, const double* local, int m, const double* rate, int mv,
                          geodesy::LookAngles a) {
        const bool scaled = m != 0 || mv != 0;
        out[0][k] = a.azimuth;
        out[1][k] = a.elevation;
        out[2][k] = scaled ? std::ldexp(a.range, m) : a.range;
        if (!rates) return;
        const geodesy::LookRates d = geodesy::look_rates_of(local, rate, a);
        out[3][k] = scaled ? std::ldexp(d.range_rate, mv) : d.range_rate;
        out[4][k] = scaled ? std::ldexp(d.azimuth_rate, mv - m) : d.azimuth_rate;
        out[5][k] = scaled ? std::ldexp(d.elevation_rate, mv - m) : d.elevation_rate;
    };
    const bool finite = for_each_view(w, e, [&](std::size_t first, std::size_t n, const View* views) {
        // Views four at a time (their angles made together); a view whose
        // local vectors had to be scaled, and the last few, alone.
        constexpr std::size_t kLanes = 4;
        double local[3 * kBlock], local_rate[3 * kBlock];
        std::size_t held[kLanes];
        std::size_t count_held = 0;
        for (std::size_t i = 0; i < n; ++i) {
            double* l = local + 3 * i;
            double* lr = local_rate + 3 * i;
            const int m = geodesy::scaled_local_of(*views[i].station, views[i].r, l);
            const int mv = rates ? geodesy::scaled_local_direction_of(*views[i].station, views[i].v, lr) : 0;
            if (m != 0 || mv != 0) {
                emit(first + i, l, m, lr, mv, geodesy::look_angles_of(l));
                continue;
            }
            held[count_held++] = i;
            if (count_held < kLanes) continue;
            double four[3 * kLanes];
            for (std::size_t j = 0; j < kLanes; ++j) {
                for (int c = 0; c < 3; ++c) four[3 * j + c] = local[3 * held[j] + c];
            }
            geodesy::LookAngles a[kLanes];
            geodesy::look_angles_of_4(four, a);
            for (std::size_t j = 0; j < kLanes; ++j) {
                emit(first + held[j], local + 3 * held[j], 0, local_rate + 3 * held[j], 0, a[j]);
            }
            count_held = 0;
        }
        for (std::size_t j = 0; j < count_held; ++j) {
            const double* l = local + 3 * held[j];
            emit(first + held[j], l, 0, local_rate + 3 * held[j], 0, geodesy::look_angles_of(l));
        }
    });
    if (!finite) fail_view(kName, w);
    LookAnglesResult result;
    result.arrays.assign(arrays.begin(), arrays.end());
    return py::cast(std::move(result));
}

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

const char* const kEllipsoidDoc = R"(
ellipsoid
    'wgs84' (the default; ITRF positions from transform are to be read on
    WGS 84), 'grs80', 'wgs72' (SGP4's own constants), or an (a, f) pair:
    equatorial radius a > 0 in the unit of the positions, flattening
    0 <= f < 1.)";

// The Raises section of the functions that take positions or stations.
const char* const kGeodesyRaisesDoc = R"(

Raises
------
ValueError
    A non-finite input, named by its argument and flat index; a last axis
    of r or v that is not 3; shapes that do not broadcast; an unknown
    ellipsoid name (the message lists the three), or an (a, f) pair whose
    a is not a finite number > 0 or whose f is not in [0, 1).
TypeError
    Inputs that are not real numbers (strings, booleans, objects).
KeyboardInterrupt
    Ctrl-C, between blocks of a long call.)";

}  // namespace

void register_geodesy(py::module_& m) {
    py::dict ellipsoids;
    for (const auto& e : kEllipsoids) ellipsoids[e.name] = py::make_tuple(e.ellipsoid.a, e.ellipsoid.f);
    m.attr("ELLIPSOIDS") = ellipsoids;

    m.def("geodetic", &geodetic, py::arg("r"), py::arg("ellipsoid") = "wgs84",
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

Returns
-------
lat : numpy.ndarray
    Geodetic latitude in [-pi/2, pi/2], rad: a new float64 array of shape
    r.shape[:-1], as are lon and height.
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
    m.def("from_geodetic", &from_geodetic, py::arg("lat"), py::arg("lon"), py::arg("height"),
          py::arg("ellipsoid") = "wgs84",
          (std::string(R"(Earth-fixed positions of geodetic coordinates: the inverse of geodetic.

((N + h) cos lat cos lon, (N + h) cos lat sin lon, (N (1 - e2) + h) sin lat)
with N = a / sqrt(1 - e2 sin^2 lat).

Parameters
----------
lat, lon
    Geodetic latitude and longitude, rad.
height
    Height above the ellipsoid, km.)") +
           kEllipsoidDoc + R"(

Returns
-------
numpy.ndarray
    Earth-fixed positions, km (the unit of a for an (a, f) pair): a new
    float64 array of the broadcast shape of lat, lon and height, with a
    last axis of 3.)" + kGeodesyRaisesDoc + R"(

Examples
--------
>>> import numpy as np
>>> import tellurix_np as tn
>>> tn.from_geodetic(np.radians(49.8713), np.radians(8.6227), 0.144).round(6)
array([4072.356674,  617.536469, 4853.685314]))")
              .c_str());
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
    m.def("to_enu", &to_enu, py::arg("r"), py::arg("lat"), py::arg("lon"), py::arg("height"), py::kw_only(),
          py::arg("v") = py::none(), py::arg("ellipsoid") = "wgs84",
          (std::string(R"(Positions (and velocities) in the east-north-up frames of stations.

r_enu = M @ (r - station) and v_enu = M @ v, M = enu_matrix(lat, lon) and
station = from_geodetic(lat, lon, height), each element summed in the
order of its terms.

Parameters
----------)") + kStationDoc + R"(

Returns
-------
r_enu : numpy.ndarray
    East, north and up components of the positions seen from the
    stations, in the unit of r: a new float64 array of the broadcast
    shape with a last axis of 3.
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

    register_by_name<LookAnglesResult>(m, "LookAngles",
                                       "How stations see positions, one array per name: a.azimuth or "
                                       "a['azimuth'].  Its names cannot be set or deleted; it pickles and copies.",
                                       {std::begin(kLookNames), std::end(kLookNames)}, {3, 6});
    m.def("look_angles", &look_angles, py::arg("r"), py::arg("lat"), py::arg("lon"), py::arg("height"),
          py::kw_only(), py::arg("v") = py::none(), py::arg("ellipsoid") = "wgs84",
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

Returns
-------
LookAngles
    By name as attributes and items (a.azimuth, a['range']), float64
    arrays of the broadcast shape:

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
