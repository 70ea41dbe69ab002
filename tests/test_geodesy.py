"""tellurix_np's geodesy: geodetic coordinates against a 50-digit solution,
pyerfa and the inverse; a station's east-north-up frame and look angles
against astropy and a plain NumPy computation; rates against central
differences; broadcasting, threads and bad input."""
import math
import subprocess
import sys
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

def reference_geodetic(x, y, z, a=A_KM, f=F):
    """Latitude and height of the nearest point of the ellipsoid (a, f)
    (WGS 84 by default), solved at 50 digits (more where the flattening is
    too small for 50: the digits of 1 - e2 must show e2) from the normal's
    equation g(lat) = R sin lat - Z cos lat - a e2 sin lat cos lat / W = 0,
    W = sqrt(1 - e2 sin^2 lat), over every root in [0, pi/2] (inside the
    evolute there are several; the nearest foot point is kept), and
    h = R cos lat + Z sin lat - a W.  At the centre of an ellipsoid the
    nearer pole, of a sphere the north pole (the documented choices)."""
    mp = mpmath.mp
    digits = 50 if f == 0 or f > 1e-30 else 50 + int(-2 * math.log10(f))
    with mpmath.workdps(digits):
        # In units of a (the solution scales with a, and the root finder
        # works with numbers near 1).
        scale = mp.mpf(a)
        a = mp.mpf(1)
        f = mp.mpf(f)
        e2 = f * (2 - f)
        R = mp.sqrt(mp.mpf(x) ** 2 + mp.mpf(y) ** 2) / scale
        Z = abs(mp.mpf(z)) / scale
        sign = math.copysign(1.0, z)
        if R == 0 and Z == 0:
            return sign * math.pi / 2, float(-scale * (1 - f))
        w = lambda s: mp.sqrt(1 - e2 * mp.sin(s) ** 2)
        size = R + Z + a * e2  # g in units of its own size, for the root finder's tolerance
        g = lambda s: (R * mp.sin(s) - Z * mp.cos(s) - a * e2 * mp.sin(s) * mp.cos(s) / w(s)) / size
        height = lambda s: R * mp.cos(s) + Z * mp.sin(s) - a * w(s)
        # Outside the evolute (which reaches a e2 / sqrt(1 - e2) from the
        # centre) g has one root in [0, pi/2]; inside, sample for all of them.
        n = 2 if mp.hypot(R, Z) > 1.5 * a * e2 / mp.sqrt(1 - e2) else 240
        grid = [mp.pi / 2 * i / n for i in range(n + 1)]
        values = [g(s) for s in grid]
        roots = [mp.mpf(0)] if Z == 0 else []
        if R == 0:
            roots.append(mp.pi / 2)
        for i in range(n):
            if values[i] == 0:
                roots.append(grid[i])
            elif values[i] * values[i + 1] < 0:
                roots.append(mp.findroot(g, (grid[i], grid[i + 1]), solver="anderson"))
        if values[n] == 0:
            roots.append(grid[n])

        def distance(s):
            nn = a / w(s)
            return mp.hypot(R - nn * mp.cos(s), Z - nn * (1 - e2) * mp.sin(s))

        best = min(roots, key=distance)
        return sign * float(best), float(height(best) * scale)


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


SPHERE = (6371.0, 0.0)


# At the edges of the double range: positions whose squares, cubes and
# products leave it (from 1e-300 km, subnormal parts included), on WGS 84, on
# a sphere and on ellipsoids whose flattening is itself tiny (its square
# below the double range).  Each against the solution above, and alone and
# four at a time (the two paths of an array).
@pytest.mark.parametrize("ellipsoid, position", [
    ((A_KM, F), (3e-156, 3e-156, 3e-156)),             # was 10 km off: a subnormal square
    ((A_KM, F), (-1.2e-147, 1.6e-146, -4.6e-150)),
    ((A_KM, F), (5.1e-149, -2.4e-148, 9.8e-152)),
    ((A_KM, F), (1e-300, 0.0, 1e-300)),
    ((A_KM, F), (5e-324, 0.0, -5e-324)),
    ((A_KM, F), (10.0, 0.0, 1e-160)),                    # the equatorial disc, near the plane
    ((A_KM, F), (1e-160, 0.0, 20.0)),                    # near the axis inside the evolute
    (SPHERE, (1e-50, 0.0, 0.0)),                         # was 11,035 km below: a subnormal cube
    (SPHERE, (1e-200, 0.0, 0.0)),                        # was the pole
    (SPHERE, (5e-324, 0.0, 0.0)),
    (SPHERE, (1e-200, -1e-200, 3e-200)),
    (SPHERE, (0.0, 0.0, -1e-300)),
    ((6371.0, 1e-170), (0.0, 0.0, 0.0)),                 # was latitude 0, height -0
    ((6371.0, 1e-170), (0.0, 0.0, -0.0)),
    ((6371.0, 1e-170), (1e-160, 0.0, 0.0)),
    ((6371.0, 1e-170), (1e-168, 0.0, 1e-169)),
    ((6371.0, 1e-170), (7000.0, 1.0, 2.0)),
    ((1.0, 1e-150), (6e-86, 0.0, 0.0)),                  # was NaN
    ((1.0, 1e-150), (1e-152, 0.0, 1e-153)),              # inside its evolute
    ((1.0, 1e-150), (3e-151, 0.0, 1e-160)),
    ((1.0, 1e-300), (1e-301, 1e-302, 1e-303)),
    ((1.0, 0.5), (1e-160, 1e-160, 1e-160)),
    ((1.0, 0.5), (0.2, 0.0, 1e-200)),
    ((1e-300, 0.01), (3e-301, 0.0, 4e-301)),
    ((1e300, 0.01), (3e299, 0.0, 4e299)),
])
def test_geodetic_at_the_edges_of_the_double_range(ellipsoid, position):
    a, f = ellipsoid
    lat, h = reference_geodetic(*position, a, f)
    # The claims of the docstring: finite, the latitude in [-pi/2, pi/2]
    # with the sign of z; within some ulp of the exact solution.
    for got in (tn.geodetic(position, ellipsoid=ellipsoid), tn.geodetic(np.tile(position, (4, 1)), ellipsoid=ellipsoid)):
        g_lat, g_lon, g_h = (np.ravel(x) for x in got)
        assert np.all(np.isfinite(g_lat) & np.isfinite(g_h))
        assert np.all(np.abs(g_lat - lat) <= 4.5e-16), (g_lat, lat)
        assert np.all(np.signbit(g_lat) == (math.copysign(1.0, position[2]) < 0))
        assert np.all(np.abs(g_h - h) <= 4.5e-16 * max(a, math.hypot(*position))), (g_h, h)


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


def test_a_position_gives_the_same_bits_alone_and_in_an_array():
    """from_geodetic goes several points at a time on vector lanes, its sines
    and cosines by the lane kernel (the library's beyond 2^19 rad); each
    point must come out as it does alone, wherever it sits."""
    rng = np.random.default_rng(9)
    lat = np.concatenate([rng.uniform(-1.6, 1.6, 37), [0.0, -0.0, math.pi / 2, -math.pi / 2, 1e6, -3e7]])
    lon = np.concatenate([rng.uniform(-7.0, 7.0, 37), [0.0, -math.pi, math.pi, 1e-300, -2e6, 5e20]])
    h = np.concatenate([rng.uniform(-100.0, 40000.0, 37), [0.0, -0.0, 1.0, -6356.0, 1e10, 0.5]])
    for k in range(4):
        together = tn.from_geodetic(lat[k:], lon[k:], h[k:])
        alone = np.array([tn.from_geodetic(a, b, c) for a, b, c in zip(lat[k:], lon[k:], h[k:])])
        np.testing.assert_array_equal(bits(together), bits(alone))


@pytest.mark.parametrize("position, lat, lon, height", [
    ((0.0, 0.0, 0.0), math.pi / 2, 0.0, -B_KM),   # the centre: the nearer pole, +z by convention
    ((0.0, 0.0, -0.0), -math.pi / 2, 0.0, -B_KM),
    ((0.0, 0.0, 7000.0), math.pi / 2, 0.0, 7000.0 - B_KM),
    ((-0.0, -0.0, -7000.0), -math.pi / 2, 0.0, 7000.0 - B_KM),
    ((A_KM, 0.0, 0.0), 0.0, 0.0, 0.0),
    ((-7000.0, -0.0, 0.0), 0.0, math.pi, 7000.0 - A_KM),  # longitude in (-pi, pi]
    ((7000.0, 1.0, -0.0), -0.0, math.atan2(1.0, 7000.0), math.hypot(7000.0, 1.0) - A_KM),  # lat has the sign of z
])
def test_geodetic_special_points(position, lat, lon, height):
    # Alone and four at a time (the two paths of an array).
    for got in (tn.geodetic(position), tn.geodetic(np.tile(position, (4, 1)))):
        got = [np.ravel(x) for x in got]
        assert np.all(np.abs(got[0] - lat) <= 1e-15) and np.all(np.signbit(got[0]) == (math.copysign(1.0, lat) < 0))
        assert np.all(np.abs(got[1] - lon) <= 1e-15)
        assert np.all(np.abs(got[2] - height) <= 1e-9)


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


def exact_look(local, rate):
    """Range, azimuth and elevation rates of a local vector (e, n, u) and its
    rate at 60 digits, as floats (inf beyond the double range)."""
    with mpmath.workdps(60):
        e, n, u = map(mpmath.mpf, local)
        de, dn, du = map(mpmath.mpf, rate)
        s = mpmath.hypot(e, n)
        r = mpmath.sqrt(s ** 2 + u ** 2)
        range_rate = (e * de + n * dn + u * du) / r
        if s == 0:
            return float(r), float(range_rate), 0.0, float(-mpmath.sign(u) * mpmath.hypot(de, dn) / r)
        ds = (e * de + n * dn) / s
        return float(r), float(range_rate), float((n * de - e * dn) / s ** 2), float((s * du - u * ds) / r ** 2)


# Finite input never gives NaN: every rate is the exact one to round-off, or
# +-inf or 0 where the exact one leaves the double range (so does the range).
# At latitude and longitude 0 the station is (a, 0, 0) and east = y,
# north = z, up = x - a, exactly: the up that x = a + u keeps (0 where u is
# below a's last digit).
@pytest.mark.parametrize("local, rate", [
    ((1.7e308, 1.7e308, 0.0), (1.0, 0.0, 0.0)),           # the range itself beyond the doubles
    ((3e199, 1e200, 1e200), (1e120, 3e119, 1e120)),         # r.v beyond the doubles
    ((0.0, 1e300, 0.0), (1e10, 0.0, 0.0)),                  # an azimuth rate of 1e-290
    ((1e300, 1e300, 1e300), (-1e300, 1e300, -1e300)),
    ((1e-200, 1e-200, 0.0), (1e-300, 0.0, 0.0)),            # products below the doubles
    ((1e-300, 0.0, 1e-300), (0.0, 1e-300, 5e-324)),
    ((3.0, 4.0, 0.0), (1e-320, 0.0, 0.0)),
    # Sums of squares within range but vectors below 2^-400 km: the lanes
    # leave them to the scaled path, as a product of 1e-320 would lose digits.
    ((1e-130, 1e-200, 0.0), (1e-120, 0.0, 0.0)),            # an azimuth rate of 1e-60
    ((1e-200, 1e-125, 0.0), (0.0, 1e-120, 0.0)),            # an azimuth rate of -1e-70
    ((1e-150, 0.0, 1.0), (0.0, 1e300, 0.0)),                # near the zenith, fast
    ((0.0, 0.0, 1e300), (1e300, 1e300, 0.0)),               # the zenith
    ((1.0, -2.0, 3.0), (1.7e308, -1.7e308, 1.7e308)),       # v's local components beyond the doubles
])
def test_look_angles_rates_are_never_nan(local, rate):
    e, n, u = local
    a = tn.look_angles([A_KM + u, e, n], 0.0, 0.0, 0.0, v=[rate[2], rate[0], rate[1]])
    want = exact_look((e, n, (A_KM + u) - A_KM), rate)
    for name, w in zip(("range", "range_rate", "azimuth_rate", "elevation_rate"), want):
        got = float(a[name])
        assert not math.isnan(got), name
        if math.isinf(w) or w == 0.0 or abs(w) < 1e-300:
            assert got == w or abs(got - w) <= 1e-300, (name, got, w)
        else:
            # No absolute tolerance (approx's default 1e-12 would pass any tiny rate).
            assert got == pytest.approx(w, rel=1e-14, abs=0.0), (name, got, w)
    for name in ("azimuth", "elevation"):
        assert np.isfinite(a[name]), name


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


# ---- The lane sine and cosine ----------------------------------------------

# Where the lane sine and cosine (src/frames/sincos_pair.hpp) are worst:
# x = k pi/2 + r with a reduction that rounds r by most of a unit and
# sin r just below a power of two that r is just above (found by an
# exhaustive search of those windows against long double and mpmath).
LANE_SINE_WORST = [4.7121448397574763, -1.0671457018899806, 53884.722346748262, 53884.722517622089]


def lane_sine_arguments(limit, seed):
    """Arguments spread over (-limit, limit), those next to multiples of
    pi/2 (where the result is small) and the worst found below limit."""
    rng = np.random.default_rng(seed)
    x = rng.uniform(-limit, limit, 3000)
    half_pi = rng.integers(-int(limit / (np.pi / 2)), int(limit / (np.pi / 2)) + 1, 300) * (np.pi / 2)
    near = half_pi + rng.uniform(-1, 1, 300) * 10.0 ** rng.uniform(-12, -1, 300)
    worst = [w for w in LANE_SINE_WORST if abs(w) < limit]
    return np.concatenate([x, half_pi, near, worst, np.negative(worst)])


@pytest.mark.parametrize("limit, bound", [
    # The bounds the header of sincos_pair.hpp states: below 2 pi the
    # reduction (k <= 4) rounds r by at most 0.62 of its unit, which counts
    # twice where sin r falls a binade below r, and the kernel adds half a
    # unit and its own polynomial's error.
    (2 * np.pi, 1.73),
    # Up to the reduction's limit 2^19 rad (beyond it the C library's), the
    # two roundings reach one unit of r: 2 + 1/2 and the kernel's error.
    (524288.0, 2.53),
])
def test_the_lane_sine_and_cosine_against_mpmath(limit, bound):
    """enu_matrix(lat, 0) holds sin lat (its up row's last element) and cos
    lat (its north row's), the lane sine and cosine of lat itself, computed
    one lane at a time as every width and build computes it
    (tests/native/test_sincos_pair.cpp holds them to the same bits)."""
    x = lane_sine_arguments(limit, seed=int(limit))
    m = tn.enu_matrix(x, 0.0)
    with mpmath.workprec(200):  # the reduction by pi/2 of 2^19 needs ~140 bits
        for value, got_sin, got_cos in zip(x, m[:, 2, 2], m[:, 1, 2]):
            for got, want in ((got_sin, mpmath.sin(value)), (got_cos, mpmath.cos(value))):
                unit = mpmath.ldexp(1, mpmath.frexp(want)[1] - 53)  # of the exact value's binade
                error = abs(float(got) - want)
                assert error <= bound * unit, (value, float(error / unit))


def test_the_lane_sine_keeps_the_sign_of_zero():
    """sin(-0) = -0, as IEEE 754 and the C library give it: a latitude of -0
    puts the up vector's z and the position's z at -0, a longitude of -0
    the position's y; alone and on every lane of a block (an array's
    positions are made on the vector build's lanes)."""
    zero = np.array([-0.0, 0.0, 0.0, -0.0, -0.0, 0.0, -0.0, 0.0, -0.0])
    m = tn.enu_matrix(zero, -zero)
    assert np.array_equal(np.signbit(m[:, 2, 2]), np.signbit(zero))          # sin lat
    assert np.array_equal(np.signbit(m[:, 0, 0]), np.signbit(zero))          # -sin lon
    assert np.array_equal(m[:, 1, 2], np.ones(zero.size))                    # cos lat
    r = tn.from_geodetic(zero, -zero, np.zeros(zero.size))
    assert np.array_equal(np.signbit(r[:, 2]), np.signbit(zero))
    assert np.array_equal(np.signbit(r[:, 1]), np.signbit(-zero))
    for i, lat in enumerate(zero):
        assert np.array_equal(bits(tn.from_geodetic(lat, -lat, 0.0)), bits(r[i]))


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
    # Alone and four at a time (the two paths of an array).
    for count in (1, 4):
        a = tn.look_angles(np.tile([A_KM + u, e, n], (count, 1)), 0.0, 0.0, 0.0, v=[v[2], v[0], v[1]])
        for k in range(count):
            got = [float(a[name][k]) for name in a]
            assert got == pytest.approx(list(expected), abs=1e-15)
            assert 0.0 <= got[0] < 2 * math.pi


@pytest.mark.parametrize("m, k", [(6, 5), (64, 2)])
def test_stations_along_another_axis_than_the_last(m, k):
    # Positions (1, M, 3) and stations (K, 1): the station of view (k, m) is
    # station k, against a loop.  With 32 views or more per station each
    # station is made once and found by its index (64 x 2).
    rng = np.random.default_rng(10)
    r = rng.normal(size=(1, m, 3)) * 7000
    v = rng.normal(size=(1, m, 3))
    lat, lon, h = rng.uniform(-1.5, 1.5, (k, 1)), rng.uniform(-3, 3, (k, 1)), rng.uniform(0, 2, (k, 1))
    a = tn.look_angles(r, lat, lon, h, v=v)
    enu, venu = tn.to_enu(r, lat, lon, h, v=v)
    for j in range(k):
        one = tn.look_angles(r[0], lat[j, 0], lon[j, 0], h[j, 0], v=v[0])
        for name in a:
            assert np.array_equal(bits(a[name][j]), bits(one[name])), name
        assert np.array_equal(bits(enu[j]), bits(tn.to_enu(r[0], lat[j, 0], lon[j, 0], h[j, 0])))
        assert np.array_equal(bits(venu[j]), bits(tn.to_enu(r[0], lat[j, 0], lon[j, 0], h[j, 0], v=v[0])[1]))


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
    # A bad value in the first block of several: found, not forgotten once
    # later blocks are finite.
    (lambda: tn.geodetic(np.where(np.arange(3000).reshape(1000, 3) == 16, np.nan, 7000.0)), ValueError,
     r"geodetic: r must be finite; it holds nan at flat index 16"),
    (lambda: tn.from_geodetic(np.where(np.arange(1000) == 5, np.inf, 0.0), 0.0, 0.0), ValueError,
     r"from_geodetic: lat must be finite; it holds inf at flat index 5"),
    (lambda: tn.enu_matrix(0.0, np.where(np.arange(1000) == 5, np.nan, 0.0)), ValueError,
     r"enu_matrix: lon must be finite; it holds nan at flat index 5"),
    (lambda: tn.to_enu(np.where(np.arange(3000).reshape(1000, 3) == 16, np.nan, 7000.0), 0, 0, 0), ValueError,
     r"to_enu: r must be finite; it holds nan at flat index 16"),
    (lambda: tn.look_angles(np.full((1000, 3), 7000.0), 0, 0, 0, v=np.where(np.arange(3000).reshape(1000, 3) == 16,
                                                                           np.nan, 1.0)), ValueError,
     r"look_angles: v must be finite; it holds nan at flat index 16"),
    (lambda: tn.look_angles(np.full((1000, 1, 3), 7000.0), np.where(np.arange(8) == 3, np.nan, 0.0), 0, 0), ValueError,
     r"look_angles: lat must be finite; it holds nan at flat index 3"),
    (lambda: tn.look_angles(7000.0 * np.ones(3), np.where(np.arange(1000) == 5, np.nan, 0.0), 0, 0), ValueError,
     r"look_angles: lat must be finite; it holds nan at flat index 5"),
    # NaN in z alone, on the four-point path.
    (lambda: tn.geodetic(np.where(np.arange(24).reshape(8, 3) == 5, np.nan, 7000.0)), ValueError,
     r"geodetic: r must be finite; it holds nan at flat index 5"),
    # One rule for the leading axes of every function (NumPy's iterators take 32).
    (lambda: tn.geodetic(np.zeros((1,) * 33 + (3,))), ValueError, r"geodetic: r\[\.\.\., :\] has 33 axes; at most 32"),
    (lambda: tn.to_enu(np.zeros((1,) * 33 + (3,)), 0, 0, 0), ValueError, r"to_enu: r\[\.\.\., :\] has 33 axes"),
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


@pytest.mark.parametrize("cls", [tn.LookAngles, tn.Quantities, tn.EopTable])
def test_the_result_classes_are_final(cls):
    # A subclass's own attributes would be lost on pickling and copying.
    with pytest.raises(TypeError, match="not an acceptable base type"):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("cls", [tn.LookAngles, tn.Quantities])
def test_a_result_made_by_new_alone_does_not_pickle(cls):
    import pickle
    bare = cls.__new__(cls)
    with pytest.raises(TypeError, match=r"cannot pickle this tellurix_np\.\w+: it holds no quantities"):
        pickle.dumps(bare)


GEODESY_MEMORY_CHILD = """
import gc, resource
import numpy as np
import tellurix_np as tn
rng = np.random.default_rng(1)
{setup}
gc.collect()
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
out = {call}
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
arrays = [out[k] for k in out] if hasattr(out, "keys") else list(out) if isinstance(out, tuple) else [out]
print(after - before, sum(a.nbytes for a in arrays))
"""


@pytest.mark.real_allocator
@pytest.mark.parametrize("setup, call", [
    # 1e6 positions with velocities seen from 8 stations: 384 MB of results.
    ("r = rng.normal(size=(1_000_000, 1, 3)) * 7000; v = rng.normal(size=r.shape)\n"
     "lat, lon = np.linspace(-1, 1, 8), np.linspace(-3, 3, 8)",
     "tn.look_angles(r, lat, lon, 0.0, v=v)"),
    ("r = rng.normal(size=(1_000_000, 1, 3)) * 7000; v = rng.normal(size=r.shape)\n"
     "lat, lon = np.linspace(-1, 1, 8), np.linspace(-3, 3, 8)",
     "tn.to_enu(r, lat, lon, 0.0, v=v)"),
    # One position seen from 4e6 stations: 96 MB.
    ("lat = np.linspace(-1.5, 1.5, 4_000_000)", "tn.look_angles([7000.0, 0.0, 100.0], lat, 0.3, 0.1)"),
    # Inputs broadcast (stride 0) to 4e6 points: read in place.
    ("r = np.broadcast_to([7000.0, 10.0, 100.0], (4_000_000, 3))", "tn.geodetic(r)"),
    ("lat, lon = np.linspace(-1.5, 1.5, 2000)[:, None], np.linspace(-3, 3, 2000)", "tn.from_geodetic(lat, lon, 0.5)"),
    ("lat, lon = np.linspace(-1.5, 1.5, 2000)[:, None], np.linspace(-3, 3, 2000)", "tn.enu_matrix(lat, lon)"),
], ids=["look_angles-8-stations", "to_enu-8-stations", "look_angles-4e6-stations", "geodetic-broadcast",
        "from_geodetic-broadcast", "enu_matrix-broadcast"])
def test_geodesy_needs_little_more_memory_than_it_returns(setup, call):
    # In a fresh process, the rise of its peak resident memory over the call,
    # as for transform: no copy of a broadcast input, no index of stations.
    child = subprocess.run([sys.executable, "-c", GEODESY_MEMORY_CHILD.format(setup=setup, call=call)],
                           capture_output=True, text=True, timeout=300)
    assert child.returncode == 0, child.stderr
    rise, returned = map(int, child.stdout.split())
    assert rise <= 1.3 * returned, (rise, returned)
