"""repr() and str() of DateTime and TimeDelta."""

import pytest

from tellurix import DateTime, TimeDelta, days

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1


def written(dt, **values):
    """dt with fields assigned directly, which stores them without update."""
    for name, value in values.items():
        setattr(dt, name, value)
    return dt


@pytest.mark.parametrize("value, text", [
    (DateTime(2021, 3, 5, 7, 8, 9, 123), "2021-3-5 7:8:9.123"),
    (DateTime(2000, 1, 1, 12), "2000-1-1 12:0:0.0"),
    (DateTime(2000, 1, 1, 0, 0, 0, 500000000), "2000-1-1 0:0:0.500000000"),
    (DateTime(2000, 1, 1, -1), "2000-1-1 -1:0:0.0"),
    # The part after the dot is a count of nanoseconds, not a fraction.
    (DateTime(2000, 1, 1, 0, 0, 0, 5), "2000-1-1 0:0:0.5"),
    # Shown after normalisation, which never carries the day into the month.
    (DateTime(2016, 12, 31, 23, 59, 60), "2016-12-32 0:0:0.0"),
    (DateTime(2000, 1, 1, 0, 0, 0, 1500000000), "2000-1-1 0:0:1.500000000"),
    (written(DateTime(2000, 1, 1), year=1999), "1999-1-1 0:0:0.0"),
    (written(DateTime(2000, 1, 1), year=-4712), "-4712-1-1 0:0:0.0"),
    (DateTime(INT32_MAX, 12, 31, 23, 59, 59, 999999999),
     "2147483647-12-31 23:59:59.999999999"),
    (DateTime(*[INT32_MIN] * 7),
     "-2147483648--2147483648--2147483648 -2147483648:-2147483648:-2147483648.-2147483648"),
    (written(DateTime(2000, 1, 1), hour=99, second=75), "2000-1-1 99:0:75.0"),
])
def test_datetime_forms(value, text):
    assert str(value) == text
    assert repr(value) == f"<DateTime: {text}>"


@pytest.mark.parametrize("value, text", [
    (TimeDelta(1, 2, 3, 4, 5, 6, 7), "1Y 2M 3D 4h 5m 6s 7ns"),
    (TimeDelta(), "0Y 0M 0D 0h 0m 0s 0ns"),
    (days(-2), "0Y 0M -2D 0h 0m 0s 0ns"),
    (DateTime(2020, 3, 1) - DateTime(2020, 2, 28, 23), "0Y 1M -27D -23h 0m 0s 0ns"),
    (TimeDelta(hours=1, minutes=90), "0Y 0M 0D 1h 90m 0s 0ns"),
    (TimeDelta(*[INT32_MAX] * 7),
     "2147483647Y 2147483647M 2147483647D 2147483647h 2147483647m 2147483647s 2147483647ns"),
    (TimeDelta(*[INT32_MIN] * 7),
     "-2147483648Y -2147483648M -2147483648D -2147483648h -2147483648m -2147483648s "
     "-2147483648ns"),
])
def test_timedelta_forms(value, text):
    assert str(value) == text
    assert repr(value) == f"<TimeDelta: {text}>"


def test_most_negative_field_prints_eleven_characters():
    assert str(DateTime(INT32_MIN, 1, 1)).split("-1-1 ")[0] == "-2147483648"
    assert len(str(TimeDelta(years=INT32_MIN)).split("Y")[0]) == 11


def test_forms_show_the_fields_as_currently_stored():
    dt = DateTime(2000, 1, 1)
    td = TimeDelta()
    dt.nanosecond = 42
    td.seconds = -3
    assert str(dt) == "2000-1-1 0:0:0.42"
    assert str(td) == "0Y 0M 0D 0h 0m -3s 0ns"


def test_print_format_and_containers_use_the_right_form(capsys):
    dt, td = DateTime(2021, 3, 5, 7, 8, 9, 123), TimeDelta(1, 2, 3, 4, 5, 6, 7)
    print(dt, td)
    assert capsys.readouterr().out == "2021-3-5 7:8:9.123 1Y 2M 3D 4h 5m 6s 7ns\n"
    assert f"{dt}|{td}" == "2021-3-5 7:8:9.123|1Y 2M 3D 4h 5m 6s 7ns"
    assert str([dt, td]) == "[<DateTime: 2021-3-5 7:8:9.123>, <TimeDelta: 1Y 2M 3D 4h 5m 6s 7ns>]"
