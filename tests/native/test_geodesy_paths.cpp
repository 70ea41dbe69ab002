// The geodesy of many points at once, by both builds (two lanes of the
// baseline instruction set, four of AVX2), against the one-point functions,
// bit for bit: geodetic coordinates of positions on every path of the
// closed form (the usual one, near the centre, inside the evolute, on the
// axis, far away, at the ends of the double range), Earth-fixed positions
// (latitudes and longitudes beyond the sine's reduction included), and look
// angles with their rates (zenith, zero range, vectors needing scaling) and
// the local vectors of positions and velocities seen from stations, on
// spans of every length modulo 4 and at every offset.  The AVX2 build is
// left out (and said so) on a processor without AVX2.  Prints every failure
// and exits non-zero if any.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "geodesy/ellipsoid.hpp"
#include "geodesy/geodesy_paths.hpp"
#include "geodesy/geodetic.hpp"
#include "geodesy/station.hpp"

namespace {

using namespace tellurix::geodesy;

int failures = 0;

// Compares bit patterns, so 0.0 and -0.0 differ and a NaN equals a NaN with the same bits; the ==
// operator would answer the other way in both cases.
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Counts each mismatch but prints just the first 20, so the total at the end of main can exceed
// the lines shown.
void report(const char* build, const char* what, std::size_t i, double got, double want) {
    if (++failures <= 20) std::printf("%s %s [%zu]: %.17g, alone %.17g\n", build, what, i, got, want);
}

using Geodetics = void (*)(const Ellipsoid&, const double*, const double*, const double*, std::size_t, double*,
                           double*, double*);
using Positions = Geodetics;
using Looks = void (*)(const double*, const double*, const double*, const double*, const double*, const double*,
                       std::size_t, double* const*);
using Locals = void (*)(const Station* const*, const double* const*, bool, std::size_t, double* const*);

// One column per coordinate, as the many-point functions take them; da, db and dc hold the rates
// of a, b and c.
struct Points {
    std::vector<double> a, b, c, da, db, dc;
};

// N runs of count doubles for a path to write into, and their pointers.
template <int N>
struct Columns {
    std::vector<double> got[N];
    double* out[N];
    // out points into the buffers of got, so resizing a column, or using a copy of the object,
    // would leave the pointers aimed at the wrong memory.
    explicit Columns(std::size_t count) {
        for (int c = 0; c < N; ++c) {
            got[c].assign(count, 0.0);
            out[c] = got[c].data();
        }
    }
};

// Calls check(first, count) for spans starting at offsets 0 to 3, with each span lying wholly
// within size.
template <class Check>
void each_span(std::size_t size, Check&& check) {
    for (std::size_t first = 0; first < 4 && first < size; ++first) {
        // Counts run 0, 1, ... 9, then 46, 83, 120 and so on. Since 37 is 1 modulo 4, the long
        // spans also change their remainder at each step: 46 leaves 2, 83 leaves 3, 120 leaves 0.
        for (std::size_t count = 0; first + count <= size; count += count < 9 ? 1 : 37) check(first, count);
    }
}

void check_locals(const char* name, Locals locals, const Points& xyz, const Points& llh) {
    // Each vector seen from a station of its own (llh cycled).
    std::vector<Station> stations;
    for (std::size_t k = 0; k < xyz.a.size(); ++k) {
        // With 126 stations' worth of coordinates, vector 126 takes the coordinates of entry 0
        // again.
        const std::size_t j = k % llh.a.size();
        stations.push_back(station_at(kWgs84, llh.a[j], llh.b[j], llh.c[j]));
    }
    std::vector<const Station*> at;
    // Addresses are taken only once stations is complete; growing the vector afterwards could move
    // its elements and leave these pointers dangling.
    for (const Station& s : stations) at.push_back(&s);
    // The flag picks the one-point reference: local_of when true, local_direction_of when false.
    for (const bool from : {false, true}) {
        each_span(xyz.a.size(), [&](std::size_t first, std::size_t count) {
            Columns<3> columns(count);
            const std::vector<double>(&got)[3] = columns.got;
            const double* in[3] = {xyz.a.data() + first, xyz.b.data() + first, xyz.c.data() + first};
            // Stations and vectors are both advanced by first, so result i belongs to vector first
            // + i and to the station with that same index.
            locals(at.data() + first, in, from, count, columns.out);
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t k = first + i;
                const double v[3] = {xyz.a[k], xyz.b[k], xyz.c[k]};
                double want[3];
                if (from) {
                    local_of(stations[k], v, want);
                } else {
                    local_direction_of(stations[k], v, want);
                }
                for (int c = 0; c < 3; ++c) {
                    // The printed index packs vector and component: 17 is vector 5, component 2.
                    if (!same(got[c][i], want[c])) report(name, "local vector", k * 3 + c, got[c][i], want[c]);
                }
            }
        });
    }
}

// Runs one build's three functions over spans of the points and compares each result with the
// one-point function called on the same input.
void check(const char* name, Geodetics geodetic, Positions positions, Looks looks, const Points& xyz,
           const Points& llh, const Points& enu) {
    for (const Ellipsoid& e : {kWgs84, ellipsoid(1.0, 0.5), ellipsoid(6371.0, 0.0)}) {
        each_span(xyz.a.size(), [&](std::size_t first, std::size_t count) {
            // Sized to exactly count, so a write past the span leaves the buffer. For a count of 0
            // the vectors are empty and data() may be null, which a build has to accept.
            std::vector<double> lat(count), lon(count), h(count);
            geodetic(e, xyz.a.data() + first, xyz.b.data() + first, xyz.c.data() + first, count, lat.data(), lon.data(),
                     h.data());
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t k = first + i;
                const Geodetic g = geodetic_of(e, xyz.a[k], xyz.b[k], xyz.c[k]);
                if (!same(lat[i], g.lat)) report(name, "lat", k, lat[i], g.lat);
                if (!same(lon[i], g.lon)) report(name, "lon", k, lon[i], g.lon);
                if (!same(h[i], g.height)) report(name, "height", k, h[i], g.height);
            }
        });
        each_span(llh.a.size(), [&](std::size_t first, std::size_t count) {
            std::vector<double> x(count), y(count), z(count);
            positions(e, llh.a.data() + first, llh.b.data() + first, llh.c.data() + first, count, x.data(), y.data(),
                      z.data());
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t k = first + i;
                double want[3];
                position_of(e, llh.a[k], llh.b[k], llh.c[k], want);
                if (!same(x[i], want[0])) report(name, "x", k, x[i], want[0]);
                if (!same(y[i], want[1])) report(name, "y", k, y[i], want[1]);
                if (!same(z[i], want[2])) report(name, "z", k, z[i], want[2]);
            }
        });
    }
    // Look angles take no ellipsoid, so they are checked outside the loop over ellipsoids.
    for (const bool rates : {false, true}) {
        each_span(enu.a.size(), [&](std::size_t first, std::size_t count) {
            Columns<6> columns(count);
            const std::vector<double>(&got)[6] = columns.got;
            // Without rates only the first rate column is null; the other two and all six output
            // columns are still passed.
            looks(enu.a.data() + first, enu.b.data() + first, enu.c.data() + first,
                  rates ? enu.da.data() + first : nullptr, enu.db.data() + first, enu.dc.data() + first, count,
                  columns.out);
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t k = first + i;
                const double l[3] = {enu.a[k], enu.b[k], enu.c[k]}, lr[3] = {enu.da[k], enu.db[k], enu.dc[k]};
                const LookAngles a = look_angles_of(l);
                // Takes the angles just computed for the same vector, so look_angles_of has to
                // come first. With rates off, the result is not compared.
                const LookRates d = look_rates_of(l, lr, a);
                const double want[6] = {a.azimuth, a.elevation, a.range, d.range_rate, d.azimuth_rate, d.elevation_rate};
                for (int j = 0; j < (rates ? 6 : 3); ++j) {
                    // Here the index packs six columns per point: 17 is point 2, column 5, the
                    // elevation rate.
                    if (!same(got[j][i], want[j])) report(name, "look angles", k * 6 + j, got[j][i], want[j]);
                }
            }
        });
    }
}

// Appends to all six columns, so they keep equal lengths; check relies on this when it indexes the
// rates by the size of a.
void add(Points& p, double a, double b, double c, double da = 0.0, double db = 0.0, double dc = 0.0) {
    p.a.push_back(a);
    p.b.push_back(b);
    p.c.push_back(c);
    p.da.push_back(da);
    p.db.push_back(db);
    p.dc.push_back(dc);
}

}  // namespace

int main() {
    // A fixed seed makes runs of one binary repeat. Which draw lands in which coordinate depends
    // on the compiler, as the evaluation order of arguments is unspecified, but both builds get
    // the same points.
    std::mt19937_64 rng(20261218);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), exponent(-300.0, 300.0), small(-3.0, 5.0);
    Points xyz, llh, enu;
    for (int i = 0; i < 120; ++i) {
        // The exponent lies between -3 and 5, so scale spans 7 to 7e8.
        const double scale = std::pow(10.0, small(rng)) * 7000.0;
        add(xyz, unit(rng) * scale, unit(rng) * scale, unit(rng) * scale);
        add(xyz, unit(rng) * 40.0, unit(rng) * 40.0, unit(rng) * 40.0);  // inside the evolute, near the centre
        // Each coordinate draws its own exponent, so a single vector can mix magnitudes hundreds
        // of decades apart.
        add(xyz, std::pow(10.0, exponent(rng)) * unit(rng), std::pow(10.0, exponent(rng)) * unit(rng),
            std::pow(10.0, exponent(rng)) * unit(rng));
        // The angle limits sit just past pi/2 (1.5708) and pi (3.1416), so some latitudes can fall
        // slightly beyond a pole and some longitudes beyond the half turn.
        add(llh, unit(rng) * 1.6, unit(rng) * 3.2, unit(rng) * 1000.0);
        add(enu, unit(rng) * scale, unit(rng) * scale, unit(rng) * scale, unit(rng) * 8.0, unit(rng) * 8.0, unit(rng));
        add(enu, std::pow(10.0, exponent(rng)) * unit(rng), std::pow(10.0, exponent(rng)) * unit(rng),
            std::pow(10.0, exponent(rng)) * unit(rng), std::pow(10.0, exponent(rng)) * unit(rng), unit(rng), 0.0);
    }
    const double special[][3] = {{0.0, 0.0, 0.0},  {0.0, 0.0, -0.0}, {0.0, 0.0, 5.0},  {-0.0, 0.0, 1e-300},
                                 {3e30, 0.0, 1.0}, {1.0, 0.0, 1e25}, {-1.0, -0.0, 0.0}, {1e-200, 1e-200, 0.0},
                                 {-7000.0, 0.0, 0.0}, {-7000.0, -0.0, 1.0}, {1e308, 1e308, 1e308}};
    for (const auto& s : special) {
        add(xyz, s[0], s[1], s[2]);
        add(enu, s[0], s[1], s[2], 1.0, -2.0, 3.0);
    }
    for (const double angle : {0.0, -0.0, 1.5707963267948966, -3.141592653589793, 1e6, -3e7}) add(llh, angle, angle, 0.0);
    check("baseline", geodetic_many_baseline, positions_many_baseline, look_angles_many_baseline, xyz, llh, enu);
    check_locals("baseline", locals_many_baseline, xyz, llh);
#if TELLURIX_X86_DISPATCH
    // Asked at run time, because executing AVX2 instructions on a processor without them raises an
    // illegal-instruction fault.
    if (tellurix::cpu_has_avx2()) {
        check("avx2", geodetic_many_avx2, positions_many_avx2, look_angles_many_avx2, xyz, llh, enu);
        check_locals("avx2", locals_many_avx2, xyz, llh);
    } else {
        // A skipped build does not count as a failure, so the exit status still rests on the
        // baseline alone.
        std::printf("no AVX2 on this processor: its build not checked\n");
    }
#endif
    if (failures > 0) {
        std::printf("%d failures\n", failures);
        return 1;
    }
    // Reaching the end of main returns 0, the success status.
    std::printf("ok\n");
}
