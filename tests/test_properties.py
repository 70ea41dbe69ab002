"""Property-based tests over the whole input space of every entry point.

Every call either returns a value or raises one of the documented exceptions
(TypeError, ValueError, OverflowError, IndexError, MemoryError), and every
value it returns keeps its invariants.  Where the outcome is fully determined
by a few integer or double operations (the carries, the Julian-date formula,
total_seconds, the element Julian dates of linspace and arange), a small
Python model of those operations predicts it exactly: Python floats are IEEE
doubles and the module is built without floating-point contraction, so the
same operations in the same order give the same bits.
"""

import json
import math
import operator
import re
import subprocess
import sys
import textwrap

import numpy as np
import pytest
from hypothesis import assume, example, given
from hypothesis import strategies as st

import tellurix as tx
from tellurix import DateTime, DateTimeArray, TimeDelta
from test_frames import r1, r2, r3

I32_MIN, I32_MAX = -(2**31), 2**31 - 1
# The accepted domain of jd_to_datetime: every year of it fits a signed 32-bit
# integer (year 2135562753 at the top).
JD_MIN, JD_MAX = -780000000000.0, 780000000000.0
ONE_NS_DAYS = 1e-9 / 86400.0

FIELDS = ("year", "month", "day", "hour", "minute", "second", "nanosecond")
DELTA_FIELDS = ("years", "months", "days", "hours", "minutes", "seconds", "nanoseconds")
FACTORIES = ("years", "months", "days", "hours", "minutes", "seconds", "nanoseconds")
# The float accessors of DateTimeArray that are also attributes of DateTime.
SHARED_FLOATS = ("jd_utc", "jd_ut1", "jd_tai", "jd_tt", "mjd_utc", "mjd_ut1", "mjd_tai",
                 "mjd_tt", "gast", "gmst", "py", "px")
DERIVED = SHARED_FLOATS
MATRICES = ("gtod_to_itrf", "teme_to_gtod", "tod_to_teme", "mod_to_tod", "j2000_to_mod",
            "itrf_to_j2000")
# Small enough that a sequence test never allocates more than a few hundred kB.
MAX_COUNT = 400

int32s = st.integers(I32_MIN, I32_MAX)
field_tuples = st.tuples(*[int32s] * 7)
beyond_int32 = st.one_of(st.integers(max_value=I32_MIN - 1), st.integers(min_value=I32_MAX + 1))

JD_EDGES = (
    JD_MIN, JD_MAX,
    math.nextafter(JD_MIN, -math.inf), math.nextafter(JD_MAX, math.inf),
    math.nextafter(JD_MIN, 0.0), math.nextafter(JD_MAX, 0.0),
    1e300, -1e300, math.inf, -math.inf, math.nan,
    5e-324, -5e-324, 2.2250738585072014e-308, 0.0, -0.0, 0.5, -0.5,
    2299159.5, 2451545.0 + 1.0 / 86400.0,
    # 0h of 1 March of the years -100 and -200, where the formula's truncated
    # century quotients add a 29 February.
    1684532.5, 1648008.5,
)
any_double = st.one_of(st.floats(), st.sampled_from(JD_EDGES))
in_range_double = st.one_of(
    st.floats(JD_MIN, JD_MAX),
    # Civil-day boundaries (.5) and their neighbourhood, where the day number
    # and the time of day must agree.
    st.builds(lambda d, f: d + f, st.integers(-(10**9), 10**9),
              st.sampled_from([0.5, 0.49999999999, 0.50000000001, 0.0, 0.999999999999])),
)


# ---- Python models of the integer and double operations --------------------

def in_int32(v):
    return I32_MIN <= v <= I32_MAX


def carried(day, hour, minute, second, nanosecond):
    """The upward-only carry of the time-of-day fields, or the name of the
    field that a carry would take past the signed 32-bit range."""
    values = [day, hour, minute, second, nanosecond]
    names = ("day", "hour", "minute", "second", "nanosecond")
    limits = (None, 24, 60, 60, 10**9)
    for i in (4, 3, 2, 1):
        if values[i] >= limits[i]:
            values[i - 1] += values[i] // limits[i]
            values[i] %= limits[i]
            if not in_int32(values[i - 1]):
                return names[i - 1]
    return tuple(values)


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def julian_date(year, month, day, hour, minute, second, nanosecond):
    """The UTC Julian date formula of the update pipeline, operation for operation."""
    y, m = year, month
    if month <= 2:
        y, m = y - 1, m + 12
    b = trunc_div(y, 400) - trunc_div(y, 100)
    fraction = (((nanosecond / 1e9 + second) / 60.0 + minute) / 60.0 + hour) / 24.0
    return (float(math.floor(30.6001 * float(m + 1))) + float(math.floor(365.25 * float(y)))
            + float(b) + 1720996.5 + day + fraction)


def total_seconds(years, months, days, hours, minutes, seconds, nanoseconds):
    # A year of 365.25 days, a month of 31; integer products exact, as in 64 bits.
    return (years * 365.25 * 24 * 60 * 60 + float(months * 2678400) + float(days * 86400)
            + float(hours * 3600) + float(minutes * 60) + float(seconds) + nanoseconds / 1e9)


def in_domain(x):
    return JD_MIN <= x <= JD_MAX  # false for NaN


# ---- Helpers ----------------------------------------------------------------

def fields_of(dt):
    return tuple(getattr(dt, f) for f in FIELDS)


def delta_fields_of(td):
    return tuple(getattr(td, f) for f in DELTA_FIELDS)


def with_fields(fields):
    """A DateTime whose calendar fields are stored as given, unnormalised
    (attribute writes store without recomputing)."""
    dt = DateTime(2000, 1, 1)
    for name, value in zip(FIELDS, fields):
        setattr(dt, name, value)
    return dt


def with_jd(x):
    """A DateTime whose jd_utc was overwritten with x."""
    dt = DateTime(2000, 1, 1)
    dt.jd_utc = x
    return dt


def assert_rotations(stack):
    """Each matrix of a (k, 3, 3) stack is a proper rotation.  Each is a
    product of at most seven elementary rotations with correctly rounded
    sines and cosines, so M Mᵀ - I and det M - 1 are a few 1e-16; 1e-12
    leaves ample room and still catches a misplaced element or a sign wrong
    in one element, which errs by order one.  A sign flipped in both sines
    of an elementary rotation gives its inverse, also a rotation: only a
    comparison with a matrix built independently catches that (see
    test_matrices_are_rotations_for_any_finite_fields)."""
    stack = np.asarray(stack)
    assert stack.shape[1:] == (3, 3)
    gram = np.einsum("kij,klj->kil", stack, stack)
    assert np.abs(gram - np.eye(3)).max(initial=0.0) <= 1e-12
    assert np.abs(np.linalg.det(stack) - 1.0).max(initial=0.0) <= 1e-12


def assert_sound_instant(dt):
    """A DateTime made by the pipeline from finite input: every derived
    value finite, every frame matrix a rotation."""
    for name in DERIVED:
        assert math.isfinite(getattr(dt, name)), name
    assert_rotations([getattr(dt, name)() for name in MATRICES])


def assert_time_of_day_normalised(dt):
    assert 0 <= dt.hour < 24 and 0 <= dt.minute < 60 and 0 <= dt.second < 60
    assert 0 <= dt.nanosecond < 10**9


def assert_array_matches(arr, expected):
    """The array holds exactly the expected instants, and every accessor
    agrees with its elements."""
    elements = list(arr)  # through __getitem__ until IndexError
    assert len(arr) == len(elements) == len(expected)
    for got, want in zip(elements, expected):
        assert fields_of(got) == fields_of(want)
        assert got.jd_utc == want.jd_utc
    for name in SHARED_FLOATS:
        values = getattr(arr, name)()
        assert values == [getattr(e, name) for e in elements], name
    # Not attributes of DateTime: within the leap-second table's values and
    # the |UT1 - UTC| < 0.9 s that IERS keeps.
    assert all(v in range(10, 38) for v in arr.tai_minus_utc())
    assert all(abs(v) < 0.9 for v in arr.ut1_minus_utc())
    for name in MATRICES:
        matrices = getattr(arr, name)()
        assert all(np.array_equal(m, getattr(e, name)()) for m, e in zip(matrices, elements))
        if matrices:
            assert_rotations(matrices)


# ---- DateTime and TimeDelta ------------------------------------------------

@given(field_tuples)
@example((0, 0, 0, 0, 0, I32_MAX, I32_MAX))          # a carry into the second overflows
@example((2000, 1, I32_MAX, 23, 59, 59, 10**9))      # the nanosecond carry ripples into day
@example((I32_MIN, I32_MIN, I32_MIN, I32_MIN, I32_MIN, I32_MIN, I32_MIN))
@example((I32_MAX, I32_MAX, I32_MAX, I32_MAX, I32_MAX, 59, 0))
def test_datetime_from_any_int32_fields(fields):
    outcome = carried(*fields[2:])
    if isinstance(outcome, str):
        with pytest.raises(OverflowError, match=rf"\b{outcome}\b"):
            DateTime(*fields)
        return
    dt = DateTime(*fields)
    assert fields_of(dt) == fields[:2] + outcome
    for given_value, name, limit in zip(fields[3:], FIELDS[3:], (24, 60, 60, 10**9)):
        if given_value >= 0:
            assert 0 <= getattr(dt, name) < limit
    assert dt.jd_utc == julian_date(*fields_of(dt))
    assert_sound_instant(dt)
    assert str(dt) == "{}-{}-{} {}:{}:{}.{}".format(*fields_of(dt))


@given(field_tuples)
@example((I32_MIN,) * 7)
@example((I32_MAX,) * 7)
def test_timedelta_from_any_int32_fields(fields):
    td = TimeDelta(*fields)
    assert delta_fields_of(td) == fields
    assert td.total_seconds() == total_seconds(*fields)
    assert math.isfinite(td.total_seconds())
    assert str(td) == "{}Y {}M {}D {}h {}m {}s {}ns".format(*fields)
    for name, value in zip(FACTORIES, fields):
        made = getattr(tx, name)(value)
        assert delta_fields_of(made) == tuple(value if n == name else 0 for n in DELTA_FIELDS)


@given(field_tuples, st.integers(0, 6), beyond_int32)
def test_fields_beyond_int32_are_type_errors(fields, index, value):
    fields = list(fields)
    fields[index] = value
    with pytest.raises(TypeError):
        DateTime(*fields)
    with pytest.raises(TypeError):
        TimeDelta(*fields)
    with pytest.raises(TypeError):
        getattr(tx, FACTORIES[index])(value)
    dt, td = DateTime(2000, 1, 1), TimeDelta()
    with pytest.raises(TypeError):
        setattr(dt, FIELDS[index], value)
    with pytest.raises(TypeError):
        setattr(td, DELTA_FIELDS[index], value)
    assert fields_of(dt) == (2000, 1, 1, 0, 0, 0, 0) and delta_fields_of(td) == (0,) * 7


@given(field_tuples, st.floats(), st.floats(), st.floats())
@example((2000, 1, 1, 0, 0, 0, 0), 1e308, -1e308, 1e300)
@example((2000, 1, 1, 0, 0, 0, 0), 0.5, -0.25, 1.0)
def test_matrices_are_rotations_for_any_finite_fields(fields, px, py, gmst):
    assume(not isinstance(carried(*fields[2:]), str))
    dt = DateTime(*fields)
    dt.px, dt.py, dt.gmst = px, py, gmst
    matrices = [getattr(dt, name)() for name in MATRICES]
    for m in matrices:
        assert m.shape == (3, 3) and m.dtype == np.float64
    if all(map(math.isfinite, (px, py, gmst))):
        assert_rotations(matrices)
        # The two matrices of fields visible from Python, against NumPy's
        # R1, R2, R3 from the C library's sine and cosine: the rotations take
        # theirs from the lane sine/cosine pair (fdlibm's kernels after a
        # Cody-Waite reduction, within 1.73 units in the last place of the
        # exact value below 2 pi: src/frames/sincos_pair.hpp),
        # and every element of R1 R2 is a single product, so they agree to
        # its rounding and those units; the zeros and ones of R3 exactly.
        xp, yp = (px / 3600.0) * math.pi / 180.0, (py / 3600.0) * math.pi / 180.0
        assert np.abs(dt.gtod_to_itrf() - r1(-yp) @ r2(-xp)).max() <= 2.3e-16
        expected = r3(gmst)
        assert (np.abs(dt.teme_to_gtod() - expected) <= 2 * np.spacing(np.abs(expected))).all()


# ---- jd_to_datetime ----------------------------------------------------------

@given(st.one_of(any_double, in_range_double))
def test_jd_to_datetime_of_any_double(x):
    if not in_domain(x):
        with pytest.raises(ValueError, match="-780000000000 to 780000000000"):
            tx.jd_to_datetime(x)
        return
    dt = tx.jd_to_datetime(x)
    assert_time_of_day_normalised(dt)
    assert 1 <= dt.month <= 12 and 1 <= dt.day <= 31
    assert dt.jd_utc == julian_date(*fields_of(dt))
    # The round trip: the fields are truncated to the nanosecond, which is
    # below the resolution of a Julian date of magnitude above 128 days, so
    # there it comes back within one ulp; nearer zero within the truncated
    # nanosecond and the rounding of the day fraction.
    assert abs(dt.jd_utc - x) <= max(math.ulp(x), ONE_NS_DAYS + 4 * math.ulp(1.0))
    assert_sound_instant(dt)


# ---- Arithmetic ----------------------------------------------------------------

@given(field_tuples, field_tuples)
@example((I32_MAX, 1, 1, 0, 0, 0, 0), (1, 0, 0, 0, 0, 0, 0))
@example((2000, 1, 1, 0, 0, I32_MAX, 0), (0, 0, 0, 0, 0, 0, I32_MAX))
@example((0, 0, 0, 0, 0, 0, I32_MIN), (0, 0, 0, 0, 0, 0, 1))
def test_shift_by_any_timedelta(dt_fields, td_fields):
    dt, td = with_fields(dt_fields), TimeDelta(*td_fields)
    for op, sign in ((operator.add, 1), (operator.sub, -1)):
        sums = tuple(a + sign * b for a, b in zip(dt_fields, td_fields))
        beyond = [f for f, v in zip(FIELDS, sums) if not in_int32(v)]
        outcome = None if beyond else carried(*sums[2:])
        if beyond or isinstance(outcome, str):
            with pytest.raises(OverflowError) as error:
                op(dt, td)
            names = [rf"DateTime\.{f}\b" for f in beyond] if beyond else [rf"\b{outcome}\b"]
            assert any(re.search(name, str(error.value)) for name in names)
        else:
            result = op(dt, td)
            assert fields_of(result) == sums[:2] + outcome
            assert result.jd_utc == julian_date(*fields_of(result))
            assert_sound_instant(result)
        assert fields_of(dt) == dt_fields and delta_fields_of(td) == td_fields


@given(field_tuples, field_tuples)
@example((I32_MAX,) * 7, (-1,) * 7)
@example((I32_MIN,) * 7, (1,) * 7)
def test_difference_of_any_pair(a_fields, b_fields):
    a, b = with_fields(a_fields), with_fields(b_fields)
    diffs = tuple(x - y for x, y in zip(a_fields, b_fields))
    beyond = [f for f, v in zip(FIELDS, diffs) if not in_int32(v)]
    if beyond:
        with pytest.raises(OverflowError) as error:
            a - b
        assert any("DateTime." + f in str(error.value) for f in beyond)
    else:
        assert delta_fields_of(a - b) == diffs
    assert fields_of(a) == a_fields and fields_of(b) == b_fields


@given(field_tuples, st.one_of(st.integers(), st.floats(), st.none(), st.text(max_size=3)))
def test_arithmetic_with_other_operands_is_a_type_error(fields, other):
    dt = with_fields(fields)
    for op in (operator.add, operator.sub):
        with pytest.raises(TypeError):
            op(dt, other)
    with pytest.raises(TypeError):
        TimeDelta() + dt


# ---- linspace and arange ---------------------------------------------------------

@st.composite
def instants(draw):
    """An instant made from a Julian date, or any DateTime whose jd_utc was
    overwritten with any double (NaN and infinities included)."""
    if draw(st.booleans()):
        return tx.jd_to_datetime(draw(in_range_double))
    return with_jd(draw(st.one_of(any_double, in_range_double)))


def assert_generates(name, call, a, step, count):
    """call() makes the instants at jd = i * step + a for i < count, or raises
    ValueError naming the generator and the first of them that is outside the
    domain of jd_to_datetime."""
    jds = [float(i) * step + a for i in range(count)]
    bad = [i for i, x in enumerate(jds) if not in_domain(x)]
    if bad:
        with pytest.raises(ValueError, match=rf"^{name}: element {bad[0]} would have"):
            call()
        return
    assert_array_matches(call(), [tx.jd_to_datetime(x) for x in jds])


counts = st.one_of(st.integers(0, 20), st.integers(0, MAX_COUNT), st.integers(I32_MIN, -1))


@given(instants(), instants(), counts)
@example(tx.jd_to_datetime(JD_MIN), tx.jd_to_datetime(JD_MAX), 7)
@example(DateTime(2020, 1, 1), with_jd(math.nan), 2)
@example(DateTime(2020, 1, 1), with_jd(math.inf), 1)
@example(with_jd(math.inf), DateTime(2020, 1, 1), 1)
@example(with_jd(-1e308), with_jd(1e308), 3)
def test_linspace_of_any_pair_and_count(d1, d2, n):
    if n < 0:
        with pytest.raises(ValueError):
            tx.linspace(d1, d2, n)
        return
    a, b = d1.jd_utc, d2.jd_utc
    step = 0.0 if n <= 1 else (b - a) / float(n - 1)
    assert_generates("linspace", lambda: tx.linspace(d1, d2, n), a, step, n)


@st.composite
def arange_cases(draw):
    d1 = draw(instants())
    step = TimeDelta(*draw(st.one_of(field_tuples, st.tuples(*[st.integers(-100, 100)] * 7))))
    if draw(st.booleans()):
        return d1, draw(instants()), step
    # An end a bounded number of steps away, so that most cases run through.
    step_days = step.total_seconds() / 86400.0
    k = draw(st.integers(1, MAX_COUNT)) + draw(st.floats(0.0, 1.0))
    return d1, with_jd(d1.jd_utc + k * step_days), step


@given(arange_cases())
@example((DateTime(2020, 1, 1), DateTime(2020, 1, 2), TimeDelta()))
@example((DateTime(2020, 1, 1), with_jd(math.nan), tx.days(1)))
@example((DateTime(2020, 1, 2), DateTime(2020, 1, 1), tx.hours(-1)))
@example((DateTime(2020, 1, 1), DateTime(2020, 1, 2), tx.hours(-1)))
@example((tx.jd_to_datetime(JD_MAX), with_jd(math.inf), tx.years(I32_MAX)))
def test_arange_with_any_step(case):
    d1, d2, step = case
    a, b = d1.jd_utc, d2.jd_utc
    step_days = step.total_seconds() / 86400.0
    with np.errstate(all="ignore"):  # IEEE division: a zero step gives inf or NaN
        count = float(np.trunc(np.float64(b - a) / np.float64(step_days)))
    if not 0 <= count <= I32_MAX:
        with pytest.raises(ValueError):
            tx.arange(d1, d2, step)
        return
    assume(count <= MAX_COUNT)  # a valid count beyond this would take long and much memory
    assert_generates("arange", lambda: tx.arange(d1, d2, step), a, step_days, int(count))


# ---- DateTimeArray -----------------------------------------------------------------

@st.composite
def stored_instants(draw):
    """A DateTime holding any stored values: attribute writes store without
    recomputing, so its fields need not agree with each other."""
    dt = with_fields(draw(field_tuples))
    for name in draw(st.lists(st.sampled_from(SHARED_FLOATS), max_size=4)):
        setattr(dt, name, draw(st.floats()))
    return dt


@given(st.lists(stored_instants(), max_size=12), st.integers())
def test_array_of_any_instants(elements, index):
    arr = DateTimeArray(elements)
    assert len(arr) == len(elements)

    def same(x, y):
        return x == y or (math.isnan(x) and math.isnan(y))

    for name in SHARED_FLOATS:
        values = getattr(arr, name)()
        assert all(same(v, getattr(e, name)) for v, e in zip(values, elements, strict=True))
    for name in MATRICES:
        matrices = getattr(arr, name)()
        assert all(np.array_equal(m, getattr(e, name)(), equal_nan=True)
                   for m, e in zip(matrices, elements, strict=True))
    if not in_int32(index):
        with pytest.raises(TypeError):
            arr[index]
    elif 0 <= index < len(elements):
        assert fields_of(arr[index]) == fields_of(elements[index])
    else:
        with pytest.raises(IndexError):
            arr[index]


# ---- Instances made without __init__ -------------------------------------------------

# `cls.__new__(cls)` makes an instance whose __init__ never ran.  Using it must
# not read uninitialised memory: every call either raises one of the
# documented exceptions or sees one well-defined state, the same for every
# such instance.  Run in a child, where a crash is a return code, after
# leaving freed records and vectors on the heap as a long-running program would.
UNINITIALISED_CHILD = textwrap.dedent(
    """
    import json, sys
    import tellurix as tx

    names = json.loads(sys.argv[1])
    DOCUMENTED = (TypeError, ValueError, OverflowError, IndexError, MemoryError)

    def outcome(call):
        try:
            return repr(call())
        except DOCUMENTED as e:
            return type(e).__name__

    def churn(k):
        junk = [tx.DateTimeArray([tx.DateTime(1900 + k, 1, 1 + i % 28)] * i) for i in range(1, 40)]
        junk += [tx.TimeDelta(k, i, 2 * i) for i in range(40)]
        del junk

    dt, td = tx.DateTime(2020, 1, 1), tx.days(1)
    calls = {
        "DateTime": [lambda x, n=n: getattr(x, n) for n in names["dt_attrs"]]
                    + [lambda x, n=n: getattr(x, n)() for n in names["matrices"]]
                    + [repr, str, lambda x: x + td, lambda x: x - td, lambda x: x - dt,
                       lambda x: dt - x, lambda x: tx.linspace(x, dt, 2)[0],
                       lambda x: tx.DateTimeArray([x])[0]],
        "TimeDelta": [lambda x, n=n: getattr(x, n) for n in names["td_attrs"]]
                     + [repr, str, lambda x: x.total_seconds(), lambda x: dt + x],
        "DateTimeArray": [len, lambda x: x[0], lambda x: len(tx.DateTimeArray(x))]
                         + [lambda x, n=n: getattr(x, n)() for n in names["array_methods"]],
    }
    report = {}
    for name, fns in calls.items():
        cls = getattr(tx, name)
        report[name] = []
        for k in range(12):
            churn(k)
            x = cls.__new__(cls)
            report[name].append([outcome(lambda: f(x)) for f in fns])
    print(json.dumps(report))
    """
)
CHILD_NAMES = {
    "dt_attrs": FIELDS + SHARED_FLOATS,
    "matrices": MATRICES,
    "td_attrs": DELTA_FIELDS,
    "array_methods": SHARED_FLOATS + ("tai_minus_utc", "ut1_minus_utc") + MATRICES,
}


def test_instances_made_without_init_are_safe_to_use():
    child = subprocess.run([sys.executable, "-c", UNINITIALISED_CHILD, json.dumps(CHILD_NAMES)],
                           capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, f"child ended with {child.returncode}: {child.stderr[-2000:]}"
    report = json.loads(child.stdout)
    for name, runs in report.items():
        assert all(run == runs[0] for run in runs), name  # no uninitialised memory shows
    assert report["DateTimeArray"][0][0] in ("0", "TypeError")
