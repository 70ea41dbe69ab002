"""Make the Sun's table compiled into tellurix_np from JPL's DE421.

    python tools/make_sun_table.py [--bsp PATH] [--data DIR]

reads DE421 (by default the de421.bsp of the skyfield-data package) with
jplephem and writes two tables of Chebyshev series in TT into DIR (default
data/), and the record of what they were made from between the marker lines
of DIR/README.md:

    sun_de421.csv           the Sun's astrometric geocentric position (km,
                            ICRF): S(t_b - tau) - E(t_b), S the Sun and E
                            the Earth relative to the barycentre at the
                            TDB instant t_b of the TT instant t, tau the
                            light time |S(t_b - tau) - E(t_b)| / c solved by
                            iteration; 16-day intervals, degree 12
    sun_velocity_de421.csv  the Sun's velocity relative to the barycentre
                            (km/s, ICRF) at t_b; 256-day intervals, degree 4

TDB - TT is ERFA's dtdb at the geocentre (Fairhead & Bretagnon 1990), so
the tables take TT directly.  Each interval's series interpolates the
function at the Chebyshev-Gauss-Lobatto points of degree n (its ends among
them, so consecutive series meet, to rounding, at their common day); the
coefficients are the discrete cosine transform of those values, each sum
taken by math.fsum, so the same input always gives the same table.  They
are written rounded to 1 mm and 1 um/s.

The module forms the Earth's barycentric velocity, for the annual
aberration, as the Sun's velocity less the rate of the position series: the
rate of S(t_b - tau) is the Sun's velocity times 1 - dtau/dt, and dtau/dt
stays below 2e-6.

The tool checks the tables against DE421 at 2,000 instants drawn from a
fixed seed and prints the largest differences (17 m in position, 5 cm/s in
the Earth's velocity, which moves the aberration by 4e-5 arcsec).
"""
import argparse
import csv
import hashlib
import math
import os
import pathlib
import sys

import erfa
import numpy as np
from jplephem.spk import SPK

REPO = pathlib.Path(__file__).resolve().parent.parent

C_KM_S = 299792.458  # IAU 1976: the speed of light, exact
# The span, modified Julian dates of TT: 1899-12-24 to 2051-01-09, whole
# days of 16-day intervals around the UTC span the module accepts,
# 1900-01-01 to 2050-12-31 (TT - UTC is less than 80 s over it).
FIRST_MJD = 15012
POSITION_DAYS, POSITION_DEGREE, POSITION_INTERVALS = 16, 12, 3448
VELOCITY_DAYS, VELOCITY_DEGREE, VELOCITY_INTERVALS = 256, 4, 216
# The coefficients are written to 1 mm (km) and 1 um/s (km/s): the thirteen
# of a series then add at most 7 mm to the fit's own error, and the file is
# half the size of the shortest text of each double.
POSITION_DECIMALS, VELOCITY_DECIMALS = 6, 9

BEGIN_RECORD = "<!-- Written by tools/make_sun_table.py: begin -->"
END_RECORD = "<!-- Written by tools/make_sun_table.py: end -->"


def default_bsp():
    import skyfield_data

    return pathlib.Path(skyfield_data.__file__).parent / "data" / "de421.bsp"


class De421:
    def __init__(self, path):
        self.kernel = SPK.open(str(path))
        self.sun = self.kernel[0, 10]
        self.emb = self.kernel[0, 3]
        self.earth = self.kernel[3, 399]

    @staticmethod
    def tdb(mjd_tt):
        """The TDB Julian date (two parts) of TT modified Julian dates."""
        mjd_tt = np.asarray(mjd_tt, dtype=float)
        dt = np.array([erfa.dtdb(2400000.5, m, 0.0, 0.0, 0.0, 0.0) for m in mjd_tt.ravel()]).reshape(mjd_tt.shape)
        return 2400000.5, mjd_tt + dt / 86400.0

    def earth_state(self, jd1, jd2):
        p, v = self.emb.compute_and_differentiate(jd1, jd2)
        q, w = self.earth.compute_and_differentiate(jd1, jd2)
        return p + q, (v + w) / 86400.0

    def astrometric_sun(self, mjd_tt):
        jd1, jd2 = self.tdb(mjd_tt)
        e, _ = self.earth_state(jd1, jd2)
        tau = np.zeros_like(jd2)
        for _ in range(6):  # converged after three: tau changes by < 1e-12 s
            s = self.sun.compute(jd1, jd2 - tau / 86400.0)
            tau = np.sqrt(((s - e) ** 2).sum(axis=0)) / C_KM_S
        return s - e

    def sun_velocity(self, mjd_tt):
        jd1, jd2 = self.tdb(mjd_tt)
        return self.sun.compute_and_differentiate(jd1, jd2)[1] / 86400.0

    def earth_velocity(self, mjd_tt):
        jd1, jd2 = self.tdb(mjd_tt)
        return self.earth_state(jd1, jd2)[1]


def lobatto_fit(f, start, days, degree):
    """The Chebyshev coefficients (3, degree + 1) of the series through f at
    the Lobatto points of [start, start + days]."""
    n = degree
    x = [math.cos(math.pi * k / n) for k in range(n + 1)]
    y = f(np.array([start + (xk + 1.0) * days / 2.0 for xk in x]))
    coefficients = np.empty((3, n + 1))
    for axis in range(3):
        for j in range(n + 1):
            terms = []
            for k in range(n + 1):
                w = 0.5 if k in (0, n) else 1.0
                terms.append(w * y[axis, k] * math.cos(math.pi * ((j * k) % (2 * n)) / n))
            c = 2.0 / n * math.fsum(terms)
            coefficients[axis, j] = c / 2.0 if j in (0, n) else c
    return coefficients


def chebyshev(c, x):
    return np.polynomial.chebyshev.chebval(x, c.T)


def make(ephemeris, days, degree, intervals, f):
    rows = []
    for i in range(intervals):
        start = FIRST_MJD + i * days
        rows.append((start, lobatto_fit(f, start, days, degree)))
    return rows


def fixed(value, decimals):
    """value rounded to `decimals` places, without trailing zeros."""
    text = f"{value:.{decimals}f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def round_rows(rows, decimals):
    """The coefficients rounded as they are written, so that the check
    sees the table the module compiles."""
    return [(start, np.array([[float(fixed(v, decimals)) for v in axis] for axis in c])) for start, c in rows]


def write(path, rows, degree, decimals):
    columns = ["mjd_tt"] + [f"{axis}{j}" for axis in "xyz" for j in range(degree + 1)]
    with open(path, "w", newline="") as fh:
        w = csv.writer(fh, lineterminator="\n")
        w.writerow(columns)
        for start, c in rows:
            w.writerow([str(start)] + [fixed(v, decimals) for v in c.ravel()])


def evaluate(rows, days, mjd, derivative=False):
    out = np.empty((3, len(mjd)))
    for i, m in enumerate(mjd):
        k = int((m - FIRST_MJD) // days)
        start, c = rows[k]
        x = 2.0 * (m - start) / days - 1.0
        if derivative:
            d = np.polynomial.chebyshev.chebder(c.T).T * (2.0 / (days * 86400.0))
            out[:, i] = chebyshev(d, x)
        else:
            out[:, i] = chebyshev(c, x)
    return out


def check(ephemeris, position, velocity):
    rng = np.random.default_rng(20261218)
    last = FIRST_MJD + POSITION_DAYS * POSITION_INTERVALS
    mjd = rng.uniform(FIRST_MJD, last, 2000)
    p = evaluate(position, POSITION_DAYS, mjd)
    p_true = ephemeris.astrometric_sun(mjd)
    v_earth = evaluate(velocity, VELOCITY_DAYS, mjd) - evaluate(position, POSITION_DAYS, mjd, derivative=True)
    v_true = ephemeris.earth_velocity(mjd)
    dp = np.sqrt(((p - p_true) ** 2).sum(axis=0)).max()
    dv = np.sqrt(((v_earth - v_true) ** 2).sum(axis=0)).max()
    print(f"largest difference from DE421 at 2,000 instants: position {dp * 1e3:.1f} m, "
          f"the Earth's velocity {dv * 1e6:.1f} mm/s", file=sys.stderr)
    return dp, dv


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as fh:
        for block in iter(lambda: fh.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def record(bsp):
    try:
        from importlib.metadata import version

        package = f"skyfield-data {version('skyfield-data')}, " if "skyfield_data" in str(bsp) else ""
    except Exception:
        package = ""
    return (f"Made from JPL's DE421 ({package}file de421.bsp, SHA-256 {sha256(bsp)}), read with jplephem; "
            f"TDB - TT from ERFA's dtdb.\n"
            f"Position: {POSITION_INTERVALS} intervals of {POSITION_DAYS} days, degree {POSITION_DEGREE}, to 1 mm; "
            f"the Sun's velocity: {VELOCITY_INTERVALS} intervals of {VELOCITY_DAYS} days, degree {VELOCITY_DEGREE}, "
            f"to 1 um/s; "
            f"from MJD {FIRST_MJD} (TT).\n")


def write_record(readme, text):
    body = readme.read_text(encoding="utf-8")
    block = f"{BEGIN_RECORD}\n{text}{END_RECORD}"
    if BEGIN_RECORD in body and END_RECORD in body:
        head, rest = body.split(BEGIN_RECORD, 1)
        _, tail = rest.split(END_RECORD, 1)
        body = head + block + tail
    else:
        body = body.rstrip("\n") + "\n\n" + block + "\n"
    readme.write_text(body, encoding="utf-8")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bsp", type=pathlib.Path, default=None, help="DE421 SPK file (default: skyfield-data's)")
    parser.add_argument("--data", type=pathlib.Path, default=REPO / "data", help="where the tables go (default: data/)")
    args = parser.parse_args(argv)
    bsp = args.bsp or default_bsp()
    ephemeris = De421(bsp)
    position = round_rows(make(ephemeris, POSITION_DAYS, POSITION_DEGREE, POSITION_INTERVALS,
                               ephemeris.astrometric_sun), POSITION_DECIMALS)
    velocity = round_rows(make(ephemeris, VELOCITY_DAYS, VELOCITY_DEGREE, VELOCITY_INTERVALS,
                               ephemeris.sun_velocity), VELOCITY_DECIMALS)
    dp, dv = check(ephemeris, position, velocity)
    if dp > 0.1 or dv > 1e-4:  # 100 m; 0.1 m/s moves the aberration by 7e-5 arcsec
        sys.exit("the tables stray too far from DE421; not written")
    write(args.data / "sun_de421.csv", position, POSITION_DEGREE, POSITION_DECIMALS)
    write(args.data / "sun_velocity_de421.csv", velocity, VELOCITY_DEGREE, VELOCITY_DECIMALS)
    write_record(args.data / "README.md", record(bsp))


if __name__ == "__main__":
    main()
