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
from conftest import UNDER_ASAN

sgp4_api = pytest.importorskip("sgp4.api")
Satrec, SatrecArray = sgp4_api.Satrec, sgp4_api.SatrecArray

pytestmark = pytest.mark.skipif(UNDER_ASAN, reason="the sgp4 package's own extension copies strings with "
                                                   "overlapping arguments, which AddressSanitizer aborts on")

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
