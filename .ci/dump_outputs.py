"""Every output of the installed tellurix and tellurix_np over a fixed sample
of instants, as raw float64/int64 arrays, to compare two builds bit for bit.

    python .ci/dump_outputs.py dump FILE.npz
    python .ci/dump_outputs.py compare REFERENCE.npz OTHER.npz...

The sample: UTC Julian dates drawn (seeded) over 1962-2040, the days around
every leap second, the same as two-part dates and as numpy.datetime64; the
outputs: tellurix_np.derive (every quantity), matrix between every pair of
frames, transform with velocities from TEME and J2000 to every frame, the
geodesy functions on every ellipsoid; tellurix.DateTime's properties and
matrices, and tellurix.linspace's lists; tellurix_np.passes of Kepler
orbits (low, eccentric low, GPS, geostationary, Molniya, transfer) over
three stations for two days, around the 2016 leap second, and their
eclipses and visible passes; the Sun in every frame and the shadow's
functions.
compare prints the number of differing values per output and exits 1 on any.
"""
import sys

import numpy as np


def sample():
    rng = np.random.default_rng(20261216)
    jd = rng.uniform(2437665.5, 2466154.5, 20000)
    # Around leap seconds (1972 on): the last and first minutes of the day.
    days = np.arange(2441317.5, 2460000.5, 182.625)
    jd = np.concatenate([jd, days - 1e-4, days, days + 1e-4])
    return jd


def dump(path):
    import tellurix as tx
    import tellurix_np as tn

    out = {}
    jd = sample()
    whole = np.floor(jd)
    parts = [(jd, None), (whole, jd - whole),
             (np.array(np.round((jd - 2440587.5) * 86400e6), dtype="int64").astype("M8[us]"), None)]
    for k, (t, t2) in enumerate(parts):
        q = tn.derive(t, t2)
        for name in q.keys():
            out[f"derive{k}.{name}"] = np.asarray(q[name])
    frames = tn.FRAMES
    for a in frames:
        for b in frames:
            out[f"matrix.{a}.{b}"] = tn.matrix(a, b, jd)
    rng = np.random.default_rng(1)
    r = rng.normal(size=(jd.size, 3)) * 7000.0
    v = rng.normal(size=(jd.size, 3)) * 7.0
    for a in ("teme", "j2000"):
        for b in frames:
            rr, vv = tn.transform(r, a, b, jd, v=v)
            out[f"transform.{a}.{b}.r"], out[f"transform.{a}.{b}.v"] = rr, vv

    props = ["jd_utc", "jd_ut1", "jd_tai", "jd_tt", "mjd_utc", "mjd_ut1", "mjd_tai", "mjd_tt", "gast", "gmst",
             "px", "py", "tai_minus_utc", "ut1_minus_utc"]
    mats = ["itrf_to_j2000", "gtod_to_itrf", "teme_to_gtod", "tod_to_teme", "mod_to_tod", "j2000_to_mod"]
    scalar_props = [p for p in props if hasattr(tx.DateTime, p)]
    scalar = {name: [] for name in scalar_props + mats + ["fields"]}
    for x in jd[::10]:
        d = tx.jd_to_datetime(float(x))
        for name in scalar_props:
            scalar[name].append(getattr(d, name))
        for name in mats:
            scalar[name].append(np.asarray(getattr(d, name)()))
        scalar["fields"].append([d.year, d.month, d.day, d.hour, d.minute, d.second, d.nanosecond])
    for name, values in scalar.items():
        out[f"DateTime.{name}"] = np.asarray(values)

    arr = tx.linspace(tx.DateTime(1962, 1, 1), tx.DateTime(2040, 1, 1, 0, 0, 0, 123), 20001)
    for name in (p for p in props if hasattr(tx.DateTimeArray, p)):
        out[f"linspace.{name}"] = np.asarray(getattr(arr, name)())
    for name in mats:
        out[f"linspace.{name}"] = np.asarray(getattr(arr, name)())
    # Geodesy on every ellipsoid: positions of every magnitude from 1e-300 to
    # 1e300 km (the norms leave the squares for the library's hypot beyond
    # about 1e150), and a station's look angles with their rates.
    g = np.random.default_rng(2)
    far = g.normal(size=(20000, 3)) * 10.0 ** g.uniform(-300, 300, size=(20000, 1))
    near = g.normal(size=(20000, 3)) * 7000.0
    for e in tn.ELLIPSOIDS:
        for label, pos in (("far", far), ("near", near)):
            lat, lon, h = tn.geodetic(pos, e)
            out[f"geodetic.{e}.{label}"] = np.stack([lat, lon, h])
            out[f"from_geodetic.{e}.{label}"] = tn.from_geodetic(lat, lon, h, e)
        la = tn.look_angles(near, 0.87, 0.15, 0.144, v=v[:near.shape[0]], ellipsoid=e)
        for name in la.keys():
            out[f"look_angles.{e}.{name}"] = np.asarray(la[name])
        out[f"to_enu.{e}"] = tn.to_enu(far, 0.87, 0.15, 0.144, ellipsoid=e)
    out["enu_matrix"] = tn.enu_matrix(g.uniform(-1.6, 1.6, 2000), g.uniform(-4.0, 4.0, 2000))
    p = tn.passes(kepler_orbits(), np.radians([49.87, 0.0, -33.9]), np.radians([8.62, -101.0, 18.4]),
                  [0.144, 0.0, 0.0], np.datetime64("2016-12-31T00:00:00.25"), np.datetime64("2017-01-02"),
                  min_elevation=0.05)
    for name in p.keys():
        out[f"passes.{name}"] = np.asarray(p[name]).view("int64") if p[name].dtype.kind == "M" else p[name]
    # The Sun and the shadow: the Sun in every frame at the sample's
    # instants of the Sun's span, the shadow functions of the same random
    # positions, and the eclipses and visible passes of the Kepler orbits.
    in_span = jd[(jd >= 2415020.5) & (jd < 2470172.5)][:near.shape[0]]
    for f in frames:
        out[f"sun.{f}"] = tn.sun(in_span, frame=f)
    out["sun.astrometric"] = tn.sun(in_span, frame="j2000", apparent=False)
    near_span = near[:in_span.size]
    for e in ("wgs84", (6378.137, 0.0)):
        label = e if isinstance(e, str) else "sphere"
        out[f"illumination.{label}"] = tn.illumination(near_span * 3.0, in_span, frame="teme", ellipsoid=e)
        out[f"sunlit.{label}"] = tn.sunlit(near_span * 3.0, in_span, frame="teme", ellipsoid=e)
    out["beta_angle"] = tn.beta_angle(near_span, v[:in_span.size], in_span)
    window = (np.datetime64("2016-12-31T00:00:00.25"), np.datetime64("2017-01-02"))
    ecl = tn.eclipses(kepler_orbits(), *window)
    for name in ecl.keys():
        out[f"eclipses.{name}"] = np.asarray(ecl[name]).view("int64") if ecl[name].dtype.kind == "M" else ecl[name]
    for lit in ("centre", "any", "full"):
        vis = tn.visible_passes(kepler_orbits(), np.radians([49.87, 0.0, -33.9]), np.radians([8.62, -101.0, 18.4]),
                                [0.144, 0.0, 0.0], *window, min_elevation=0.05, lit=lit,
                                std_magnitude=[-1.0, 0.0, 1.0, 2.0, 3.0, 4.0])
        for name in vis.keys():
            values = np.asarray(vis[name])
            out[f"visible_passes.{lit}.{name}"] = values.view("int64") if values.dtype.kind == "M" else values
    np.savez(path, **out)
    print(f"{path}: {len(out)} outputs, {sum(a.size for a in out.values()):,} values")


def kepler_orbits():
    """propagate(jd, fr) for satellites on Kepler orbits (two-body, TEME
    taken for inertial), so that the passes need no propagator package:
    a, e, inclination, node, argument of perigee, mean anomaly at
    2016-12-31 0h UTC (km, rad)."""
    mu = 398600.4418
    a, e, inc, node, argp, m0 = np.array([
        (6778.0, 0.0007, 0.90, 0.3, 1.0, 0.0),    # low
        (8059.0, 0.15, 1.10, 2.0, 0.5, 1.0),      # eccentric low
        (26560.0, 0.01, 0.96, 4.0, 0.0, 2.0),     # GPS
        (42164.0, 0.0002, 0.001, 0.0, 0.0, 1.93),  # geostationary, near 10 E
        (26560.0, 0.71, 1.107, 1.0, 4.71, 5.0),   # Molniya
        (24396.0, 0.73, 0.47, 5.0, 3.14, 0.5),    # transfer to GEO
    ]).T[:, :, None]
    n = np.sqrt(mu / a**3)

    def propagate(jd, fr):
        m = m0 + n * (((jd - 2457753.5) + fr) * 86400.0)
        big_e = m.copy()
        for _ in range(30):
            big_e = big_e - (big_e - e * np.sin(big_e) - m) / (1.0 - e * np.cos(big_e))
        b = a * np.sqrt(1.0 - e * e)
        x, y = a * (np.cos(big_e) - e), b * np.sin(big_e)
        rate = n / (1.0 - e * np.cos(big_e))
        vx, vy = -a * np.sin(big_e) * rate, b * np.cos(big_e) * rate
        # Perifocal to inertial: R3(-node) R1(-inc) R3(-argp).
        cw, sw, co, so, ci, si = np.cos(argp), np.sin(argp), np.cos(node), np.sin(node), np.cos(inc), np.sin(inc)
        p = np.stack([co * cw - so * sw * ci, so * cw + co * sw * ci, sw * si], -1)
        q = np.stack([-co * sw - so * cw * ci, -so * sw + co * cw * ci, cw * si], -1)
        r = x[..., None] * p + y[..., None] * q
        v = vx[..., None] * p + vy[..., None] * q
        return np.zeros(m.shape, np.int8), r, v

    return propagate


def compare(reference, others):
    ref = np.load(reference)
    failed = False
    for path in others:
        other = np.load(path)
        total = differing = 0
        if set(ref.files) != set(other.files):
            print(f"{path}: other outputs than {reference}: {sorted(set(ref.files) ^ set(other.files))}")
            failed = True
            continue
        for name in ref.files:
            a, b = ref[name], other[name]
            if a.shape != b.shape or a.dtype != b.dtype:
                print(f"{path}: {name}: shape/dtype {a.shape} {a.dtype} against {b.shape} {b.dtype}")
                failed = True
                continue
            # Bit patterns, so that NaNs and signed zeros compare too.
            bits = np.dtype(f"u{a.itemsize}")
            n = int(np.count_nonzero(np.ascontiguousarray(a).view(bits) != np.ascontiguousarray(b).view(bits)))
            total += a.size
            differing += n
            if n:
                print(f"{path}: {name}: {n} of {a.size} values differ")
        print(f"{path}: {differing} of {total:,} values differ from {reference}")
        failed |= differing != 0
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "dump":
        dump(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3:]))
    else:
        sys.exit(__doc__)
