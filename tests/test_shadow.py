"""The Earth's shadow (illumination, sunlit) and the beta angle: against a
numerical integration of the Sun's disc over the exact ellipsoid, exact
line-of-sight tests, skyfield's is_sunlit and the Sun of tn.sun."""
import os

import numpy as np
import pytest

import tellurix_np as tn

R_SUN = 695700.0
WGS84 = (6378.137, 1.0 / 298.257223563)
SPHERE = (6378.137, 0.0)


def unit(x):
    return x / np.linalg.norm(x, axis=-1)[..., None]


def line_of_sight_misses(r, d, a, b):
    """Whether the rays from the points r (..., 3) along d (..., 3) miss the
    ellipsoid x^2/a^2 + y^2/a^2 + z^2/b^2 = 1 (positions outside it)."""
    m = np.array([1 / a, 1 / a, 1 / b])
    ro, dm = r * m, d * m
    half_b = (ro * dm).sum(-1)
    c = (ro * ro).sum(-1) - 1.0
    return ~((half_b * half_b - (dm * dm).sum(-1) * c >= 0) & (half_b < 0))


def visible_fraction(r, s, a, b, n_azimuth=16384, chunk=16):
    """The part of the Sun's disc (radius R_SUN at s) seen from r past the
    ellipsoid (a, b) about z, integrated numerically: the disc is sampled
    along n_azimuth directions around its centre, and along each the arcs
    whose lines of sight miss the ellipsoid are measured exactly (the line
    of sight is tangent to the ellipsoid where a quadratic in the tangent of
    the angle from the centre vanishes, and the segments between its roots
    are tested at their middles), each weighted by its solid angle."""
    out = np.empty(len(r))
    for k in range(0, len(r), chunk):
        rr, ss = r[k:k + chunk], s[k:k + chunk]
        d = ss - rr
        rho = np.arcsin(R_SUN / np.linalg.norm(d, axis=-1))
        z = unit(d)
        e1 = unit(np.cross(z, np.where(np.abs(z[:, :1]) < 0.9, [[1.0, 0, 0]], [[0, 1.0, 0]])))
        e2 = np.cross(z, e1)
        phi = 2 * np.pi * (np.arange(n_azimuth) + 0.5) / n_azimuth
        e = np.cos(phi)[None, :, None] * e1[:, None] + np.sin(phi)[None, :, None] * e2[:, None]
        m = np.array([1 / a, 1 / a, 1 / b])
        ro, zm, em = rr * m, z * m, e * m
        c = ((ro * ro).sum(-1) - 1.0)[:, None]
        pz, pe = (ro * zm).sum(-1)[:, None], (ro[:, None] * em).sum(-1)
        zz, ze, ee = (zm * zm).sum(-1)[:, None], (zm[:, None] * em).sum(-1), (em * em).sum(-1)
        # Along D = z + t e (t = tan(angle)): hit where qa t^2 + 2 qb t + qc >= 0, in front where pz + pe t < 0.
        qa, qb, qc = pe * pe - ee * c, pz * pe - ze * c, pz * pz - zz * c
        top = np.tan(rho)[:, None]
        with np.errstate(invalid="ignore", divide="ignore"):
            root = np.sqrt(qb * qb - qa * qc)
            cuts = [(-qb + root) / qa, (-qb - root) / qa, -pz / pe]
        cuts = [np.where((x > 0) & (x < top), x, top) for x in cuts]
        t = np.sort(np.stack([np.zeros_like(pe)] + cuts + [np.broadcast_to(top, pe.shape)], -1), -1)
        mid = 0.5 * (t[..., 1:] + t[..., :-1])
        hit = ((qa[..., None] * mid + 2 * qb[..., None]) * mid + qc[..., None] >= 0) & (pz[..., None] + pe[..., None] * mid < 0)
        th = np.arctan(t)
        ring = 2 * np.sin(0.5 * (th[..., 1:] + th[..., :-1])) * np.sin(0.5 * (th[..., 1:] - th[..., :-1]))
        out[k:k + chunk] = np.where(hit, 0.0, ring).sum(-1).mean(-1) / (2 * np.sin(0.5 * rho) ** 2)
    return out


def near_the_shadow(t, altitude, ellipsoid, n, seed, spread=2.5):
    """Positions (ITRF, km) at an altitude whose Sun's centre lies within
    `spread` Sun radii of the Earth's limb, on every side of the shadow's axis:
    in the umbra, the penumbra and full sunlight."""
    rng = np.random.default_rng(seed)
    a, f = ellipsoid
    sun = unit(tn.sun(t, frame="itrf"))
    earth_radius = np.arcsin(a / (a + altitude))
    separation = earth_radius + rng.uniform(-spread, spread, n) * R_SUN / 1.496e8
    side = unit(np.cross(sun, rng.normal(size=(n, 3))))
    r = (a + altitude) * (-np.cos(separation)[:, None] * sun + np.sin(separation)[:, None] * side)
    r[:, 2] *= 1.0 - f  # the sphere's points onto the ellipsoid's shadow
    return r


@pytest.mark.parametrize("ellipsoid, tolerance", [
    # The sphere: the overlap of two spherical caps is exact, and the
    # integration above is within 4e-6 (16384 against 65536 directions);
    # the overlap of two flat discs is off by up to 2.3e-4 at LEO.
    (SPHERE, 1e-5),
    # WGS 84: the stretch along the pole that makes it a sphere keeps the
    # limb exact but takes the Sun's angular radius from the unstretched
    # distance, which misplaces the Sun's rim by up to f = 0.0034 of its
    # radius (0.0032 measured, benchmarks/shadow_edges.py); a rim moved by
    # a fraction e of the radius r at distance x r from the limb changes
    # the visible part by (2 / pi) x sqrt(1 - x^2) e <= e / pi = 1.07e-3.
    (WGS84, 1.1e-3),
])
@pytest.mark.parametrize("altitude", [400.0, 35786.0])
def test_illumination_is_the_part_of_the_suns_disc_seen(ellipsoid, tolerance, altitude):
    t = 2460000.5 + np.random.default_rng(1).uniform(0, 365, 100)  # the Sun at every declination
    r = near_the_shadow(t, altitude, ellipsoid, 100, 2)
    ours = tn.illumination(r, t, ellipsoid=ellipsoid)
    reference = visible_fraction(r, tn.sun(t, frame="itrf"), ellipsoid[0], ellipsoid[0] * (1 - ellipsoid[1]))
    assert np.abs(ours - reference).max() < tolerance
    # Points in full sunlight, the penumbra and the umbra.
    assert (reference == 1).any() and (reference == 0).any() and ((reference > 0.05) & (reference < 0.95)).sum() > 20


@pytest.mark.parametrize("ellipsoid", [SPHERE, WGS84])
def test_sunlit_is_the_line_of_sight_to_the_suns_centre(ellipsoid):
    # Exact for the ellipsoid too; the points lie within two Sun radii of
    # the limb, some as close as rounding allows, which are left out.
    t = 2460000.5 + np.random.default_rng(3).uniform(0, 365, 2000)
    r = np.concatenate([near_the_shadow(t[:1000], 400.0, ellipsoid, 1000, 4, 2.0),
                        near_the_shadow(t[1000:], 35786.0, ellipsoid, 1000, 5, 2.0)])
    a, b = ellipsoid[0], ellipsoid[0] * (1 - ellipsoid[1])
    s = tn.sun(t, frame="itrf")
    misses = line_of_sight_misses(r, s - r, a, b)
    # Clear of the limb by 1e-10 rad either way: the ray tilted by that much agrees.
    tilt = 1e-10 * np.linalg.norm(s - r, axis=-1)[:, None] * unit(np.cross(s - r, [0.0, 0.0, 1.0]))
    clear = (line_of_sight_misses(r, s - r + tilt, a, b) == misses) & (line_of_sight_misses(r, s - r - tilt, a, b) == misses)
    assert clear.sum() > 1990 and misses.sum() > 500 and (~misses).sum() > 500
    assert np.array_equal(tn.sunlit(r, t, ellipsoid=ellipsoid)[clear], misses[clear])


def test_sunlit_is_skyfields_is_sunlit():
    # skyfield's is_sunlit: the line to the Sun's centre against a sphere of
    # 6378.1366 km, with DE421's geometric Sun (neither light time nor
    # aberration: some 41 arcsec from the apparent one).  Points within 5e-4
    # rad (100 arcsec) of the limb are left out; the others are up to 0.1
    # rad from it, at LEO and GEO distances.
    skyfield_api = pytest.importorskip("skyfield.api")
    positionlib = pytest.importorskip("skyfield.positionlib")
    skyfield_data = pytest.importorskip("skyfield_data")
    eph = skyfield_api.load_file(os.path.join(os.path.dirname(skyfield_data.__file__), "data", "de421.bsp"))
    ts = skyfield_api.load.timescale(builtin=True)
    rng = np.random.default_rng(6)
    t = 2460000.5 + rng.uniform(0, 365, 1000)
    sun = unit(tn.sun(t, frame="j2000"))
    radius = np.where(np.arange(1000) % 2 == 0, 6778.0, 42164.0)
    earth_radius = np.arcsin(6378.1366 / radius)
    separation = earth_radius + rng.uniform(-0.1, 0.1, 1000)
    side = unit(np.cross(sun, rng.normal(size=(1000, 3))))
    r = radius[:, None] * (-np.cos(separation)[:, None] * sun + np.sin(separation)[:, None] * side)
    ours = tn.sunlit(r, t, frame="j2000", ellipsoid=(6378.1366, 0.0))
    mjd_tt = tn.derive(t).mjd_tt
    st = ts.tt_jd(2400000.5 + np.floor(mjd_tt), mjd_tt - np.floor(mjd_tt))
    theirs = positionlib.ICRF(r.T / 149597870.7, t=st, center=399).is_sunlit(eph)
    clear = np.abs(separation - earth_radius) > 5e-4
    assert clear.sum() > 980 and ours[clear].sum() > 400 and (~ours[clear]).sum() > 400
    assert np.array_equal(ours[clear], theirs[clear])


@pytest.mark.parametrize("frame", ["teme", "j2000", "tod", "itrf"])
def test_beta_angle_is_the_suns_elevation_over_the_orbit(frame):
    # The reference: the Sun of tn.sun in the frame, the orbit's normal
    # r x v; in 'itrf' the state is taken to 'teme' first by transform, as
    # v there is relative to the rotating Earth.  Rounding only: 1e-12 rad.
    rng = np.random.default_rng(7)
    t = 2460000.5 + rng.uniform(0, 365, 500)
    r = unit(rng.normal(size=(500, 3))) * rng.uniform(6600, 42200, (500, 1))
    v = unit(np.cross(r, rng.normal(size=(500, 3)))) * 7.0 + rng.normal(size=(500, 3))
    rr, vv, sun_frame = r, v, frame
    if frame == "itrf":
        rr, vv = tn.transform(r, "itrf", "teme", t, v=v)
        sun_frame = "teme"
    h = np.cross(rr, vv)
    s = tn.sun(t, frame=sun_frame)
    reference = np.arctan2((unit(h) * unit(s)).sum(-1), np.linalg.norm(np.cross(unit(h), unit(s)), axis=-1))
    assert np.abs(tn.beta_angle(r, v, t, frame=frame) - reference).max() < 1e-12


@pytest.mark.parametrize("call, error, match", [
    (lambda: tn.illumination([[7000.0, 0.0]], 2460000.5), ValueError, "r must have a last axis of length 3"),
    (lambda: tn.sunlit(np.zeros((2, 3)) + 7000, [2460000.5] * 3), ValueError, "do not broadcast"),
    (lambda: tn.illumination([7000.0, 0, 0], 2460000.5, frame="icrf"), ValueError, "unknown frame 'icrf'"),
    (lambda: tn.sunlit([7000.0, 0, 0], 2460000.5, ellipsoid="mars"), ValueError, "unknown ellipsoid 'mars'"),
    (lambda: tn.illumination([7000.0, 0, 0], 2460000.5, ellipsoid=(-1.0, 0.0)), ValueError, "equatorial radius"),
    (lambda: tn.illumination([7000.0, 0, 0], 2460000.5, atmosphere=-1.0), ValueError,
     r"atmosphere must be a finite height >= 0 \(km\), got -1.0"),
    (lambda: tn.sunlit([7000.0, 0, 0], 2460000.5, atmosphere=np.inf), ValueError, "atmosphere must be a finite"),
    (lambda: tn.sunlit([7000.0, 0, 0], 2460000.5, atmosphere=np.nan), ValueError, "atmosphere must be a finite"),
    (lambda: tn.illumination([7000.0, 0, 0], 2460000.5, atmosphere=[50.0]), ValueError,
     "atmosphere must be a single number"),
    (lambda: tn.illumination([7000.0, 0, 0], 2460000.5, atmosphere="50"), TypeError, "atmosphere must be"),
    (lambda: tn.illumination([[7000.0, 0, 0], [0, np.nan, 0]], 2460000.5), ValueError,
     "r must be finite; it holds nan at flat index 4"),
    (lambda: tn.illumination([7000.0, 0, 0], 2415020.5 - 1.0), ValueError, "outside the Sun's table"),
    (lambda: tn.sunlit([7000.0, 0, 0], 2460000.5, out=np.empty(())), TypeError, "out must have dtype bool"),
    (lambda: tn.illumination([7000.0, 0, 0], 2460000.5, out=np.empty((), bool)), TypeError,
     "out must have dtype float64"),
    (lambda: tn.illumination([7000.0, 0, 0], 2460000.5, out=np.empty(1)), ValueError, "out has shape"),
    (lambda: tn.beta_angle([7000.0, 0, 0], [0, 7.5], 2460000.5), ValueError, "v must have a last axis of length 3"),
    (lambda: tn.beta_angle([7000.0, 0, 0], [0, 7.5, 0], 2460000.5, frame="gcrs"), ValueError, "unknown frame"),
    (lambda: tn.beta_angle([7000.0, 0, 0], [0, np.inf, 0], 2460000.5), ValueError, "v must be finite"),
])
def test_errors(call, error, match):
    with pytest.raises(error, match=match):
        call()


def test_shapes_frames_and_out():
    rng = np.random.default_rng(8)
    t = 2460000.5 + np.arange(5) / 24.0
    r = unit(rng.normal(size=(4, 1, 3))) * 6900.0
    ill = tn.illumination(r, t)
    assert ill.shape == (4, 5)
    each = np.array([[tn.illumination(r[i, 0], t[j]) for j in range(5)] for i in range(4)])
    assert np.array_equal(ill, each)
    assert np.array_equal(tn.sunlit(r, t), np.array([[tn.sunlit(r[i, 0], t[j]) for j in range(5)] for i in range(4)]))
    # out= of any strides, float64 and bool; workers give the same bits.
    out = np.empty((5, 4)).T
    assert tn.illumination(r, t, out=out) is out and np.array_equal(out, ill)
    lit = np.empty((5, 4), bool).T
    assert tn.sunlit(r, t, out=lit) is lit and np.array_equal(lit, tn.sunlit(r, t))
    # A bool out whose elements are one and the same byte gets the last
    # result (as a new array copied into it would), and its neighbours stay.
    last = tn.sunlit(r, t)[-1, -1]
    memory = np.array([True, not last, True])
    one = np.lib.stride_tricks.as_strided(memory[1:], (4, 5), (0, 0))
    assert tn.sunlit(r, t, out=one) is one and np.array_equal(memory, [True, last, True])
    assert np.array_equal(tn.illumination(r, t, workers=2), ill)
    # The same positions in every frame: the Sun and the polar axis go with them.
    r_teme = unit(rng.normal(size=(300, 3))) * 6778.0
    t = 2460000.5 + rng.uniform(0, 365, 300)
    reference = tn.illumination(tn.transform(r_teme, "teme", "itrf", t), t)
    assert (reference == 0).any() and (reference == 1).any()
    for frame in ("gtod", "teme", "tod", "mod", "j2000"):
        assert np.abs(tn.illumination(tn.transform(r_teme, "teme", frame, t), t, frame=frame) - reference).max() < 1e-9


def test_inside_the_earth_and_the_atmosphere():
    t = 2460000.5
    sun = unit(tn.sun(t))
    inside = np.array([[0.0, 0.0, 0.0], [0.0, 0.0, 6356.0], 6350.0 * sun])  # the last facing the Sun
    assert np.array_equal(tn.illumination(inside, t), [0.0, 0.0, 0.0])
    assert not tn.sunlit(inside, t).any()
    # The atmosphere grows both radii: the ellipsoid (a + h, b + h).
    r = near_the_shadow(np.full(200, t), 400.0, WGS84, 200, 9, spread=20.0)
    a, f = WGS84
    h = 50.0
    grown = (a + h, 1.0 - (a * (1.0 - f) + h) / (a + h))
    assert np.abs(tn.illumination(r, t, atmosphere=h) - tn.illumination(r, t, ellipsoid=grown)).max() < 1e-9
    assert (tn.illumination(r, t, atmosphere=h) < tn.illumination(r, t)).any()
