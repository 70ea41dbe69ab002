"""How old is the built-in Earth orientation?
==========================================

How old is the built-in Earth orientation, and how far is it from a newer
IERS Bulletin A?

Prints where the table built into tellurix comes from (eop_info) and, for
the days it shares with a table made from a finals2000A.all file, the
largest differences in UT1-UTC and the pole, by the source of the built-in
values: observed (C04, rapid) or predicted.  A newer file moves the
predicted days most.

Run:  python examples/eop_age.py [FINALS2000A.ALL]
      (default: the finals2000A.all of the installed astropy-iers-data)
"""
import sys
from typing import Any

import numpy as np

import tellurix_np as tn

NAMES = {tn.EOP_REFERENCE: "reference", tn.EOP_C04: "IERS 20 C04", tn.EOP_RAPID: "Bulletin A rapid",
         tn.EOP_PREDICTED: "predicted"}


def describe(title: str, info: dict[str, Any]) -> None:
    print(f"{title}: {info['source']}")
    for part in ("first", "last_c04", "first_rapid", "first_predicted", "last"):
        day = info[part + "_date"]
        print(f"  {part:16s} {day or '-'}" + (f" (MJD {info[part + '_mjd']})" if day else ""))


def main() -> None:
    if len(sys.argv) > 1:
        finals = sys.argv[1]
    else:
        try:
            import astropy_iers_data
        except ImportError:
            sys.exit("name a finals2000A.all file, or pip install astropy-iers-data")
        finals = astropy_iers_data.IERS_A_FILE

    built_in = tn.eop_info()
    describe("built-in table", built_in)
    print(f"  leap seconds: the last on {built_in['leap_seconds_last_step']}, "
          f"known complete until {built_in['leap_seconds_expire']}")
    table = tn.EopTable.from_files(finals)
    other = tn.eop_info(table)
    describe("file", other)

    # 0h UTC of each day both tables cover: there each value is its day's row.
    days = np.arange(max(built_in["first_mjd"], other["first_mjd"]), min(built_in["last_mjd"], other["last_mjd"]) + 1)
    a = tn.derive(days + 2400000.5)
    b = tn.derive(days + 2400000.5, eop=table)
    print(f"difference file - built-in over {days.size} common days, by the built-in value's source:")
    for code, name in NAMES.items():
        here = a.eop_source == code
        if not here.any():
            continue
        ut1_ms = np.abs(b.ut1_minus_utc - a.ut1_minus_utc)[here].max() * 1e3
        x_mas = np.abs(b.px - a.px)[here].max() * 1e3
        y_mas = np.abs(b.py - a.py)[here].max() * 1e3
        print(f"  {name:17s} {here.sum():6d} days   max |dUT1| {ut1_ms:8.3f} ms   "
              f"max |dx| {x_mas:7.3f} mas   max |dy| {y_mas:7.3f} mas")


if __name__ == "__main__":
    main()
