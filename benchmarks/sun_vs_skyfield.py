"""tellurix_np's shadow and visible passes against skyfield's, for the ISS
over two days.

Run from the repository root after `pip install ".[bench]" skyfield
skyfield-data`:

    python benchmarks/sun_vs_skyfield.py [--exact-nutation] [--no-polar-motion]

The satellite is the ISS of examples/passes.py (SGP4, the same Satrec on
both sides), the window two days from 2019-12-09 16:38:30 UTC, the first
whole second after its TLE's epoch.  Times are printed as seconds from the
window's start.

a. Sunlit or in the shadow.  skyfield's EarthSatellite.at(t).is_sunlit(eph)
   is the test of the line from the satellite to the Sun's centre against a
   sphere of radius ERAD = 6378.1366 km (skyfield.constants) about the
   Earth's centre, the Sun taken as (sun - earth).at(t) on DE421: its
   geometric place, with neither light time nor aberration.  It is sampled
   every second of the two days, and so is tellurix_np.sunlit of the same
   SGP4 states (TEME) at the same instants, once with ellipsoid=(ERAD, 0.0)
   (the same sphere: what is left is the Sun's place, tellurix's apparent
   one being some 20 arcsec from the geometric one) and once with the
   default WGS 84 ellipsoid (whose polar radius is 21 km shorter: the
   effect of the Earth's figure).  Printed: the samples on which they
   disagree, the shadow intervals each finds, and how far their ends are
   apart, on the one-second samples and refined to 1 us by bisection of
   each side's own predicate (skyfield's on its own Time objects, without
   the shortcut below).  To tell the Sun's place from the rest, skyfield's
   test is also refined with the Sun's apparent place that skyfield itself
   gives (earth.at(t).observe(sun).apparent()) in place of its geometric
   one.

b. Visible passes, over the five stations of bench_passes.py with its
   10 degree mask, the Sun 6 degrees or more below the horizon, lit the
   Sun's centre.  skyfield's side is built from its parts: the passes of
   find_events(altitude_degrees=10) with the stations from wgs84.latlon,
   their rises and sets refined to 1 us by bisection of the altitude;
   the station's dark sky from the Sun's altitude (sun - (earth +
   topos)).at(t).altaz(), geometric as skyfield's shadow, its crossings of
   -6 degrees found by find_discrete and refined the same way; and the
   satellite lit where is_sunlit is (a).  The intersection of the three is
   its visible intervals.

   b1. The visible passes proper: the 10 degree mask, the Sun at or
       below -6 degrees.
       Over these two days it gives few intervals, bounded by rises and
       sets alone, so two more runs bring the other ends:
   b2. the shadow's ends: the horizon as mask and no twilight condition
       (max_sun_elevation 90 degrees; skyfield's side the passes above
       0 degrees and lit);
   b3. the twilight's ends: a point fixed in ITRF 36,000 km above each
       station (frame='itrf'), always at its zenith and, in December,
       always lit, is visible exactly while the station's sky is dark; its
       intervals are compared with skyfield's dark sky.

   What is comparable: tellurix_np.visible_passes takes one ellipsoid for
   the stations and for the shadow, while skyfield puts its stations on
   WGS 84 and its shadow on a sphere.  No one call reproduces both, so two
   are made and each end is compared where the models agree:

   - ellipsoid='wgs84': the stations are skyfield's, so the ends set by a
     rise or set and by twilight are comparable (twilight up to the Sun's
     aberration, which skyfield's geometric altitude leaves out: they are
     also compared with skyfield's apparent altitude, (earth +
     topos).at(t).observe(sun).apparent().altaz()); the ends set by the
     shadow differ by the sphere against the ellipsoid, as in (a);
   - ellipsoid=(ERAD, 0.0), each station given at the same point in space
     (its geocentric latitude, and its height above the sphere): the
     shadow is skyfield's, so the ends set by the shadow are comparable;
     the other ends are not, for on a sphere the station's vertical is the
     radius, up to 0.19 degree from WGS 84's normal, which tilts its
     horizon.

   Matched intervals are those that overlap one and only one of the other
   side's; their ends are compared by reason (the same reason on both
   sides), ends whose reasons differ are counted apart.

skyfield evaluates the IAU 2000A nutation at each instant, 10 s for the
172,801 samples of (a); the samples' Time objects are therefore given the
angles of skyfield's own iau2000a_radians computed once a minute and
interpolated linearly between (an attribute of skyfield's Time that its
source keeps settable for this purpose), and the script prints how far
they are from the exact ones.
--exact-nutation leaves skyfield to compute them at every sample.

skyfield turns the Earth with polar motion only when given a table of it;
tellurix always does (from its own table).  The script installs the polar
motion of skyfield-data's finals2000A.all in skyfield's timescale, which
takes the differences of rises and sets from some 6 ms (0.2 arcsec of the
pole, about 6 m at the station) to some 10 us; --no-polar-motion leaves
skyfield without it.
"""
import argparse
import math
import os
import sys
import time
import warnings

import numpy as np

import tellurix_np as tn

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_passes import STATIONS  # noqa: E402
from bench_peers import ISS_TLE  # noqa: E402

DAY_S = 86400.0
START = np.datetime64("2019-12-09T16:38:30", "ns")
START_CAL = (2019, 12, 9, 16, 38, 30.0)
START_JD, START_FR = 2458826.5, (16 * 3600 + 38 * 60 + 30) / DAY_S  # the same instant, SGP4's two parts
SPAN = 2 * 86400  # seconds
MASK_DEG, TWILIGHT_DEG = 10.0, -6.0
BISECTIONS = 22  # from a bracket of 4 s to 1 us
WINDOW, RISE_SET, SHADOW, TWILIGHT = (int(tn.REASON_WINDOW_EDGE), int(tn.REASON_RISE_OR_SET),
                                      int(tn.REASON_SHADOW), int(tn.REASON_TWILIGHT))
REASON_NAMES = {RISE_SET: "rise/set", SHADOW: "shadow", TWILIGHT: "twilight", WINDOW: "window edge"}


class Sky:
    """skyfield's objects, and its Time for seconds from the start."""

    def __init__(self, satrec, interpolate_nutation, polar_motion):
        from skyfield.api import EarthSatellite, load, load_file
        from skyfield.constants import ERAD
        import skyfield_data

        self.eph = load_file(os.path.join(os.path.dirname(skyfield_data.__file__), "data", "de421.bsp"))
        self.ts = load.timescale(builtin=True)
        if polar_motion:
            from skyfield.data import iers

            with open(os.path.join(os.path.dirname(skyfield_data.__file__), "data", "finals2000A.all"), "rb") as f:
                iers.install_polar_motion_table(self.ts, iers.parse_x_y_dut1_from_finals_all(f))
        self.sat = EarthSatellite.from_satrec(satrec, self.ts)
        self.earth, self.sun = self.eph["earth"], self.eph["sun"]
        self.radius_km = ERAD / 1000.0
        self.interpolate_nutation = interpolate_nutation
        t0 = self.times(np.zeros(1))
        self.w0, self.f0 = t0.whole[0], t0.tt_fraction[0]

    def times(self, s):
        year, month, day, hour, minute, second = START_CAL
        return self.ts.utc(year, month, day, hour, minute, second + np.asarray(s, dtype=float))

    def seconds(self, t):
        return (t.whole - self.w0) * DAY_S + (t.tt_fraction - self.f0) * DAY_S

    def sample_times(self, s):
        """The Time of the seconds s (sorted), with the nutation interpolated
        from one-minute samples unless asked otherwise; and the largest
        difference of the angles from skyfield's own on every 97th."""
        from skyfield.nutationlib import iau2000a_radians

        t = self.times(s)
        if not self.interpolate_nutation:
            return t, 0.0
        grid = np.arange(s[0], s[-1] + 60.0, 60.0)
        dpsi, deps = iau2000a_radians(self.times(grid))
        angles = (np.interp(s, grid, dpsi), np.interp(s, grid, deps))
        exact = iau2000a_radians(self.times(s[::97]))
        worst = max(np.max(np.abs(a[::97] - e)) for a, e in zip(angles, exact))
        t._nutation_angles_radians = angles
        return t, worst

    def sunlit(self, t):
        """skyfield's own test."""
        return self.sat.at(t).is_sunlit(self.eph)

    def sunlit_apparent_sun(self, t):
        """is_sunlit's test with the Sun's apparent place from skyfield."""
        from skyfield.constants import AU_M, ERAD
        from skyfield.geometry import intersect_line_and_sphere

        earth_m = -self.sat.at(t).xyz.m
        sun_m = self.earth.at(t).observe(self.sun).apparent().xyz.au * AU_M
        _, far = intersect_line_and_sphere(sun_m + earth_m, earth_m, ERAD)
        return np.nan_to_num(far) <= 0

    def altitude(self, topos, s):
        return (self.sat - topos).at(self.times(s)).altaz()[0].degrees

    def sun_altitude(self, topos, t, apparent):
        if apparent:
            return (self.earth + topos).at(t).observe(self.sun).apparent().altaz()[0].degrees
        return (self.sun - (self.earth + topos)).at(t).altaz()[0].degrees


def bisect(predicate, lo, hi):
    """The instants (s) where predicate, a function of an array of seconds,
    changes between lo and hi (arrays), refined to (hi - lo) / 2**BISECTIONS;
    the brackets must hold a change."""
    lo, hi = np.array(lo, dtype=float), np.array(hi, dtype=float)
    if lo.size == 0:
        return lo
    at_lo = predicate(lo)
    if np.any(at_lo == predicate(hi)):
        raise RuntimeError("a bracket without a change")
    for _ in range(BISECTIONS):
        mid = 0.5 * (lo + hi)
        same = predicate(mid) == at_lo
        lo, hi = np.where(same, mid, lo), np.where(same, hi, mid)
    return 0.5 * (lo + hi)


def shadow_runs(lit):
    """The shadow intervals of one-second samples: (first dark sample,
    first lit sample after it), -1 and len(lit) where a run reaches an end."""
    dark = np.concatenate(([False], ~lit, [False])).astype(np.int8)
    d = np.diff(dark)
    return np.flatnonzero(d == 1), np.flatnonzero(d == -1)


def refined_shadow(predicate, lit):
    """The shadow intervals (entry, exit) in seconds, their ends bisected
    between the samples; a run reaching an end of the window keeps it."""
    first, after = shadow_runs(lit)
    inner_entry, inner_exit = first > 0, after < lit.size
    entry = np.zeros(first.size)
    exit_ = np.full(after.size, float(lit.size - 1))
    entry[inner_entry] = bisect(predicate, first[inner_entry] - 1.0, first[inner_entry] * 1.0)
    exit_[inner_exit] = bisect(predicate, after[inner_exit] - 1.0, after[inner_exit] * 1.0)
    return entry, exit_


def rebracket(predicate, approx):
    """Bisect around instants known within about a second."""
    return bisect(predicate, np.asarray(approx) - 2.0, np.asarray(approx) + 2.0)


def compare_ends(a, b):
    """The largest difference of the ends of two lists of intervals of the
    same count, or None if the counts differ."""
    if a[0].size != b[0].size:
        return None
    return max(np.max(np.abs(a[0] - b[0]), initial=0.0), np.max(np.abs(a[1] - b[1]), initial=0.0))


def part_a(sky, satrec, report):
    s = np.arange(SPAN + 1, dtype=float)
    t_run = time.perf_counter()
    t, nutation = sky.sample_times(s)
    sky_lit = sky.sunlit(t)
    t_sky = time.perf_counter() - t_run
    error, r, _ = satrec.sgp4_array(np.full(s.size, START_JD), START_FR + s / DAY_S)
    assert not np.any(error)
    sphere = (sky.radius_km, 0.0)

    def ours(ellipsoid):
        def predicate(x):
            x = np.atleast_1d(x)
            _, rr, _ = satrec.sgp4_array(np.full(x.size, START_JD), START_FR + x / DAY_S)
            return tn.sunlit(rr, START_JD, START_FR + x / DAY_S, frame="teme", ellipsoid=ellipsoid)
        return predicate

    t_run = time.perf_counter()
    lit = {name: tn.sunlit(r, START_JD, START_FR + s / DAY_S, frame="teme", ellipsoid=e)
           for name, e in (("sphere", sphere), ("wgs84", "wgs84"))}
    t_ours = time.perf_counter() - t_run
    print(f"(a) sunlit, the ISS sampled every second for 2 days ({s.size} instants): skyfield {t_sky:.2f} s, "
          f"tellurix_np.sunlit {t_ours / 2:.3f} s per call")
    if sky.interpolate_nutation:
        print(f"    skyfield's nutation interpolated from one-minute samples: largest difference from its exact "
              f"angles {nutation:.1e} rad")

    def sky_predicate(x):
        return sky.sunlit(sky.times(np.atleast_1d(x)))

    sky_shadow = refined_shadow(sky_predicate, sky_lit)
    sky_first, sky_after = shadow_runs(sky_lit)
    print(f"    skyfield is_sunlit (sphere of {sky.radius_km} km, geometric Sun): {sky_first.size} shadow "
          f"intervals, {np.count_nonzero(~sky_lit)} samples in the shadow")
    results = {"sky": sky_shadow}
    for name, label in (("sphere", f"ellipsoid=({sky.radius_km}, 0.0)"), ("wgs84", "ellipsoid='wgs84'")):
        first, after = shadow_runs(lit[name])
        refined = refined_shadow(ours(sphere if name == "sphere" else "wgs84"), lit[name])
        results[name] = refined
        disagree = np.count_nonzero(lit[name] != sky_lit)
        sampled = compare_ends((first * 1.0, after * 1.0), (sky_first * 1.0, sky_after * 1.0))
        fine = compare_ends(refined, sky_shadow)
        line = (f"    tellurix_np.sunlit, {label}: {first.size} shadow intervals, {disagree} samples disagree "
                f"with skyfield; ")
        if fine is None:
            line += "another number of intervals than skyfield's"
        else:
            line += (f"ends on the samples at most {sampled:.0f} s apart, refined at most {fine * 1e3:.1f} ms "
                     f"(entries {np.max(np.abs(refined[0] - sky_shadow[0])) * 1e3:.1f} ms, exits "
                     f"{np.max(np.abs(refined[1] - sky_shadow[1])) * 1e3:.1f} ms)")
        print(line)
        report[f"a {name}"] = (first.size == sky_first.size, fine, name == "sphere")
        if name == "wgs84" and fine is not None:
            explain_ellipsoid(sky, satrec, results["sphere"], refined)
    # The Sun's place: skyfield's test with skyfield's apparent Sun, refined
    # near its own ends (within a second of the geometric ones).
    entry, exit_ = sky_shadow
    inner = (entry > 0, exit_ < SPAN)

    def apparent_predicate(x):
        return sky.sunlit_apparent_sun(sky.times(np.atleast_1d(x)))

    app = (entry.copy(), exit_.copy())
    app[0][inner[0]] = rebracket(apparent_predicate, entry[inner[0]])
    app[1][inner[1]] = rebracket(apparent_predicate, exit_[inner[1]])
    moved = compare_ends(app, sky_shadow)
    fine = compare_ends(results["sphere"], app)
    print(f"    skyfield's test with skyfield's apparent Sun: its ends move by up to {moved * 1e3:.1f} ms; "
          f"tellurix_np.sunlit on the same sphere is then at most {fine * 1e3:.2f} ms from it")
    report["a sphere, against skyfield's apparent Sun"] = (True, fine, True)
    return results


def explain_ellipsoid(sky, satrec, sphere, wgs84):
    """Where the WGS 84 shadow's ends are farthest from the sphere's: the
    latitude at which the line to the Sun grazes the Earth, and the first
    order estimate of the shift, -(R - R_WGS84(latitude)) / the rate at
    which the line's distance from the Earth's centre changes (the line
    clears the smaller ellipsoid before the sphere, or meets it after)."""
    a, f = 6378.137, 1.0 / 298.257223563
    b = a * (1.0 - f)
    for label, x, y in (("entries", sphere[0], wgs84[0]), ("exits", sphere[1], wgs84[1])):
        inner = (x > 0) & (x < SPAN)
        i = np.flatnonzero(inner)[np.argmax(np.abs(y - x)[inner])]
        s = x[i] + np.array([-0.5, 0.0, 0.5])
        jd, fr = np.full(3, START_JD), START_FR + s / DAY_S
        _, r, _ = satrec.sgp4_array(jd, fr)
        r = tn.transform(r, "teme", "itrf", jd, fr)
        u = tn.sun(jd, fr)
        u /= np.linalg.norm(u, axis=-1)[:, None]
        closest = r - np.sum(r * u, axis=-1)[:, None] * u
        miss = np.linalg.norm(closest, axis=-1)
        lat = math.atan2(closest[1, 2], math.hypot(closest[1, 0], closest[1, 1]))
        radius = 1.0 / math.sqrt((math.cos(lat) / a) ** 2 + (math.sin(lat) / b) ** 2)
        estimate = -(sky.radius_km - radius) / (miss[2] - miss[0])
        print(f"      the largest difference of the {label}, {y[i] - x[i]:+.2f} s at {x[i]:.0f} s: the line to the "
              f"Sun grazes the Earth at latitude {math.degrees(lat):+.1f} deg, where WGS 84's radius is "
              f"{sky.radius_km - radius:.1f} km short of the sphere's; its distance from the centre changes by "
              f"{miss[2] - miss[0]:.3f} km/s: estimate {estimate:+.2f} s")


def intersect(a, b):
    """The intersection of two sorted lists of disjoint intervals (start,
    end, start reason, end reason)."""
    out, i, j = [], 0, 0
    while i < len(a) and j < len(b):
        s0, e0, rs0, re0 = a[i]
        s1, e1, rs1, re1 = b[j]
        start, rs = (s0, rs0) if s0 >= s1 else (s1, rs1)
        end, re = (e0, re0) if e0 <= e1 else (e1, re1)
        if start < end:
            out.append((start, end, rs, re))
        if e0 <= e1:
            i += 1
        else:
            j += 1
    return out


def from_changes(initial, changes):
    """The intervals in which a state starting as initial at 0 is True, from
    the instants where it changes."""
    edges = [0.0] + list(changes) + [float(SPAN)]
    return [(edges[k], edges[k + 1]) for k in range(len(edges) - 1) if (k % 2 == 0) == bool(initial)]


def with_reasons(intervals, reason):
    return [(s, e, WINDOW if s == 0.0 else reason, WINDOW if e == float(SPAN) else reason) for s, e in intervals]


def sky_parts(sky, shadow, mask_deg):
    """skyfield's parts per station: passes above mask_deg, and the dark sky
    with the Sun's geometric and apparent altitudes; and the satellite lit."""
    from skyfield.api import wgs84
    from skyfield.searchlib import find_discrete

    entry, exit_ = shadow
    lit_changes = np.sort(np.concatenate((entry[entry > 0], exit_[exit_ < SPAN])))
    lit = with_reasons(from_changes(not (entry.size and entry[0] == 0.0), lit_changes), SHADOW)
    t0, t1 = sky.times(0.0), sky.times(float(SPAN))
    stations = []
    for lat, lon, h in STATIONS:
        topos = wgs84.latlon(lat, lon, elevation_m=h * 1000.0)

        def above(x, topos=topos):
            return sky.altitude(topos, np.atleast_1d(x)) >= mask_deg

        times, events = sky.sat.find_events(topos, t0, t1, altitude_degrees=mask_deg)
        x = sky.seconds(times)
        rises = rebracket(above, x[events == 0])
        sets = rebracket(above, x[events == 2])
        passes = with_reasons(from_changes(above(0.0)[0], np.sort(np.concatenate((rises, sets)))), RISE_SET)
        night = {}
        for kind in ("geometric", "apparent"):
            def dark(t, topos=topos, apparent=(kind == "apparent")):
                return sky.sun_altitude(topos, t, apparent) <= TWILIGHT_DEG

            dark.step_days = 1.0 / 24.0
            changes, _ = find_discrete(t0, t1, dark)
            refined = rebracket(lambda y: dark(sky.times(np.atleast_1d(y))), sky.seconds(changes))
            night[kind] = with_reasons(from_changes(dark(sky.times([0.0]))[0], refined), TWILIGHT)
        stations.append((passes, night))
    return lit, stations


def ours_visible(propagate, ellipsoid, mask_deg, max_sun_deg, frame="teme", own_station=False):
    """tellurix_np.visible_passes' intervals per station (with own_station,
    only those of satellite k over station k)."""
    lat, lon, h = np.radians(STATIONS[:, 0]), np.radians(STATIONS[:, 1]), STATIONS[:, 2]
    if ellipsoid != "wgs84":
        # The same points in space, on the sphere: geocentric latitude and
        # the height above the sphere.
        r = tn.from_geodetic(lat, lon, h)
        lat = np.arctan2(r[:, 2], np.hypot(r[:, 0], r[:, 1]))
        h = np.linalg.norm(r, axis=-1) - ellipsoid[0]
    t = time.perf_counter()
    v = tn.visible_passes(propagate, lat, lon, h, START, START + np.timedelta64(SPAN, "s"),
                          min_elevation=math.radians(mask_deg), max_sun_elevation=math.radians(max_sun_deg),
                          lit="centre", ellipsoid=ellipsoid, frame=frame)
    spent = time.perf_counter() - t
    start = (v.start - START) / np.timedelta64(1, "s")
    end = (v.end - START) / np.timedelta64(1, "s")
    out = [[] for _ in STATIONS]
    for i in range(len(v)):
        if not own_station or v.satellite[i] == v.station[i]:
            out[v.station[i]].append((start[i], end[i], int(v.start_reason[i]), int(v.end_reason[i])))
    return out, spent


def above_each_station():
    """propagate for one point per station fixed in ITRF 36,000 km above it:
    always at the zenith and, in December, always lit (the shadow is within
    9 degrees of the anti-solar direction seen from the Earth's centre at
    that distance, the points at least 23 degrees from it)."""
    lat, lon, h = np.radians(STATIONS[:, 0]), np.radians(STATIONS[:, 1]), STATIONS[:, 2]
    up = np.stack([np.cos(lat) * np.cos(lon), np.cos(lat) * np.sin(lon), np.sin(lat)], axis=-1)
    points = tn.from_geodetic(lat, lon, h) + 36000.0 * up

    def propagate(jd, fr):
        m = np.size(jd)
        return (np.zeros((len(points), m), np.int64), np.repeat(points[:, None, :], m, axis=1),
                np.zeros((len(points), m, 3)))
    return propagate


def compare_visible(sky, ours, reasons):
    """Counts, matched intervals and the largest differences of their ends by reason."""
    n_sky = sum(len(x) for x in sky)
    n_ours = sum(len(x) for x in ours)
    matched, unmatched, mixed = 0, [], []
    worst = {r: [0.0, 0, None] for r in reasons}
    for k, (a, b) in enumerate(zip(sky, ours)):
        def overlaps(x, ys):
            return [j for j, y in enumerate(ys) if x[0] < y[1] and y[0] < x[1]]
        for x in a:
            js = overlaps(x, b)
            if len(js) != 1 or len(overlaps(b[js[0]], a)) != 1:
                unmatched.append(("skyfield", k, x))
                continue
            y = b[js[0]]
            matched += 1
            for end in (0, 1):
                rs, ro = x[2 + end], y[2 + end]
                d = abs(x[end] - y[end])
                if rs != ro:
                    mixed.append((k, end, REASON_NAMES[rs], REASON_NAMES[ro], d))
                elif rs in worst:
                    if d >= worst[rs][0]:
                        worst[rs][0], worst[rs][2] = d, k
                    worst[rs][1] += 1
        for y in b:
            if not overlaps(y, a):
                unmatched.append(("tellurix_np", k, y))
    return n_sky, n_ours, matched, unmatched, mixed, worst


def print_comparison(title, sky, ours, reasons, report, key, untargeted=()):
    n_sky, n_ours, matched, unmatched, mixed, worst = compare_visible(sky, ours, reasons)
    print(f"    {title}:")
    parts = [f"{REASON_NAMES[r]} none" if not worst[r][1] else
             f"{REASON_NAMES[r]} {worst[r][0] * 1e3:.3f} ms ({worst[r][1]} ends, the largest at station {worst[r][2]})"
             for r in reasons]
    print(f"      skyfield {n_sky} intervals, tellurix_np {n_ours}, {matched} matched one to one; largest "
          f"differences of the ends of the same reason: {', '.join(parts)}")
    for k, end, rs, ro, d in mixed:
        print(f"      station {k}: an {'end' if end else 'start'} by {rs} in skyfield, by {ro} in tellurix_np, "
              f"{d:.3f} s apart")
    for who, k, x in unmatched:
        print(f"      station {k}: only in {who}: {x[0]:.3f} s to {x[1]:.3f} s ({x[1] - x[0]:.3f} s long)")
    same = n_sky == n_ours == matched and not unmatched
    for r in reasons:
        report[f"{key}, {REASON_NAMES[r]} ends"] = (same, worst[r][0] if worst[r][1] else None, r not in untargeted)


def part_b(sky, satrec, shadow, report):
    t = time.perf_counter()
    lit, parts = sky_parts(sky, shadow, MASK_DEG)
    lit0, parts0 = sky_parts(sky, shadow, 0.0)
    t_sky = time.perf_counter() - t
    sphere = (sky.radius_km, 0.0)
    print(f"(b) visible passes over the {len(STATIONS)} stations of bench_passes.py, lit='centre' (skyfield's "
          f"parts found in {t_sky:.1f} s)")
    visible = {kind: [intersect(intersect(p, lit), night[kind]) for p, night in parts]
               for kind in ("geometric", "apparent")}
    wgs, spent = ours_visible(satrec.sgp4_array, "wgs84", MASK_DEG, TWILIGHT_DEG)
    sph, _ = ours_visible(satrec.sgp4_array, sphere, MASK_DEG, TWILIGHT_DEG)
    print(f"  b1. {MASK_DEG:g} degree mask, the Sun {-TWILIGHT_DEG:g} degrees or more below the horizon "
          f"(visible_passes {spent * 1e3:.0f} ms):")
    print_comparison("ellipsoid='wgs84' against skyfield (the Sun's geometric altitude)", visible["geometric"], wgs,
                     (RISE_SET, TWILIGHT, SHADOW), report, "b1 wgs84", untargeted=(SHADOW,))
    print_comparison("ellipsoid='wgs84' against skyfield with the Sun's apparent altitude", visible["apparent"],
                     wgs, (TWILIGHT,), report, "b1 wgs84, apparent Sun")
    print_comparison(f"ellipsoid=({sky.radius_km}, 0.0), the stations at the same points, against skyfield",
                     visible["geometric"], sph, (SHADOW,), report, "b1 sphere")

    # The shadow's ends: few passes above 10 degrees reach the shadow in two
    # days, more above the horizon; no twilight condition.
    passes_lit = [intersect(p, lit0) for p, _ in parts0]
    wgs, _ = ours_visible(satrec.sgp4_array, "wgs84", 0.0, 90.0)
    sph, _ = ours_visible(satrec.sgp4_array, sphere, 0.0, 90.0)
    print("  b2. the horizon as mask, no twilight condition (max_sun_elevation 90 degrees), for the shadow's ends:")
    print_comparison("ellipsoid='wgs84' against skyfield", passes_lit, wgs, (RISE_SET, SHADOW), report,
                     "b2 wgs84", untargeted=(SHADOW,))
    print_comparison(f"ellipsoid=({sky.radius_km}, 0.0), the stations at the same points, against skyfield",
                     passes_lit, sph, (SHADOW,), report, "b2 sphere")

    # The twilight's ends: a point fixed above each station, always at its
    # zenith and lit, is visible while the sky is dark.
    ours, _ = ours_visible(above_each_station(), "wgs84", MASK_DEG, TWILIGHT_DEG, frame="itrf", own_station=True)
    print("  b3. a point fixed 36,000 km above each station (always at the zenith and lit), for the twilight's ends:")
    for kind in ("geometric", "apparent"):
        note = " (no aberration: some 20 arcsec from the apparent place)" if kind == "geometric" else ""
        print_comparison(f"ellipsoid='wgs84' against skyfield's dark sky, the Sun's {kind} altitude{note}",
                         [night[kind] for _, night in parts], ours, (TWILIGHT,), report, f"b3 {kind} Sun")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--exact-nutation", action="store_true",
                    help="let skyfield compute the IAU 2000A nutation at every sample (about 10 s more)")
    ap.add_argument("--no-polar-motion", action="store_true", help="leave skyfield without its polar motion table")
    args = ap.parse_args()
    try:
        from sgp4.api import Satrec
        import skyfield  # noqa: F401
        import skyfield_data  # noqa: F401
    except ImportError:
        sys.exit("this comparison needs sgp4, skyfield and skyfield-data")
    warnings.filterwarnings("ignore", message=".*has expired.*")  # skyfield-data's EOP age: not used here
    started = time.perf_counter()
    satrec = Satrec.twoline2rv(*ISS_TLE)
    sky = Sky(satrec, not args.exact_nutation, not args.no_polar_motion)
    report = {}
    shadow = part_a(sky, satrec, report)
    part_b(sky, satrec, shadow["sky"], report)
    print(f"summary (targets: the same intervals, ends within 1 s; {time.perf_counter() - started:.0f} s in all):")
    for key, (same, worst, target) in report.items():
        if worst is None:
            ok = "no such ends"
        elif not target:
            ok = "the Earth's figure, no target"
        else:
            ok = "ok" if same and worst is not None and worst <= 1.0 else "OFF TARGET"
        shown = "n/a" if worst is None else f"{worst * 1e3:.3f} ms"
        print(f"  {key:45s} same intervals: {'yes' if same else 'no':3s}  largest difference {shown:>12s}  {ok}")


if __name__ == "__main__":
    main()
