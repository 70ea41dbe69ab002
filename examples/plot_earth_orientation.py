"""The built-in Earth-orientation table
====================================

Plot the built-in Earth-orientation table over its whole span, from
1972-01-01 to the last day of the IERS predictions.

Reads the table through tellurix itself: one instant per day at 0h UTC made
with linspace, then the array accessors px(), py(), ut1_minus_utc() and
tai_minus_utc().  At 0h UTC each value is exactly that day's table row.  The
span and the first predicted day come from tellurix_np.eop_info().

Left: the path of the pole (x_p, y_p) in arcseconds, the Chandler and
annual wobbles beating with a period of about 6.4 years.  Right: UT1-UTC,
drifting down as the Earth's rotation ran slow and jumping up by 1 s at each
leap second (marked), which keeps it within 0.9 s.  The days of IERS
Bulletin A's predictions are drawn in orange on both panels.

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
import tellurix_np


def table_span() -> tuple[tellurix.DateTime, tellurix.DateTime, tellurix.DateTime]:
    """First day, first predicted day and last day of the built-in table."""
    info = tellurix_np.eop_info()
    first, first_predicted, last = (tellurix.jd_to_datetime(info[part] + 2400000.5)
                                    for part in ("first_mjd", "first_predicted_mjd", "last_mjd"))
    return first, first_predicted, last


def date(dt: tellurix.DateTime) -> str:
    """The calendar date of an instant, as its text form shows it."""
    return str(dt).split(" ")[0]


def decimal_year(mjd: float) -> float:
    """Julian years from J2000.0 (MJD 51544.5) added to 2000.0."""
    return 2000.0 + (mjd - 51544.5) / 365.25


def main(output: pathlib.Path) -> None:
    first, first_predicted, last = table_span()
    n_days = round(last.mjd_utc - first.mjd_utc) + 1
    days = tellurix.linspace(first, last, n_days)
    year = [decimal_year(m) for m in days.mjd_utc()]
    px, py = days.px(), days.py()
    dut1 = days.ut1_minus_utc()
    tai_utc = days.tai_minus_utc()
    steps = [i for i in range(1, len(days)) if tai_utc[i] != tai_utc[i - 1]]
    k = round(first_predicted.mjd_utc - first.mjd_utc)  # first predicted row

    fig, (ax_pole, ax_ut1) = plt.subplots(1, 2, figsize=(13, 5.2), gridspec_kw={"width_ratios": [1, 1.5]})

    path = ax_pole.scatter(px[:k], py[:k], c=year[:k], s=1, cmap="viridis", linewidths=0)
    ax_pole.plot(px[k:], py[k:], color="tab:orange", lw=1.6, label="Bulletin A predictions")
    ax_pole.set_xlabel("$x_p$ (arcsec)")
    ax_pole.set_ylabel("$y_p$ (arcsec)")
    ax_pole.set_aspect("equal")
    ax_pole.set_title("Pole path")
    ax_pole.legend(loc="lower left", fontsize="small")
    fig.colorbar(path, ax=ax_pole, label="year", shrink=0.85)

    ax_ut1.plot(year[:k + 1], dut1[:k + 1], lw=0.8, color="tab:blue", label="observed (IERS 20 C04, Bulletin A rapid)")
    ax_ut1.plot(year[k:], dut1[k:], lw=1.6, color="tab:orange", label="Bulletin A predictions")
    ax_ut1.axvspan(year[k], year[-1], color="tab:orange", alpha=0.15, lw=0)
    for i in steps:
        ax_ut1.axvline(year[i], color="tab:red", lw=0.6, alpha=0.5)
    ax_ut1.set_xlabel("year (UTC)")
    ax_ut1.set_ylabel("UT1 $-$ UTC (s)")
    ax_ut1.set_title(f"UT1 $-$ UTC, {len(steps)} leap seconds (red)")
    ax_ut1.legend(loc="lower left", fontsize="small")
    ax_ut1.grid(alpha=0.3)

    fig.suptitle(f"tellurix built-in Earth-orientation table, {date(first)} to {date(last)}, "
                 f"{len(days)} days at 0h UTC; predicted from {date(first_predicted)}")
    fig.tight_layout()
    output.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(output, dpi=110)

    print(f"{len(days)} daily rows from {days[0]} to {days[len(days) - 1]}")
    print(f"predicted from {days[k]}: {len(days) - k} days of IERS Bulletin A predictions")
    print(f"x_p from {min(px):+.4f} to {max(px):+.4f} arcsec, y_p from {min(py):+.4f} to {max(py):+.4f} arcsec")
    print(f"UT1-UTC from {min(dut1):+.4f} to {max(dut1):+.4f} s")
    print(f"{len(steps)} leap seconds: " + ", ".join(date(days[i]) for i in steps))
    print(f"wrote {output}")


if __name__ == "__main__":
    # The default: docs/ beside the directory of this script.
    default = pathlib.Path(sys.argv[0]).resolve().parent.parent / "docs" / "earth_orientation.png"
    main(pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default)
