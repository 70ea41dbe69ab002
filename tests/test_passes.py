"""tellurix_np.passes against a dense scan written here: the elevation every
second from transform and a plain NumPy east-north-up computation, each
crossing of the mask refined by bisection on the propagator itself, each
culmination by a golden-section search of the elevation; and against
skyfield's find_events where skyfield is installed."""
import math
import pathlib
import pickle

import numpy as np
import pytest

import tellurix_np as tn

sgp4_api = pytest.importorskip("sgp4.api")
Satrec, SatrecArray = sgp4_api.Satrec, sgp4_api.SatrecArray

ISS = ("1 25544U 98067A   19343.69339541  .00001764  00000-0  38792-4 0  9991",
       "2 25544  51.6439 211.2001 0007417  17.6667  85.6398 15.50103472202482")
# lat, lon (deg), height (km): the equator, Darmstadt, the north and the south
# polar regions (within the ISS's reach at low elevation), a station 4 km up.
STATIONS = np.array([(0.0, 30.0, 0.0), (49.8713, 8.6227, 0.144), (64.8, -147.5, 0.2), (-64.0, -60.0, 0.0),
                     (19.82, -155.47, 4.2)])
A_KM, F = 6378.137, 1 / 298.257223563  # WGS 84
NS_PER_DAY = 86_400 * 10**9
MASK = math.radians(10.0)


def verification_tles():
    """The sgp4 package's verification TLEs, by catalogue number."""
    import sgp4

    lines = (pathlib.Path(sgp4.__file__).parent / "SGP4-VER.TLE").read_text().splitlines()
    ones = [l for l in lines if l.startswith("1 ")]
    twos = [l for l in lines if l.startswith("2 ")]
    return {one[2:7]: (one[:69], two[:69]) for one, two in zip(ones, twos)}


def two_part(ns):
    """The Julian date of each instant's 0h UTC and the fraction of its day."""
    day, rest = np.divmod(np.asarray(ns, dtype=np.int64), NS_PER_DAY)
    return 2440587.5 + day.astype(np.float64), rest / NS_PER_DAY


def epoch_ns(sat):
    """The whole second nearest a satellite's epoch, as nanoseconds since 1970."""
    seconds = ((sat.jdsatepoch - 2440587.5) + sat.jdsatepochF) * 86400
    return round(seconds) * 10**9


def plain_view(r, v, station):
    """Elevation (rad) and its rate (rad/s) of ITRF states from a station,
    in plain NumPy on WGS 84.""" 
    lat, lon, h = math.radians(station[0]), math.radians(station[1]), station[2]
    n = A_KM / math.sqrt(1 - F * (2 - F) * math.sin(lat) ** 2)
    site = np.array([(n + h) * math.cos(lat) * math.cos(lon), (n + h) * math.cos(lat) * math.sin(lon),
                     (n * (1 - F) ** 2 + h) * math.sin(lat)])
    basis = np.array([[-math.sin(lon), math.cos(lon), 0.0],
                      [-math.sin(lat) * math.cos(lon), -math.sin(lat) * math.sin(lon), math.cos(lat)],
                      [math.cos(lat) * math.cos(lon), math.cos(lat) * math.sin(lon), math.sin(lat)]])
    d = (r - site) @ basis.T
    w = v @ basis.T
    s = np.hypot(d[..., 0], d[..., 1])
    ds = (d[..., 0] * w[..., 0] + d[..., 1] * w[..., 1]) / s
    rate = (s * w[..., 2] - d[..., 2] * ds) / (s * s + d[..., 2] ** 2)
    return np.arctan2(d[..., 2], s), rate


def dense_scan(propagate, stations, start_ns, stop_ns, mask, frame="teme"):
    """The passes of one satellite (propagate gives (M, 3)) by a scan every
    second, as a list of dicts per station."""
    def view(ns, k):
        jd, fr = two_part(ns)
        error, r, v = propagate(jd, fr)
        r, v = tn.transform(np.asarray(r), frame, "itrf", jd, fr, v=np.asarray(v))
        el, rate = plain_view(r, v, stations[k])
        return np.asarray(error) == 0, el, rate

    def bisect(lo, hi, side):
        """Narrows [lo, hi] (ns) to 1 us keeping side(lo) true and side(hi) false."""
        lo, hi = lo.copy(), hi.copy()
        while lo.size and (hi - lo).max() > 1000:
            mid = lo + (hi - lo) // 2
            at = side(mid)
            lo, hi = np.where(at, mid, lo), np.where(at, hi, mid)
        return lo, hi

    ns = np.arange(start_ns, stop_ns, 10**9, dtype=np.int64)
    ns = np.append(ns, stop_ns)
    result = []
    for k in range(len(stations)):
        good, el, rate = view(ns, k)
        up = good & (el >= mask)
        edges = np.flatnonzero(np.diff(up.astype(np.int8)))
        starts = np.concatenate([[0] if up[0] else [], edges[~up[edges]] + 1]).astype(int)
        ends = np.concatenate([edges[up[edges]], [len(ns) - 1] if up[-1] else []]).astype(int)
        visible = lambda t: (lambda g, e, _: g & (e >= mask))(*view(t, k))
        inner = starts > 0
        _, rise_hi = bisect(ns[starts[inner] - 1], ns[starts[inner]], lambda t: ~visible(t))
        rise = ns[starts].copy()
        rise[inner] = rise_hi
        inner_end = ends < len(ns) - 1
        set_lo, _ = bisect(ns[ends[inner_end]], ns[ends[inner_end] + 1], visible)
        set_ = ns[ends].copy()
        set_[inner_end] = set_lo
        # The highest sample of each pass, then a golden-section search of the
        # elevation around it, to 0.1 us (on the positions alone: a
        # propagator's velocity need not be their exact derivative).
        tops = np.array([i + np.argmax(el[i:j + 1]) for i, j in zip(starts, ends)], dtype=int)
        lo = (np.maximum(ns[np.maximum(tops - 1, starts)], rise) - start_ns).astype(np.float64)
        hi = (np.minimum(ns[np.minimum(tops + 1, ends)], set_) - start_ns).astype(np.float64)
        at = lambda x: start_ns + np.round(x).astype(np.int64)
        g = (math.sqrt(5) - 1) / 2
        while lo.size and (hi - lo).max() > 100:
            a, b = hi - g * (hi - lo), lo + g * (hi - lo)
            higher = view(at(a), k)[1] >= view(at(b), k)[1]
            lo, hi = np.where(higher, lo, a), np.where(higher, b, hi)
        top_el = np.maximum(el[tops], view(at(lo), k)[1]) if len(tops) else el[:0]
        result.append([dict(rise=r, set=s, max_elevation=m, starts_before=i == 0, ends_after=j == len(ns) - 1)
                       for r, s, m, i, j in zip(rise, set_, top_el, starts, ends)])
    return result


def assert_same_passes(p, reference, satellite=0):
    """p (a Passes, or a dict of its arrays) holds the reference's passes of
    one satellite: the same rows, rise and set within 1 ms, max_elevation
    within 1e-7 rad."""
    rise, set_, top = (p[n].astype(np.int64) for n in ("rise", "set", "culmination"))
    for k, rows in enumerate(reference):
        mine = (p["satellite"] == satellite) & (p["station"] == k)
        assert np.count_nonzero(mine) == len(rows), (k, p["rise"][mine], [r["rise"] for r in rows])
        for i, row in zip(np.flatnonzero(mine), rows):
            assert abs(rise[i] - row["rise"]) <= 10**6, (k, p["rise"][i])
            assert abs(set_[i] - row["set"]) <= 10**6, (k, p["set"][i])
            # The rotation angle's 40 us steps move elevations by a few 1e-8 rad.
            assert abs(p["max_elevation"][i] - row["max_elevation"]) <= 1e-7, (k, p["rise"][i])
            assert (p["starts_before"][i], p["ends_after"][i]) == (row["starts_before"], row["ends_after"])
            assert rise[i] <= top[i] <= set_[i]


def station_args(stations):
    return np.radians(stations[:, 0]), np.radians(stations[:, 1]), stations[:, 2]


@pytest.fixture(scope="module")
def iss_two_days():
    sat = Satrec.twoline2rv(*ISS)
    start = epoch_ns(sat)
    stop = start + 2 * NS_PER_DAY
    p = tn.passes(sat.sgp4_array, *station_args(STATIONS), np.datetime64(start, "ns"), np.datetime64(stop, "ns"),
                  min_elevation=MASK)
    return sat, start, stop, p


def test_iss_over_five_stations_is_the_dense_scan(iss_two_days):
    sat, start, stop, p = iss_two_days
    assert_same_passes(p, dense_scan(sat.sgp4_array, STATIONS, start, stop, MASK))
    # Darmstadt sees the pass in progress at the epoch.
    assert p.starts_before[0] and p.station[0] == 1 and p.rise[0] == np.datetime64(start, "ns")
    order = np.lexsort((p.station, p.satellite, p.rise))
    assert np.array_equal(order, np.arange(len(p)))


def test_result_by_name(iss_two_days):
    *_, p = iss_two_days
    assert len(p) == p.rise.size > 10 and list(p)[:5] == ["satellite", "station", "rise", "culmination", "set"]
    assert p.rise.dtype == np.dtype("datetime64[ns]") and p.interrupted.dtype == bool
    assert p.satellite.dtype == p.station.dtype == np.int64
    copy = pickle.loads(pickle.dumps(p))
    assert all(np.array_equal(copy[n], p[n]) for n in p)
    with pytest.raises(AttributeError):
        p.rise = p.set
    assert np.all((0 <= p.rise_azimuth) & (p.rise_azimuth < 2 * np.pi))
    assert np.all((p.max_elevation >= MASK) & (p.culmination_range > 400) & (p.culmination_range < 2000))


SATELLITES = {"LEO": "28057", "decaying": "29141", "Molniya": "08195", "deep space": "11801",
              "near-geostationary": "25954", "GPS": "28129"}
# Darmstadt, one under AMC-4 (101 W) on the equator, one in the south.
VERIFICATION_STATIONS = np.array([(49.8713, 8.6227, 0.144), (0.0, -101.0, 0.0), (-33.9, 18.4, 0.0)])


@pytest.mark.parametrize("kind", SATELLITES)
def test_verification_tles_are_the_dense_scan(kind):
    sat = Satrec.twoline2rv(*verification_tles()[SATELLITES[kind]])
    start = epoch_ns(sat)
    stop = start + NS_PER_DAY
    p = tn.passes(sat.sgp4_array, *station_args(VERIFICATION_STATIONS), np.datetime64(start, "ns"),
                  np.datetime64(stop, "ns"))
    reference = dense_scan(sat.sgp4_array, VERIFICATION_STATIONS, start, stop, 0.0)
    if kind == "decaying":
        # Lost within the day (after which SGP4 gives good states again now
        # and then, from elements past re-entry): no error, and the passes
        # before the loss; a pass that reaches it ends at the last good
        # node, interrupted, where the scan has the last good second.
        jd, fr = two_part(np.arange(start, stop, 10**9))
        lost = np.flatnonzero(sat.sgp4_array(jd, fr)[0] != 0)[0] * 10**9 + start
        before = p.rise.astype(np.int64) < lost
        assert np.all(p.set[before].astype(np.int64) <= lost)
        margin = lost - 2 * 3600 * 10**9
        reference = [[r for r in rows if r["set"] < margin] for rows in reference]
        p = {n: p[n][p.set.astype(np.int64) < margin] for n in p}
        assert not p["interrupted"].any()
    assert_same_passes(p, reference)
    if kind == "near-geostationary":
        # AMC-4 is up all day over the equator below it and never over Darmstadt.
        assert list(p.station) == [1] and p.starts_before[0] and p.ends_after[0]


def made_satellite(revolutions, e, inclination, perigee, epoch=26297.0, mean_anomaly=0.0):
    """SGP4 elements made here (WGS 72, no drag): revolutions a day, the
    eccentricity, inclination and argument of perigee (deg), the epoch in
    days since 1949-12-31 0h UTC (26297: 2021-12-30)."""
    sat = Satrec()
    sat.sgp4init(sgp4_api.WGS72, "i", 1, epoch, 0.0, 0.0, 0.0, e, math.radians(perigee), math.radians(inclination),
                 math.radians(mean_anomaly), revolutions * 2 * math.pi / 1440.0, math.radians(40.0))
    return sat


# Orbits on which a step from the perigee speed alone left the interpolant
# decimetres to metres off near perigee: revolutions a day, e, inclination,
# argument of perigee (deg).
ECCENTRIC = {"Molniya e=0.68": (2.006, 0.68, 63.4, 270.0), "Molniya e=0.70": (2.006, 0.70, 63.4, 270.0),
             "Molniya e=0.71": (2.006, 0.71, 63.4, 270.0), "Molniya e=0.72": (2.006, 0.72, 63.4, 270.0),
             "Molniya e=0.74": (2.006, 0.74, 63.4, 270.0), "GTO": (2.26, 0.73, 27.0, 180.0),
             "LEO e=0.10": (12.0, 0.10, 63.0, 30.0), "LEO e=0.15": (12.0, 0.15, 63.0, 30.0)}


def look_from(sat, ns, station):
    """Elevation (rad), azimuth (rad) and range (km) of a satellite from a
    station at instants (ns), from its propagator and transform."""
    jd, fr = two_part(np.atleast_1d(ns))
    _, r, _ = sat.sgp4_array(jd, fr)
    a = tn.look_angles(tn.transform(r, "teme", "itrf", jd, fr), math.radians(station[0]), math.radians(station[1]),
                       station[2])
    return a.elevation, a.azimuth, a.range


@pytest.mark.parametrize("orbit", ECCENTRIC)
def test_eccentric_orbits_are_the_dense_scan(orbit):
    sat = made_satellite(*ECCENTRIC[orbit])
    start = epoch_ns(sat)
    stop = start + NS_PER_DAY
    p = tn.passes(sat.sgp4_array, *station_args(VERIFICATION_STATIONS), np.datetime64(start, "ns"),
                  np.datetime64(stop, "ns"))
    assert len(p) >= 3
    assert_same_passes(p, dense_scan(sat.sgp4_array, VERIFICATION_STATIONS, start, stop, 0.0))
    # The culmination's columns are the path's where the search found its
    # top; the path within 1 mm of the propagator's (a few mm for a LEO,
    # from SGP4's short-period terms) moves them by under 1e-9 rad at these
    # ranges (1,000 km and more) and by a few mm of range.  The azimuth is
    # compared as a distance on the sky, cos(elevation) times its change.
    for i in range(len(p)):
        el, az, rng = look_from(sat, p.culmination[i].astype(np.int64), VERIFICATION_STATIONS[p.station[i]])
        assert abs(p.max_elevation[i] - el[0]) <= 1e-9
        assert abs(math.remainder(p.culmination_azimuth[i] - az[0], 2 * math.pi)) * math.cos(el[0]) <= 1e-9
        assert abs(p.culmination_range[i] - rng[0]) <= 1e-5


def test_a_grazing_molniya_pass_is_found():
    # The mask 2 urad below the top of each of a Molniya orbit's passes
    # (the scan's): a pass of a few seconds each, which a 256 s step, its
    # path metres off near perigee, missed.
    sat = made_satellite(*ECCENTRIC["Molniya e=0.71"])
    start = epoch_ns(sat)
    stop = start + NS_PER_DAY
    for k in range(len(VERIFICATION_STATIONS)):
        station = VERIFICATION_STATIONS[k:k + 1]
        for whole in dense_scan(sat.sgp4_array, station, start, stop, 0.0)[0]:
            if whole["starts_before"] or whole["ends_after"]:
                continue
            mask = whole["max_elevation"] - 2e-6
            window = int(whole["rise"]) - 60 * 10**9, int(whole["set"]) + 60 * 10**9
            p = tn.passes(sat.sgp4_array, *station_args(station), *(np.datetime64(t, "ns") for t in window),
                          min_elevation=mask)
            reference = dense_scan(sat.sgp4_array, station, *window, mask)
            assert len(reference[0]) == 1 and reference[0][0]["set"] - reference[0][0]["rise"] > 10**9
            assert_same_passes(p, reference)


@pytest.mark.parametrize("mask", [0.0, MASK])
def test_a_pass_across_a_leap_second(mask):
    # An ISS-like orbit over stations around its subpoint at 2017-01-01 0h
    # UTC, when the 2016 leap second took effect: at the step, UT1 - UTC
    # (and the Earth's rotation angle as a function of the UTC dates that
    # propagate takes) jumps by a second, while the propagated states do
    # not; the search must follow the scan of propagate across it.
    sat = made_satellite(15.5, 0.0007, 51.6, 90.0, epoch=24472.8)
    leap = int(np.datetime64("2017-01-01T00:00", "ns").astype(np.int64))
    jd, fr = two_part(np.array([leap]))
    _, r, _ = sat.sgp4_array(jd, fr)
    lat, lon, _ = tn.geodetic(tn.transform(r[0], "teme", "itrf", jd[0], fr[0]))
    stations = np.array([(math.degrees(lat) + d, math.degrees(lon) + d / 2, 0.0) for d in (0, -3, 3, -8, 8, -14, 14)])
    start, stop = leap - 1800 * 10**9, leap + 1800 * 10**9
    p = tn.passes(sat.sgp4_array, *station_args(stations), np.datetime64(start, "ns"), np.datetime64(stop, "ns"),
                  min_elevation=mask)
    assert np.count_nonzero((p.rise < np.datetime64(leap, "ns")) & (p.set > np.datetime64(leap, "ns"))) >= 5
    assert_same_passes(p, dense_scan(sat.sgp4_array, stations, start, stop, mask))


def test_a_window_longer_than_int64_nanoseconds_is_refused():
    # 1700 to 2200: more than the 292 years that stop - start can hold in
    # int64 nanoseconds (a window that overflowed gave no rows).
    start, stop = np.datetime64("1700-01-01", "ns"), np.datetime64("2200-01-01", "ns")
    with pytest.raises(ValueError, match="at most 292 years .* got 499.9"):
        tn.passes(fixed_point([42164.0, 0.0, 0.0]), 0.0, 0.0, 0.0, start, stop, frame="itrf")


def test_passes_near_a_propagation_error_are_flagged():
    # Error codes for ten minutes from ten minutes after a pass over
    # Darmstadt sets (the nodes around its set are good): the intervals
    # within six steps of them are searched on fewer nodes, and a pass that
    # meets one is flagged interrupted, however far its own times are from
    # the scan; every other row is the row without the errors, bit for bit.
    sat = Satrec.twoline2rv(*ISS)
    start = epoch_ns(sat)
    window = np.datetime64(start, "ns"), np.datetime64(start + NS_PER_DAY, "ns")
    clean = tn.passes(sat.sgp4_array, *DARMSTADT, *window, min_elevation=MASK)
    i = len(clean) // 2
    lost = int(clean.set[i].astype(np.int64)) + 600 * 10**9

    def propagate(jd, fr):
        error, r, v = sat.sgp4_array(jd, fr)
        ns = np.round((jd - 2440587.5) * 86400.0 + fr * 86400.0) * 1e9
        return np.where((ns >= lost) & (ns < lost + 600 * 10**9), 1, error), r, v

    p = tn.passes(propagate, *DARMSTADT, *window, min_elevation=MASK)
    assert len(p) == len(clean) and p.interrupted[i] and not clean.interrupted.any()
    kept = ~p.interrupted
    assert np.count_nonzero(kept) >= len(p) - 3
    for name in p:
        if name != "interrupted":
            assert np.array_equal(p[name][kept], clean[name][kept]), name


@pytest.mark.parametrize("below_top", [1e-8, 1e-6, 3.6e-4])
def test_a_geostationary_crossing_is_on_the_mask(below_top):
    # A near-geostationary satellite on the horizon of a station 81 degrees
    # from it: its elevation changes by at most 2.6e-8 rad/s, so a time to
    # 1 ms says little.  Each rise and set is within 1 ms of the scan's, or
    # the propagator's elevation there within 1e-9 rad of the mask.
    sat = Satrec.twoline2rv(*verification_tles()["25954"])
    start = epoch_ns(sat)
    stop = start + 2 * NS_PER_DAY
    station = np.array([(0.0, -20.0, 0.0)])
    top = tn.passes(sat.sgp4_array, *station_args(station), np.datetime64(start, "ns"), np.datetime64(stop, "ns"),
                    min_elevation=0.0045).max_elevation[0]
    mask = top - below_top
    p = tn.passes(sat.sgp4_array, *station_args(station), np.datetime64(start, "ns"), np.datetime64(stop, "ns"),
                  min_elevation=mask)
    (reference,) = dense_scan(sat.sgp4_array, station, start, stop, mask)
    assert len(p) == len(reference) >= 1
    for i, row in enumerate(reference):
        for name in ("rise", "set"):
            t = int(p[name][i].astype(np.int64))
            el = look_from(sat, t, station[0])[0][0]
            assert abs(t - row[name]) <= 10**6 or abs(el - mask) <= 1e-9, (name, t - row[name], el - mask)


def test_catalogue_times_stations_is_each_alone_row_for_row():
    # N satellites x K stations in one call: the rows of K calls of one
    # station and of N calls of one satellite, bit for bit (each satellite's
    # nodes and steps are its own; the stations share nothing).
    tles = verification_tles()
    sats = [Satrec.twoline2rv(*tles[n]) for n in ("28057", "08195", "25954", "28129")]
    sats.append(Satrec.twoline2rv(*ISS))
    start, stop = np.datetime64("2006-06-25T00:00", "ns"), np.datetime64("2006-06-26T06:00", "ns")
    lat, lon, h = station_args(VERIFICATION_STATIONS)
    every = tn.passes(SatrecArray(sats).sgp4, lat, lon, h, start, stop, min_elevation=0.1)
    assert set(every.satellite) == set(range(5)) and set(every.station) == {0, 1, 2}
    for s, sat in enumerate(sats):
        alone = tn.passes(sat.sgp4_array, lat, lon, h, start, stop, min_elevation=0.1)
        mine = every.satellite == s
        assert np.all(alone.satellite == 0)
        for name in alone:
            if name != "satellite":
                assert np.array_equal(alone[name], every[name][mine]), name
    for k in range(3):
        alone = tn.passes(SatrecArray(sats).sgp4, lat[k], lon[k], h[k], start, stop, min_elevation=0.1)
        for name in alone:
            if name != "station":
                assert np.array_equal(alone[name], every[name][every.station == k]), name


def fixed_point(position):
    """A propagator of one satellite that stays at an Earth-fixed position."""
    def propagate(jd, fr):
        return np.zeros(jd.shape, np.int8), np.broadcast_to(position, jd.shape + (3,)), np.zeros(jd.shape + (3,))
    return propagate


DARMSTADT = tuple(math.radians(x) for x in STATIONS[1][:2]) + (STATIONS[1][2],)


@pytest.mark.parametrize("case", ["in progress at start", "in progress at stop", "never rises", "never sets",
                                  "north pole", "south pole", "equator", "grazing", "empty window"])
def test_hard_cases(case):
    sat = Satrec.twoline2rv(*ISS)
    epoch = epoch_ns(sat)
    t = lambda seconds: np.datetime64(epoch + int(seconds * 1e9), "ns")
    if case == "in progress at start":
        p = tn.passes(sat.sgp4_array, *DARMSTADT, t(0), t(3600), min_elevation=MASK)
        assert len(p) == 1 and p.starts_before[0] and not p.ends_after[0] and p.rise[0] == t(0)
        assert p.culmination[0] > t(0)  # still rising at the epoch
    elif case == "in progress at stop":
        p = tn.passes(sat.sgp4_array, *DARMSTADT, t(-3600), t(60), min_elevation=MASK)
        assert len(p) == 1 and not p.starts_before[0] and p.ends_after[0] and p.set[0] == t(60)
        assert p.culmination[0] == t(60)  # the highest point within the window
    elif case in ("never rises", "north pole", "south pole"):
        # The ISS (inclination 51.6 degrees) never rises over either pole.
        lat = {"never rises": 1.2, "north pole": math.pi / 2, "south pole": -math.pi / 2}[case]
        assert len(tn.passes(sat.sgp4_array, lat, 0.0, 0.0, t(0), t(86400), min_elevation=MASK)) == 0
    elif case == "never sets":
        # A satellite fixed 36,000 km above the equator: one row, both flags,
        # its culmination the start (all of the window is as high).
        p = tn.passes(fixed_point([42164.0, 0.0, 0.0]), 0.0, 0.0, 0.0, t(0), t(86400), frame="itrf")
        assert len(p) == 1 and p.starts_before[0] and p.ends_after[0] and not p.interrupted[0]
        assert p.rise[0] == p.culmination[0] == t(0) and p.set[0] == t(86400)
        assert p.max_elevation[0] == pytest.approx(math.pi / 2)
    elif case == "equator":
        p = tn.passes(sat.sgp4_array, 0.0, 0.0, 0.0, t(0), t(2 * 86400), min_elevation=MASK)
        reference = dense_scan(sat.sgp4_array, np.array([(0.0, 0.0, 0.0)]), epoch, epoch + 2 * NS_PER_DAY, MASK)
        assert len(p) >= 2
        assert_same_passes(p, reference)
    elif case == "grazing":
        # The mask just below the top of a low pass: a pass of a few seconds.
        whole = tn.passes(sat.sgp4_array, *DARMSTADT, t(0), t(86400), min_elevation=MASK)
        low = np.argmin(whole.max_elevation)
        mask = whole.max_elevation[low] - 1e-4
        p = tn.passes(sat.sgp4_array, *DARMSTADT, t(0), t(86400), min_elevation=mask)
        assert len(p) == len(whole)
        assert np.timedelta64(1, "s") < p.set[low] - p.rise[low] < np.timedelta64(20, "s")
        reference = dense_scan(sat.sgp4_array, STATIONS[1:2], epoch, epoch + NS_PER_DAY, mask)
        assert_same_passes(p, reference)
    elif case == "empty window":
        assert len(tn.passes(sat.sgp4_array, *DARMSTADT, t(0), t(0))) == 0
        with pytest.raises(ValueError, match="stop is before start"):
            tn.passes(sat.sgp4_array, *DARMSTADT, t(1), t(0))


def test_a_pass_that_meets_a_propagation_error_is_cut_and_flagged():
    # A satellite fixed above the station (its step is 1024 s, as for a
    # geostationary one), with errors from 3000 s to 4000 s: the node at
    # 3072 s has no state, so the pass ends at the last good node before it
    # and starts again at the first after it, both flagged.
    fixed = fixed_point([42164.0, 0.0, 0.0])

    def propagate(jd, fr):
        error, r, v = fixed(jd, fr)
        seconds = np.round((jd - 2451544.5) * 86400 + fr * 86400)
        return np.where((seconds >= 3000) & (seconds <= 4000), 6, error), r, v

    t = lambda seconds: np.datetime64("2000-01-01T00:00", "ns") + np.timedelta64(seconds, "s")
    p = tn.passes(propagate, 0.0, 0.0, 0.0, t(0), t(10000), frame="itrf")
    assert list(p.rise) == [t(0), t(4096)] and list(p.set) == [t(2048), t(10000)]
    assert list(p.interrupted) == [True, True]
    assert list(p.starts_before) == [True, False] and list(p.ends_after) == [False, True]


class Failure(Exception):
    pass


def raising(jd, fr):
    raise Failure("from propagate")


def iss_returning(change):
    sat = Satrec.twoline2rv(*ISS)
    return lambda jd, fr: change(*sat.sgp4_array(jd, fr))


@pytest.mark.parametrize("propagate, error, match", [
    (raising, Failure, "from propagate"),
    (iss_returning(lambda e, r, v: (e, r)), TypeError, "must return \\(error, r, v\\)"),
    (iss_returning(lambda e, r, v: r), TypeError, "must return \\(error, r, v\\)"),
    (iss_returning(lambda e, r, v: (e, r[:, :2], v)), ValueError, "got error \\(3,\\), r \\(3, 2\\)"),
    (iss_returning(lambda e, r, v: (e[None], r[None], v)), ValueError, "for its M = 3 instants"),
    (iss_returning(lambda e, r, v: (e, r.astype(str), v)), TypeError, "propagate's r must be"),
    (iss_returning(lambda e, r, v: (e.astype(object), r, v)), TypeError, "propagate's error must be"),
    (iss_returning(lambda e, r, v: (e, np.where(r > 0, np.nan, r), v)), ValueError, "not finite with error code 0"),
    (42, TypeError, "propagate must be a callable"),
], ids=["raises", "two items", "one array", "last axis", "shapes", "strings", "objects", "not finite",
        "not callable"])
def test_what_propagate_returns_is_checked(propagate, error, match):
    with pytest.raises(error, match=match):
        tn.passes(propagate, *DARMSTADT, 2458827.0, 2458828.0)


@pytest.mark.parametrize("kwargs, match", [
    (dict(start=np.array([2458827.0, 2458828.0])), "start must be one instant"),
    (dict(min_elevation=2.0), "min_elevation must be an elevation"),
    (dict(min_elevation=np.nan), "min_elevation must be an elevation"),
    (dict(lat=np.zeros((2, 2))), "must broadcast to one axis"),
    (dict(lat=np.nan), "lat must be finite"),
    (dict(start=np.datetime64("1600-01-01")), "datetime64\\[ns\\]"),
    (dict(frame="ecef"), "unknown frame"),
])
def test_bad_arguments(kwargs, match):
    sat = Satrec.twoline2rv(*ISS)
    args = dict(lat=0.5, lon=0.1, height=0.0, start=2458827.0, stop=2458828.0) | kwargs
    with pytest.raises(ValueError, match=match):
        tn.passes(sat.sgp4_array, args.pop("lat"), args.pop("lon"), args.pop("height"), args.pop("start"),
                  args.pop("stop"), **args)


def test_against_skyfield_find_events(iss_two_days):
    skyfield = pytest.importorskip("skyfield.api")
    sat, start, stop, p = iss_two_days
    ts = skyfield.load.timescale(builtin=True)
    satellite = skyfield.EarthSatellite(*ISS, ts=ts)
    t0 = ts.from_datetime(np.datetime64(start, "ns").astype("datetime64[us]").item().replace(tzinfo=skyfield.utc))
    t1 = ts.from_datetime(np.datetime64(stop, "ns").astype("datetime64[us]").item().replace(tzinfo=skyfield.utc))
    for k, (lat, lon, h) in enumerate(STATIONS):
        site = skyfield.wgs84.latlon(lat, lon, elevation_m=h * 1000)
        times, events = satellite.find_events(site, t0, t1, altitude_degrees=10.0)
        as_ns = lambda t: np.datetime64(t.utc_datetime().replace(tzinfo=None), "ns")
        theirs = [[as_ns(t) for t in times[i:i + 3]] for i in range(len(events) - 2)
                  if list(events[i:i + 3]) == [0, 1, 2]]
        complete = (p.station == k) & ~p.starts_before & ~p.ends_after
        assert len(theirs) == np.count_nonzero(complete)
        # skyfield narrows its events to brackets about half a second wide.
        for i, (rise, top, set_) in zip(np.flatnonzero(complete), theirs):
            assert abs(p.rise[i] - rise) < np.timedelta64(500, "ms")
            assert abs(p.culmination[i] - top) < np.timedelta64(500, "ms")
            assert abs(p.set[i] - set_) < np.timedelta64(500, "ms")


INTERRUPTED = """
import signal, threading, time
# Python's own Ctrl-C handler, which a background job of a shell without job
# control would otherwise start without (SIGINT ignored, and inherited so).
signal.signal(signal.SIGINT, signal.default_int_handler)
import numpy as np
import tellurix_np as tn
from sgp4.api import Satrec, SatrecArray
iss = Satrec.twoline2rv({tle!r}, {tle2!r})
sats = SatrecArray([iss] * 200)
sent = []
threading.Timer(0.5, lambda: (sent.append(time.perf_counter()), signal.raise_signal(signal.SIGINT))).start()
try:
    tn.passes(sats.sgp4, np.radians([0.0, 50.0]), 0.0, 0.0, 2458827.0, 2458827.0 + 3650)
except KeyboardInterrupt:
    print("interrupted", time.perf_counter() - sent[0])
"""


def test_ctrl_c_ends_a_long_search():
    # Ten years of 200 satellites takes minutes; a SIGINT half a second in
    # ends it within a second (checked between blocks of nodes, and by
    # propagate's own Python code).
    import subprocess
    import sys

    child = subprocess.run([sys.executable, "-c", INTERRUPTED.format(tle=ISS[0], tle2=ISS[1])],
                           capture_output=True, text=True, timeout=300)
    assert child.returncode == 0, child.stderr
    word, seconds = child.stdout.split()
    assert word == "interrupted" and float(seconds) < 1.0
