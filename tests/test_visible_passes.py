"""tellurix_np.visible_passes against a dense scan written here: at every
second, whether the satellite is at or above the mask (look_angles of the
propagator's positions taken to ITRF), lit (the Sun's centre, any part or
all of its disc past the Earth, from the shadow's angles in NumPy as
tests/test_eclipses.py writes them) and the Sun at or below the limit at
the station; each change refined by bisection on the propagator itself to
1 us, each culmination inside an interval by golden-section search."""
import math
import pickle

import numpy as np
import pytest

import tellurix_np as tn
from test_eclipses import shadow
from test_passes import ISS, Satrec, SatrecArray, epoch_ns, two_part

S = 10**9  # ns
MASK = math.radians(10.0)
LIMIT = -0.10472
# Darmstadt, the equator, Cape Town, the Antarctic Peninsula.
LAT = np.radians([49.8713, 0.0, -33.9, -62.2])
LON = np.radians([8.6227, 30.0, 18.4, -58.9])
HEIGHT = np.array([0.144, 0.0, 0.0, 0.0])


def conditions(propagate, ns, k, lit, mask=MASK):
    """At instants ns: above the mask, lit, dark, and the elevation, from
    station k."""
    jd, fr = two_part(ns)
    error, r, _ = propagate(jd, fr)
    r_itrf = tn.transform(np.asarray(r, dtype=np.float64), "teme", "itrf", jd, fr)
    elevation = tn.look_angles(r_itrf, LAT[k], LON[k], HEIGHT[k]).elevation
    good, gp, gu = shadow(propagate, ns)
    lit_now = {"full": gp >= 0, "any": gu > 0, "centre": (gp + gu) / 2 > 0}[lit]  # (g_p + g_u) / 2: the centre
    sun_elevation = tn.look_angles(tn.sun(jd, fr), LAT[k], LON[k], HEIGHT[k]).elevation
    return good & (elevation >= mask), good & lit_now, sun_elevation <= LIMIT, elevation


def scan(propagate, start_ns, stop_ns, k, lit, mask=MASK):
    """The visible intervals of one satellite from station k: (start, end,
    culmination elevation), ns and rad."""
    ns = np.append(np.arange(start_ns, stop_ns, S, dtype=np.int64), np.int64(stop_ns))
    up, lit_now, dark, _ = conditions(propagate, ns, k, lit, mask)
    visible = up & lit_now & dark

    def inside(t):
        u, l, d, _ = conditions(propagate, np.array([t], dtype=np.int64), k, lit, mask)
        return bool(u[0] & l[0] & d[0])

    def edge(i):
        lo, hi = int(ns[i]), int(ns[i + 1])
        side = inside(lo)
        while hi - lo > 1000:
            mid = lo + (hi - lo) // 2
            if inside(mid) == side:
                lo = mid
            else:
                hi = mid
        return lo if side else hi

    def highest(a, b):
        elevation = lambda t: conditions(propagate, np.array([int(t)], dtype=np.int64), k, lit, mask)[3][0]
        lo, hi = float(a), float(b)
        ratio = (math.sqrt(5) - 1) / 2
        while hi - lo > 1000:
            x1, x2 = hi - ratio * (hi - lo), lo + ratio * (hi - lo)
            if elevation(x1) >= elevation(x2):
                hi = x2
            else:
                lo = x1
        return max(elevation(a), elevation(b), elevation((lo + hi) / 2))

    changes = np.flatnonzero(np.diff(visible.astype(np.int8)))
    starts = [int(ns[0])] if visible[0] else []
    ends = []
    for i in changes:
        (ends if visible[i] else starts).append(edge(i))
    if visible[-1]:
        ends.append(int(ns[-1]))
    return [(a, b, highest(a, b)) for a, b in zip(starts, ends)]


@pytest.fixture(scope="module")
def iss():
    sat = Satrec.twoline2rv(*ISS)
    start = epoch_ns(sat)
    return sat, start, start + 2 * 86400 * S


@pytest.mark.parametrize("lit, mask", [("centre", MASK), ("any", MASK), ("full", MASK), ("centre", 0.0),
                                       ("full", 0.0)])
def test_the_iss_over_four_stations_is_the_dense_scan(iss, lit, mask):
    # With no mask a pass often meets a shadow passage that outlasts it.
    sat, start, stop = iss
    propagate = SatrecArray([sat]).sgp4
    v = tn.visible_passes(propagate, LAT, LON, HEIGHT, np.datetime64(start, "ns"), np.datetime64(stop, "ns"),
                          min_elevation=mask, lit=lit)
    one = sat.sgp4_array
    found = 0
    for k in range(len(LAT)):
        reference = scan(one, start, stop, k, lit, mask)
        rows = v.station == k
        # Intervals of at least a second are rows; the scan's second may
        # split off a shorter sliver, which may or may not be one.
        long = [x for x in reference if x[1] - x[0] >= S]
        starts, ends = v.start[rows].astype(np.int64), v.end[rows].astype(np.int64)
        assert len(starts) >= len(long)
        for a, b, top in long:
            i = np.argmin(np.abs(starts - a))
            assert abs(starts[i] - a) <= 10**6 and abs(ends[i] - b) <= 10**6  # 1 ms
            assert abs(v.culmination_elevation[rows][i] - top) <= 1e-7
        # And every row is one of the scan's, or a sliver shorter than its second.
        for a, b in zip(starts, ends):
            assert b - a < S or any(abs(a - x) <= 10**6 and abs(b - y) <= 10**6 for x, y, _ in reference)
        found += len(long)
    assert found >= 3  # the test sees visible passes at all


def test_lit_edges_nest(iss):
    # Lit by any part of the disc holds lit by its centre, which holds lit
    # by all of it.
    sat, start, stop = iss
    args = (SatrecArray([sat]).sgp4, LAT, LON, HEIGHT, np.datetime64(start, "ns"), np.datetime64(stop, "ns"))
    total = {lit: (tn.visible_passes(*args, min_elevation=MASK, lit=lit).end
                   - tn.visible_passes(*args, min_elevation=MASK, lit=lit).start).sum() for lit in ("any", "centre", "full")}
    assert total["any"] > total["centre"] > total["full"] > np.timedelta64(0, "ns")


def test_columns_reasons_phase_and_magnitude(iss):
    sat, start, stop = iss
    v = tn.visible_passes(SatrecArray([sat]).sgp4, LAT, LON, HEIGHT, np.datetime64(start, "ns"),
                          np.datetime64(stop, "ns"), min_elevation=MASK, std_magnitude=[-1.8])
    assert len(v) > 0
    assert list(v)[:5] == ["satellite", "station", "start", "culmination", "end"]
    assert np.all((v.start <= v.culmination) & (v.culmination <= v.end))
    reasons = {tn.REASON_RISE_OR_SET, tn.REASON_SHADOW, tn.REASON_TWILIGHT, tn.REASON_WINDOW_EDGE,
               tn.REASON_PROPAGATION_ERROR}
    assert set(v.start_reason) | set(v.end_reason) <= reasons
    # The ends at the mask are at the mask.
    at_mask = v.start_reason == tn.REASON_RISE_OR_SET
    assert np.allclose(v.start_elevation[at_mask], MASK, atol=1e-8)
    # Phase angle from the propagator at the culmination and tn.sun.
    ns = v.culmination.astype(np.int64)
    jd, fr = two_part(ns)
    _, r, _ = sat.sgp4_array(jd, fr)
    r = tn.transform(r, "teme", "itrf", jd, fr)
    station = tn.from_geodetic(LAT[v.station], LON[v.station], HEIGHT[v.station])
    to_sun, to_station = tn.sun(jd, fr) - r, station - r
    phase = np.arctan2(np.linalg.norm(np.cross(to_sun, to_station), axis=-1), np.sum(to_sun * to_station, axis=-1))
    assert np.allclose(v.phase_angle, phase, atol=1e-6)  # the interpolant is within mm of SGP4
    a = v.phase_angle
    expected = -1.8 + 5 * np.log10(v.culmination_range / 1000) - 2.5 * np.log10(np.sin(a) + (np.pi - a) * np.cos(a))
    assert np.allclose(v.magnitude, expected, rtol=0, atol=1e-12)
    assert np.isnan(tn.visible_passes(SatrecArray([sat]).sgp4, LAT[0], LON[0], HEIGHT[0], np.datetime64(start, "ns"),
                                      np.datetime64(stop, "ns")).magnitude).all()
    w = pickle.loads(pickle.dumps(v))
    assert all(np.array_equal(w[name], v[name], equal_nan=True) for name in v)


def test_a_catalogue_is_its_satellites_one_by_one(iss):
    sat, start, stop = iss
    sats = [Satrec.twoline2rv(*ISS)]
    for node in (60.0, 200.0):
        line2 = ISS[1][:17] + f"{node:8.4f}" + ISS[1][25:]
        line2 = line2[:68] + str(sum(int(c) if c.isdigit() else c == "-" for c in line2[:68]) % 10)
        sats.append(Satrec.twoline2rv(ISS[0], line2))
    window = (np.datetime64(start, "ns"), np.datetime64(stop, "ns"))
    together = tn.visible_passes(SatrecArray(sats).sgp4, LAT, LON, HEIGHT, *window, min_elevation=MASK,
                                 std_magnitude=[-1.0, 0.0, 1.0])
    for s, one in enumerate(sats):
        alone = tn.visible_passes(SatrecArray([one]).sgp4, LAT, LON, HEIGHT, *window, min_elevation=MASK,
                                  std_magnitude=[-1.0 + s])
        mine = together.satellite == s
        for name in together:
            if name != "satellite":
                assert np.array_equal(together[name][mine], alone[name], equal_nan=True), name


@pytest.mark.parametrize("kwargs, error, match", [
    ({"lit": "half"}, ValueError, "lit must be 'centre', 'any' or 'full'"),
    ({"lit": 1}, TypeError, "lit must be"),
    ({"std_magnitude": [1.0, 2.0]}, ValueError, "one value per satellite"),
    ({"std_magnitude": [np.nan]}, ValueError, "std_magnitude must be finite"),
    ({"max_sun_elevation": 2.0}, ValueError, "max_sun_elevation must be an elevation"),
    ({"min_elevation": -2.0}, ValueError, "min_elevation must be an elevation"),
    ({"stop": np.datetime64("2051-01-02")}, ValueError, r"stop \(2051-01-02T00:00:00 UTC\) is outside the Sun's"),
    ({"stop": np.datetime64("2019-12-01")}, ValueError, "stop is before start"),
])
def test_bad_arguments(iss, kwargs, error, match):
    sat, start, _ = iss
    call = {"lat": LAT, "lon": LON, "height": HEIGHT, "start": np.datetime64(start, "ns"),
            "stop": np.datetime64(start + 86400 * S, "ns")}
    call.update(kwargs)
    with pytest.raises(error, match=match):
        tn.visible_passes(SatrecArray([sat]).sgp4, call.pop("lat"), call.pop("lon"), call.pop("height"),
                          call.pop("start"), call.pop("stop"), **call)


def test_an_empty_window_and_no_dark_sky(iss):
    sat, start, _ = iss
    t = np.datetime64(start, "ns")
    assert len(tn.visible_passes(SatrecArray([sat]).sgp4, LAT, LON, HEIGHT, t, t)) == 0
    # The Sun never sets 10 degrees below the horizon at 80 degrees north in June.
    june = np.datetime64("2019-06-15", "ns")
    v = tn.visible_passes(SatrecArray([sat]).sgp4, math.radians(80.0), 0.0, 0.0, june, june + np.timedelta64(1, "D"),
                          max_sun_elevation=math.radians(-10.0))
    assert len(v) == 0


def test_an_end_in_twilight_has_the_trajectorys_angles(iss):
    # The Sun's elevation at a lit pass's culmination taken as the limit:
    # the visible part ends or begins there, in twilight, and its angles
    # are those of the propagator at that instant.
    sat, start, stop = iss
    propagate = SatrecArray([sat]).sgp4
    window = (np.datetime64(start, "ns"), np.datetime64(stop, "ns"))
    p = tn.passes(propagate, LAT[0], LON[0], HEIGHT[0], *window, min_elevation=MASK)
    jd, fr = two_part(p.culmination.astype(np.int64))
    _, r, _ = sat.sgp4_array(jd, fr)
    lit = tn.sunlit(r, jd, fr, frame="teme")
    sun_elevation = tn.look_angles(tn.sun(jd, fr), LAT[0], LON[0], HEIGHT[0]).elevation
    (i,) = np.flatnonzero(lit & ~p.starts_before & ~p.ends_after)[:1]
    v = tn.visible_passes(propagate, LAT[0], LON[0], HEIGHT[0], *window, min_elevation=MASK, lit="any",
                          max_sun_elevation=float(sun_elevation[i]))
    near = lambda t: np.abs(t - p.culmination[i]) < np.timedelta64(1, "ms")
    row = np.flatnonzero(near(v.start) | near(v.end))
    assert row.size == 1
    (row,) = row
    twilight = [(v.start[row], v.start_azimuth[row], v.start_elevation[row], v.start_reason[row]),
                (v.end[row], v.end_azimuth[row], v.end_elevation[row], v.end_reason[row])]
    ends = [x for x in twilight if x[3] == tn.REASON_TWILIGHT]
    assert len(ends) == 1
    t, azimuth, elevation, _ = ends[0]
    assert abs(t - p.culmination[i]) < np.timedelta64(1, "ms")
    jd, fr = two_part(np.array([t.astype(np.int64)]))
    _, r, _ = sat.sgp4_array(jd, fr)
    a = tn.look_angles(tn.transform(r, "teme", "itrf", jd, fr), LAT[0], LON[0], HEIGHT[0])
    # The interpolant is within millimetres of SGP4 (1e-8 rad at these ranges).
    assert abs(a.elevation[0] - elevation) < 1e-7 and abs(a.azimuth[0] - azimuth) < 1e-7


def test_a_pass_through_the_shadow_is_two_rows():
    # A GPS-like satellite passing through the Earth's shadow for an hour
    # while it stays above a station in the dark: the pass gives two rows,
    # split at the penumbra's edges (lit='full') that eclipses finds.
    gps = ("1 90003U 19900C   19343.69339541  .00000000  00000-0  00000-0 0  9991",
           "2 90003  55.0000  60.0000 0050000  40.0000 320.0000  2.00562000    10")
    propagate = SatrecArray([Satrec.twoline2rv(*gps)]).sgp4
    start = np.datetime64("2019-12-10", "ns")
    window = (start, start + np.timedelta64(1, "D"))
    station = (math.radians(30.0), math.radians(45.0), 0.0)
    p = tn.passes(propagate, *station, *window)
    v = tn.visible_passes(propagate, *station, *window, lit="full")
    e = tn.eclipses(propagate, *window)
    split = np.flatnonzero((v.end_reason[:-1] == tn.REASON_SHADOW) & (v.start_reason[1:] == tn.REASON_SHADOW))
    assert split.size == 1
    (i,) = split
    assert np.count_nonzero((p.rise <= v.start[i]) & (v.end[i + 1] <= p.set)) == 1  # one pass holds both
    (j,) = np.flatnonzero(e.penumbra_start == v.end[i])
    assert e.penumbra_end[j] == v.start[i + 1]
