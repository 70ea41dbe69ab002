"""Plot the built-in Earth-orientation table, 1992-05-01 to 2023-11-30.

Reads the table through tellurix itself: one instant per day at 0h UTC made
with linspace, then the array accessors px(), py(), ut1_minus_utc() and
tai_minus_utc().  At 0h UTC each value is exactly that day's table row.

Left: the path of the pole (x_p, y_p) in arcseconds, the Chandler and
annual wobbles beating with a period of about 6.4 years.  Right: UT1-UTC,
drifting down as the Earth's rotation runs slow and jumping up by 1 s at
each leap second (marked), which keeps it within 0.9 s.

Needs matplotlib (pip install ".[plot]").
Run:  python examples/plot_earth_orientation.py [OUTPUT.png]
(default docs/earth_orientation.png beside this directory)
"""
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt

import tellurix

FIRST = tellurix.DateTime(1992, 5, 1)
LAST = tellurix.DateTime(2023, 11, 30)
DEFAULT_OUTPUT = pathlib.Path(__file__).resolve().parent.parent / "docs" / "earth_orientation.png"


def decimal_year(mjd: float) -> float:
    """Julian years from J2000.0 (MJD 51544.5) added to 2000.0."""
    return 2000.0 + (mjd - 51544.5) / 365.25


def main(output: pathlib.Path) -> None:
    n_days = round(LAST.mjd_utc - FIRST.mjd_utc) + 1
    days = tellurix.linspace(FIRST, LAST, n_days)
    year = [decimal_year(m) for m in days.mjd_utc()]
    px, py = days.px(), days.py()
    dut1 = days.ut1_minus_utc()
    tai_utc = days.tai_minus_utc()
    steps = [i for i in range(1, len(days)) if tai_utc[i] != tai_utc[i - 1]]

    fig, (ax_pole, ax_ut1) = plt.subplots(1, 2, figsize=(13, 5.2), gridspec_kw={"width_ratios": [1, 1.5]})

    path = ax_pole.scatter(px, py, c=year, s=1.5, cmap="viridis", linewidths=0)
    ax_pole.set_xlabel("$x_p$ (arcsec)")
    ax_pole.set_ylabel("$y_p$ (arcsec)")
    ax_pole.set_aspect("equal")
    ax_pole.set_title("Pole path, IERS 20 C04")
    fig.colorbar(path, ax=ax_pole, label="year", shrink=0.85)

    ax_ut1.plot(year, dut1, lw=0.8, color="tab:blue")
    for i in steps:
        ax_ut1.axvline(year[i], color="tab:red", lw=0.6, alpha=0.5)
    ax_ut1.set_xlabel("year (UTC)")
    ax_ut1.set_ylabel("UT1 $-$ UTC (s)")
    ax_ut1.set_title(f"UT1 $-$ UTC, {len(steps)} leap seconds (red)")
    ax_ut1.grid(alpha=0.3)

    first, last = (str(d).split(" ")[0] for d in (FIRST, LAST))
    fig.suptitle(f"tellurix built-in Earth-orientation table, {first} to {last}, {len(days)} days at 0h UTC")
    fig.tight_layout()
    output.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(output, dpi=110)

    print(f"{len(days)} daily rows from {days[0]} to {days[len(days) - 1]}")
    print(f"x_p from {min(px):+.4f} to {max(px):+.4f} arcsec, y_p from {min(py):+.4f} to {max(py):+.4f} arcsec")
    print(f"UT1-UTC from {min(dut1):+.4f} to {max(dut1):+.4f} s")
    print(f"{len(steps)} leap seconds: " + ", ".join(str(days[i]).split(" ")[0] for i in steps))
    print(f"wrote {output}")


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_OUTPUT)
