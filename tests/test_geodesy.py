"""tellurix_np's geodesy: geodetic coordinates against a 50-digit solution,
pyerfa and the inverse; a station's east-north-up frame and look angles
against astropy and a plain NumPy computation; rates against central
differences; broadcasting, threads and bad input."""
import math
import threading

import numpy as np
import pytest

import tellurix_np as tn

mpmath = pytest.importorskip("mpmath")

A_KM = 6378.137
F = 1 / 298.257223563
B_KM = A_KM * (1 - F)


def bits(x):
    return np.ascontiguousarray(x, dtype=np.float64).view(np.int64)


# ---- Geodetic coordinates against a 50-digit solution ---------------------

def reference_geodetic(x, y, z):
    """Latitude and height of the nearest point of the WGS 84 ellipsoid,
    solved at 50 digits from the normal's equation
    g(lat) = R sin lat - Z cos lat - a e2 sin lat cos lat / W = 0,
    W = sqrt(1 - e2 sin^2 lat), over every root in [0, pi/2] (inside the
    evolute there are several; the nearest foot point is kept), and
    h = R cos lat + Z sin lat - a W."""
    mp = mpmath.mp
    with mpmath.workdps(50):
        a = mp.mpf(A_KM)
        f = 1 / mp.mpf("298.257223563")
        e2 = f * (2 - f)
        R = mp.sqrt(mp.mpf(x) ** 2 + mp.mpf(y) ** 2)
        Z = abs(mp.mpf(z))
        w = lambda s: mp.sqrt(1 - e2 * mp.sin(s) ** 2)
        g = lambda s: R * mp.sin(s) - Z * mp.cos(s) - a * e2 * mp.sin(s) * mp.cos(s) / w(s)
        height = lambda s: R * mp.cos(s) + Z * mp.sin(s) - a * w(s)
        # Outside the evolute (which reaches some 43 km from the centre) g
        # has one root in [0, pi/2]; inside, sample for all of them.
        n = 2 if math.hypot(x, y, z) > 60 else 240
        grid = [mp.pi / 2 * i / n for i in range(n + 1)]
        values = [g(s) for s in grid]
        roots = [mp.mpf(0)] if Z == 0 else []
        if R == 0:
            roots.append(mp.pi / 2)
        for i in range(n):
            if values[i] * values[i + 1] < 0:
                roots.append(mp.findroot(g, (grid[i], grid[i + 1]), solver="anderson"))

        def distance(s):
            nn = a / w(s)
            return mp.hypot(R - nn * mp.cos(s), Z - nn * (1 - e2) * mp.sin(s))

        best = min(roots, key=distance)
        return math.copysign(float(best), z) if z != 0 else float(best), float(height(best))


def sample_positions():
    """From 1 m off the centre to 400,000 km: random directions and radii
    (log-uniform), the poles, the equator, near-polar points, inside the
    evolute and on the equatorial disc near its cusp."""
    rng = np.random.default_rng(24)
    radius = 10 ** rng.uniform(-3, np.log10(4e5), 60)
    theta = rng.uniform(-np.pi / 2, np.pi / 2, 60)
    phi = rng.uniform(-np.pi, np.pi, 60)
    random = np.stack([radius * np.cos(theta) * np.cos(phi), radius * np.cos(theta) * np.sin(phi),
                       radius * np.sin(theta)], axis=-1)
    special = [
        (0.0, 0.0, B_KM), (0.0, 0.0, -B_KM), (0.0, 0.0, 1e-3), (0.0, 0.0, 4e5), (0.0, 0.0, 20.0),
        (A_KM, 0.0, 0.0), (0.0, -A_KM - 500, 0.0), (1e-3, 0.0, 0.0), (4e5, 0.0, 0.0),
        (1e-9, 0.0, 7000.0), (1e-6, 1e-6, -6357.0), (0.01, 0.0, 6400.0),   # near the poles
        (7000.0, 0.0, 1e-9), (20.0, 0.0, 0.0), (42.0, 0.0, 1e-6), (42.7, 0.0, 0.0),  # equator, the disc
        (10.0, 0.0, 5.0), (3.0, 4.0, 30.0), (30.0, 0.0, 2.0), (-25.0, 12.0, -8.0),  # inside the evolute
        (49.0, 0.0, 11.0), (5e4, -3e4, 2e4), (42164.0, 0.0, 0.0), (-26560.0, 0.0, 1e4),
    ]
    # and 150 more at radii 1 m to 400,000 km with Gaussian directions.
    more = rng.normal(size=(150, 3)) * 10 ** rng.uniform(-3, 5.6, (150, 1))
    return np.concatenate([random, np.array(special), more])


@pytest.fixture(scope="module")
def against_reference():
    r = sample_positions()
    lat, lon, h = tn.geodetic(r)
    ref = np.array([reference_geodetic(*p) for p in r])
    return r, lat, lon, h, ref


def test_geodetic_against_a_50_digit_solution(against_reference):
    r, lat, lon, h, ref = against_reference
    distance = np.linalg.norm(r, axis=-1)
    scale = np.maximum(1.0, distance / A_KM)
    assert np.all(np.abs(h - ref[:, 1]) <= 2e-9 * scale)
    far = distance > 50
    assert np.all(np.abs(lat - ref[:, 0])[far] <= 2e-15)
    # Within the evolute the nearest point moves fast with the position;
    # measured here to 8e-16 rad all the same, allowed 1e-12.
    assert np.all(np.abs(lat - ref[:, 0])[~far] <= 1e-12)
    on_axis = (r[:, 0] == 0) & (r[:, 1] == 0)
    expected_lon = np.where(on_axis, 0.0, np.arctan2(r[:, 1], r[:, 0]))
    # NumPy's own arctan2 may differ from the C library's by an ulp.
    assert np.abs(lon - expected_lon).max() <= 4.5e-16


def test_a_point_gives_the_same_bits_alone_and_in_an_array():
    """Arrays go four points at a time with a separate path for the unusual
    ones; each point must come out as it does alone, wherever it sits."""
    rng = np.random.default_rng(7)
    huge = 10.0 ** rng.uniform(-300, 300, (40, 3)) * rng.choice([-1.0, 1.0], (40, 3))
    axis_and_zeros = [(0.0, 0.0, 0.0), (0.0, 0.0, -0.0), (0.0, 0.0, 5.0), (-0.0, 0.0, 1e-300),
                      (3e30, 0.0, 1.0), (1.0, 0.0, 1e25), (-1.0, -0.0, 0.0), (1e-200, 1e-200, 0.0)]
    r = np.concatenate([sample_positions(), huge, np.array(axis_and_zeros)])
    for order in (r, r[::-1], r[1:], r[2:], r[3:]):
        together = tn.geodetic(order)
        alone = np.array([tn.geodetic(p) for p in order])
        for k in range(3):
            np.testing.assert_array_equal(bits(together[k]), bits(alone[:, k]))


def test_a_view_gives_the_same_bits_alone_and_in_an_array():
    """Look angles too go four views at a time, the unusual ones (zenith,
    zero range, huge) apart; each view must come out as it does alone."""
    rng = np.random.default_rng(8)
    r = np.concatenate([
        rng.normal(size=(41, 3)) * 10.0 ** rng.uniform(-3, 5, (41, 1)) + [A_KM, 0.0, 0.0],
        10.0 ** rng.uniform(-300, 300, (12, 3)) * rng.choice([-1.0, 1.0], (12, 3)),
        [[A_KM, 0.0, 0.0], [A_KM + 500, 0.0, 0.0], [A_KM - 500, 0.0, 0.0], [A_KM, -1.0, 0.0]],
    ])
    v = rng.normal(size=r.shape)
    for k in range(4):
        together = tn.look_angles(r[k:], 0.0, 0.0, 0.0, v=v[k:])
        alone = [tn.look_angles(p, 0.0, 0.0, 0.0, v=q) for p, q in zip(r[k:], v[k:])]
        for name in together.keys():
            np.testing.assert_array_equal(bits(together[name]), bits([a[name] for a in alone]), name)


@pytest.mark.parametrize("position, lat, lon, height", [
    ((0.0, 0.0, 0.0), math.pi / 2, 0.0, -B_KM),   # the centre: the nearer pole, +z by convention
    ((0.0, 0.0, -0.0), -math.pi / 2, 0.0, -B_KM),
    ((0.0, 0.0, 7000.0), math.pi / 2, 0.0, 7000.0 - B_KM),
    ((-0.0, -0.0, -7000.0), -math.pi / 2, 0.0, 7000.0 - B_KM),
    ((A_KM, 0.0, 0.0), 0.0, 0.0, 0.0),
    ((-7000.0, -0.0, 0.0), 0.0, math.pi, 7000.0 - A_KM),  # longitude in (-pi, pi]
])
def test_geodetic_special_points(position, lat, lon, height):
    got = tn.geodetic(position)
    assert got[0] == pytest.approx(lat, abs=1e-15) and np.sign(got[0]) == np.sign(lat)
    assert got[1] == lon
    assert got[2] == pytest.approx(height, abs=1e-9)


def test_every_finite_input_gives_a_finite_result():
    rng = np.random.default_rng(3)
    mags = 10.0 ** rng.uniform(-300, 300, (20000, 3)) * rng.choice([-1.0, 1.0], (20000, 3))
    mags[::7, :2] = 0.0
    mags[::5, 2] = 0.0
    lat, lon, h = tn.geodetic(mags)
    assert np.all(np.isfinite(lat)) and np.all(np.isfinite(lon))
    assert np.all(np.abs(lat) <= np.pi / 2) and np.all((-np.pi < lon) & (lon <= np.pi))
    assert np.all(np.isfinite(h[np.linalg.norm(mags / 1e150, axis=-1) < 1e150]))
    a = tn.look_angles(mags, 0.5, 0.1, 0.0, v=np.ones(3))
    for name in ("azimuth", "elevation", "range"):
        assert np.all(np.isfinite(a[name])), name
    for name in ("range_rate", "azimuth_rate", "elevation_rate"):
        assert not np.any(np.isnan(a[name])), name


def arctangent_arguments():
    """(y, x) over the whole finite plane: random directions at magnitudes
    1e-300..1e300 with unequal scales, exact quadrant and octant boundaries,
    the reduction's switch tan(pi/8), signed zeros."""
    rng = np.random.default_rng(11)
    yx = rng.uniform(-1, 1, (3000, 2)) * 10.0 ** rng.uniform(-300, 300, (3000, 2))
    yx[:1000] = rng.uniform(-1, 1, (1000, 2)) * 10.0 ** rng.uniform(-3, 3, (1000, 1))
    t8 = math.tan(math.pi / 8)
    edges = [(0.0, 1.0), (-0.0, 1.0), (1.0, 0.0), (-1.0, 0.0), (0.0, -1.0), (-0.0, -1.0),
             (0.0, -0.0), (-0.0, -0.0), (1.0, 1.0), (-1.0, 1.0), (1.0, -1.0), (-1.0, -1.0),
             (1e-300, 1.0), (1.0, 1e-300), (-1e-300, -1.0), (1e300, 1e-300), (5e-324, 1e300),
             (1e300, 1e300), (-1e300, -1e300)]
    for k in (-2, -1, 0, 1, 2):
        t = t8 + k * 2.0 ** -53
        edges += [(t, 1.0), (1.0, t), (-t, -1.0), (t, -1.0)]
    return np.vstack([yx, np.array(edges)])


def test_longitude_is_the_arctangent_to_two_ulp():
    """The longitude is the four-quadrant arctangent of (y, x) itself (pi for
    -pi, 0 on the axis), so it tests that function over its whole domain
    against mpmath; its documented bound is 2.1 ulp of the result (the
    reduction's quotient carries 1.5 ulp, the final sum half an ulp). The
    far-field latitude atan2(|z|, rho) is the same function again."""
    yx = arctangent_arguments()
    r = np.column_stack([yx[:, 1], yx[:, 0], np.zeros(len(yx))])
    lon = tn.geodetic(r)[1]
    assert np.all((-np.pi < lon) & (lon <= np.pi))
    for (y, x), got in zip(yx, lon):
        if x == 0.0 and y == 0.0:
            assert bits(got) == bits(0.0)
            continue
        want = mpmath.atan2(mpmath.mpf(y), mpmath.mpf(x))
        if want == -mpmath.pi:
            want = mpmath.pi
        assert abs(got - want) <= 2.1 * np.spacing(abs(float(want))), (y, x)
        if got == 0.0:  # mpmath has no signed zero
            assert math.copysign(1.0, got) == math.copysign(1.0, math.atan2(y, x)), (y, x)
    far = np.array([[3e30, 0.0, 1e25], [0.0, 1e31, -1e31], [1e300, 1e299, 1e301], [1e25, 0.0, -1e300]])
    lat = tn.geodetic(far)[0]
    assert np.all(np.abs(lat) <= np.pi / 2)
    for (x, y, z), got in zip(far, lat):
        want = mpmath.atan2(mpmath.mpf(z), mpmath.hypot(x, y))
        assert abs(got - want) <= 2.6 * np.spacing(abs(float(want)))  # and the root's half ulp


def test_round_trip(against_reference):
    r = against_reference[0]
    back = tn.from_geodetic(*tn.geodetic(r))
    scale = np.maximum(1.0, np.linalg.norm(r, axis=-1) / A_KM)
    assert np.all(np.linalg.norm(back - r, axis=-1) <= 1e-9 * scale)


# ---- Against pyerfa ------------------------------------------------------

def random_sites(rng, n, low_km, high_km):
    """n geodetic points spread evenly over the ellipsoid's area, heights
    uniform in [low_km, high_km]."""
    return np.arcsin(rng.uniform(-1, 1, n)), rng.uniform(-np.pi, np.pi, n), rng.uniform(low_km, high_km, n)


@pytest.fixture(scope="module")
def near_earth():
    """Points from the surface to 1,000 km up, all latitudes and longitudes."""
    return random_sites(np.random.default_rng(11), 20000, 0.0, 1000.0)


@pytest.mark.parametrize("name, n", [("wgs84", 1), ("grs80", 2), ("wgs72", 3)])
def test_against_erfa(near_earth, name, n):
    erfa = pytest.importorskip("erfa")
    lat, lon, h = near_earth
    # erfa.gd2gc in metres against from_geodetic in km: the same formula, to
    # round-off of 7,400 km (1e-12 km); 1e-9 km allowed.
    r = tn.from_geodetic(lat, lon, h, ellipsoid=name)
    assert np.abs(erfa.gd2gc(n, lon, lat, h * 1000) / 1000 - r).max() < 1e-9
    # erfa.gc2gd: its latitude is good to some 1e-15 rad below 1,000 km.
    e_lon, e_lat, e_h = erfa.gc2gd(n, r * 1000)
    g_lat, g_lon, g_h = tn.geodetic(r, ellipsoid=name)
    assert np.abs(g_lat - e_lat).max() < 1e-12
    assert np.abs(g_lon - e_lon).max() < 1e-12
    assert np.abs(g_h - e_h / 1000).max() < 1e-9
    assert np.abs(g_lat - lat).max() < 1e-12 and np.abs(g_h - h).max() < 1e-9


def test_an_a_f_pair_is_the_named_ellipsoid_in_any_unit(near_earth):
    lat, lon, h = near_earth
    r = tn.from_geodetic(lat, lon, h)
    named = tn.geodetic(r)
    pair = tn.geodetic(r, ellipsoid=tn.ELLIPSOIDS["wgs84"])
    for x, y in zip(named, pair):
        assert np.array_equal(bits(x), bits(y))
    assert tn.ELLIPSOIDS == {"wgs84": (6378.137, 1 / 298.257223563), "grs80": (6378.137, 1 / 298.257222101),
                             "wgs72": (6378.135, 1 / 298.26)}
    metres = tn.geodetic(r * 1000, ellipsoid=[6378137.0, F])
    # The same computation on numbers 1000 times larger: round-off apart.
    assert np.abs(metres[0] - named[0]).max() < 1e-15 and np.abs(metres[2] / 1000 - named[2]).max() < 1e-11
    sphere = tn.geodetic(r, ellipsoid=(6371.0, 0.0))
    assert np.abs(sphere[2] - (np.linalg.norm(r, axis=-1) - 6371.0)).max() < 1e-11
    assert np.abs(sphere[0] - np.arcsin(r[:, 2] / np.linalg.norm(r, axis=-1))).max() < 1e-13
    assert tn.geodetic([0.0, 0.0, 0.0], ellipsoid=(6371.0, 0.0))[2] == -6371.0


# ---- The station's frame and look angles ----------------------------------

def plain_enu(r, lat, lon, height):
    """East, north, up of r - station, with NumPy alone (the station from
    the textbook prime-vertical formula)."""
    e2 = F * (2 - F)
    n = A_KM / np.sqrt(1 - e2 * np.sin(lat) ** 2)
    station = np.stack([(n + height) * np.cos(lat) * np.cos(lon), (n + height) * np.cos(lat) * np.sin(lon),
                        (n * (1 - e2) + height) * np.sin(lat)], axis=-1)
    d = r - station
    east = -np.sin(lon) * d[..., 0] + np.cos(lon) * d[..., 1]
    north = (-np.sin(lat) * np.cos(lon) * d[..., 0] - np.sin(lat) * np.sin(lon) * d[..., 1]
             + np.cos(lat) * d[..., 2])
    up = np.cos(lat) * np.cos(lon) * d[..., 0] + np.cos(lat) * np.sin(lon) * d[..., 1] + np.sin(lat) * d[..., 2]
    return np.stack([east, north, up], axis=-1)


@pytest.fixture(scope="module")
def passes():
    """Positions from 200 to 40,000 km from stations all over the Earth."""
    rng = np.random.default_rng(5)
    n = 5000
    lat, lon, h = random_sites(rng, n, -0.4, 5.0)
    direction = rng.normal(size=(n, 3))
    direction /= np.linalg.norm(direction, axis=-1, keepdims=True)
    r = tn.from_geodetic(lat, lon, h) + direction * rng.uniform(200, 40000, (n, 1))
    v = rng.normal(size=(n, 3)) * 5.0
    return r, v, lat, lon, h


def test_against_plain_numpy(passes):
    r, v, lat, lon, h = passes
    local = plain_enu(r, lat, lon, h)
    # Rounding of 40,000 km (1e-11 km) through a different order of terms.
    assert np.abs(tn.to_enu(r, lat, lon, h) - local).max() < 1e-9
    m = tn.enu_matrix(lat, lon)
    assert np.abs(np.einsum("nij,nj->ni", m, v) - tn.to_enu(r, lat, lon, h, v=v)[1]).max() < 1e-14
    assert np.abs(np.einsum("nij,nkj->nik", m, m) - np.eye(3)).max() < 1e-15
    a = tn.look_angles(r, lat, lon, h)
    az = np.mod(np.arctan2(local[:, 0], local[:, 1]), 2 * np.pi)
    el = np.arctan2(local[:, 2], np.hypot(local[:, 0], local[:, 1]))
    assert np.abs(np.angle(np.exp(1j * (a.azimuth - az)))).max() < 1e-12
    assert np.abs(a.elevation - el).max() < 1e-12
    assert np.abs(a.range - np.linalg.norm(local, axis=-1)).max() < 1e-9
    assert np.all((0 <= a.azimuth) & (a.azimuth < 2 * np.pi))


def test_against_astropy_topocentric_altaz(passes):
    astropy = pytest.importorskip("astropy")
    from astropy import units as u
    from astropy.coordinates import ITRS, AltAz, CartesianRepresentation, EarthLocation
    from astropy.time import Time
    from astropy.utils import iers

    r, _, lat, lon, h = passes
    r, lat, lon, h = r[:500], lat[:500], lon[:500], h[:500]
    with iers.conf.set_temp("auto_download", False):
        t = Time("2024-03-01T12:00:00", scale="utc")
        site = EarthLocation.from_geodetic(lon * u.rad, lat * u.rad, h * u.km)
        # astropy's topocentric route: an ITRS position relative to the
        # station, with the station as its location, goes straight into the
        # horizon (a geocentric ITRS goes through CIRS and picks up
        # aberration, some 20 arcseconds).
        station = site.get_itrs(t).cartesian.xyz.to_value(u.km).T
        itrs = ITRS(CartesianRepresentation((r - station).T * u.km), obstime=t, location=site)
        altaz = itrs.transform_to(AltAz(obstime=t, location=site, pressure=0 * u.hPa))
    a = tn.look_angles(r, lat, lon, h)
    # Both geometric on WGS 84: round-off only.
    assert np.abs(np.angle(np.exp(1j * (a.azimuth - altaz.az.rad)))).max() < 1e-10
    assert np.abs(a.elevation - altaz.alt.rad).max() < 1e-10
    assert np.abs(a.range - altaz.distance.to_value(u.km)).max() < 1e-9


def test_rates_are_the_derivatives(passes):
    r, v, lat, lon, h = passes
    dt = 1e-3  # s: truncation (dt^2) and rounding (1e-13 km / dt) both below the tolerances
    a = tn.look_angles(r, lat, lon, h, v=v)
    ahead = tn.look_angles(r + v * dt, lat, lon, h)
    behind = tn.look_angles(r - v * dt, lat, lon, h)
    rate = lambda name: (ahead[name] - behind[name]) / (2 * dt)
    assert np.allclose(a.range_rate, rate("range"), rtol=1e-6, atol=1e-8)
    assert np.allclose(a.elevation_rate, rate("elevation"), rtol=1e-5, atol=1e-10)
    az_rate = np.angle(np.exp(1j * (ahead.azimuth - behind.azimuth))) / (2 * dt)
    assert np.allclose(a.azimuth_rate, az_rate, rtol=1e-5, atol=1e-10)
    for name in ("azimuth", "elevation", "range"):  # the angles are those without v
        assert np.array_equal(bits(a[name]), bits(tn.look_angles(r, lat, lon, h)[name]))


@pytest.mark.parametrize("local, v, expected", [
    # The zenith: azimuth 0, elevation +pi/2; moving north at 1 km/s from
    # 500 km, the elevation falls at 1/500 rad/s.
    ((0.0, 0.0, 500.0), (0.0, 1.0, 0.0), (0.0, math.pi / 2, 500.0, 0.0, 0.0, -1 / 500)),
    ((0.0, 0.0, -500.0), (3.0, 4.0, 0.0), (0.0, -math.pi / 2, 500.0, 0.0, 0.0, 5 / 500)),  # the nadir
    ((0.0, 0.0, 0.0), (3.0, 0.0, 4.0), (0.0, 0.0, 0.0, 5.0, 0.0, 0.0)),  # zero range: |v|
    ((-1.0, 1e-300, 0.0), (0.0, 0.0, 0.0), (1.5 * math.pi, 0.0, 1.0, 0.0, 0.0, 0.0)),  # due west
    ((-1e-300, 1.0, 0.0), (0.0, 0.0, 0.0), (0.0, 0.0, 1.0, 0.0, 0.0, 0.0)),  # north from the west: 0, not 2 pi
])
def test_where_the_azimuth_is_undefined(local, v, expected):
    # At latitude and longitude 0 the station's position (a, 0, 0) and its
    # basis are exact: east = y, north = z, up = x - a.
    e, n, u = local
    a = tn.look_angles([A_KM + u, e, n], 0.0, 0.0, 0.0, v=[v[2], v[0], v[1]])
    got = [float(a[k]) for k in a]
    assert got == pytest.approx(list(expected), abs=1e-15)
    assert got[0] < 2 * math.pi


def test_stations_broadcast_with_positions_bit_for_bit():
    rng = np.random.default_rng(9)
    n, m, k = 3, 4, 5
    r = rng.normal(size=(n, m, 1, 3)) * 7000
    v = rng.normal(size=(n, m, 1, 3))
    lat, lon, h = rng.uniform(-1.5, 1.5, k), rng.uniform(-3, 3, k), rng.uniform(0, 2, k)
    all_at_once = tn.look_angles(r, lat, lon, h, v=v)
    full = [np.broadcast_to(x, (n, m, k)) for x in (lat, lon, h)]
    per_element = tn.look_angles(r, *full, v=v)  # each position's station made beside it
    assert list(all_at_once) == ["azimuth", "elevation", "range", "range_rate", "azimuth_rate", "elevation_rate"]
    for name in all_at_once:
        assert all_at_once[name].shape == (n, m, k)
        looped = np.stack([tn.look_angles(r[:, :, 0], lat[j], lon[j], h[j], v=v[:, :, 0])[name]
                           for j in range(k)], axis=-1)
        assert np.array_equal(bits(all_at_once[name]), bits(looped)), name
        assert np.array_equal(bits(per_element[name]), bits(looped)), name
    enu = tn.to_enu(r, lat, lon, h)
    looped = np.stack([tn.to_enu(r[:, :, 0], lat[j], lon[j], h[j]) for j in range(k)], axis=2)
    assert np.array_equal(bits(enu), bits(looped))


def test_shapes_empty_and_zero_d():
    assert [x.shape for x in tn.geodetic(np.zeros((0, 3)))] == [(0,)] * 3
    assert [x.shape for x in tn.geodetic([7000.0, 0, 0])] == [()] * 3
    assert tn.from_geodetic(0.1, [0.2, 0.3], np.zeros((4, 1))).shape == (4, 2, 3)
    assert tn.from_geodetic(0.1, 0.2, 0.0).shape == (3,)
    assert tn.enu_matrix(np.zeros(2), 0.0).shape == (2, 3, 3)
    assert tn.look_angles(np.zeros((0, 3)), 0.1, 0.2, 0.0).azimuth.shape == (0,)
    assert tn.look_angles(np.zeros((2, 3)), np.zeros((0, 1)), 0.2, 0.0).range.shape == (0, 2)
    assert tn.look_angles([7000.0, 0, 0], 0.1, 0.2, 0.0, v=[0, 1, 0]).range_rate.shape == ()
    # Integers and strided views are read as float64; inputs never change.
    r = np.arange(36, dtype=np.int64).reshape(4, 3, 3)[:, ::2] * 1000
    kept = r.copy()
    got = tn.geodetic(r)
    assert np.array_equal(r, kept)
    assert np.array_equal(bits(got[2]), bits(tn.geodetic(np.ascontiguousarray(r, dtype=float))[2]))


def test_look_angles_by_name():
    a = tn.look_angles([[7000.0, 0, 0], [0, 7000.0, 0]], 0.0, 0.0, 0.0)
    assert a.keys() == ["azimuth", "elevation", "range"] == list(a)
    assert len(a) == 3 and "range" in a and "range_rate" not in a
    assert a["range"] is a.range
    with pytest.raises(KeyError):
        a["range_rate"]
    with pytest.raises(TypeError, match="keys are the names"):
        a[0]
    # The names are read-only; a rate it does not hold is no attribute.
    with pytest.raises(AttributeError):
        a.range_rate
    with pytest.raises(AttributeError):
        a.range = a.azimuth
    with pytest.raises(AttributeError):
        del a.range
    assert repr(a) == "<tellurix_np.LookAngles of shape (2,): azimuth, elevation, range>"
    assert a.range[0] == pytest.approx(7000.0 - A_KM, abs=1e-12) and a.elevation[0] == math.pi / 2


R3 = np.zeros(3)


@pytest.mark.parametrize("call, error, message", [
    (lambda: tn.geodetic(np.zeros((2, 2))), ValueError, r"geodetic: r must have a last axis of length 3, got shape \(2, 2\)"),
    (lambda: tn.geodetic(1.0), ValueError, r"r must have a last axis of length 3, got shape \(\)"),
    (lambda: tn.look_angles(R3, 0, 0, 0, v=np.zeros(2)), ValueError, r"look_angles: v must have a last axis"),
    (lambda: tn.look_angles(np.zeros((2, 3)), [0, 1, 2], 0, 0), ValueError,
     r"look_angles: the shapes do not broadcast together: r\[\.\.\., :\] \(2,\), the stations"),
    (lambda: tn.from_geodetic([0, 1], [0, 1, 2], 0), ValueError, r"do not broadcast.*lat \(2,\), lon \(3,\)"),
    (lambda: tn.geodetic([[1.0, 2.0, 3.0], [4.0, np.nan, 6.0]]), ValueError,
     r"geodetic: r must be finite; it holds nan at flat index 4"),
    (lambda: tn.from_geodetic(0.0, [0.0, np.inf], 0.0), ValueError, r"lon must be finite; it holds inf at flat index 1"),
    (lambda: tn.look_angles(R3, 0.0, 0.0, [0.0, -np.inf]), ValueError, r"height must be finite; it holds -inf at flat index 1"),
    (lambda: tn.look_angles(np.zeros((2, 3)), [0.0, np.nan], 0.0, 0.0), ValueError, r"lat must be finite; it holds nan"),
    (lambda: tn.look_angles(R3, 0, 0, 0, v=[0, 0, np.nan]), ValueError, r"v must be finite; it holds nan at flat index 2"),
    (lambda: tn.enu_matrix(np.nan, 0.0), ValueError, r"enu_matrix: lat must be finite"),
    (lambda: tn.to_enu([np.inf, 0, 0], 0, 0, 0), ValueError, r"to_enu: r must be finite"),
    (lambda: tn.geodetic(R3, ellipsoid="WGS84"), ValueError,
     r"unknown ellipsoid 'WGS84'; the ellipsoids are 'wgs84', 'grs80', 'wgs72', or an \(a, f\) pair"),
    # A name that cannot be encoded is unknown too, not a failed conversion.
    (lambda: tn.geodetic(R3, ellipsoid="\ud800"), ValueError,
     r"unknown ellipsoid '\\ud800'; the ellipsoids are 'wgs84', 'grs80', 'wgs72', or an \(a, f\) pair"),
    (lambda: tn.geodetic(R3, ellipsoid=(0.0, 0.003)), ValueError, r"equatorial radius a must be a finite number > 0, got 0\.0"),
    (lambda: tn.geodetic(R3, ellipsoid=(-1.0, 0.003)), ValueError, r"a must be a finite number > 0"),
    (lambda: tn.geodetic(R3, ellipsoid=(6378.0, 1.0)), ValueError, r"flattening f must be in \[0, 1\), got 1\.0"),
    (lambda: tn.geodetic(R3, ellipsoid=(6378.0, -0.1)), ValueError, r"flattening f must be in \[0, 1\)"),
    (lambda: tn.geodetic(R3, ellipsoid=(6378.0, np.nan)), ValueError, r"flattening f must be in \[0, 1\), got nan"),
    (lambda: tn.geodetic(R3, ellipsoid=(6378.0, 0.0, 1.0)), ValueError, r"ellipsoid must be a name or an \(a, f\) pair"),
    (lambda: tn.geodetic(R3, ellipsoid=None), TypeError, r"ellipsoid must be one of"),
    (lambda: tn.geodetic(["a", "b", "c"]), TypeError, r"geodetic: r must be .* dtype <U1"),
    (lambda: tn.geodetic([object()] * 3), TypeError, r"dtype object"),
    (lambda: tn.geodetic([1j, 0, 0]), TypeError, r"dtype complex128"),
    (lambda: tn.geodetic([True, False, True]), TypeError, r"dtype bool"),
    (lambda: tn.from_geodetic("0", 0, 0), TypeError, r"from_geodetic: lat must be real numbers"),
    (lambda: tn.look_angles(R3, 0, True, 0), TypeError, r"look_angles: lon must be real numbers, not an array of dtype bool"),
    (lambda: tn.enu_matrix(0, [1j]), TypeError, r"enu_matrix: lon must be real numbers"),
])
def test_bad_input_raises_a_clear_error(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_two_threads_give_the_bits_of_one(passes):
    r, v, lat, lon, h = (np.tile(x, (40,) + (1,) * (x.ndim - 1)) for x in passes)
    whole_g, whole_a = tn.geodetic(r), tn.look_angles(r, lat, lon, h, v=v)
    half = r.shape[0] // 2
    results = {}

    def work(k, sl):
        results[k] = (tn.geodetic(r[sl]), tn.look_angles(r[sl], lat[sl], lon[sl], h[sl], v=v[sl]))

    threads = [threading.Thread(target=work, args=(k, sl)) for k, sl in enumerate((slice(0, half), slice(half, None)))]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    for i in range(3):
        assert np.array_equal(bits(np.concatenate([results[0][0][i], results[1][0][i]])), bits(whole_g[i]))
    for name in whole_a:
        joined = np.concatenate([results[0][1][name], results[1][1][name]])
        assert np.array_equal(bits(joined), bits(whole_a[name])), name
