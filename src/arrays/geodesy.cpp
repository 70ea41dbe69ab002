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

const double* doubles(const py::array& a) { return static_cast<const double*>(a.data()); }

// ---- geodetic, from_geodetic --------------------------------------------

py::tuple geodetic(py::object r, py::object ellipsoid) {
    constexpr const char* kName = "geodetic";
    const Ellipsoid e = ellipsoid_of(kName, ellipsoid);
    const py::array r_in = vectors_in(kName, "r", r);
    const Shape shape = leading_shape(r_in);
    const std::size_t size = size_of(shape);
    const py::array r_buf = contiguous(r_in, with_axes(shape, {3}), "float64");
    py::array_t<double> lat = new_array<double>(shape), lon = new_array<double>(shape),
                        height = new_array<double>(shape);
    const double* rp = doubles(r_buf);
    double *lat_p = lat.mutable_data(), *lon_p = lon.mutable_data(), *h_p = height.mutable_data();
    const bool finite = in_blocks(size, [&](std::size_t first, std::size_t n) {
        bool ok = true;
        std::size_t k = first;
        for (; k + 4 <= first + n; k += 4) {
            double p[12];
            for (std::size_t j = 0; j < 12; ++j) p[j] = read_once(rp + 3 * k + j);
            geodesy::Geodetic g[4];
            geodesy::geodetic_of_4(e, p, g);
            for (std::size_t i = 0; i < 4; ++i) {
                ok &= finite3(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
                lat_p[k + i] = g[i].lat;
                lon_p[k + i] = g[i].lon;
                h_p[k + i] = g[i].height;
            }
        }
        for (; k < first + n; ++k) {
            const double x = read_once(rp + 3 * k), y = read_once(rp + 3 * k + 1), z = read_once(rp + 3 * k + 2);
            ok &= finite3(x, y, z);
            const geodesy::Geodetic g = geodesy::geodetic_of(e, x, y, z);
            lat_p[k] = g.lat;
            lon_p[k] = g.lon;
            h_p[k] = g.height;
        }
        return ok;
    });
    if (!finite) fail_non_finite(kName, {{"r", r_in}});
    return py::make_tuple(lat, lon, height);
}

}  // namespace

GeodeticInputs geodetic_inputs(const char* function, py::handle lat, py::handle lon, py::handle height) {
    GeodeticInputs g;
    g.lat_in = reals_in(function, "lat", lat);
    g.lon_in = reals_in(function, "lon", lon);
    g.h_in = reals_in(function, "height", height);
    g.shape = broadcast_shape(function, {"lat", "lon", "height"},
                              {shape_of(g.lat_in), shape_of(g.lon_in), shape_of(g.h_in)});
    g.size = size_of(g.shape);
    g.lat = contiguous(g.lat_in, g.shape, "float64");
    g.lon = contiguous(g.lon_in, g.shape, "float64");
    g.h = contiguous(g.h_in, g.shape, "float64");
    return g;
}

namespace {

py::array from_geodetic(py::object lat, py::object lon, py::object height, py::object ellipsoid) {
    constexpr const char* kName = "from_geodetic";
    const Ellipsoid e = ellipsoid_of(kName, ellipsoid);
    const GeodeticInputs in = geodetic_inputs(kName, lat, lon, height);
    py::array_t<double> out = new_array<double>(with_axes(in.shape, {3}));
    const double *lat_p = doubles(in.lat), *lon_p = doubles(in.lon), *h_p = doubles(in.h);
    double* q = out.mutable_data();
    const bool finite = in_blocks(in.size, [&](std::size_t first, std::size_t n) {
        bool ok = true;
        for (std::size_t k = first; k < first + n; ++k) {
            const double phi = read_once(lat_p + k), lambda = read_once(lon_p + k), h = read_once(h_p + k);
            ok &= finite3(phi, lambda, h);
            geodesy::position_of(e, phi, lambda, h, q + 3 * k);
        }
        return ok;
    });
    if (!finite) fail_non_finite(kName, {{"lat", in.lat_in}, {"lon", in.lon_in}, {"height", in.h_in}});
    return std::move(out);
}

// ---- The station's frame ---------------------------------------------------

py::array enu_matrix(py::object lat, py::object lon) {
    constexpr const char* kName = "enu_matrix";
    const GeodeticInputs in = geodetic_inputs(kName, lat, lon, py::float_(0.0));
    py::array_t<double> out = new_array<double>(with_axes(in.shape, {3, 3}));
    const double *lat_p = doubles(in.lat), *lon_p = doubles(in.lon);
    double* q = out.mutable_data();
    const bool finite = in_blocks(in.size, [&](std::size_t first, std::size_t n) {
        bool ok = true;
        for (std::size_t k = first; k < first + n; ++k) {
            const double phi = read_once(lat_p + k), lambda = read_once(lon_p + k);
            ok &= finite3(phi, lambda, 0.0);
            geodesy::enu_basis(phi, lambda, q + 9 * k, q + 9 * k + 3, q + 9 * k + 6);
        }
        return ok;
    });
    if (!finite) fail_non_finite(kName, {{"lat", in.lat_in}, {"lon", in.lon_in}});
    return std::move(out);
}

// Positions (and velocities) and the stations that see them, broadcast
// together.  Each station is made once when there are fewer stations than
// positions (`stations`, and `index`: the station of each position);
// otherwise each position's own station is made beside it.
struct Views {
    py::array r_in, v_in, r, v;
    GeodeticInputs sites;
    Shape shape;
    std::size_t size = 0;
    bool velocities = false;
    bool own_station = true;   // one station per position, made beside it
    std::vector<Station> stations;
    py::array index;           // the station of each position, where there are several
    const std::int64_t* idx = nullptr;
};

Views views_of(const char* function, const Ellipsoid& e, py::handle r, py::handle lat, py::handle lon,
               py::handle height, py::handle v) {
    Views w;
    w.velocities = !v.is_none();
    w.r_in = vectors_in(function, "r", r);
    if (w.velocities) w.v_in = vectors_in(function, "v", v);
    w.sites = geodetic_inputs(function, lat, lon, height);
    std::vector<const char*> names = {"r[..., :]", "the stations (lat, lon, height)"};
    std::vector<Shape> shapes = {leading_shape(w.r_in), w.sites.shape};
    if (w.velocities) {
        names.push_back("v[..., :]");
        shapes.push_back(leading_shape(w.v_in));
    }
    w.shape = broadcast_shape(function, names, shapes);
    w.size = size_of(w.shape);
    w.r = contiguous(w.r_in, with_axes(w.shape, {3}), "float64");
    if (w.velocities) w.v = contiguous(w.v_in, with_axes(w.shape, {3}), "float64");
    w.own_station = w.sites.shape == w.shape;
    if (w.own_station) return w;

    // Fewer stations than positions: each station once.
    const GeodeticInputs& s = w.sites;
    w.stations.resize(s.size);
    const double *lat_p = doubles(s.lat), *lon_p = doubles(s.lon), *h_p = doubles(s.h);
    Station* out = w.stations.data();
    const bool finite = in_blocks(s.size, [&](std::size_t first, std::size_t n) {
        bool ok = true;
        for (std::size_t k = first; k < first + n; ++k) {
            const double phi = read_once(lat_p + k), lambda = read_once(lon_p + k), h = read_once(h_p + k);
            ok &= finite3(phi, lambda, h);
            out[k] = geodesy::station_at(e, phi, lambda, h);
        }
        return ok;
    });
    if (!finite) fail_non_finite(function, {{"lat", s.lat_in}, {"lon", s.lon_in}, {"height", s.h_in}});
    if (s.size == 1) return w;  // the one station for every position
    py::module_ np = numpy();
    w.index = contiguous(
        np.attr("arange")(s.size, "dtype"_a = "int64").attr("reshape")(py::tuple(py::cast(s.shape))), w.shape,
        "int64");
    w.idx = static_cast<const std::int64_t*>(w.index.data());
    return w;
}

// body(k, station, r, v) for every position k, with its station; false when
// an input was not finite, which the caller reports.
template <class Body>
bool for_each_view(const Views& w, const Ellipsoid& e, Body&& body) {
    const double* rp = doubles(w.r);
    const double* vp = w.velocities ? doubles(w.v) : nullptr;
    const double *lat_p = doubles(w.sites.lat), *lon_p = doubles(w.sites.lon), *h_p = doubles(w.sites.h);
    return in_blocks(w.size, [&](std::size_t first, std::size_t n) {
        bool ok = true;
        Station own;
        for (std::size_t k = first; k < first + n; ++k) {
            const Station* station;
            if (!w.own_station) {
                station = &w.stations[w.idx != nullptr ? static_cast<std::size_t>(w.idx[k]) : 0];
            } else {
                const double phi = read_once(lat_p + k), lambda = read_once(lon_p + k), h = read_once(h_p + k);
                ok &= finite3(phi, lambda, h);
                own = geodesy::station_at(e, phi, lambda, h);
                station = &own;
            }
            const double r[3] = {read_once(rp + 3 * k), read_once(rp + 3 * k + 1), read_once(rp + 3 * k + 2)};
            ok &= finite3(r[0], r[1], r[2]);
            double v[3] = {0.0, 0.0, 0.0};
            if (vp != nullptr) {
                for (int c = 0; c < 3; ++c) v[c] = read_once(vp + 3 * k + c);
                ok &= finite3(v[0], v[1], v[2]);
            }
            body(k, *station, r, v);
        }
        return ok;
    });
}

[[noreturn]] void fail_view(const char* function, const Views& w) {
    std::vector<std::pair<const char*, py::array>> inputs = {
        {"r", w.r_in}, {"lat", w.sites.lat_in}, {"lon", w.sites.lon_in}, {"height", w.sites.h_in}};
    if (w.velocities) inputs.emplace_back("v", w.v_in);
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
    const bool finite = for_each_view(w, e, [&](std::size_t k, const Station& s, const double* rk, const double* vk) {
        geodesy::local_of(s, rk, rq + 3 * k);
        if (vq != nullptr) geodesy::local_direction_of(s, vk, vq + 3 * k);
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
    // Views are gathered four at a time (local vectors and rates) and their
    // angles made together; the last few alone.
    constexpr std::size_t kLanes = 4;
    std::size_t index[kLanes];
    double local[3 * kLanes], local_rate[3 * kLanes];
    std::size_t held = 0;
    const auto emit = [&](std::size_t i, const geodesy::LookAngles& a) {
        const std::size_t k = index[i];
        out[0][k] = a.azimuth;
        out[1][k] = a.elevation;
        out[2][k] = a.range;
        if (!rates) return;
        const geodesy::LookRates d = geodesy::look_rates_of(local + 3 * i, local_rate + 3 * i, a);
        out[3][k] = d.range_rate;
        out[4][k] = d.azimuth_rate;
        out[5][k] = d.elevation_rate;
    };
    const bool finite = for_each_view(w, e, [&](std::size_t k, const Station& s, const double* rk, const double* vk) {
        index[held] = k;
        geodesy::local_of(s, rk, local + 3 * held);
        if (rates) geodesy::local_direction_of(s, vk, local_rate + 3 * held);
        if (++held < kLanes) return;
        geodesy::LookAngles a[kLanes];
        geodesy::look_angles_of_4(local, a);
        for (std::size_t i = 0; i < kLanes; ++i) emit(i, a[i]);
        held = 0;
    });
    for (std::size_t i = 0; i < held; ++i) emit(i, geodesy::look_angles_of(local + 3 * i));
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
    station is made once when there are fewer stations than positions.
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

}  // namespace

void register_geodesy(py::module_& m) {
    py::dict ellipsoids;
    for (const auto& e : kEllipsoids) ellipsoids[e.name] = py::make_tuple(e.ellipsoid.a, e.ellipsoid.f);
    m.attr("ELLIPSOIDS") = ellipsoids;

    m.def("geodetic", &geodetic, py::arg("r"), py::arg("ellipsoid") = "wgs84",
          (std::string(R"(Geodetic latitude, longitude and height of Earth-fixed positions.

Returns (lat, lon, height): new float64 arrays of shape r.shape[:-1];
latitude in [-pi/2, pi/2] and longitude in (-pi, pi], rad; height along
the ellipsoid's normal, km (the unit of a for an (a, f) pair), negative
inside the ellipsoid.

A closed form exact to round-off everywhere (Vermeille 2004, J. Geodesy
78, 94, with Karney's treatment near the centre, arXiv:1102.1215 app. B),
not an iteration: against a 50-digit solution, over 230 positions from
1 m off the centre to 400,000 km, the latitude was within 2.3e-16 rad
(8e-16 rad within 50 km of the centre) and the height within
3e-12 km * max(1, |r| / a).  Every finite position gives a finite
result: on the polar axis the longitude is 0; at the centre the latitude
is +pi/2 (-pi/2 when z is -0.0) and the height -b, the nearer pole; the
latitude has the sign of z.  Within some 43 km of the centre the nearest
point of the ellipsoid moves fast with the position, so the latitude there
depends on the last bits of the position more than elsewhere.

Parameters
----------
r
    Earth-fixed (ITRF) positions, shape (..., 3), km.)") +
           kEllipsoidDoc)
              .c_str());
    m.def("from_geodetic", &from_geodetic, py::arg("lat"), py::arg("lon"), py::arg("height"),
          py::arg("ellipsoid") = "wgs84",
          (std::string(R"(Earth-fixed positions of geodetic coordinates: the inverse of geodetic.

((N + h) cos lat cos lon, (N + h) cos lat sin lon, (N (1 - e2) + h) sin lat)
with N = a / sqrt(1 - e2 sin^2 lat): a new float64 array of the broadcast
shape of lat, lon and height, with a last axis of 3, km.

Parameters
----------
lat, lon
    Geodetic latitude and longitude, rad.
height
    Height above the ellipsoid, km.)") +
           kEllipsoidDoc)
              .c_str());
    m.def("enu_matrix", &enu_matrix, py::arg("lat"), py::arg("lon"),
          R"(The east-north-up basis at geodetic latitude lat and longitude lon (rad).

Shape (..., 3, 3) of the broadcast shape of lat and lon; the rows are the
east, north and up unit vectors in the Earth-fixed frame, so that
r_enu = M @ (r - station):
east  = (-sin lon, cos lon, 0),
north = (-sin lat cos lon, -sin lat sin lon, cos lat),
up    = (cos lat cos lon, cos lat sin lon, sin lat), the ellipsoid's normal.)");
    m.def("to_enu", &to_enu, py::arg("r"), py::arg("lat"), py::arg("lon"), py::arg("height"), py::kw_only(),
          py::arg("v") = py::none(), py::arg("ellipsoid") = "wgs84",
          (std::string(R"(Positions (and velocities) in the east-north-up frames of stations.

r_enu = M @ (r - station) and v_enu = M @ v, M = enu_matrix(lat, lon) and
station = from_geodetic(lat, lon, height), each element summed in the
order of its terms.  Returns r_enu, or (r_enu, v_enu) when v is given: new
float64 arrays of the broadcast shape with a last axis of 3.

Parameters
----------)") + kStationDoc)
              .c_str());

    register_by_name<LookAnglesResult>(m, "LookAngles",
                                       "How stations see positions, one array per name: a.azimuth or "
                                       "a['azimuth'].  Its names cannot be set or deleted; it pickles and copies.",
                                       {std::begin(kLookNames), std::end(kLookNames)}, {3, 6});
    m.def("look_angles", &look_angles, py::arg("r"), py::arg("lat"), py::arg("lon"), py::arg("height"),
          py::kw_only(), py::arg("v") = py::none(), py::arg("ellipsoid") = "wgs84",
          (std::string(R"(Azimuth, elevation and range of Earth-fixed positions seen from stations.

Returns a LookAngles object holding, by name as attributes and items,
float64 arrays of the broadcast shape:
azimuth (from north through east, [0, 2 pi), rad), elevation (above the
station's local horizon, the plane normal to the ellipsoid's normal,
[-pi/2, pi/2], rad), range (km); with v also range_rate (km/s),
azimuth_rate and elevation_rate (rad/s).

Geometric directions: no refraction, no light time, no aberration.
Where the azimuth is undefined it is 0: at the zenith and nadir (the
elevation is then +-pi/2) and at zero range (elevation 0).  Rates that are
one-sided there are the limits along the motion: at zero range the range
rate is |v| and the angle rates 0; at the zenith and nadir the azimuth
rate is 0 and the elevation rate -+|v_horizontal| / range.

Parameters
----------)") + kStationDoc)
              .c_str());
}

}  // namespace tellurix::arrays
