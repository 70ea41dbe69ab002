"""TimeDelta, its factories and the field-by-field arithmetic of instants."""

import pytest

import tellurix
from tellurix import DateTime, TimeDelta, days, hours, minutes, months, nanoseconds, seconds, years

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1
TD_FIELDS = ["years", "months", "days", "hours", "minutes", "seconds", "nanoseconds"]
DT_FLOATS = ["px", "py", "gmst", "gast",
             "jd_utc", "jd_ut1", "jd_tai", "jd_tt", "mjd_utc", "mjd_ut1", "mjd_tai", "mjd_tt"]


def fields(obj):
    if isinstance(obj, TimeDelta):
        return tuple(getattr(obj, f) for f in TD_FIELDS)
    return (obj.year, obj.month, obj.day, obj.hour, obj.minute, obj.second, obj.nanosecond)


def state(dt):
    """Everything visible on a DateTime, for comparing two of them."""
    return fields(dt) + tuple(getattr(dt, f) for f in DT_FLOATS)


def with_field(dt, name, value):
    """dt with one field written directly (no normalisation)."""
    setattr(dt, name, value)
    return dt


def total_seconds_reference(td):
    """Years at 365.25 days and months at 31 days, exact integer products,
    terms added left to right in double arithmetic."""
    total = float(td.years) * 365.25 * 24 * 60 * 60
    for count, unit in zip(fields(td)[1:5], (2678400, 86400, 3600, 60)):
        total += float(count * unit)
    return total + float(td.seconds) + td.nanoseconds / 1e9


def test_default_and_keyword_construction():
    assert fields(TimeDelta()) == (0,) * 7
    assert fields(TimeDelta(days=3)) == (0, 0, 3, 0, 0, 0, 0)
    assert fields(TimeDelta(1, 2)) == (1, 2, 0, 0, 0, 0, 0)
    assert fields(TimeDelta(1, 2, 3, 4, 5, 6, 7)) == (1, 2, 3, 4, 5, 6, 7)
    assert fields(TimeDelta(nanoseconds=7, years=1, minutes=-5)) == (1, 0, 0, 0, -5, 0, 7)
    # Stored as given, never normalised against each other.
    assert fields(TimeDelta(hours=1, minutes=90)) == (0, 0, 0, 1, 90, 0, 0)


@pytest.mark.parametrize("index, name", list(enumerate(TD_FIELDS)))
@pytest.mark.parametrize("n", [1, -2, 0, INT32_MIN, INT32_MAX])
def test_factory_sets_its_field_only(index, name, n):
    td = getattr(tellurix, name)(n)
    expected = [0] * 7
    expected[index] = n
    assert fields(td) == tuple(expected)


@pytest.mark.parametrize("td, total", [
    (TimeDelta(), 0.0),
    (years(1), 31557600.0),
    (months(1), 2678400.0),
    (days(1), 86400.0),
    (hours(1), 3600.0),
    (minutes(1), 60.0),
    (seconds(1), 1.0),
    (nanoseconds(1), 1e-09),
    (days(-2), -172800.0),
    (TimeDelta(hours=1, minutes=90), 9000.0),
    (TimeDelta(1, 2, 3, 4, 5, 6, 7), 37188306.000000007),
    (TimeDelta(0, 1, -27, -23), 262800.0),
    (months(801), 801 * 2678400.0),
    (days(-24855), -24855 * 86400.0),
    # Beyond the exact range of 32-bit products the counts are multiplied in
    # 64 bits; these products are below 2**53 and so exact as doubles.
    (months(INT32_MAX), 5751820200124800.0),
    (months(INT32_MIN), -5751820202803200.0),
    (days(INT32_MAX), 185542587100800.0),
    (hours(INT32_MIN), -7730941132800.0),
    (minutes(INT32_MAX), 128849018820.0),
    (years(INT32_MAX), INT32_MAX * 365.25 * 24 * 60 * 60),
])
def test_total_seconds(td, total):
    assert td.total_seconds() == total


def test_total_seconds_of_all_fields_at_their_limits():
    for value in (INT32_MIN, INT32_MAX):
        td = TimeDelta(*[value] * 7)
        assert td.total_seconds() == total_seconds_reference(td)


@pytest.mark.parametrize("start, delta, expected, same_instant", [
    # Month-end: 31 February 2020 is 2 March 2020.
    (DateTime(2020, 1, 31), months(1), (2020, 2, 31, 0, 0, 0, 0), DateTime(2020, 3, 2)),
    # Year-end: month 13 of 2020 is January 2021.
    (DateTime(2020, 12, 15), months(1), (2020, 13, 15, 0, 0, 0, 0), DateTime(2021, 1, 15)),
    (DateTime(2020, 12, 15), months(3), (2020, 15, 15, 0, 0, 0, 0), DateTime(2021, 3, 17)),
    (DateTime(2020, 12, 31, 23, 59, 59), seconds(1), (2020, 12, 32, 0, 0, 0, 0),
     DateTime(2021, 1, 1)),
    # The carry runs through every time field into the day.
    (DateTime(2020, 1, 1, 23, 59, 59, 999999999), nanoseconds(1), (2020, 1, 2, 0, 0, 0, 0),
     DateTime(2020, 1, 2)),
    (DateTime(2020, 1, 1), seconds(3630), (2020, 1, 1, 1, 0, 30, 0), DateTime(2020, 1, 1, 1, 0, 30)),
    (DateTime(2020, 2, 28, 23), hours(25), (2020, 2, 30, 0, 0, 0, 0), DateTime(2020, 3, 1)),
    (DateTime(2021, 6, 30), TimeDelta(1, 2, 3, 4, 5, 6, 7), (2022, 8, 33, 4, 5, 6, 7),
     DateTime(2022, 9, 2, 4, 5, 6, 7)),
    (DateTime(2021, 6, 30), TimeDelta(), (2021, 6, 30, 0, 0, 0, 0), DateTime(2021, 6, 30)),
])
def test_addition(start, delta, expected, same_instant):
    result = start + delta
    assert fields(result) == expected
    assert result.jd_utc == same_instant.jd_utc


@pytest.mark.parametrize("start, delta, expected, same_instant", [
    # Negative fields are kept, not borrowed from the next larger field.
    (DateTime(2020, 1, 1, 0, 0, 30), seconds(45), (2020, 1, 1, 0, 0, -15, 0),
     DateTime(2019, 12, 31, 23, 59, 45)),
    (DateTime(2020, 3, 1), days(1), (2020, 3, 0, 0, 0, 0, 0), DateTime(2020, 2, 29)),
    (DateTime(2021, 1, 15), months(1), (2021, 0, 15, 0, 0, 0, 0), DateTime(2020, 12, 15)),
    (DateTime(2020, 1, 1), nanoseconds(1), (2020, 1, 1, 0, 0, 0, -1),
     DateTime(2019, 12, 31, 23, 59, 59, 999999999)),
    (DateTime(2020, 1, 1), hours(-25), (2020, 1, 2, 1, 0, 0, 0), DateTime(2020, 1, 2, 1)),
])
def test_subtraction_of_a_timedelta(start, delta, expected, same_instant):
    result = start - delta
    assert fields(result) == expected
    assert result.jd_utc == same_instant.jd_utc


@pytest.mark.parametrize("dt, td", [
    (DateTime(2020, 1, 1, 0, 0, 30), seconds(45)),
    (DateTime(2021, 3, 31, 12), TimeDelta(1, 2, 3, 4, 5, 6, 7)),
    (DateTime(1999, 12, 31, 23, 59, 59, 999999999), TimeDelta(-1, -1, -1, -1, -1, -1, -1)),
    (DateTime(2016, 7, 1), TimeDelta(0, 0, 0, 0, 0, -86400, -1500000000)),
])
def test_subtracting_equals_adding_the_negated_delta(dt, td):
    negated = TimeDelta(*[-v for v in fields(td)])
    assert state(dt - td) == state(dt + negated)


@pytest.mark.parametrize("dt, td", [
    (DateTime(2020, 3, 20), TimeDelta(0, 0, 1, 2, 3, 4, 5)),
    (DateTime(2010, 1, 31), months(1)),
    (DateTime(2000, 1, 1), seconds(-45)),
])
def test_shift_recomputes_every_derived_quantity(dt, td):
    result = dt + td
    assert state(result) == state(DateTime(*fields(result)))


def test_shift_by_nothing_recomputes_after_a_field_write():
    dt = DateTime(2000, 1, 1)
    dt.year = 2001
    assert dt.jd_utc == 2451544.5
    assert (dt + TimeDelta()).jd_utc == DateTime(2001, 1, 1).jd_utc


@pytest.mark.parametrize("a, b, expected", [
    (DateTime(2020, 3, 1), DateTime(2020, 2, 28, 23), (0, 1, -27, -23, 0, 0, 0)),
    (DateTime(2021, 1, 15, 6, 7, 8, 9), DateTime(2020, 12, 31), (1, -11, -16, 6, 7, 8, 9)),
    (DateTime(2020, 2, 28, 23), DateTime(2020, 3, 1), (0, -1, 27, 23, 0, 0, 0)),
    (DateTime(2000, 1, 1, 0, 0, 0, 0), DateTime(2000, 1, 1, 0, 0, 0, 999999999),
     (0, 0, 0, 0, 0, 0, -999999999)),
    # The stored fields differ, whatever instant they designate.
    (DateTime(2016, 12, 31, 23, 59, 60), DateTime(2017, 1, 1), (-1, 11, 31, 0, 0, 0, 0)),
    (DateTime(INT32_MIN, 1, 1), DateTime(0, 1, 1), (INT32_MIN, 0, 0, 0, 0, 0, 0)),
])
def test_difference_of_instants_is_field_wise(a, b, expected):
    assert fields(a - b) == expected


def test_difference_worked_example_total_seconds():
    # 262800 s from the field counts, not the 90000 s between the instants.
    assert (DateTime(2020, 3, 1) - DateTime(2020, 2, 28, 23)).total_seconds() == 262800.0


def test_difference_with_itself_is_zero():
    dt = DateTime(2021, 5, 6, 7, 8, 9, 10)
    assert fields(dt - dt) == (0,) * 7


def test_operations_leave_their_operands_unchanged():
    a = DateTime(2020, 1, 31, 23, 59, 59, 999999999)
    b = DateTime(2019, 6, 15, 1)
    td = TimeDelta(1, 1, 1, 1, 1, 1, 1)
    before = (state(a), state(b), fields(td))
    results = [a + td, a - td, a - b, b - a, a + TimeDelta()]
    assert (state(a), state(b), fields(td)) == before
    assert all(r is not a and r is not b for r in results)


@pytest.mark.parametrize("op, method", [
    (lambda dt, td: dt + 5, "__add__"),
    (lambda dt, td: dt + 5.0, "__add__"),
    (lambda dt, td: dt + None, "__add__"),
    (lambda dt, td: dt + dt, "__add__"),
    (lambda dt, td: dt - 5, "__sub__"),
    (lambda dt, td: dt - 1.5, "__sub__"),
    (lambda dt, td: dt - None, "__sub__"),
    (lambda dt, td: dt - "1 day", "__sub__"),
])
def test_wrong_operand_raises_the_binding_type_error(op, method):
    dt, td = DateTime(2020, 1, 1), days(1)
    before = (state(dt), fields(td))
    with pytest.raises(TypeError, match=rf"^{method}\(\): incompatible function arguments"):
        op(dt, td)
    assert (state(dt), fields(td)) == before


@pytest.mark.parametrize("op", [
    lambda dt, td: 5 + dt,
    lambda dt, td: 1.5 - dt,
    lambda dt, td: td + dt,
    lambda dt, td: td - dt,
    lambda dt, td: td + td,
    lambda dt, td: td - td,
    lambda dt, td: td * 2,
    lambda dt, td: -td,
])
def test_no_reflected_forms_and_no_timedelta_operators(op):
    dt, td = DateTime(2020, 1, 1), days(1)
    before = (state(dt), fields(td))
    with pytest.raises(TypeError, match="unsupported operand|bad operand"):
        op(dt, td)
    assert (state(dt), fields(td)) == before


def test_timedeltas_compare_by_identity():
    td = years(1)
    assert TimeDelta.__eq__ is object.__eq__ and TimeDelta.__hash__ is object.__hash__
    assert hash(td) == object.__hash__(td)
    assert not (years(1) == years(1))


@pytest.mark.parametrize("op, field", [
    (lambda: DateTime(INT32_MAX, 1, 1) + years(1), "year"),
    (lambda: DateTime(-2, 1, 1) - years(INT32_MAX), "year"),
    (lambda: DateTime(2000, 1, 1) + months(INT32_MAX), "month"),
    (lambda: DateTime(2000, 1, 1) + days(INT32_MAX), "day"),
    (lambda: DateTime(2000, 1, -2) - days(INT32_MAX), "day"),
    (lambda: DateTime(2000, 1, 1, 1) + hours(INT32_MAX), "hour"),
    (lambda: DateTime(2000, 1, 1, 0, 1) + minutes(INT32_MAX), "minute"),
    (lambda: DateTime(2000, 1, 1, 0, 0, 1) + seconds(INT32_MAX), "second"),
    (lambda: DateTime(2000, 1, 1, 0, 0, 0, -2) - nanoseconds(INT32_MAX), "nanosecond"),
    (lambda: DateTime(2000, 1, 1, 0, 0, 0, 1) - nanoseconds(INT32_MIN), "nanosecond"),
    # The sum fits, but the carry that update makes of it would not.
    (lambda: DateTime(2000, 1, INT32_MAX - 1) + hours(48), "day"),
    (lambda: DateTime(INT32_MAX, 1, 1) - DateTime(-1, 1, 1), "year"),
    (lambda: with_field(DateTime(2000, 1, 1), "nanosecond", -2)
     - with_field(DateTime(2000, 1, 1), "nanosecond", INT32_MAX), "nanosecond"),
])
def test_field_leaving_int32_raises_overflow_naming_it(op, field):
    with pytest.raises(OverflowError, match=rf"\b{field}\b"):
        op()


def with_fields(values):
    """A DateTime whose seven calendar fields were written directly."""
    dt = DateTime(2000, 1, 1)
    for name, value in zip(("year", "month", "day", "hour", "minute", "second", "nanosecond"), values):
        setattr(dt, name, value)
    return dt


# Several fields leave the range at once: the error names the first of them
# in the order year, month, day, hour, minute, second, nanosecond.
@pytest.mark.parametrize("op, message", [
    (lambda: DateTime(2000, 1, 1) + TimeDelta(*[INT32_MAX] * 7), "DateTime.year + TimeDelta.years = 2147485647"),
    (lambda: DateTime(-2, -2, -2, -2, -2, -2, -2) - TimeDelta(*[INT32_MAX] * 7),
     "DateTime.year - TimeDelta.years = -2147483649"),
    (lambda: DateTime(2000, 1, 1, 1, 1, 1, 1) + TimeDelta(0, 0, *[INT32_MAX] * 5),
     "DateTime.day + TimeDelta.days = 2147483648"),
    (lambda: DateTime(2000, 1, 1, 0, 0, 1, 1) + TimeDelta(seconds=INT32_MAX, nanoseconds=INT32_MAX),
     "DateTime.second + TimeDelta.seconds = 2147483648"),
    (lambda: with_fields([INT32_MAX] * 7) - with_fields([-1] * 7), "DateTime.year - DateTime.year = 2147483648"),
    (lambda: with_fields([0, 0, 0, 0, INT32_MAX, INT32_MAX, INT32_MAX]) - with_fields([-1] * 7),
     "DateTime.minute - DateTime.minute = 2147483648"),
])
def test_overflow_names_the_first_field_that_leaves_the_range(op, message):
    with pytest.raises(OverflowError) as info:
        op()
    assert str(info.value).startswith(message + " is outside")


def test_overflow_leaves_operands_unchanged():
    dt, td = DateTime(INT32_MAX, 1, INT32_MAX - 1), TimeDelta(years=1, hours=48)
    before = (state(dt), fields(td))
    with pytest.raises(OverflowError):
        dt + td
    assert (state(dt), fields(td)) == before


@pytest.mark.parametrize("op, expected", [
    (lambda: DateTime(-1, 1, 1) - years(INT32_MAX), (INT32_MIN, 1, 1, 0, 0, 0, 0)),
    (lambda: DateTime(0, 1, 1) + years(INT32_MAX), (INT32_MAX, 1, 1, 0, 0, 0, 0)),
    (lambda: DateTime(2000, 1, 1, 0, 0, 0, -1) - nanoseconds(INT32_MAX),
     (2000, 1, 1, 0, 0, 0, INT32_MIN)),
])
def test_results_at_the_int32_limits_are_accepted(op, expected):
    assert fields(op()) == expected


def test_difference_at_the_int32_limit_is_accepted():
    assert fields(DateTime(-1, 1, 1) - DateTime(INT32_MAX, 1, 1))[0] == INT32_MIN
