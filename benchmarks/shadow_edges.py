"""The times of the shadow's edges by tellurix_np's rule against the exact
ellipsoid, for circular orbits at LEO and GEO.

tellurix_np.illumination and sunlit see the Earth as the ellipsoid stretched
along its polar axis by a / b into a sphere: exact for the Sun's centre (a
line misses the ellipsoid exactly when its image misses the sphere), an
approximation for the Sun's rim, whose angular radius is taken from the
unstretched distance.  Here each edge - the outer contact (the Sun's disc
first touches the Earth's limb: illumination leaves 1), the inner contact
(the disc wholly behind the limb: illumination reaches 0) and the Sun's
centre on the limb (sunlit flips) - is found twice along an orbit, both to
1e-7 s by bisection:

- by the rule, bisecting the predicates of tellurix_np itself
  (illumination < 1, illumination == 0, sunlit);
- exactly, from the angular distance between the Sun's centre and the true
  limb of the ellipsoid (WGS 84) seen from the point, found along each
  direction around the Sun's centre as a root of the quadratic of the
  tangent cone, and minimised over the directions (golden section);
  the contacts are where it equals the Sun's angular radius, outside or
  inside the limb.

The Sun and the polar axis are those of one instant per orbit (the Sun
moves 0.04 deg in an hour; both methods see the same Sun).  Orbits: LEO
at 400 km with inclinations 0 to 98 deg, twelve nodes, four seasons; GEO
with inclinations 0 and 0.1 deg over the eclipse seasons (days -25..+25 of
each equinox).  Prints the largest difference in time for each edge, and
the same on the chords longer than a tenth of the longest (grazing passes,
where the edges meet, turn a small angle into a long time), and the rule's
error in angle at the exact edge, in units of the Sun's angular radius.

    PYTHONPATH=build/dev python benchmarks/shadow_edges.py
"""
import numpy as np

import tellurix_np as tn

R_SUN = 695700.0
A = 6378.137
F = 1.0 / 298.257223563
B = A * (1.0 - F)
MU = 398600.4418


def orbit(radius, inclination, node, u):
    """Positions (..., 3) on a circular orbit in TEME at arguments of latitude u."""
    cn, sn, ci, si = np.cos(node), np.sin(node), np.cos(inclination), np.sin(inclination)
    x = np.stack([cn, sn, np.zeros_like(cn)], -1)
    y = np.stack([-sn * ci, cn * ci, si * np.ones_like(cn)], -1)
    return radius[..., None] * (np.cos(u)[..., None] * x + np.sin(u)[..., None] * y)


def basis(z):
    """Two unit vectors completing the unit vectors z (..., 3) to right-handed bases."""
    helper = np.where(np.abs(z[..., :1]) < 0.9, [1.0, 0.0, 0.0], [0.0, 1.0, 0.0])
    e1 = np.cross(z, helper)
    e1 /= np.linalg.norm(e1, axis=-1)[..., None]
    return e1, np.cross(z, e1)


def limb_distance(r, s, pole):
    """The signed angle (rad) from the Sun's centre to the true limb of the
    ellipsoid seen from r: > 0 with the centre in view, < 0 behind the Earth."""
    # Coordinates in which the pole is z: the ellipsoid is x^2/A^2 + y^2/A^2 + z^2/B^2 = 1.
    p1, p2 = basis(pole)
    rot = np.stack([p1, p2, pole], -2)
    r = np.einsum("...ij,...j->...i", rot, r)
    s = np.einsum("...ij,...j->...i", rot, s)
    d = s - r
    z = d / np.linalg.norm(d, axis=-1)[..., None]
    e1, e2 = basis(z)
    m = np.array([1.0 / A, 1.0 / A, 1.0 / B])
    ro = r * m
    c = (ro * ro).sum(-1) - 1.0
    zm = z * m
    pz = (ro * zm).sum(-1)
    zz = (zm * zm).sum(-1)
    centre_hidden = (pz * pz - zz * c >= 0) & (pz < 0)

    def theta(phi):
        em = (np.cos(phi)[..., None] * e1 + np.sin(phi)[..., None] * e2) * m
        pe = (ro * em).sum(-1)
        ze = (zm * em).sum(-1)
        ee = (em * em).sum(-1)
        qa, qb, qc = pe * pe - ee * c, pz * pe - ze * c, pz * pz - zz * c
        disc = qb * qb - qa * qc
        root = np.sqrt(np.maximum(disc, 0.0))
        best = np.full(np.shape(pe), np.inf)
        for t in ((-qb + root) / qa, (-qb - root) / qa):
            ok = (disc >= 0) & (t > 0) & (pz + pe * t < 0)  # a tangent point in front of the point
            best = np.where(ok & (t < best), t, best)
        return np.arctan(best)

    # The nearest limb lies towards the Earth's centre (hidden or not); a
    # coarse ring of directions brackets it, the golden section refines it.
    k = 720
    grid = 2 * np.pi * np.arange(k) / k
    values = theta(grid[:, None] + np.zeros(np.shape(pz))[None])
    j = np.argmin(values, axis=0)
    lo, hi = grid[j] - 2 * np.pi / k, grid[j] + 2 * np.pi / k
    g = (np.sqrt(5.0) - 1.0) / 2.0
    x1, x2 = hi - g * (hi - lo), lo + g * (hi - lo)
    f1, f2 = theta(x1), theta(x2)
    for _ in range(60):
        left = f1 < f2
        hi = np.where(left, x2, hi)
        lo = np.where(left, lo, x1)
        x2n = np.where(left, x1, lo + g * (hi - lo))
        x1n = np.where(left, hi - g * (hi - lo), x2)
        f1, f2 = np.where(left, np.nan, f2), np.where(left, f1, np.nan)
        x1, x2 = x1n, x2n
        f1 = np.where(np.isnan(f1), theta(x1), f1)
        f2 = np.where(np.isnan(f2), theta(x2), f2)
    distance = np.minimum(f1, f2)
    return np.where(centre_hidden, -distance, distance)


def bisect(predicate, lo, hi, iterations=60):
    """Times (one per case) where predicate turns from False at lo to True at hi."""
    for _ in range(iterations):
        mid = 0.5 * (lo + hi)
        p = predicate(mid)
        hi = np.where(p, mid, hi)
        lo = np.where(p, lo, mid)
    return 0.5 * (lo + hi)


def edges(radius, inclination, node, t0, step):
    """Per case: the differences rule - exact (s) of the six edge times of
    one revolution, the rule's error in angle there (in Sun radii), and the
    exact chord (s) of each kind of edge."""
    n = np.sqrt(MU / radius**3)
    s = tn.sun(t0, frame="teme")
    pole = tn.matrix("teme", "itrf", t0)[..., 2, :]
    sun_radius = lambda r: np.arcsin(R_SUN / np.linalg.norm(s - r, axis=-1))
    at = lambda tau: orbit(radius, inclination, node, n * tau)

    # The shadow's middle and extent along the orbit, by the rule's sunlit, sampled.
    period = 2 * np.pi / n
    taus = np.arange(0.0, period[0] if np.ndim(period) == 0 else period.max(), step)
    lit = np.stack([tn.sunlit(at(np.full_like(radius, x)), t0, frame="teme") for x in taus])
    dark = ~lit
    has = dark.any(0) & lit.any(0)
    # Rotate each case's samples so that it starts lit: the first dark run is the shadow.
    first_lit = np.argmax(lit, axis=0)
    k = len(taus)
    idx = (first_lit[None, :] + np.arange(k)[:, None]) % k
    d = np.take_along_axis(dark, idx, 0)
    enter = (np.argmax(d, axis=0) + first_lit) % k
    leave = (k - np.argmax(d[::-1], axis=0) + first_lit) % k  # first lit sample after the run
    t_in = taus[enter] + np.where(enter < first_lit, period, 0.0)
    t_out = taus[leave] + np.where(leave <= enter, period, 0.0) + np.where(enter < first_lit, period, 0.0)
    margin = 5 * step

    rule = {
        "outer contact": lambda x: tn.illumination(at(x), t0, frame="teme") < 1.0,
        "centre": lambda x: ~tn.sunlit(at(x), t0, frame="teme"),
        "inner contact": lambda x: tn.illumination(at(x), t0, frame="teme") == 0.0,
    }
    exact = {
        "outer contact": lambda x: limb_distance(at(x), s, pole) < sun_radius(at(x)),
        "centre": lambda x: limb_distance(at(x), s, pole) < 0.0,
        "inner contact": lambda x: limb_distance(at(x), s, pole) <= -sun_radius(at(x)),
    }
    def rule_margin(r):
        # The rule's angle from the Sun's centre to the limb: separation -
        # the Earth's angular radius, both in the stretched coordinates.
        k = A / B
        rs = r + ((k - 1.0) * (r * pole).sum(-1))[..., None] * pole
        ss = s + ((k - 1.0) * (s * pole).sum(-1))[..., None] * pole
        u, w = -rs, ss - rs
        separation = np.arctan2(np.linalg.norm(np.cross(u, w), axis=-1), (u * w).sum(-1))
        return separation - np.arcsin(A / np.linalg.norm(rs, axis=-1))

    times, shifts = {}, {}
    mid = 0.5 * (t_in + t_out)
    for name in rule:
        for side, (lo, hi) in {"entry": (t_in - margin, mid), "exit": (t_out + margin, mid)}.items():
            a = bisect(rule[name], lo, hi)
            b = bisect(exact[name], lo, hi)
            times[f"{name} {side}"] = np.where(has, a - b, np.nan)
            # The rule's error in angle at the exact edge, in Sun radii.
            r = at(b)
            shifts[f"{name} {side}"] = np.where(has, (rule_margin(r) - limb_distance(r, s, pole)) / sun_radius(r), np.nan)
    # The length of the chord that each edge bounds: the penumbra's for the
    # outer contacts, the shadow's for the centre, the umbra's for the inner.
    chords = {}
    for name in rule:
        entry = bisect(exact[name], t_in - margin, mid)
        leave = bisect(exact[name], t_out + margin, mid)
        chords[name] = np.where(has, leave - entry, np.nan)
    return times, shifts, chords


def report(title, times, shifts, chords):
    print(title)
    for key, d in times.items():
        name = key.rsplit(" ", 1)[0]
        chord = chords[name]
        long_ = chord > 0.1 * np.nanmax(chord)
        # (At the centre's edge the exact distance is 0, where the search
        # along directions is ill-posed; the rule is exact there anyway.)
        shift = "" if name == "centre" else (f"; rim off by at most {np.nanmax(np.abs(shifts[key])):.5f} "
                                             f"of the Sun's radius")
        print(f"  {key:20s} max |dt| {np.nanmax(np.abs(d)):7.3f} s; on chords over a tenth of the longest "
              f"{np.nanmax(np.abs(d[long_])):7.3f} s{shift}")


def main():
    seasons = 2460000.5 + np.array([0.0, 91.3, 182.6, 273.9])  # a year from 2023-02-24
    # LEO
    inc = np.radians([0.0, 28.5, 51.6, 90.0, 97.6])
    nodes = np.radians(np.arange(0.0, 360.0, 30.0))
    I, N, T = np.meshgrid(inc, nodes, seasons, indexing="ij")
    I, N, T = I.ravel(), N.ravel(), T.ravel()
    radius = np.full(I.shape, A + 400.0)
    times, shifts, chords = edges(radius, I, N, T, step=5.0)
    length = chords["centre"]
    report(f"LEO, 400 km: {np.isfinite(length).sum()} shadows, {np.nanmin(length):.0f} to "
           f"{np.nanmax(length):.0f} s", times, shifts, chords)
    # GEO, over the eclipse seasons about the equinoxes of 2024.
    days = np.arange(-25.0, 26.0, 1.0)
    epochs = np.concatenate([2460389.6 + days, 2460576.0 + days])
    inc = np.radians([0.0, 0.1])
    I, T = np.meshgrid(inc, epochs, indexing="ij")
    I, T = I.ravel(), T.ravel()
    N = np.zeros_like(I)
    radius = np.full(I.shape, 42164.0)
    times, shifts, chords = edges(radius, I, N, T, step=60.0)
    length = chords["centre"]
    report(f"GEO: {np.isfinite(length).sum()} shadows, {np.nanmin(length):.0f} to "
           f"{np.nanmax(length):.0f} s", times, shifts, chords)


if __name__ == "__main__":
    main()
