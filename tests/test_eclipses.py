"""tellurix_np.eclipses against a dense scan written here: the shadow's
angles in plain NumPy from the propagator's positions, the Sun of tn.sun
and the pole of tn.matrix (the Earth an ellipsoid made a sphere by
stretching along the pole, the Sun a disc of 695,700 km), every second;
each local minimum of g_p between lit samples refined by a golden-section
search (so that a passage shorter than the scan's second is found), and
each entry and exit by bisection on the propagator itself, to 1 us."""
import math
import pickle

import numpy as np
import pytest

import tellurix_np as tn
from test_passes import (ISS, NS_PER_DAY, Failure, Satrec, SatrecArray, epoch_ns, iss_returning, made_satellite,
                         raising, two_part, verification_tles)

A_KM, F = 6378.137, 1 / 298.257223563  # WGS 84
R_SUN_KM = 695700.0
S = 10**9  # ns


def shadow(propagate, ns, frame="teme", a=A_KM, f=F, atmosphere=0.0):
    """Whether each state is good, and g_p, g_u (rad) at instants ns."""
    jd, fr = two_part(ns)
    error, r, _ = propagate(jd, fr)
    r = np.asarray(r, dtype=np.float64)
    sun = tn.sun(jd, fr, frame=frame)
    pole = tn.matrix(frame, "itrf", jd, fr)[..., 2, :]
    a, b = a + atmosphere, a * (1 - f) + atmosphere

    def stretched(x):
        return x + (a / b - 1) * np.sum(x * pole, axis=-1)[..., None] * pole

    rs, ss = stretched(r), stretched(sun)
    to_earth, to_sun = -rs, ss - rs
    separation = np.arctan2(np.linalg.norm(np.cross(to_earth, to_sun), axis=-1), np.sum(to_earth * to_sun, axis=-1))
    distance = np.linalg.norm(rs, axis=-1)
    earth = np.arcsin(np.minimum(a / distance, 1.0))
    separation = np.where(distance <= a, 0.0, separation)
    disc = np.arcsin(R_SUN_KM / np.linalg.norm(sun - r, axis=-1))
    return np.asarray(error) == 0, separation - earth - disc, separation - earth + disc


def dense_scan(propagate, start_ns, stop_ns, frame="teme", **earth):
    """The passages of one satellite (propagate gives (M, 3)), as dicts."""
    g = lambda t: shadow(propagate, t, frame, **earth)
    ns = np.append(np.arange(start_ns, stop_ns, S, dtype=np.int64), np.int64(stop_ns))
    good, gp, _ = g(ns)
    # Local minima of g_p at lit samples: the least value between their
    # neighbours by golden-section search, to 1 us, added to the samples.
    i = np.flatnonzero((gp[1:-1] <= gp[:-2]) & (gp[1:-1] <= gp[2:]) & good[1:-1] & (gp[1:-1] >= 0)) + 1
    lo, hi = ns[i - 1].astype(np.float64), ns[i + 1].astype(np.float64)
    ratio = (math.sqrt(5) - 1) / 2
    while lo.size and (hi - lo).max() > 1000:
        x1, x2 = hi - ratio * (hi - lo), lo + ratio * (hi - lo)
        lower = g(np.round(x1).astype(np.int64))[1] <= g(np.round(x2).astype(np.int64))[1]
        lo, hi = np.where(lower, lo, x1), np.where(lower, x2, hi)
    ns = np.unique(np.concatenate([ns, np.round(lo).astype(np.int64)]))
    good, gp, gu = g(ns)
    in_p, in_u = good & (gp < 0), good & (gu <= 0)

    def edge(k, inside):
        """The first instant inside after sample k (an entry between k and k + 1) to 1 us, and the last
        inside before it (an exit)."""
        lo, hi = int(ns[k]), int(ns[k + 1])
        side = bool(inside(lo))
        while hi - lo > 1000:
            mid = lo + (hi - lo) // 2
            if bool(inside(mid)) == side:
                lo = mid
            else:
                hi = mid
        return hi if not side else lo

    inside_p = lambda t: (lambda ok, p, u: ok[0] & (p[0] < 0))(*g(np.array([t])))
    inside_u = lambda t: (lambda ok, p, u: ok[0] & (u[0] <= 0))(*g(np.array([t])))
    rows = []
    edges = np.flatnonzero(np.diff(in_p.astype(np.int8)))
    starts = np.concatenate([[0] if in_p[0] else [], edges[~in_p[edges]] + 1]).astype(int)
    ends = np.concatenate([edges[in_p[edges]], [len(ns) - 1] if in_p[-1] else []]).astype(int)
    for i, j in zip(starts, ends):
        row = dict(penumbra_start=ns[0] if i == 0 else edge(i - 1, inside_p),
                   penumbra_end=ns[-1] if j == len(ns) - 1 else edge(j, inside_p),
                   starts_before=i == 0, ends_after=j == len(ns) - 1, umbra_start=None, umbra_end=None,
                   least=gp[i:j + 1].min())
        umbra = np.flatnonzero(in_u[i:j + 1]) + i
        if umbra.size:
            first, last = umbra[0], umbra[-1]
            row["umbra_start"] = ns[first] if first == i else edge(first - 1, inside_u)
            row["umbra_end"] = ns[last] if last == j else edge(last, inside_u)
        rows.append(row)
    return rows


def assert_same_eclipses(e, reference, satellite=0):
    """e (an Eclipses, or a dict of its arrays) holds the reference's passages of one satellite: the same
    rows, each entry and exit within 1 ms, the umbra's NaT where the reference has no umbra."""
    mine = np.flatnonzero(e["satellite"] == satellite)
    assert len(mine) == len(reference), (e["penumbra_start"][mine], [r["penumbra_start"] for r in reference])
    for i, row in zip(mine, reference):
        for name in ("penumbra_start", "penumbra_end", "umbra_start", "umbra_end"):
            t = e[name][i]
            if row[name] is None:
                assert np.isnat(t), (name, t)
            else:
                assert abs(int(t.astype(np.int64)) - int(row[name])) <= 10**6, (name, t, row[name])
        assert (e["starts_before"][i], e["ends_after"][i]) == (row["starts_before"], row["ends_after"])
        assert e["interrupted"][i] == False  # noqa: E712
        assert (e["min_illumination"][i] == 0.0) == (row["umbra_start"] is not None)


def window(sat, days):
    start = epoch_ns(sat)
    return start, start + int(days * NS_PER_DAY)


def at(ns):
    return np.datetime64(int(ns), "ns")


# Satellites and windows (days from the epoch): a low orbit, the ISS, a
# geostationary satellite near the March equinox (an eclipse of some 70 min
# a day around local midnight), a Molniya orbit whose apogee passes are
# eclipsed (the shadow met slowly, over a minute of penumbra), and the ISS
# on WGS 72 under a 100 km atmosphere.
def satellite(kind):
    tles = verification_tles()
    if kind == "LEO":
        return Satrec.twoline2rv(*tles["28057"]), 1.0, {}
    if kind == "ISS":
        return Satrec.twoline2rv(*ISS), 1.0, {}
    if kind == "GEO at an equinox":
        return made_satellite(1.00273791, 0.0002, 0.05, 0.0, epoch=26377.0), 3.0, {}
    if kind == "Molniya":
        return made_satellite(2.006, 0.71, 63.4, 90.0, epoch=26447.0), 3.0, {}
    if kind == "ISS, WGS 72 and 100 km of atmosphere":
        return Satrec.twoline2rv(*ISS), 1.0, dict(ellipsoid="wgs72", atmosphere=100.0)
    raise ValueError(kind)


EARTH_OF = {"wgs72": dict(a=6378.135, f=1 / 298.26)}


@pytest.mark.parametrize("kind", ["LEO", "ISS", "GEO at an equinox", "Molniya",
                                  "ISS, WGS 72 and 100 km of atmosphere"])
def test_passages_are_the_dense_scan(kind):
    sat, days, options = satellite(kind)
    start, stop = window(sat, days)
    e = tn.eclipses(sat.sgp4_array, at(start), at(stop), **options)
    earth = dict(EARTH_OF.get(options.get("ellipsoid"), {}), atmosphere=options.get("atmosphere", 0.0))
    reference = dense_scan(sat.sgp4_array, start, stop, **earth)
    assert len(reference) >= 3
    assert_same_eclipses(e, reference)
    assert np.array_equal(np.argsort(e.penumbra_start, kind="stable"), np.arange(len(e)))


def test_result_by_name():
    sat, days, _ = satellite("ISS")
    e = tn.eclipses(sat.sgp4_array, *map(at, window(sat, days)))
    assert list(e) == ["satellite", "penumbra_start", "umbra_start", "umbra_end", "penumbra_end",
                       "min_illumination", "starts_before", "ends_after", "interrupted"]
    assert len(e) == e.penumbra_start.size == 16 and repr(e).startswith("<tellurix_np.Eclipses of shape (16,)")
    assert e.satellite.dtype == np.int64 and e.umbra_end.dtype == np.dtype("datetime64[ns]")
    assert e.min_illumination.dtype == np.float64 and e.interrupted.dtype == bool
    copy = pickle.loads(pickle.dumps(e))
    assert all(np.array_equal(copy[n], e[n], equal_nan=True) for n in e)
    with pytest.raises(AttributeError):
        e.penumbra_start = e.penumbra_end
    assert np.all((e.penumbra_start <= e.umbra_start) & (e.umbra_start < e.umbra_end)
                  & (e.umbra_end <= e.penumbra_end))


def caps_outside(separation, earth, disc, points=200_000):
    """The part of a cap of angular radius disc (the Sun) outside a cap of radius earth whose centre is
    separation away, on the unit sphere: the area of the Sun's cap covered, as the integral over the
    angle theta from the Sun's centre of the arc of its circle inside the Earth's cap (midpoint rule)."""
    theta = (np.arange(points) + 0.5) * (disc / points)
    cos_psi = (math.cos(earth) - np.cos(theta) * math.cos(separation)) / (np.sin(theta) * math.sin(separation))
    covered = np.sum(2 * np.arccos(np.clip(cos_psi, -1, 1)) * np.sin(theta)) * (disc / points)
    return 1 - covered / (2 * math.pi * (1 - math.cos(disc)))


def test_min_illumination_is_the_disc_seen_at_the_deepest_point():
    # A Molniya orbit at the start of its eclipse season grazes the shadow
    # near apogee, in the penumbra for almost four minutes without reaching
    # the umbra: min_illumination is the part of the Sun's disc seen where
    # g_p is least (the scan's golden-section minimum), here from an
    # integral over the Sun's disc (to some 1e-9; the instants differ by
    # microseconds, where the part seen changes by far less than 1e-9).
    sat = made_satellite(2.006, 0.71, 63.4, 270.0, epoch=26387.0)
    start, stop = window(sat, 3.0)
    e = tn.eclipses(sat.sgp4_array, at(start), at(stop))
    reference = dense_scan(sat.sgp4_array, start, stop)
    assert_same_eclipses(e, reference)
    assert np.isnat(e.umbra_start[0]) and 0.5 < e.min_illumination[0] < 0.95
    assert e.penumbra_end[0] - e.penumbra_start[0] > np.timedelta64(200, "s")
    t = np.arange(int(reference[0]["penumbra_start"]), int(reference[0]["penumbra_end"]), 10**7)
    _, gp, _ = shadow(sat.sgp4_array, t)
    deepest = t[np.argmin(gp)] + np.arange(-10**7, 10**7, 10**4)
    jd, fr = two_part(deepest)
    r = sat.sgp4_array(jd, fr)[1]
    s = tn.sun(jd, fr, frame="teme")
    pole = tn.matrix("teme", "itrf", jd, fr)[..., 2, :]
    k = 1 / (1 - F)
    rs, ss = (x + (k - 1) * np.sum(x * pole, -1)[:, None] * pole for x in (r, s))
    separation = np.arctan2(np.linalg.norm(np.cross(-rs, ss - rs), axis=-1), np.sum(-rs * (ss - rs), -1))
    earth = np.arcsin(A_KM / np.linalg.norm(rs, axis=-1))
    disc = np.arcsin(R_SUN_KM / np.linalg.norm(s - r, axis=-1))
    i = np.argmin(separation - earth - disc)
    assert abs(e.min_illumination[0] - caps_outside(separation[i], earth[i], disc[i])) < 1e-8


def kepler_circle(radius, t0_ns, beta, toward_the_suns_motion=False):
    """A propagator of one satellite on a circular orbit in J2000 (its velocity the exact derivative),
    at t0_ns (ns since 1970) nearest the anti-Sun direction, beta rad from it towards the north (or
    towards where the Sun moves)."""
    mu = 398600.4418
    n = math.sqrt(mu / radius**3)
    jd, fr = two_part([t0_ns - 60 * S, t0_ns, t0_ns + 60 * S])
    before, sun, after = tn.sun(jd, fr, frame="j2000")
    anti = -sun / np.linalg.norm(sun)
    up = after - before if toward_the_suns_motion else np.array([0.0, 0.0, 1.0])
    up -= np.dot(up, anti) * anti
    up /= np.linalg.norm(up)
    side = np.cross(up, anti)
    p = math.cos(beta) * anti + math.sin(beta) * up  # the point nearest the shadow's axis
    q = side
    day, rest = divmod(t0_ns, NS_PER_DAY)

    def propagate(jd, fr):
        theta = n * (((jd - 2440587.5 - day) * 86400 - rest * 1e-9) + fr * 86400)
        c, s = np.cos(theta)[..., None], np.sin(theta)[..., None]
        return np.zeros(jd.shape, np.int8), radius * (c * p + s * q), radius * n * (c * q - s * p)
    return propagate


@pytest.mark.parametrize("radius, depth, nodes, toward", [(7000.0, 1e-6, (768, 1024), False),
                                                           (7000.0, 1e-5, (768, 1024), False),
                                                           (7000.0, 5e-5, (768, 1024), False),
                                                           (42164.0, 3e-7, (0, 1024), True)])
def test_a_grazing_penumbral_passage_between_two_lit_nodes(radius, depth, nodes, toward):
    # A circular orbit, its plane tilted so that the least g_p, reached
    # within seconds of 1000.3 s after start, is -depth (its separation from the anti-Sun
    # direction nearly the Earth's angular radius): a passage of 4 to 28 s
    # through the penumbra alone (g_u = g_p + 9.3e-3 rad > 0), between two
    # nodes in full sunlight (a step of 256 s 7,000 km out, 1024 s at the
    # geostationary radius), found at the minimum of g_p that the sign
    # change of its rate announces.  At the geostationary radius, the orbit
    # passing the shadow on the side where the Sun moves (2e-7 rad/s), the
    # minimum would move by some 6 s, and g_p there by 6e-7 rad, if the
    # rates left out the Sun's motion against the stars.
    start = int(np.datetime64("2024-05-10T03:00", "ns").astype(np.int64))
    t0 = start + 1000_300_000_000
    lo, hi = 0.0, 1.3  # beta (rad): in the shadow at lo, lit at hi
    for _ in range(60):
        beta = 0.5 * (lo + hi)
        gp = shadow(kepler_circle(radius, t0, beta, toward), t0 + np.arange(-30, 30, 0.05) * S, frame="j2000")[1].min()
        lo, hi = (beta, hi) if gp < -depth else (lo, beta)
    propagate = kepler_circle(radius, t0, hi, toward)
    stop = start + 3000 * S
    e = tn.eclipses(propagate, at(start), at(stop), frame="j2000")
    reference = dense_scan(propagate, start, stop, frame="j2000")
    assert len(reference) == 1 and 3 * S < reference[0]["penumbra_end"] - reference[0]["penumbra_start"] < 30 * S
    assert_same_eclipses(e, reference)
    assert shadow(propagate, start + np.array(nodes) * S, frame="j2000")[1].min() > 0
    assert np.isnat(e.umbra_start[0]) and 0.999 < e.min_illumination[0] < 1.0


def iss_day():
    sat = Satrec.twoline2rv(*ISS)
    start, stop = window(sat, 1.0)
    return sat, start, stop, tn.eclipses(sat.sgp4_array, at(start), at(stop))


@pytest.mark.parametrize("case", ["in the umbra at start", "in the penumbra at start", "in the umbra at stop",
                                  "in the penumbra at stop", "GEO in mid June", "GEO at an equinox",
                                  "empty window"])
def test_hard_cases(case):
    sat, start, stop, whole = iss_day()
    i = 3  # a passage through the umbra in the middle of the day
    t = lambda name, seconds: int(whole[name][i].astype(np.int64)) + int(seconds * S)
    if case.startswith("in the"):
        start, stop = {"in the umbra at start": (t("umbra_start", 60), t("penumbra_end", 3600)),
                       "in the penumbra at start": (t("penumbra_start", 5), t("penumbra_end", 3600)),
                       "in the umbra at stop": (t("penumbra_start", -3600), t("umbra_end", -60)),
                       "in the penumbra at stop": (t("penumbra_start", -3600), t("penumbra_end", -5))}[case]
        e = tn.eclipses(sat.sgp4_array, at(start), at(stop))
        assert_same_eclipses(e, dense_scan(sat.sgp4_array, start, stop))
        row = 0 if case.endswith("start") else -1
        assert e.starts_before[row] == case.endswith("start") and e.ends_after[row] == case.endswith("stop")
        if case.endswith("start"):
            assert e.penumbra_start[0] == at(start)
            assert (e.umbra_start[0] == at(start)) == case.startswith("in the umbra")
        else:
            assert e.penumbra_end[-1] == at(stop)
            assert (e.umbra_end[-1] == at(stop)) == case.startswith("in the umbra")
    elif case.startswith("GEO"):
        # At the solstice the Sun is 23.4 degrees from the equator: the
        # shadow passes 17,000 km north of a geostationary satellite.  Near
        # the equinox it is eclipsed daily, for about 70 minutes around
        # local midnight.
        epoch = 26465.0 if case == "GEO in mid June" else 26377.0
        sat = made_satellite(1.00273791, 0.0002, 0.05, 0.0, epoch=epoch)
        start, stop = window(sat, 3.0)
        e = tn.eclipses(sat.sgp4_array, at(start), at(stop))
        if case == "GEO in mid June":
            assert len(e) == 0 and len(dense_scan(sat.sgp4_array, start, stop)) == 0
        else:
            assert len(e) == 3 and np.all(np.diff(e.penumbra_start) - np.timedelta64(1, "D") < np.timedelta64(60, "s"))
            assert np.all((e.penumbra_end - e.penumbra_start > np.timedelta64(70, "m"))
                          & (e.umbra_end - e.umbra_start > np.timedelta64(66, "m")))
    elif case == "empty window":
        assert len(tn.eclipses(sat.sgp4_array, at(start), at(start))) == 0
        with pytest.raises(ValueError, match="stop is before start"):
            tn.eclipses(sat.sgp4_array, at(start + S), at(start))


def test_a_decaying_satellite():
    # The verification TLE 29141 re-enters within the day: SGP4 reports
    # errors from then on (and gives good states now and then from elements
    # past re-entry).  No error is raised; the passages before the loss are
    # the scan's.
    sat = Satrec.twoline2rv(*verification_tles()["29141"])
    start, stop = window(sat, 1.0)
    e = tn.eclipses(sat.sgp4_array, at(start), at(stop))
    jd, fr = two_part(np.arange(start, stop, S))
    lost = np.flatnonzero(sat.sgp4_array(jd, fr)[0] != 0)[0] * S + start
    margin = lost - 2 * 3600 * S
    reference = [r for r in dense_scan(sat.sgp4_array, start, stop) if r["penumbra_end"] < margin]
    kept = {n: e[n][e.penumbra_end.astype(np.int64) < margin] for n in e}
    assert len(reference) >= 4
    assert_same_eclipses(kept, reference)


def test_a_propagation_error_inside_a_passage():
    # Error codes for five minutes in the middle of an umbra: the passage
    # ends at the last good node before them and starts again, in the
    # umbra, at the first good node after them, both interrupted (their
    # outer ends, searched on fewer nodes, within 1 ms of the clean ones);
    # the passages whose intervals have no node without a state among
    # their twelve are those without the errors, bit for bit.
    sat, start, stop, clean = iss_day()
    i = 5
    middle = int(clean.umbra_start[i].astype(np.int64)) + 600 * S

    def propagate(jd, fr):
        error, r, v = sat.sgp4_array(jd, fr)
        ns = np.round(((jd - 2440587.5) * 86400.0 + fr * 86400.0) * 1e3) * 1e6
        return np.where((ns >= middle) & (ns < middle + 300 * S), 1, error), r, v

    e = tn.eclipses(propagate, at(start), at(stop))
    assert len(e) == len(clean) + 1
    cut = np.flatnonzero(e.interrupted)
    assert list(cut) == [i, i + 1]
    assert abs(e.penumbra_start[i] - clean.penumbra_start[i]) < np.timedelta64(1, "ms")
    assert abs(e.penumbra_end[i + 1] - clean.penumbra_end[i]) < np.timedelta64(1, "ms")
    assert e.umbra_end[i] == e.penumbra_end[i] < at(middle) and e.umbra_start[i + 1] == e.penumbra_start[i + 1]
    assert e.penumbra_start[i + 1] >= at(middle + 300 * S)
    assert (e.penumbra_start[i + 1] - e.penumbra_end[i]) <= np.timedelta64(300 + 2 * 256, "s")
    kept = np.ones(len(clean), bool)
    kept[i] = False
    for name in e:
        if name != "interrupted":
            assert np.array_equal(np.delete(e[name], [i, i + 1]), clean[name][kept]), name


def catalogue():
    """Satellites made here (their epoch 2022-05-29): a low polar orbit, an ISS-like one, a geostationary
    satellite, a Molniya orbit in its eclipse season, a GPS-like one."""
    epoch = 26447.0
    return [made_satellite(14.8, 0.001, 98.0, 0.0, epoch=epoch), made_satellite(15.5, 0.0007, 51.6, 90.0, epoch=epoch),
            made_satellite(1.00273791, 0.0002, 0.05, 0.0, epoch=epoch), made_satellite(2.006, 0.71, 63.4, 90.0, epoch=epoch),
            made_satellite(2.0056, 0.01, 55.0, 0.0, epoch=epoch, mean_anomaly=120.0)]


def test_a_catalogue_is_each_alone_row_for_row():
    # N satellites in one call: the rows of N calls of one, bit for bit
    # (each satellite's nodes are its own; the Sun at a node's instant is
    # the same whoever shares it).
    sats = catalogue()
    start, stop = np.datetime64("2022-05-29T00:00", "ns"), np.datetime64("2022-05-31T00:00", "ns")
    every = tn.eclipses(SatrecArray(sats).sgp4, start, stop)
    assert set(every.satellite) == {0, 1, 3, 4}  # no eclipse of the geostationary one in May
    for s, sat in enumerate(sats):
        alone = tn.eclipses(sat.sgp4_array, start, stop)
        mine = every.satellite == s
        assert np.all(alone.satellite == 0)
        for name in alone:
            if name != "satellite":
                assert np.array_equal(alone[name], every[name][mine]), name
    order = np.lexsort((every.satellite, every.penumbra_start))
    assert np.array_equal(order, np.arange(len(every)))


def in_frame(propagate, frame):
    """The same propagator giving its states in another frame."""
    def wrapped(jd, fr):
        error, r, v = propagate(jd, fr)
        r, v = tn.transform(r, "teme", frame, jd, fr, v=v)
        return error, r, v
    return wrapped


@pytest.mark.parametrize("frame", ["itrf", "gtod", "j2000"])
@pytest.mark.parametrize("kind", ["ISS", "GEO at an equinox"])
def test_other_frames_are_the_dense_scan(kind, frame):
    # The states of propagate in another frame: the Sun and the pole are
    # taken there, and in an Earth-fixed frame the Sun turns by 0.075 rad
    # between two nodes 1024 s apart (its chord 7e-6 rad off the arc, some
    # 0.1 s at a geostationary satellite's edge of the shadow), and the rates
    # see the Sun move at the Earth's rate.
    sat, days, _ = satellite(kind)
    start, stop = window(sat, days)
    propagate = in_frame(sat.sgp4_array, frame)
    e = tn.eclipses(propagate, at(start), at(stop), frame=frame)
    assert_same_eclipses(e, dense_scan(propagate, start, stop, frame=frame))


@pytest.mark.parametrize("frame", ["teme", "itrf"])
def test_passages_across_a_leap_second(frame):
    # Twenty-four satellites on an ISS-like orbit, spread along it so that
    # their entries into and exits from the shadow fall every 4 minutes
    # around 2017-01-01 0h UTC, when the 2016 leap second took effect: the
    # nodes' clock counts one second less than the Sun moves (and in ITRF
    # the Sun steps there by the Earth's turn in a second, 7.3e-5 rad).
    sats = [made_satellite(15.5, 0.0007, 51.6, 90.0, epoch=24472.8, mean_anomaly=15.0 * k) for k in range(24)]
    leap = int(np.datetime64("2017-01-01T00:00", "ns").astype(np.int64))
    start, stop = leap - 3600 * S, leap + 3600 * S
    propagate = in_frame(SatrecArray(sats).sgp4, frame)
    e = tn.eclipses(propagate, at(start), at(stop), frame=frame)
    near = np.abs(e.penumbra_start.astype(np.int64) - leap) < 128 * S
    near |= np.abs(e.penumbra_end.astype(np.int64) - leap) < 128 * S
    assert np.count_nonzero(near) >= 2
    for s, sat in enumerate(sats):
        assert_same_eclipses(e, dense_scan(in_frame(sat.sgp4_array, frame), start, stop, frame=frame), satellite=s)


@pytest.mark.parametrize("before", [10, 300])
def test_a_slow_orbit_entering_the_shadow_by_a_leap_second(before):
    # A circular orbit 80,000 km out (g_p changes by some 2.8e-5 rad/s)
    # through the middle of the shadow, entering it `before` s before the
    # 2016 leap second, in the node interval that holds it (nodes 1024 s
    # apart from an hour before): the Sun moves 2e-7 rad in the second the
    # nodes' clock does not count, which spread over the interval would
    # move the entry by milliseconds.
    leap = int(np.datetime64("2017-01-01T00:00", "ns").astype(np.int64))
    first = dense_scan(kepler_circle(80000.0, leap, 0.0), leap - 6 * 3600 * S, leap, frame="j2000")[0]["penumbra_start"]
    t0 = 2 * leap - before * S - first
    propagate = kepler_circle(80000.0, t0, 0.0)
    start, stop = leap - 3600 * S, leap + 3600 * S
    reference = dense_scan(propagate, start, stop, frame="j2000")
    assert len(reference) == 1 and abs(reference[0]["penumbra_start"] - (leap - before * S)) < 60 * S
    assert_same_eclipses(tn.eclipses(propagate, at(start), at(stop), frame="j2000"), reference)



ISS_PROPAGATE = iss_returning(lambda e, r, v: (e, r, v))


@pytest.mark.parametrize("propagate, kwargs, error, match", [
    (raising, {}, Failure, "from propagate"),
    (42, {}, TypeError, "eclipses: propagate must be a callable"),
    (iss_returning(lambda e, r, v: (e, r)), {}, TypeError, "must return \\(error, r, v\\)"),
    (iss_returning(lambda e, r, v: (e, r[:, :2], v)), {}, ValueError, "got error \\(3,\\), r \\(3, 2\\)"),
    (iss_returning(lambda e, r, v: (e, np.where(r > 0, np.nan, r), v)), {}, ValueError,
     "not finite with error code 0"),
    (ISS_PROPAGATE, dict(start=np.array([2458827.0, 2458828.0])), ValueError, "start must be one instant"),
    (ISS_PROPAGATE, dict(start=2458828.0, stop=2458827.0), ValueError, "stop is before start"),
    (ISS_PROPAGATE, dict(frame="ecef"), ValueError, "unknown frame"),
    (ISS_PROPAGATE, dict(ellipsoid="mars"), ValueError, "ellipsoid"),
    (ISS_PROPAGATE, dict(ellipsoid=(6378.0, 1.5)), ValueError, "ellipsoid"),
    (ISS_PROPAGATE, dict(atmosphere=-1.0), ValueError, "atmosphere must be a height .* got -1"),
    (ISS_PROPAGATE, dict(atmosphere=np.nan), ValueError, "atmosphere must be a height .* got nan"),
    (ISS_PROPAGATE, dict(atmosphere=np.inf), ValueError, "atmosphere must be a height .* got inf"),
    (ISS_PROPAGATE, dict(atmosphere=[1.0, 2.0]), ValueError, "atmosphere must be a scalar"),
    (ISS_PROPAGATE, dict(start=np.datetime64("1899-12-31T23:59:59")), ValueError,
     "start \\(1899-12-31T23:59:59 UTC\\) is outside the Sun's table, which covers 1900-01-01 to 2050-12-31"),
    (ISS_PROPAGATE, dict(stop=np.datetime64("2051-01-01T00:00")), ValueError,
     "stop \\(2051-01-01T00:00:00 UTC\\) is outside the Sun's table, which covers 1900-01-01 to 2050-12-31"),
    (ISS_PROPAGATE, dict(start=np.datetime64("1600-01-01")), ValueError, "datetime64\\[ns\\]"),
], ids=["raises", "not callable", "two items", "last axis", "not finite", "start shape", "stop before start",
        "frame", "ellipsoid name", "flattening", "atmosphere negative", "atmosphere NaN", "atmosphere inf",
        "atmosphere shape", "before the Sun's table", "after the Sun's table", "before datetime64"])
def test_bad_arguments(propagate, kwargs, error, match):
    args = dict(start=2458827.0, stop=2458828.0) | kwargs
    with pytest.raises(error, match=match):
        tn.eclipses(propagate, args.pop("start"), args.pop("stop"), **args)
