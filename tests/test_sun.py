"""The Sun's position: against JPL's DE421 itself, across frames, its span
and its errors."""
import os

import numpy as np
import pytest

import tellurix_np as tn

ARCSEC = np.pi / 648000.0
C_KM_S = 299792.458


def angle(a, b):
    """The angle between the vectors of two (..., 3) arrays, rad."""
    cross = np.linalg.norm(np.cross(a, b), axis=-1)
    return np.arctan2(cross, (a * b).sum(axis=-1))


@pytest.fixture(scope="module")
def de421():
    spk = pytest.importorskip("jplephem.spk")
    skyfield_data = pytest.importorskip("skyfield_data")
    path = os.path.join(os.path.dirname(skyfield_data.__file__), "data", "de421.bsp")
    kernel = spk.SPK.open(path)
    yield kernel
    kernel.close()


def random_instants(n, seed):
    lo = np.datetime64("1900-01-01", "ns").astype(np.int64)
    hi = np.datetime64("2051-01-01", "ns").astype(np.int64)
    return np.random.default_rng(seed).integers(lo, hi, n).astype("datetime64[ns]")


def frame_bias():
    erfa = pytest.importorskip("erfa")
    return erfa.bp00(2451545.0, 0.0)[0]  # its first matrix: the frame bias ICRS -> J2000


def test_astrometric_sun_is_de421(de421):
    # The reference: DE421 read by jplephem, light time solved here, at the
    # TT of each instant (TDB - TT from ERFA's dtdb).  The table follows
    # DE421 within 20 m (its Chebyshev fit): 0.001 arcsec is 730 km at the
    # Sun's distance, and the distance is held to 1 km.
    erfa = pytest.importorskip("erfa")
    t = random_instants(500, 1)
    mjd_tt = tn.derive(t).mjd_tt
    dtdb = np.array([erfa.dtdb(2400000.5, m, 0.0, 0.0, 0.0, 0.0) for m in mjd_tt])
    jd1, jd2 = 2400000.5, mjd_tt + dtdb / 86400.0
    earth = de421[0, 3].compute(jd1, jd2) + de421[3, 399].compute(jd1, jd2)
    tau = 0.0
    for _ in range(5):
        s = de421[0, 10].compute(jd1, jd2 - tau / 86400.0)
        tau = np.linalg.norm(s - earth, axis=0) / C_KM_S
    reference = (s - earth).T
    ours = tn.sun(t, frame="j2000", apparent=False) @ frame_bias()  # back to ICRF
    assert angle(ours, reference).max() < 0.001 * ARCSEC
    assert np.abs(np.linalg.norm(ours, axis=-1) - np.linalg.norm(reference, axis=-1)).max() < 1.0


@pytest.fixture(scope="module")
def skyfield_sun():
    skyfield_api = pytest.importorskip("skyfield.api")
    skyfield_data = pytest.importorskip("skyfield_data")
    eph = skyfield_api.load_file(os.path.join(os.path.dirname(skyfield_data.__file__), "data", "de421.bsp"))
    ts = skyfield_api.load.timescale(builtin=True)
    return eph, ts


def skyfield_time(ts, t):
    mjd_tt = tn.derive(t).mjd_tt
    whole = np.floor(mjd_tt)
    return ts.tt_jd(2400000.5 + whole, mjd_tt - whole)


def test_apparent_sun_is_skyfields(skyfield_sun):
    # skyfield's apparent place of the Sun on DE421 is the same light time
    # and relativistic aberration (its deflection by the Sun itself is
    # zero, and Jupiter's and Saturn's are below 1e-5 arcsec).
    eph, ts = skyfield_sun
    t = random_instants(500, 2)
    sky = eph["earth"].at(skyfield_time(ts, t)).observe(eph["sun"])
    ours = tn.sun(t, frame="j2000") @ frame_bias()
    reference = sky.apparent().xyz.km.T
    assert angle(ours, reference).max() < 0.001 * ARCSEC
    assert np.abs(np.linalg.norm(ours, axis=-1) - np.linalg.norm(reference, axis=-1)).max() < 1.0
    # The aberration itself: 20.5 arcsec give or take the eccentricity of
    # the Earth's orbit (and the angle between velocity and Sun, near 90°).
    aberration = angle(ours, tn.sun(t, frame="j2000", apparent=False) @ frame_bias()) / ARCSEC
    assert 20.0 < aberration.min() and aberration.max() < 21.0


@pytest.mark.parametrize("frame", ["itrf", "teme"])
def test_sun_in_earth_frames_is_skyfields(skyfield_sun, frame):
    # skyfield rotates with IAU 2000A nutation and the IAU 2006 precession,
    # the frame chain with IAU 1976/1980 and its own Earth orientation:
    # the models differ by some 0.03 arcsec over the Earth-orientation
    # table's years, well within 0.1 arcsec.
    framelib = pytest.importorskip("skyfield.framelib")
    sgp4lib = pytest.importorskip("skyfield.sgp4lib")
    iers = pytest.importorskip("skyfield.data.iers")
    skyfield_data = pytest.importorskip("skyfield_data")
    eph, ts = skyfield_sun
    # skyfield applies polar motion only from a table it is given: IERS
    # Bulletin A's, as skyfield-data ships it.
    finals = os.path.join(os.path.dirname(skyfield_data.__file__), "data", "finals2000A.all")
    with open(finals, "rb") as fh:
        iers.install_polar_motion_table(ts, iers.parse_x_y_dut1_from_finals_all(fh))
    lo = np.datetime64("1980-01-01", "ns").astype(np.int64)
    hi = np.datetime64("2024-01-01", "ns").astype(np.int64)
    t = np.random.default_rng(3).integers(lo, hi, 200).astype("datetime64[ns]")
    st = ts.from_datetimes([x.item().replace(tzinfo=__import__("datetime").timezone.utc)
                            for x in t.astype("datetime64[us]")])
    apparent = eph["earth"].at(st).observe(eph["sun"]).apparent()
    skyframe = framelib.itrs if frame == "itrf" else sgp4lib.TEME
    reference = apparent.frame_xyz(skyframe).km.T
    assert angle(tn.sun(t, frame=frame), reference).max() < 0.1 * ARCSEC


@pytest.mark.parametrize("frame", ["itrf", "gtod", "teme", "tod", "mod"])
def test_every_frame_is_the_chain_from_j2000(frame):
    t = np.array(["1950-06-01T12:00", "2024-03-20T03:06:07.5", "2050-12-31T23:59:59.999999999"], "datetime64[ns]")
    j2000 = tn.sun(t, frame="j2000")
    assert np.array_equal(tn.sun(t, frame=frame), tn.transform(j2000, "j2000", frame, t))


@pytest.mark.parametrize("t", [np.datetime64("1900-01-01T00:00", "ns"),
                               np.datetime64("2050-12-31T23:59:59.999999999", "ns")])
def test_the_ends_of_the_span_are_covered(t):
    assert np.isfinite(tn.sun(t)).all()


@pytest.mark.parametrize("t, index", [
    (np.datetime64("1899-12-31T23:59:59.999999999", "ns"), 0),
    (np.array(["2020-01-01", "2051-01-01", "1000-01-01"], "datetime64[s]"), 1),
    (2415020.5 - 1.0, 0),  # 1899-12-31 as a Julian date
])
def test_instants_outside_the_table_are_refused(t, index):
    with pytest.raises(ValueError, match=rf"sun: the instant at flat index {index} .* is outside the Sun's table, "
                                         r"which covers 1900-01-01 to 2050-12-31 \(UTC\)"):
        tn.sun(t)


@pytest.mark.parametrize("kwargs, error, match", [
    ({"frame": "icrf"}, ValueError, "unknown frame 'icrf'"),
    ({"apparent": "yes"}, TypeError, "apparent must be True or False"),
    ({"apparent": 1}, TypeError, "apparent must be True or False"),
    ({"out": np.empty((2, 3))}, ValueError, "shape"),
])
def test_bad_arguments(kwargs, error, match):
    with pytest.raises(error, match=match):
        tn.sun(np.array(["2020-01-01", "2020-01-02", "2020-01-03"], "datetime64[D]"), **kwargs)


def test_shapes_two_part_dates_and_out():
    jd = np.array([[2460000.5, 2460001.5], [2460002.5, 2460003.5]])
    s = tn.sun(jd)
    assert s.shape == (2, 2, 3)
    assert np.array_equal(s, tn.sun(np.floor(jd), jd - np.floor(jd)))
    out = np.empty((3, 2, 2)).transpose(1, 2, 0)  # any strides
    assert tn.sun(jd, out=out) is out and np.array_equal(out, s)
    assert np.array_equal(tn.sun(jd, workers=2), s)
    # About 1 au.
    assert np.all(np.abs(np.linalg.norm(s, axis=-1) / 149597870.7 - 1.0) < 0.017)
