"""tellurix_np.passes at the edges the other pass tests do not reach: an event
in the node interval where GMST wraps from 2 pi to 0, propagation errors at
the end of the window, the azimuth columns against look_angles, more stations
than one chunk of the search, rows that rise at the same instant, non-finite
stations and velocities, a window with sub-second ends, a window before
1970.  The references are the dense scan of test_passes and one-station
calls, with its tolerances."""
import math

import numpy as np
import pytest

import tellurix_np as tn
from test_passes import (DARMSTADT, ISS, MASK, NS_PER_DAY, STATIONS, Satrec, assert_same_passes,
                         dense_scan, epoch_ns, fixed_point, station_args, two_part)

MU_KM3_PER_S2 = 398600.4418


def circular(radius, at_ns, inclination=0.0):
    """A propagator of one satellite on a circular orbit in TEME, at angle 0
    from the x axis at the instant at_ns (ns since 1970), its velocity the
    exact derivative of its positions."""
    n = math.sqrt(MU_KM3_PER_S2 / radius ** 3)
    at_day, at_rest = divmod(at_ns, NS_PER_DAY)
    ci, si = math.cos(inclination), math.sin(inclination)

    def propagate(jd, fr):
        # Seconds since at_ns: the whole days exactly, the fraction to 1e-11 s.
        theta = n * (((jd - 2440587.5 - at_day) * 86400 - at_rest * 1e-9) + fr * 86400)
        c, s = np.cos(theta), np.sin(theta)
        r = radius * np.stack([c, s * ci, s * si], axis=-1)
        v = radius * n * np.stack([-s, c * ci, c * si], axis=-1)
        return np.zeros(jd.shape, np.int8), r, v
    return propagate


def in_itrf(propagate):
    """The same propagator giving its states in ITRF."""
    def wrapped(jd, fr):
        error, r, v = propagate(jd, fr)
        r, v = tn.transform(r, "teme", "itrf", jd, fr, v=v)
        return error, r, v
    return wrapped


def ns(t):
    return int(np.datetime64(t, "ns").astype(np.int64))


# GMST passes from 2 pi to 0 at this instant.
WRAP = np.datetime64("2024-03-01T13:20:38.524971275", "ns")


def test_events_in_the_node_interval_where_gmst_wraps():
    # Between two nodes the Earth's rotation is interpolated from their GMST;
    # across the wrap the difference is a turn less 2 pi.  A 6-hour circular
    # equatorial orbit (a step of 1024 s) seen from three stations placed so
    # that, 10 s after the wrap, it rises over the first, sets for the
    # second and culminates for the third.  The window starts 3172 s before
    # the wrap, so the wrap and the events share one node interval for any
    # step from 32 to 1024 s.  In TEME the search turns the Earth between
    # the nodes; in ITRF (the same states, transformed) it does not: both
    # are the dense scan.
    gmst = tn.derive(WRAP + np.array([-1, 1], "timedelta64[ms]")).gmst
    assert gmst[0] > 6.28 and gmst[1] < 1e-6
    radius = (MU_KM3_PER_S2 * (21600 / (2 * math.pi)) ** 2) ** (1 / 3)
    event = WRAP + np.timedelta64(10, "s")
    propagate = circular(radius, ns(event))
    jd, fr = two_part([ns(event)])
    r = tn.transform(propagate(jd, fr)[1], "teme", "itrf", jd, fr)[0]
    below = math.degrees(math.atan2(r[1], r[0]))           # the satellite's longitude then
    horizon = math.degrees(math.acos(6378.137 / radius))  # its angle from an equatorial station at rise and set
    stations = np.array([(0.0, below + horizon, 0.0), (0.0, below - horizon, 0.0), (30.0, below, 0.0)])
    start = WRAP.astype("datetime64[s]") - np.timedelta64(3172, "s")
    stop = start + np.timedelta64(12000, "s")
    reference = dense_scan(propagate, stations, ns(start), ns(stop), 0.0)
    for p in (tn.passes(propagate, *station_args(stations), start, stop),
              tn.passes(in_itrf(propagate), *station_args(stations), start, stop, frame="itrf")):
        assert_same_passes(p, reference)
        near = lambda t: (WRAP < t) & (t < WRAP + np.timedelta64(20, "s"))
        assert near(p.rise[p.station == 0]).all() and near(p.set[p.station == 1]).all()
        assert near(p.culmination[p.station == 2]).all()


def test_errors_at_the_end_of_the_window_start_no_pass_after_stop():
    # A satellite fixed above the station (its step is 1024 s), with errors
    # in the last tenth of a 10,000 s window: the last node before stop has
    # no state, the next (after stop) has one.  Every row lies in the window.
    fixed = fixed_point([42164.0, 0.0, 0.0])

    def propagate(jd, fr):
        error, r, v = fixed(jd, fr)
        seconds = np.round((jd - 2451544.5) * 86400 + fr * 86400)
        return np.where((seconds >= 9100) & (seconds <= 9950), 6, error), r, v

    start = np.datetime64("2000-01-01T00:00", "ns")
    stop = start + np.timedelta64(10000, "s")
    p = tn.passes(propagate, 0.0, 0.0, 0.0, start, stop, frame="itrf")
    assert len(p) >= 1 and p.rise[0] == start and p.starts_before[0] and p.interrupted[0]
    assert np.all((start <= p.rise) & (p.rise <= p.culmination) & (p.culmination <= p.set) & (p.set <= stop))
    assert not p.ends_after[0] and p.set[0] < start + np.timedelta64(9100, "s")


def test_azimuths_and_range_are_the_propagated_views_at_the_reported_instants():
    # Each column is the view of the propagated state at its instant: the
    # azimuths within 1e-6 rad (the interpolant is a few mm from SGP4's path,
    # the instants are rounded to 1 ns: some 5e-8 rad at the highest
    # culmination here, 86.6 degrees, where the azimuth moves fastest), the
    # range within 2e-5 km (the same few mm).
    sat = Satrec.twoline2rv(*ISS)
    start = epoch_ns(sat)
    p = tn.passes(sat.sgp4_array, *station_args(STATIONS), np.datetime64(start, "ns"),
                  np.datetime64(start + NS_PER_DAY, "ns"), min_elevation=MASK)
    assert len(p) > 10 and np.count_nonzero(~p.starts_before & ~p.ends_after) > 5
    lat, lon, h = (x[p.station] for x in station_args(STATIONS))
    for when in ("rise", "culmination", "set"):
        jd, fr = two_part(p[when].astype(np.int64))
        error, r, v = sat.sgp4_array(jd, fr)
        assert not error.any()
        seen = tn.look_angles(tn.transform(r, "teme", "itrf", jd, fr), lat, lon, h)
        azimuth = p[when + "_azimuth"]
        assert np.all(np.abs(np.angle(np.exp(1j * (seen.azimuth - azimuth)))) <= 1e-6), when
        if when == "culmination":
            assert np.all(np.abs(seen.range - p.culmination_range) <= 2e-5)


def test_seventy_stations_are_each_alone_row_for_row():
    # The search views the stations in chunks of 64: the ones beyond the
    # first chunk give the rows of one-station calls, bit for bit.
    sat = Satrec.twoline2rv(*ISS)
    start = np.datetime64(epoch_ns(sat), "ns")
    stop = start + np.timedelta64(1, "D")
    rng = np.random.default_rng(70)
    lat, lon, h = rng.uniform(-0.85, 0.85, 70), rng.uniform(-math.pi, math.pi, 70), rng.uniform(0.0, 3.0, 70)
    every = tn.passes(sat.sgp4_array, lat, lon, h, start, stop, min_elevation=MASK)
    assert set(every.station) >= set(range(62, 70))
    for k in range(70):
        alone = tn.passes(sat.sgp4_array, lat[k], lon[k], h[k], start, stop, min_elevation=MASK)
        mine = every.station == k
        assert np.all(alone.station == 0)
        for name in alone:
            if name != "station":
                assert np.array_equal(alone[name], every[name][mine]), (k, name)


def drifting(rates):
    """A propagator of satellites 42,164 km out over the equator, in ITRF,
    at longitude rate * days since 2000-01-01 (rad/day)."""
    rates = np.asarray(rates, dtype=np.float64)[:, None]

    def propagate(jd, fr):
        days = (jd - 2451544.5) + fr
        lon = rates * days
        r = 42164.0 * np.stack([np.cos(lon), np.sin(lon), np.zeros_like(lon)], axis=-1)
        v = 42164.0 * (rates / 86400)[..., None] * np.stack([-np.sin(lon), np.cos(lon), np.zeros_like(lon)], axis=-1)
        return np.zeros(lon.shape, np.int8), r, v
    return propagate


def test_rows_that_rise_together_are_in_satellite_then_station_order():
    # Two satellites up from two stations at start, drifting west at 90 and
    # 180 degrees a day: they set in the reverse of the rows' order
    # (satellite 1 first, and each from station 1, at 40 E, first).
    start = np.datetime64("2000-01-01T00:00", "ns")
    p = tn.passes(drifting([-math.pi / 2, -math.pi]), 0.0, np.radians([0.0, 40.0]), 0.0, start,
                  start + np.timedelta64(1, "D"), frame="itrf")
    assert list(zip(p.satellite, p.station)) == [(0, 0), (0, 1), (1, 0), (1, 1)]
    assert np.all(p.rise == start) and np.all(np.diff(p.set) < np.timedelta64(0, "s"))


def iss_with(change):
    sat = Satrec.twoline2rv(*ISS)
    return lambda jd, fr: change(*sat.sgp4_array(jd, fr))


@pytest.mark.parametrize("propagate, height, match", [
    (iss_with(lambda e, r, v: (e, r, v)), np.nan, "height must be finite"),
    (iss_with(lambda e, r, v: (e, r, v)), -np.inf, "height must be finite"),
    (iss_with(lambda e, r, v: (e, r, np.where(v > 0, np.inf, v))), 0.0, "not finite with error code 0"),
], ids=["height NaN", "height inf", "velocity"])
def test_non_finite_stations_and_velocities_are_refused(propagate, height, match):
    with pytest.raises(ValueError, match=match):
        tn.passes(propagate, np.array([0.5, 0.7]), 0.1, np.array([0.0, height]), 2458827.0, 2458828.0)


def test_a_window_with_sub_second_ends():
    # The ISS is above 10 degrees over Darmstadt at start and at stop: the
    # first rise is start, the last set stop, to the nanosecond; the rest is
    # the dense scan.
    sat = Satrec.twoline2rv(*ISS)
    start = np.datetime64("2019-12-09T16:38:29.123456789", "ns")
    stop = np.datetime64("2019-12-10T12:38:29.987654321", "ns")
    p = tn.passes(sat.sgp4_array, *DARMSTADT, start, stop, min_elevation=MASK)
    assert len(p) == 3 and p.starts_before[0] and p.ends_after[-1]
    assert p.rise[0] == start and p.set[-1] == stop
    assert_same_passes(p, dense_scan(sat.sgp4_array, STATIONS[1:2], ns(start), ns(stop), MASK))


def test_a_window_before_1970():
    # Instants before 1970 are negative counts of nanoseconds: propagate
    # still gets the Julian date of 0h and 0 <= fr < 1.
    start = np.datetime64("1965-06-01T00:00", "ns")
    stop = start + np.timedelta64(12, "h")
    propagate = circular(6878.137, ns(start), math.radians(51.6))
    fractions = []

    def recording(jd, fr):
        fractions.append(np.array(fr))
        assert np.all(jd % 1 == 0.5)
        return propagate(jd, fr)

    p = tn.passes(recording, *station_args(STATIONS[:3]), start, stop, min_elevation=MASK)
    fr = np.concatenate(fractions)
    assert fr.size > 100 and np.all((0 <= fr) & (fr < 1))
    assert len(p) >= 3
    assert_same_passes(p, dense_scan(propagate, STATIONS[:3], ns(start), ns(stop), MASK))
