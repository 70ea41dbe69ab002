"""Earth orientation in tellurix_np: where each value comes from (derive's
eop_source and eop_info, read against the record of data/README.md), and a
table of the user's (EopTable) from the IERS files or from arrays, which
gives the built-in table's bits when it holds the built-in table's rows."""
import os
import re
import subprocess
import sys
import threading
from pathlib import Path

import numpy as np
import pytest

import tellurix_np as tn

ROOT = Path(__file__).resolve().parents[1]
MJD_TO_JD = 2400000.5


def record():
    """The numbers of the record tools/refresh_eop.py keeps in data/README.md."""
    text = (ROOT / "data" / "README.md").read_text()
    (body,) = re.findall(r"<!-- Written by tools/refresh_eop.py: begin -->\n(.*?)<!-- Written", text, re.S)
    span = re.search(r"Made from (.+?): (\d+) rows, \S+ \(MJD (\d+)\) to \S+ \(MJD (\d+)\)", body)
    parts = re.search(r"C04 to \S+ \(MJD (\d+)\); .* rapid values from \S+ \(MJD (\d+)\); first predicted day \S+ "
                      r"\(MJD (\d+)\)", body)
    reference = re.search(r"Reference rows: MJD ([\d, ]+)\.", body)[1]
    expires = re.search(r"expires on (\S+)\.", body)[1]
    return {"source": span[1], "rows": int(span[2]), "first": int(span[3]), "last": int(span[4]),
            "last_c04": int(parts[1]), "first_rapid": int(parts[2]), "first_predicted": int(parts[3]),
            "reference": [int(m) for m in reference.split(", ")], "expires": expires}


REC = record()


def at(mjd):
    """UTC Julian dates of MJDs."""
    return np.asarray(mjd, dtype=float) + MJD_TO_JD


def same_bits(a, b):
    a, b = np.asarray(a), np.asarray(b)
    return a.shape == b.shape and a.dtype == b.dtype and a.tobytes() == b.tobytes()


def test_the_codes_are_in_increasing_order_of_uncertainty():
    assert [tn.EOP_REFERENCE, tn.EOP_C04, tn.EOP_RAPID, tn.EOP_PREDICTED, tn.EOP_BEFORE, tn.EOP_AFTER] == \
        list(range(6))


def test_eop_info_of_the_built_in_table_is_its_record():
    info = tn.eop_info()
    assert {k: info[k + "_mjd"] for k in ("first", "last_c04", "first_rapid", "first_predicted", "last")} == \
        {k: REC[k] for k in ("first", "last_c04", "first_rapid", "first_predicted", "last")}
    assert REC["last"] - REC["first"] + 1 == REC["rows"]
    readme = (ROOT / "data" / "README.md").read_text()
    for k in ("first", "last_c04", "first_rapid", "first_predicted", "last"):
        assert f"{info[k + '_date']} (MJD {info[k + '_mjd']})" in readme
    assert info["source"] == REC["source"]
    assert info["leap_seconds_expire"] == REC["expires"]
    last_step_jd = float((ROOT / "data" / "leap_seconds.csv").read_text().split()[-1].split(",")[0])
    assert np.datetime64(info["leap_seconds_last_step"]) == \
        np.datetime64("1858-11-17") + np.timedelta64(int(last_step_jd - MJD_TO_JD), "D")


# (MJD of the instant, expected code): each code on its days, and at each
# boundary the less certain of the two rows between 0h of one day and the next.
def boundary_cases():
    r = REC
    ref = r["reference"][0]  # 1992-05-01, with the next day a reference row too
    return [
        (r["first"] - 1e-6, tn.EOP_BEFORE), (r["first"] - 400.0, tn.EOP_BEFORE),
        (r["first"], tn.EOP_C04), (r["first"] + 0.5, tn.EOP_C04),
        (ref - 0.5, tn.EOP_C04), (ref, tn.EOP_REFERENCE), (ref + 0.5, tn.EOP_REFERENCE),
        (ref + 1.5, tn.EOP_C04),
        (r["last_c04"], tn.EOP_C04), (r["last_c04"] + 0.25, tn.EOP_RAPID), (r["first_rapid"], tn.EOP_RAPID),
        (r["first_predicted"] - 0.75, tn.EOP_PREDICTED), (r["first_predicted"] - 1, tn.EOP_RAPID),
        (r["first_predicted"], tn.EOP_PREDICTED), (r["last"], tn.EOP_PREDICTED),
        (r["last"] + 1e-6, tn.EOP_AFTER), (r["last"] + 3650.0, tn.EOP_AFTER),
    ]


@pytest.mark.parametrize("mjd, code", boundary_cases())
def test_each_source_on_its_days(mjd, code):
    assert tn.derive(at(mjd)).eop_source[()] == code


def test_eop_source_has_the_shape_of_the_instants_and_counts_each_row():
    days = np.arange(REC["first"], REC["last"] + 1)
    q = tn.derive(at(days).reshape(-1, 1))
    assert q.eop_source.dtype == np.int8 and q.eop_source.shape == (days.size, 1)
    counts = np.bincount(q.eop_source.ravel(), minlength=6)
    assert counts.tolist() == [len(REC["reference"]), REC["last_c04"] - REC["first"] + 1 - len(REC["reference"]),
                               REC["first_predicted"] - REC["first_rapid"], REC["last"] - REC["first_predicted"] + 1,
                               0, 0]


@pytest.fixture(scope="module")
def rebuilt(iers_data):
    """The built-in table made again from the pinned astropy-iers-data files."""
    return tn.EopTable.from_files(iers_data.IERS_A_FILE, c04=iers_data.IERS_B_FILE)


def test_the_rebuilt_table_has_the_compiled_rows_but_the_reference_rows(rebuilt):
    days = np.arange(REC["first"], REC["last"] + 1)
    assert same_bits(rebuilt.mjd, days.astype(float))
    built_in = tn.derive(at(days))  # at 0h, each row's values exactly
    keep = ~np.isin(days, REC["reference"])
    for column in ("px", "py", "ut1_minus_utc"):
        assert same_bits(getattr(rebuilt, column)[keep], built_in[column][keep])
        assert (getattr(rebuilt, column)[~keep] != built_in[column][~keep]).any()
    # The same sources, C04 where the built-in table has its reference rows.
    assert same_bits(rebuilt.source[keep], built_in.eop_source[keep])
    assert (rebuilt.source[~keep] == tn.EOP_C04).all()
    info = tn.eop_info(rebuilt)
    assert {k: info[k] for k in info if k.endswith("_mjd")} == \
        {k: v for k, v in tn.eop_info().items() if k.endswith("_mjd")}
    assert "eopc04.1962-now" in info["source"] and "finals2000A.all" in info["source"]


def sample_of_every_year(seed=2026):
    """Instants spread over every year of the table and a year beyond each
    end, whose two interpolation rows are not reference rows."""
    rng = np.random.default_rng(seed)
    mjd = rng.uniform(REC["first"] - 365, REC["last"] + 365, 40 * 58)
    mjd = np.concatenate([mjd, np.arange(REC["first"] - 2, REC["last"] + 3, 97.0)])
    near_reference = np.isin(np.floor(mjd), REC["reference"]) | np.isin(np.floor(mjd) + 1, REC["reference"])
    return at(mjd[~near_reference])


def test_the_rebuilt_table_gives_the_built_in_bits(rebuilt):
    t = sample_of_every_year()
    q, q2 = tn.derive(t), tn.derive(t, eop=rebuilt)
    for name in q.keys():
        assert same_bits(q[name], q2[name]), name
    r = np.array([6778.137, -1234.5, 42.0])
    v = np.array([1.0, 7.5, -0.25])
    for frm, to in (("teme", "itrf"), ("itrf", "j2000"), ("gtod", "tod")):
        assert same_bits(tn.matrix(frm, to, t), tn.matrix(frm, to, t, eop=rebuilt))
        for a, b in zip(tn.transform(r, frm, to, t, v=v), tn.transform(r, frm, to, t, v=v, eop=rebuilt)):
            assert same_bits(a, b)
    # Two-part dates and datetime64 go through the same table.
    d64 = np.datetime64("2000-01-03T06:00", "ns") + np.arange(0, 10**9 * 86400 * 9000, 10**9 * 86400 * 333)
    assert same_bits(tn.derive(d64).ut1_minus_utc, tn.derive(d64, eop=rebuilt).ut1_minus_utc)
    assert same_bits(tn.derive(t, 0.25).px, tn.derive(t, 0.25, eop=rebuilt).px)


def finals_columns(path):
    """MJD, PM-x, PM-y and UT1-UTC of each day of a finals2000A file with
    values, read by their fixed columns (the format's ReadMe: MJD 8-15,
    PM-x 19-27, PM-y 38-46, UT1-UTC 59-68)."""
    rows = []
    for line in Path(path).read_text().splitlines():
        if line[15:].strip():
            rows.append((float(line[7:15]), float(line[18:27]), float(line[37:46]), float(line[58:68])))
    return np.array(rows).T


def test_bulletin_a_values_are_the_files_columns(iers_data):
    # Every day of the pinned finals2000A.all against a reader of its own,
    # negative values included (a field read a column late loses its sign).
    mjd, px, py, ut1 = finals_columns(iers_data.IERS_A_FILE)
    table = tn.EopTable.from_files(iers_data.IERS_A_FILE)
    assert same_bits(table.mjd, mjd)
    for got, want in ((table.px, px), (table.py, py), (table.ut1_minus_utc, ut1)):
        assert same_bits(got, want)
    assert (px < 0).sum() > 1000 and (ut1 < 0).sum() > 1000


def test_finals_alone_makes_bulletin_a_rows(iers_data, rebuilt):
    table = tn.EopTable.from_files(iers_data.IERS_A_FILE)
    info = tn.eop_info(table)
    assert info["last_c04_mjd"] is None and info["last_c04_date"] is None
    assert info["first_predicted_mjd"] == REC["first_predicted"] and info["last_mjd"] == REC["last"]
    assert set(np.unique(table.source)) == {tn.EOP_RAPID, tn.EOP_PREDICTED}
    # Its days after the last C04 day are the rebuilt table's.
    tail = slice(REC["last_c04"] + 1 - int(table.mjd[0]), None)
    assert same_bits(table.ut1_minus_utc[tail], rebuilt.ut1_minus_utc[REC["last_c04"] + 1 - REC["first"]:])
    assert len(table) == REC["last"] - int(table.mjd[0]) + 1 and "finals2000A.all" in repr(table)


def dyadic_table(shift=(0.0, 0.0, 0.0), source=None):
    """100 days of 2023 (no leap second) with values of few binary digits, so
    that interpolation and a shift by a power of two are exact."""
    i = np.arange(100)
    return tn.EopTable(mjd=60000 + i, px=i / 1024 + shift[0], py=0.25 + i / 2048 + shift[1],
                       ut1_minus_utc=-0.125 + i / 512 + shift[2], source=source)


def test_a_shifted_table_moves_the_pole_and_ut1_by_exactly_the_shift():
    t = at(60000 + np.arange(0, 99, 0.25))
    shift = (1 / 16, -1 / 32, 1 / 64)
    q, q2 = tn.derive(t, eop=dyadic_table()), tn.derive(t, eop=dyadic_table(shift))
    for name, d in zip(("px", "py", "ut1_minus_utc"), shift):
        assert (q2[name] - q[name] == d).all(), name
    assert (q.eop_source == tn.EOP_C04).all()  # source=None: observed rows
    table = dyadic_table(source=np.where(np.arange(100) < 50, tn.EOP_RAPID, tn.EOP_PREDICTED))
    codes = tn.derive(at([60049.0, 60049.5, 60050.0, 59999.0, 60100.0]), eop=table).eop_source
    assert codes.tolist() == [tn.EOP_RAPID, tn.EOP_PREDICTED, tn.EOP_PREDICTED, tn.EOP_BEFORE, tn.EOP_AFTER]
    info = tn.eop_info(table)
    assert (info["first_rapid_mjd"], info["first_predicted_mjd"], info["last_c04_mjd"]) == (60000, 60050, None)
    assert info["source"] == "arrays" and info["leap_seconds_expire"] == REC["expires"]


def test_the_table_holds_its_own_read_only_copy():
    px = np.arange(100) / 1024
    table = tn.EopTable(mjd=np.arange(60000, 60100), px=px, py=np.zeros(100), ut1_minus_utc=np.zeros(100))
    before = tn.derive(at(60010.5), eop=table).px
    px[:] = 1.0
    assert same_bits(tn.derive(at(60010.5), eop=table).px, before)
    with pytest.raises(ValueError):
        table.px[0] = 2.0
    with pytest.raises(AttributeError):
        table.px = px


def test_two_threads_sharing_a_table_give_the_bits_of_one(rebuilt):
    t = sample_of_every_year(7)
    alone = [tn.derive(t, eop=rebuilt).gast, tn.transform([7000.0, 0, 0], "teme", "itrf", t, eop=rebuilt)]
    out = {}

    def work(k):
        for _ in range(3):
            out[k] = [tn.derive(t, eop=rebuilt).gast, tn.transform([7000.0, 0, 0], "teme", "itrf", t, eop=rebuilt)]

    threads = [threading.Thread(target=work, args=(k,)) for k in range(2)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    for k in range(2):
        assert all(same_bits(a, b) for a, b in zip(out[k], alone))


def arrays(**change):
    i = np.arange(10.0)
    columns = {"mjd": 60000 + i, "px": i / 100, "py": i / 100, "ut1_minus_utc": -0.1 - i / 1000}
    columns.update(change)
    return columns


def from_arrays(**change):
    return tn.EopTable(**arrays(**change))


def from_state(**change):
    """A table from a pickled state: that of from_arrays(), with items changed."""
    state = dict(zip(("first", "px", "py", "ut1_minus_utc", "source", "description"), from_arrays().__getstate__()))
    state.update(change)
    table = tn.EopTable.__new__(tn.EopTable)
    table.__setstate__(tuple(state.values()))
    return table


def both(change, error, message):
    """The same bad columns as arrays and as a pickled state."""
    return [pytest.param(lambda: from_arrays(**change), error, message, id=f"arrays-{sorted(change)}"),
            pytest.param(lambda: from_state(**change), error, message, id=f"state-{sorted(change)}")]


ROWS = np.arange(10)


class Masked(np.ma.MaskedArray):
    pass


# Bad tables, from arrays and from pickled states: each refused with the item,
# the index and the value, before any table is made.
@pytest.mark.parametrize("make, error, message", [
    pytest.param(lambda: from_arrays(mjd=np.array([60000, 60001, 60002, 60004, 60005, 60006, 60007, 60008, 60009,
                                                   60010.0])),
                 ValueError, r"mjd\[3\] is 60004.0, expected 60003.0", id="arrays-gap"),
    pytest.param(lambda: from_arrays(mjd=60000.5 + ROWS), ValueError, r"mjd\[0\] is 60000.5, not a whole-day MJD",
                 id="arrays-half-day"),
    *both({"px": np.where(ROWS == 5, np.nan, 0.0)}, ValueError, r"at index 5: px is not a finite number"),
    *both({"ut1_minus_utc": np.where(ROWS == 7, np.inf, 0.0)}, ValueError, r"at index 7: ut1_minus_utc"),
    *both({"ut1_minus_utc": np.where(ROWS >= 4, 0.5, -0.5)}, ValueError,
          r"at index 4: UT1-UTC changes by \+1.0000000 s from 2023-02-28 to 2023-03-01, more than 0.01 s without a "
          r"leap second; 2023-03-01 is not a leap second built into tellurix \(a new leap second needs a new release"),
    # Absurd values: UTC keeps UT1-UTC within 0.9 s, the pole within an arcsecond.
    *both({"ut1_minus_utc": np.full(10, 1e300)}, ValueError,
          r"at index 0: ut1_minus_utc is 1e\+300 s; UTC keeps UT1-UTC within 1 s"),
    *both({"ut1_minus_utc": np.full(10, 1e10)}, ValueError, r"at index 0: ut1_minus_utc is 1e\+10 s"),
    *both({"ut1_minus_utc": np.where(ROWS == 3, -1.0000001, -0.9999999)}, ValueError,
          r"at index 3: ut1_minus_utc is -1.0000001 s"),
    *both({"px": np.where(ROWS == 2, 3.5, 0.0)}, ValueError,
          r"at index 2: px is 3.5 arcsec; the pole stays within 3 arcsec of its origin"),
    *both({"py": np.full(10, -300.0)}, ValueError, r"at index 0: py is -300.0 arcsec"),
    pytest.param(lambda: from_arrays(source=np.array([1, 1, 7, 1, 1, 1, 1, 1, 1, 1])), ValueError,
                 r"source\[2\] is 7, not the source of a row", id="arrays-code-7"),
    *both({"source": np.ones(10)}, TypeError, r"source must be an array of integer codes.*float64"),
    *both({"source": np.full(10, 1.7)}, TypeError, r"source must be an array of integer codes.*float64"),
    *both({"source": np.ones(10, dtype=bool)}, TypeError, r"source must be an array of integer codes.*bool"),
    *both({"source": np.ones(10, dtype="M8[s]")}, TypeError, r"source must be an array of integer codes.*datetime64"),
    *both({"source": np.ones((2, 5), dtype=np.int8)}, ValueError, r"source must have one code per row, 10, got shape "
                                                                   r"\(2, 5\)"),
    *both({"source": np.full(10, 2**64 - 1, dtype=np.uint64)}, ValueError,
          r"source\[0\] is 18446744073709551615, not the source of a row"),
    *both({"source": np.full(10, -2**63, dtype=np.int64)}, ValueError, r"source\[0\] is -9223372036854775808"),
    *both({"source": Masked(np.ones(10, dtype=np.int8))}, TypeError, r"source is a masked array"),
    *both({"px": np.ma.masked_array(np.zeros(10))}, TypeError, r"px is a masked array"),
    *both({"py": np.zeros(9)}, ValueError, r"py has 9 rows, (mjd|px) has 10"),
    *both({"px": np.zeros((2, 5))}, ValueError, r"px must be one-dimensional"),
    *both({"px": ["a"] * 10}, TypeError, r"px must be a one-dimensional array of real numbers"),
    pytest.param(lambda: from_arrays(mjd=40000 + ROWS), ValueError, r"before 1972-01-01", id="arrays-1909"),
    # The first MJD of a state: an int of the table's range.
    pytest.param(lambda: from_state(first=40000), ValueError, r"before 1972-01-01", id="state-1909"),
    pytest.param(lambda: from_state(first=2**31 - 1), ValueError, r"the rows run past MJD 2147483646",
                 id="state-int32-max"),
    pytest.param(lambda: from_state(first=2**31 - 10), ValueError, r"the rows run past MJD 2147483646",
                 id="state-last-row-int32-max"),
    pytest.param(lambda: from_state(first=2**80), ValueError, r"first MJD is 1208925819614629174706176, after",
                 id="state-huge"),
    pytest.param(lambda: from_state(first=-2**80), ValueError, r"first MJD is -1208925819614629174706176, before",
                 id="state-huge-negative"),
    pytest.param(lambda: from_state(first=60000.0), TypeError, r"the first MJD must be an int, not float",
                 id="state-float"),
    pytest.param(lambda: from_state(first=None), TypeError, r"the first MJD must be an int, not NoneType",
                 id="state-none"),
    pytest.param(lambda: from_state(description=None), TypeError,
                 r"the description must be a str, not NoneType", id="state-no-description"),
    pytest.param(lambda: from_state(description=1), TypeError, r"the description must be a str", id="state-int-text"),
])
def test_bad_tables_are_refused_with_the_item_and_index(make, error, message):
    with pytest.raises(error, match=message):
        make()


@pytest.mark.parametrize("call", [
    lambda t: t.__init__(**arrays(px=np.ones(10) / 10)),
    lambda t: t.__setstate__(from_arrays(px=np.ones(10) / 10).__getstate__()),
    lambda t: t.__setstate__(t.__getstate__()),
])
def test_a_table_once_made_cannot_be_made_again(call):
    # Read-only: not made again in place (silently ignored before).
    table = from_arrays()
    with pytest.raises(TypeError, match=r"EopTable\.__(init|setstate)__: this table is already made; a table is "
                                        r"read-only"):
        call(table)
    assert np.array_equal(table.px, arrays()["px"])


@pytest.mark.parametrize("name", ["__init__", "__setstate__"])
def test_the_methods_made_once_keep_their_names_and_signatures(name):
    # The wrappers that refuse a second call show the originals' name and
    # signature lines (help(), doctest and Sphinx read them).
    method = getattr(tn.EopTable, name)
    assert method.__name__ == name
    assert method.__doc__.startswith(f"{name}(self: tellurix_np.EopTable, ")


def test_a_table_across_a_leap_second_takes_the_step_out():
    # 2016-12-29 to 2017-01-03 with UT1-UTC jumping +1 s into 2017-01-01.
    mjd = np.arange(57751, 57757)
    ut1 = np.where(mjd >= 57754, 0.6, -0.4) - 0.001 * (mjd - 57751)
    table = tn.EopTable(mjd=mjd, px=np.zeros(6), py=np.zeros(6), ut1_minus_utc=ut1)
    q = tn.derive(at([57753.5]), eop=table)
    assert q.ut1_minus_utc[0] == pytest.approx(-0.4025, abs=1e-12)


def built_in_rows(first, last):
    """A table of the built-in rows of MJD first to last (C04 there)."""
    q = tn.derive(at(np.arange(first, last + 1)))
    return tn.EopTable(mjd=np.arange(first, last + 1), px=q.px, py=q.py, ut1_minus_utc=q.ut1_minus_utc)


# Outside a table UT1-TAI holds, not UT1-UTC: a leap second outside its span
# moves UT1-UTC by its second, so UT1 stays continuous.  Across the leap
# second of 2017-01-01 (MJD 57754), with tables that end before it or begin
# after it, each instant's UT1-UTC is the end row's plus the leap seconds in
# between, within a day of the end within 2 ms of the built-in value (UT1-UTC
# changes by about 1.5 ms a day there); holding UT1-UTC put it a second off
# (0.46 km on the ground).
@pytest.mark.parametrize("first, last, mjd, leap_seconds", [
    (57700, 57753, 57754.0, 1.0), (57700, 57753, 57754.5, 1.0), (57700, 57753, 57755.25, 1.0),
    (57700, 57753, 57753.75, 0.0),           # still 2016-12-31: the last row's value
    (57754, 57800, 57753.5, -1.0), (57754, 57800, 57753.999, -1.0), (57754, 57800, 57752.0, -1.0),
    (57754, 57800, 57801.5, 0.0),            # after: no leap second since the last row
    (57000, 57100, 56000.0, -1.0),           # back across the leap second of 2012-07-01
])
def test_outside_a_table_ut1_minus_tai_holds(first, last, mjd, leap_seconds):
    table = built_in_rows(first, last)
    end = first if mjd < first else last
    held = tn.derive(at(mjd), eop=table)
    row = table.ut1_minus_utc[end - first]
    assert held.ut1_minus_utc[()] == (row + leap_seconds if leap_seconds else row)
    assert held.eop_source[()] == (tn.EOP_BEFORE if mjd < first else tn.EOP_AFTER)
    if abs(mjd - end) <= 1:
        assert abs(held.ut1_minus_utc - tn.derive(at(mjd)).ut1_minus_utc) < 0.002
    # UT1-TAI as at the end row: TT - UT1 the same.
    ends = tn.derive(at(end), eop=table)
    assert (held.jd_tt - held.jd_ut1) * 86400 == pytest.approx((ends.jd_tt - ends.jd_ut1) * 86400, abs=1e-4)


def test_ut1_runs_on_across_a_leap_second_after_a_table():
    # Over the last second of 2016 and the first of 2017 UT1 advances by the
    # 2 s of elapsed time, the leap second included, as with the built-in
    # table, for a table that ends on 2016-12-31.
    table = built_in_rows(57700, 57753)
    t = at(np.array([57754.0 - 1 / 86400, 57754.0 + 1 / 86400]))
    for q in (tn.derive(t, eop=table), tn.derive(t)):
        assert np.diff(q.jd_ut1)[0] * 86400 == pytest.approx(3.0, abs=1e-3)


@pytest.mark.parametrize("call", [
    lambda e: tn.derive(2451545.0, eop=e), lambda e: tn.matrix("teme", "itrf", 2451545.0, eop=e),
    lambda e: tn.transform([1.0, 0, 0], "teme", "itrf", 2451545.0, eop=e), lambda e: tn.eop_info(e),
])
@pytest.mark.parametrize("bad", ["finals2000A.all", 0, {"mjd": []}])
def test_eop_must_be_a_table(call, bad):
    with pytest.raises(TypeError, match=r"eop must be a tellurix_np.EopTable or None"):
        call(bad)


def test_files_that_cannot_be_read_or_are_not_iers_files(tmp_path):
    with pytest.raises(OSError, match="cannot read"):
        tn.EopTable.from_files(tmp_path / "missing.all")
    bad = tmp_path / "finals2000A.all"
    bad.write_bytes("73 1 2 41684.00 I  0.120733 0.009786  0.136966 0.015902  I 0.8084178 é\n".encode())
    with pytest.raises(ValueError, match=re.escape(f"{bad}: cannot read: byte ") + ".* is not ASCII"):
        tn.EopTable.from_files(bad)
    bad.write_text("hello\n")
    with pytest.raises(ValueError, match=re.escape(f"{bad}:1: line too short")):
        tn.EopTable.from_files(bad)
    # A file name that is not UTF-8 is the file system's own bytes.
    with pytest.raises(OSError, match=r"\\xffmissing: cannot read"):
        tn.EopTable.from_files(bytes(tmp_path) + b"/\xffmissing")


# File names: what open() refuses is refused (an embedded null byte would cut
# the name short in the C library), a directory cannot be read, and a name
# that is not UTF-8 is shown with its bytes escaped.
@pytest.mark.parametrize("finals, c04, error, message", [
    (lambda d, f: f"{f}\0.bak", None, ValueError, r"EopTable.from_files: finals: embedded null byte"),
    (lambda d, f: os.fsencode(f) + b"\0", None, ValueError, r"finals: embedded null byte"),
    (lambda d, f: f, lambda d, f: f"{f}\0", ValueError, r"c04: embedded null byte"),
    (lambda d, f: d, None, OSError, r": cannot read: Is a directory"),
    (lambda d, f: f, lambda d, f: d, OSError, r": cannot read: Is a directory"),
    (lambda d, f: bytes(d) + b"/\xff.all", None, OSError, r"/\\xff.all: cannot read: No such file"),
], ids=["nul", "nul-bytes", "nul-c04", "directory", "directory-c04", "not-utf-8-missing"])
def test_bad_file_names(tmp_path, finals, c04, error, message):
    existing = tmp_path / "finals2000A.all"
    existing.write_text("\n")
    with pytest.raises(error, match=message):
        tn.EopTable.from_files(finals(tmp_path, existing), c04=c04(tmp_path, existing) if c04 else None)


@pytest.mark.parametrize("name", [b"\xff.all", b"caf\xe9.all", "\udcff.all"])
def test_a_name_that_is_not_utf_8_is_shown_escaped(iers_data, tmp_path, name):
    import copy
    import pickle
    path = os.path.join(os.fsencode(tmp_path), os.fsencode(name))
    os.symlink(iers_data.IERS_A_FILE, path)
    table = tn.EopTable.from_files(path)
    shown = os.fsencode(tmp_path).decode() + "/" + os.fsencode(name).decode("utf-8", "backslashreplace")
    assert tn.eop_info(table)["source"] == f"the file {shown}"
    assert repr(table).endswith(f"from the file {shown}>")
    for again in (pickle.loads(pickle.dumps(table)), copy.deepcopy(table)):
        assert repr(again) == repr(table)
    # A state's description given as bytes is text too.
    state = table.__getstate__()
    made = tn.EopTable.__new__(tn.EopTable)
    made.__setstate__(state[:5] + (b"from \xff",))
    assert tn.eop_info(made)["source"] == "from \\xff"


EMPTY_CHILD = """
import tellurix_np as tn
e = tn.EopTable.__new__(tn.EopTable)
calls = [lambda: repr(e), lambda: tn.eop_info(e), lambda: tn.derive(2460000.5, eop=e),
         lambda: tn.matrix("teme", "itrf", 2460000.5, eop=e), lambda: e.__getstate__()]
for call in calls:
    try:
        call()
    except TypeError as error:
        assert "holds no rows" in str(error), error
    else:
        raise AssertionError("accepted a table that holds no rows")
assert len(e) == 0 and e.px.size == 0
try:
    e.__setstate__((60000, [0.0], [0.0], [0.0], [257], "x"))
except ValueError as error:
    assert "source[0] is 257, not the source of a row" in str(error), error
else:
    raise AssertionError("a source code out of int8 accepted")
print("ok")
"""


def test_a_table_never_made_is_refused():
    # EopTable.__new__ alone gave an instance of memory never constructed,
    # which crashed the process when read: hence a child process.
    child = subprocess.run([sys.executable, "-c", EMPTY_CHILD], capture_output=True, text=True, timeout=60)
    assert child.returncode == 0 and child.stdout.split() == ["ok"], child.stderr


PICKLE_CHILD = """
import copy, pickle
import numpy as np
import tellurix_np as tn
t = tn.EopTable(mjd=[60000.0, 60001.0, 60002.0], px=[0.1, 0.11, 0.12], py=[0.3, 0.31, 0.32],
                ut1_minus_utc=[-0.01, -0.011, -0.012], source=[tn.EOP_C04, tn.EOP_RAPID, tn.EOP_PREDICTED])
copies = [pickle.loads(pickle.dumps(t, protocol=p)) for p in range(pickle.HIGHEST_PROTOCOL + 1)]
for c in copies + [copy.copy(t), copy.deepcopy(t)]:
    assert type(c) is tn.EopTable and repr(c) == repr(t) and tn.eop_info(c) == tn.eop_info(t)
    for name in ("mjd", "px", "py", "ut1_minus_utc", "source"):
        assert np.array_equal(getattr(c, name), getattr(t, name)) and getattr(c, name).dtype == getattr(t, name).dtype
    jd = np.linspace(2460000.0, 2460002.5, 7)
    assert np.array_equal(tn.matrix("teme", "itrf", jd, eop=c), tn.matrix("teme", "itrf", jd, eop=t))
print("ok")
"""


def test_a_table_pickles_at_every_protocol_and_copies():
    # Protocols 0 and 1 took copyreg's generic path, which aborts the
    # process on a pybind11 instance: hence a child process.
    child = subprocess.run([sys.executable, "-c", PICKLE_CHILD], capture_output=True, text=True, timeout=60)
    assert child.returncode == 0 and child.stdout.split() == ["ok"], child.stderr
