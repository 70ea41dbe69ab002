"""tellurix against pyerfa and astropy on the same instants.

Run from the repository root after `pip install ".[bench]"`:

    python benchmarks/bench_peers.py [--n 200000] [--repeats 5]

Every contender gets the same instants; each figure is the best of several
repeats, in nanoseconds per instant, and the ratio is the peer's time over
tellurix's (above 1: tellurix is faster).  A contender that is not installed
is skipped with a line saying so.

Cases
  pipeline     N instants evenly spaced over 2000-2020: GAST and the TT Julian
               date of each, from UTC.
  matrices     the ITRF -> J2000 matrix of each of the same N instants.
  one instant  2020-03-20 12:30:15 UTC from Python: every time scale and GAST.
  memory       the rise of peak resident memory for a 1,000,000-element
               linspace, in a child process.

Arrays (tellurix_np), over --array-n instants (1,000,000) spread over
2000-2020, as NumPy arrays of UTC Julian dates:
  derive       every derived quantity of each instant.
  TEME->ITRF   a position per instant rotated from TEME to ITRF:
               tellurix_np.transform; a careful pyerfa user on arrays
               (numpy.interp of the same table for UT1-UTC and the pole,
               erfa.utcut1, erfa.gmst82, the z rotation by cos and sin,
               erfa.pom00, erfa.rxp); and the tellurix route without
               tellurix_np (linspace, the lists of gtod_to_itrf and
               teme_to_gtod matrices, numpy.array of each, einsum).
  TEME, out=   transform writing into the same out= array at every call
               (no fresh pages to fault in), with workers=1 and workers=2.
  J2000, out=  matrix from J2000 to ITRF likewise, with workers=1 and 2.
  derive       also with workers=2.
  threads      transform over the two halves of the array in two threads,
               against one thread over the whole: the throughput ratio.
  memory       the rise of peak resident memory for derive over the
               instants, against the bytes of the arrays it returns.

Geodesy (tellurix_np), over --array-n Earth-fixed positions (1,000,000) from
the surface to GEO, in km:
  geodetic     tellurix_np.geodetic against erfa.gc2gd on the same
               positions in metres; into the same out= arrays at every
               call with workers=1 and workers=2.
  from_geodetic  the positions back, against erfa.gd2gc, and into out=
               with workers=2.
  look angles  one station: tellurix_np.look_angles without and with
               velocities; astropy's topocentric ITRS -> AltAz
               (pressure=0) on a Time of one instant; a plain NumPy
               east-north-up computation of azimuth, elevation and range;
               into out= arrays with workers=1 and workers=2.
  catalogue    --sats satellites (the ISS TLE with its mean anomaly and node
               spread) x --minutes one-minute instants: SatrecArray.sgp4,
               then transform (TEME -> ITRF with velocities), geodetic and
               look_angles with rates from one station, each timed; and the
               tellurix part in two threads, one half of the satellites each.
"""
import argparse
import csv
import os
import platform
import subprocess
import sys
import time
import timeit

import numpy as np

import tellurix as tx

try:
    import tellurix_np as tn
except ImportError:
    tn = None

HERE = os.path.dirname(os.path.abspath(__file__))
EOP_CSV = os.path.join(HERE, "..", "data", "eop_daily.csv")

try:
    import erfa
except ImportError:
    erfa = None

try:
    import astropy
    from astropy.time import Time
    from astropy.utils import iers

    iers.conf.auto_download = False  # offline: the bundled IERS-B table covers 2000-2020
except ImportError:
    astropy = None


def best_of(fn, repeats):
    """Best wall time of `repeats` calls of fn, in seconds."""
    best = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t0)
    return best


def load_eop():
    with open(EOP_CSV, newline="") as fh:
        rows = list(csv.DictReader(fh))
    mjd = np.array([float(r["mjd"]) for r in rows])
    px = np.array([float(r["px_arcsec"]) for r in rows])
    py = np.array([float(r["py_arcsec"]) for r in rows])
    dut1 = np.array([float(r["ut1_minus_utc_s"]) for r in rows])
    return mjd, px, py, dut1


# ---- pyerfa, vectorised --------------------------------------------------

def erfa_scales(jd_utc, eop):
    """TT and UT1 two-part dates, TAI-UTC and UT1-UTC from UTC Julian dates."""
    mjd, _, _, dut1_table = eop
    iy, im, iday, fd = erfa.jd2cal(jd_utc, 0.0)
    dat = erfa.dat(iy, im, iday, fd)
    dut1 = np.interp(jd_utc - 2400000.5, mjd, dut1_table)
    tt2 = (dat + 32.184) / 86400.0
    ut2 = dut1 / 86400.0
    return jd_utc, tt2, ut2, dat, dut1


def erfa_pipeline(jd_utc, eop):
    d1, tt2, ut2, _, _ = erfa_scales(jd_utc, eop)
    gmst = erfa.gmst82(d1, ut2)
    erfa.obl80(d1, tt2)
    erfa.nut80(d1, tt2)
    gast = gmst + erfa.eqeq94(d1, tt2)
    return gast, d1 + tt2


def erfa_matrices(jd_utc, eop):
    mjd, px_table, py_table, _ = eop
    d1, tt2, ut2, _, _ = erfa_scales(jd_utc, eop)
    arcsec = np.pi / 180.0 / 3600.0
    xp = np.interp(jd_utc - 2400000.5, mjd, px_table) * arcsec
    yp = np.interp(jd_utc - 2400000.5, mjd, py_table) * arcsec
    precession = erfa.pmat76(d1, tt2)
    dpsi, deps = erfa.nut80(d1, tt2)
    nutation = erfa.numat(erfa.obl80(d1, tt2), dpsi, deps)
    spin = erfa.rz(erfa.gmst82(d1, ut2) + erfa.eqeq94(d1, tt2), np.eye(3))
    polar = erfa.pom00(xp, yp, 0.0)
    j2000_to_itrf = erfa.rxr(polar, erfa.rxr(spin, erfa.rxr(nutation, precession)))
    return erfa.tr(j2000_to_itrf)


def erfa_one_instant(eop):
    mjd, _, _, dut1_table = eop
    d1, d2 = erfa.cal2jd(2020, 3, 20)
    fd = (12 * 3600 + 30 * 60 + 15) / 86400.0
    d2 += fd
    dat = erfa.dat(2020, 3, 20, fd)
    dut1 = float(np.interp(d1 + d2 - 2400000.5, mjd, dut1_table))
    tt2 = d2 + (dat + 32.184) / 86400.0
    ut2 = d2 + dut1 / 86400.0
    gmst = erfa.gmst82(d1, ut2)
    erfa.obl80(d1, tt2)
    erfa.nut80(d1, tt2)
    return gmst + erfa.eqeq94(d1, tt2)


# ---- astropy ---------------------------------------------------------------

def astropy_pipeline(jd_utc):
    t = Time(jd_utc, format="jd", scale="utc")
    gast = t.sidereal_time("apparent", "greenwich", model="IAU1994")
    return gast, t.tt.jd


def astropy_one_instant():
    t = Time("2020-03-20T12:30:15", scale="utc")
    t.sidereal_time("apparent", "greenwich", model="IAU1994")
    return t.tt.jd, t.tai.jd, t.ut1.jd


# ---- tellurix --------------------------------------------------------------

def tellurix_pipeline(d1, d2, n):
    arr = tx.linspace(d1, d2, n)
    return arr.gast(), arr.jd_tt()


def erfa_teme_to_itrf(jd_utc, r, eop):
    """TEME positions to ITRF as a careful pyerfa user writes it on arrays."""
    mjd, px_table, py_table, dut1_table = eop
    m = jd_utc - 2400000.5
    arcsec = np.pi / 180.0 / 3600.0
    u1, u2 = erfa.utcut1(jd_utc, 0.0, np.interp(m, mjd, dut1_table))
    gmst = erfa.gmst82(u1, u2)
    c, s = np.cos(gmst), np.sin(gmst)
    r_gtod = np.empty_like(r)
    r_gtod[:, 0] = c * r[:, 0] + s * r[:, 1]
    r_gtod[:, 1] = c * r[:, 1] - s * r[:, 0]
    r_gtod[:, 2] = r[:, 2]
    w = erfa.pom00(np.interp(m, mjd, px_table) * arcsec, np.interp(m, mjd, py_table) * arcsec, 0.0)
    return erfa.rxp(w, r_gtod)


def tellurix_teme_to_itrf(d1, d2, n, r):
    """The same with tellurix alone: a DateTimeArray and its matrix lists."""
    arr = tx.linspace(d1, d2, n)
    w = np.array(arr.gtod_to_itrf())
    g = np.array(arr.teme_to_gtod())
    return np.einsum("nij,nj->ni", w, np.einsum("nij,nj->ni", g, r))


def two_threads(fn, *halves):
    """fn over each half in its own thread, both at once."""
    import threading

    threads = [threading.Thread(target=fn, args=h) for h in halves]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def peak_rss_rise_for_derive(n):
    """(peak resident memory added by tellurix_np.derive over n instants,
    bytes of the arrays it returns), both in MB, in a child process."""
    code = (
        "import numpy as np, tellurix_np as tn\n"
        "def peak_kib():\n"
        "    for line in open('/proc/self/status'):\n"
        "        if line.startswith('VmHWM:'):\n"
        "            return int(line.split()[1])\n"
        f"jd = np.linspace(2451544.5, 2458849.5, {n})\n"
        "before = peak_kib()\n"
        "q = tn.derive(jd)\n"
        "print((peak_kib() - before) / 1024.0, sum(q[k].nbytes for k in q) / 2**20)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    rise, returned = map(float, out.stdout.split())
    return rise, returned


def peak_rss_rise_for_linspace(n):
    """Peak resident memory added by one n-element linspace, in MB (child process).

    Read from VmHWM of /proc/self/status: unlike ru_maxrss, which Linux keeps
    across exec from the parent, it describes the child's own address space.
    """
    code = (
        "import tellurix as tx\n"
        "def peak_kib():\n"
        "    for line in open('/proc/self/status'):\n"
        "        if line.startswith('VmHWM:'):\n"
        "            return int(line.split()[1])\n"
        "a, b = tx.DateTime(2000, 1, 1), tx.DateTime(2020, 1, 1)\n"
        "before = peak_kib()\n"
        f"arr = tx.linspace(a, b, {n})\n"
        "print((peak_kib() - before) / 1024.0)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    return float(out.stdout)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--n", type=int, default=200000, help="instants in the pipeline and matrix cases")
    ap.add_argument("--repeats", type=int, default=5, help="repeats; the best is kept")
    ap.add_argument("--array-n", type=int, default=1_000_000, help="instants in the tellurix_np cases")
    ap.add_argument("--arrays-only", action="store_true", help="only the tellurix_np cases")
    ap.add_argument("--geodesy-only", action="store_true", help="only the geodesy and catalogue cases")
    ap.add_argument("--sats", type=int, default=1000, help="satellites in the catalogue case")
    ap.add_argument("--minutes", type=int, default=1440, help="one-minute instants in the catalogue case")
    ap.add_argument("--no-peers", action="store_true",
                    help="tellurix's own rows only (to compare two builds of it, .ci/compare_speed.py)")
    args = ap.parse_args()
    if args.no_peers:
        global erfa, astropy
        erfa = astropy = None
    n, repeats = args.n, args.repeats

    print(f"machine: {platform.machine()}, {os.cpu_count()} cores, {platform.processor() or platform.platform()}")
    print(f"python {platform.python_version()}, numpy {np.__version__}, "
          f"pyerfa {getattr(erfa, '__version__', 'not installed')}, "
          f"astropy {getattr(astropy, '__version__', 'not installed')}")
    if erfa is None and not args.no_peers:
        print("pyerfa is not installed: its rows are skipped (pip install pyerfa)")
    if astropy is None and not args.no_peers:
        print("astropy is not installed: its rows are skipped (pip install astropy)")

    d1, d2 = tx.DateTime(2000, 1, 1), tx.DateTime(2020, 1, 1)
    eop = load_eop()
    rows = []  # (case, contender, ns per instant)

    def add(case, who, seconds, count):
        rows.append((case, who, seconds / count * 1e9))

    if not (args.arrays_only or args.geodesy_only):
        scalar_cases(args, d1, d2, eop, add)
    if tn is None:
        print("tellurix_np is not installed: its cases are skipped")
    else:
        if not args.geodesy_only:
            array_cases(args, d1, d2, eop, add)
        geodesy_cases(args, add)

    print()
    print(f"{'case':<15} {'contender':<28} {'ns/instant':>12} {'peer/tellurix':>14}")
    base = {case: ns for case, who, ns in rows if who.startswith("tellurix") and who != "tellurix (no arrays)"}
    for case, who, ns in rows:
        ratio = "" if base[case] == ns else f"{ns / base[case]:.1f}x"
        print(f"{case:<15} {who:<28} {ns:>12.1f} {ratio:>14}")

    if args.geodesy_only:
        return
    print()
    if args.no_peers:
        return
    if not os.path.exists("/proc/self/status"):
        print("memory: skipped (needs /proc/self/status)")
        return
    if not args.arrays_only:
        print(f"memory: a 1,000,000-element linspace raises peak resident memory by "
              f"{peak_rss_rise_for_linspace(1_000_000):.0f} MB "
              f"(its elements alone take {1_000_000 * 176 / 2**20:.0f} MB)")
    if tn is not None:
        rise, returned = peak_rss_rise_for_derive(args.array_n)
        print(f"memory: tellurix_np.derive over {args.array_n:,} instants raises peak resident memory by "
              f"{rise:.0f} MB, {rise / returned:.2f} times the {returned:.0f} MB of arrays it returns")


def array_cases(args, d1, d2, eop, add):
    n, repeats = args.array_n, args.repeats
    jd = np.array(tx.linspace(d1, d2, n).jd_utc())
    r = np.random.default_rng(1).normal(size=(n, 3)) * 7000.0

    add("derive", "tellurix_np", best_of(lambda: tn.derive(jd), repeats), n)
    add("derive", "tellurix_np, 2 workers", best_of(lambda: tn.derive(jd, workers=2), repeats), n)
    fresh = best_of(lambda: tn.transform(r, "teme", "itrf", jd), repeats)
    add("TEME->ITRF", "tellurix_np", fresh, n)
    if erfa is not None:
        add("TEME->ITRF", "pyerfa", best_of(lambda: erfa_teme_to_itrf(jd, r, eop), repeats), n)
    if not args.no_peers:
        add("TEME->ITRF", "tellurix (no arrays)",
            best_of(lambda: tellurix_teme_to_itrf(d1, d2, n, r), max(1, repeats // 2)), n)
    r_out = np.empty_like(r)
    into_out = best_of(lambda: tn.transform(r, "teme", "itrf", jd, out=r_out), repeats)
    add("TEME, out=", "tellurix_np, 1 worker", into_out, n)
    add("TEME, out=", "tellurix_np, 2 workers",
        best_of(lambda: tn.transform(r, "teme", "itrf", jd, out=r_out, workers=2), repeats), n)
    m_out = np.empty((n, 3, 3))
    add("J2000, out=", "tellurix_np, 1 worker",
        best_of(lambda: tn.matrix("j2000", "itrf", jd, out=m_out), repeats), n)
    add("J2000, out=", "tellurix_np, 2 workers",
        best_of(lambda: tn.matrix("j2000", "itrf", jd, out=m_out, workers=2), repeats), n)
    print(f"TEME->ITRF: out= alone saves {1 - into_out / fresh:.0%} of a call's time")
    half = n // 2
    one = best_of(lambda: tn.transform(r, "teme", "itrf", jd), repeats)
    two = best_of(lambda: two_threads(lambda a, b: tn.transform(a, "teme", "itrf", b),
                                      (r[:half], jd[:half]), (r[half:], jd[half:])), repeats)
    add("threads", "tellurix_np, 1 thread", one, n)
    add("threads", "tellurix_np, 2 threads", two, n)
    print(f"two threads over the halves: {one / two:.2f} times the throughput of one")


# ---- Geodesy -----------------------------------------------------------------

STATION = (np.radians(49.8713), np.radians(8.6227), 0.144)  # lat, lon (rad), height (km)
ISS_TLE = (
    "1 25544U 98067A   19343.69339541  .00001764  00000-0  38792-4 0  9991",
    "2 25544  51.6439 211.2001 0007417  17.6667  85.6398 15.50103472202482",
)


def numpy_look_angles(r, lat, lon, height):
    """Azimuth, elevation and range as a NumPy user writes them: the
    station by the prime-vertical formula, then east, north, up."""
    a, f = 6378.137, 1 / 298.257223563
    e2 = f * (2 - f)
    sl, cl, so, co = np.sin(lat), np.cos(lat), np.sin(lon), np.cos(lon)
    n = a / np.sqrt(1 - e2 * sl * sl)
    d = r - np.array([(n + height) * cl * co, (n + height) * cl * so, (n * (1 - e2) + height) * sl])
    east = -so * d[:, 0] + co * d[:, 1]
    north = -sl * co * d[:, 0] - sl * so * d[:, 1] + cl * d[:, 2]
    up = cl * co * d[:, 0] + cl * so * d[:, 1] + sl * d[:, 2]
    horizontal = np.hypot(east, north)
    return np.mod(np.arctan2(east, north), 2 * np.pi), np.arctan2(up, horizontal), np.hypot(horizontal, up)


def astropy_look_angles(r, lat, lon, height):
    from astropy import units as u
    from astropy.coordinates import ITRS, AltAz, CartesianRepresentation, EarthLocation

    t = Time("2024-03-01T12:00:00", scale="utc")
    site = EarthLocation.from_geodetic(lon * u.rad, lat * u.rad, height * u.km)
    itrs = ITRS(CartesianRepresentation(r.T * u.km, copy=False), obstime=t)
    altaz = itrs.transform_to(AltAz(obstime=t, location=site, pressure=0 * u.hPa))
    return altaz.az.rad, altaz.alt.rad, altaz.distance.to_value(u.km)


def catalogue(n_sats, n_minutes):
    """SatrecArray of n_sats copies of the ISS TLE, mean anomaly and node
    spread evenly, and the instants: n_minutes one-minute steps from epoch."""
    from sgp4.api import Satrec, SatrecArray

    iss = Satrec.twoline2rv(*ISS_TLE)
    jd = np.full(n_minutes, iss.jdsatepoch)
    fr = iss.jdsatepochF + np.arange(n_minutes) / 1440.0
    return SatrecArray(catalogue_satellites(n_sats)), jd, fr


def catalogue_satellites(n_sats):
    """The n_sats Satrec of the catalogue."""
    from sgp4.api import WGS72, Satrec

    iss = Satrec.twoline2rv(*ISS_TLE)
    sats = []
    for k in range(n_sats):
        s = Satrec()
        s.sgp4init(WGS72, "i", k, iss.jdsatepoch + iss.jdsatepochF - 2433281.5, iss.bstar, iss.ndot, iss.nddot,
                   iss.ecco, iss.argpo, iss.inclo, (iss.mo + 2 * np.pi * k / n_sats) % (2 * np.pi), iss.no_kozai,
                   (iss.nodeo + 2 * np.pi * ((k * 7) % n_sats) / n_sats) % (2 * np.pi))
        sats.append(s)
    return sats


def catalogue_views(r_teme, v_teme, jd, fr):
    """The tellurix part of the catalogue: ITRF states, the ground track and
    the station's view with rates."""
    r, v = tn.transform(r_teme, "teme", "itrf", jd, fr, v=v_teme)
    track = tn.geodetic(r)
    return track, tn.look_angles(r, *STATION, v=v)


def geodesy_cases(args, add):
    n, repeats = args.array_n, args.repeats
    rng = np.random.default_rng(2)
    direction = rng.normal(size=(n, 3))
    direction /= np.linalg.norm(direction, axis=-1, keepdims=True)
    r = direction * rng.uniform(6360.0, 42200.0, (n, 1))  # the surface to GEO, km
    v = rng.normal(size=(n, 3)) * 5.0

    ours = best_of(lambda: tn.geodetic(r), repeats)
    add("geodetic", "tellurix_np", ours, n)
    if erfa is not None:
        metres = r * 1000.0
        add("geodetic", "pyerfa gc2gd", best_of(lambda: erfa.gc2gd(1, metres), repeats), n)

    lat, lon, height = tn.geodetic(r)
    track = (np.empty(n), np.empty(n), np.empty(n))
    into_out = best_of(lambda: tn.geodetic(r, out=track), repeats)
    add("geodetic, out=", "tellurix_np, 1 worker", into_out, n)
    add("geodetic, out=", "tellurix_np, 2 workers", best_of(lambda: tn.geodetic(r, out=track, workers=2), repeats), n)
    print(f"geodetic: out= alone saves {1 - into_out / ours:.0%} of a call's time")
    xyz = np.empty((n, 3))
    add("from_geodetic", "tellurix_np", best_of(lambda: tn.from_geodetic(lat, lon, height), repeats), n)
    add("from_geodetic", "tellurix_np, out=, 2 workers",
        best_of(lambda: tn.from_geodetic(lat, lon, height, out=xyz, workers=2), repeats), n)
    if erfa is not None:
        add("from_geodetic", "pyerfa gd2gc", best_of(lambda: erfa.gd2gc(1, lon, lat, height * 1000.0), repeats), n)

    without_v = best_of(lambda: tn.look_angles(r, *STATION), repeats)
    add("look angles", "tellurix_np", without_v, n)
    with_v = best_of(lambda: tn.look_angles(r, *STATION, v=v), repeats)
    add("look + rates", "tellurix_np", with_v, n)
    if not args.no_peers:
        add("look angles", "plain NumPy", best_of(lambda: numpy_look_angles(r, *STATION), repeats), n)
    if astropy is not None:
        add("look angles", "astropy ITRS->AltAz",
            best_of(lambda: astropy_look_angles(r, *STATION), max(1, repeats // 2)), n)
    views = tuple(np.empty(n) for _ in range(6))
    add("look, out=", "tellurix_np, 1 worker", best_of(lambda: tn.look_angles(r, *STATION, out=views[:3]), repeats), n)
    add("look, out=", "tellurix_np, 2 workers",
        best_of(lambda: tn.look_angles(r, *STATION, out=views[:3], workers=2), repeats), n)
    add("look+r, out=", "tellurix_np, 1 worker",
        best_of(lambda: tn.look_angles(r, *STATION, v=v, out=views), repeats), n)
    add("look+r, out=", "tellurix_np, 2 workers",
        best_of(lambda: tn.look_angles(r, *STATION, v=v, out=views, workers=2), repeats), n)
    print(f"look_angles with velocities: {with_v / without_v:.2f} times its cost without")

    try:
        import sgp4  # noqa: F401
    except ImportError:
        print("sgp4 is not installed: the catalogue case is skipped (pip install sgp4)")
        return
    sats, jd, fr = catalogue(args.sats, args.minutes)
    states = args.sats * args.minutes
    e, r_teme, v_teme = sats.sgp4(jd, fr)
    t_sgp4 = best_of(lambda: sats.sgp4(jd, fr), repeats)
    t_transform = best_of(lambda: tn.transform(r_teme, "teme", "itrf", jd, fr, v=v_teme), repeats)
    r_itrf, v_itrf = tn.transform(r_teme, "teme", "itrf", jd, fr, v=v_teme)
    t_geodetic = best_of(lambda: tn.geodetic(r_itrf), repeats)
    t_look = best_of(lambda: tn.look_angles(r_itrf, *STATION, v=v_itrf), repeats)
    one = best_of(lambda: catalogue_views(r_teme, v_teme, jd, fr), repeats)
    half = args.sats // 2
    two = best_of(lambda: two_threads(catalogue_views, (r_teme[:half], v_teme[:half], jd, fr),
                                      (r_teme[half:], v_teme[half:], jd, fr)), repeats)
    add("catalogue", "tellurix_np", one, states)
    add("catalogue", "sgp4 SatrecArray.sgp4", t_sgp4, states)
    print(f"catalogue: {args.sats} satellites x {args.minutes} instants = {states:,} states; ns per state: "
          f"SatrecArray.sgp4 {t_sgp4 / states * 1e9:.0f}, transform (TEME -> ITRF with v) "
          f"{t_transform / states * 1e9:.0f}, geodetic {t_geodetic / states * 1e9:.0f}, look_angles with v "
          f"{t_look / states * 1e9:.0f}; all three {one / states * 1e9:.0f} = {one / t_sgp4:.2f} of sgp4's time; "
          f"two threads over the halves: {one / two:.2f} times the throughput of one")


def scalar_cases(args, d1, d2, eop, add):
    n, repeats = args.n, args.repeats
    arr = tx.linspace(d1, d2, n)
    jd_utc = np.array(arr.jd_utc())  # the same instants for every contender

    add("pipeline", "tellurix", best_of(lambda: tellurix_pipeline(d1, d2, n), repeats), n)
    if erfa is not None:
        add("pipeline", "pyerfa", best_of(lambda: erfa_pipeline(jd_utc, eop), repeats), n)
    if astropy is not None:
        add("pipeline", "astropy", best_of(lambda: astropy_pipeline(jd_utc), repeats), n)

    add("matrices", "tellurix", best_of(arr.itrf_to_j2000, repeats), n)
    if erfa is not None:
        add("matrices", "pyerfa", best_of(lambda: erfa_matrices(jd_utc, eop), repeats), n)

    def per_call(stmt, number):
        return min(timeit.repeat(stmt, number=number, repeat=repeats)) / number

    add("one instant", "tellurix", per_call(lambda: tx.DateTime(2020, 3, 20, 12, 30, 15), 20000), 1)
    if erfa is not None:
        add("one instant", "pyerfa", per_call(lambda: erfa_one_instant(eop), 2000), 1)
    if astropy is not None:
        add("one instant", "astropy", per_call(astropy_one_instant, 50), 1)


if __name__ == "__main__":
    main()
