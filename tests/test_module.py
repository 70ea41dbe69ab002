"""The Python face of the module: names, signatures, docstrings, argument
conversion and attribute access."""

import pytest

import tellurix
from tellurix import DateTime, TimeDelta

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1

FUNCTIONS = [
    "linspace", "arange", "jd_to_datetime", "now",
    "years", "months", "days", "hours", "minutes", "seconds", "nanoseconds",
]
CLASSES = ["DateTime", "TimeDelta", "DateTimeArray"]
FACTORIES = FUNCTIONS[4:]

LINSPACE_DOC = (
    "\n        Generate n evenly spaced DateTime objects between two specified DateTime points\n\n"
    "        :param dt1: The first DateTime\n"
    "        :param dt2: The second DateTime\n"
    "        :param n: The number of DateTime objects to generate\n"
    "        :return: A vector of DateTime objects\n        "
)
ARANGE_DOC = (
    "\n        Generate DateTime objects between two specified DateTime points with a specified step size.\n\n"
    "        :param dt1: The first DateTime\n"
    "        :param dt2: The second DateTime\n"
    "        :param step: The step size\n"
    "        :return: A vector of DateTime objects\n        "
)

# Every float attribute of DateTime, and every attribute at all.
DT_INT_ATTRS = ["year", "month", "day", "hour", "minute", "second", "nanosecond"]
DT_FLOAT_ATTRS = [
    "px", "py", "gmst", "gast",
    "jd_utc", "jd_ut1", "jd_tai", "jd_tt", "mjd_utc", "mjd_ut1", "mjd_tai", "mjd_tt",
]
TD_ATTRS = ["years", "months", "days", "hours", "minutes", "seconds", "nanoseconds"]


def snapshot(obj, names):
    return {name: getattr(obj, name) for name in names}


@pytest.fixture
def dt():
    return DateTime(2020, 3, 20, 6, 30, 15, 250)


def test_module_holds_exactly_the_registered_names():
    public = {name for name in dir(tellurix) if not name.startswith("__")}
    assert public == set(FUNCTIONS) | set(CLASSES)
    assert all(callable(getattr(tellurix, f)) and not isinstance(getattr(tellurix, f), type)
               for f in FUNCTIONS)
    assert all(isinstance(getattr(tellurix, c), type) for c in CLASSES)


def test_module_and_classes_carry_no_docstring():
    assert tellurix.__doc__ is None
    for name in CLASSES:
        cls = getattr(tellurix, name)
        assert cls.__doc__ is None
        assert cls.__module__ == "tellurix"


# A signature line names a class with its module only if that class was
# registered before the line was made: the module functions come first, then
# DateTime (whose entries see TimeDelta unqualified), then TimeDelta.
@pytest.mark.parametrize("func, line", [
    (tellurix.linspace, "linspace(arg0: DateTime, arg1: DateTime, arg2: int) -> DateTimeArray"),
    (tellurix.arange, "arange(arg0: DateTime, arg1: DateTime, arg2: TimeDelta) -> DateTimeArray"),
    (tellurix.jd_to_datetime, "jd_to_datetime(arg0: float) -> DateTime"),
    (tellurix.now, "now() -> DateTime"),
    *[(getattr(tellurix, f), f"{f}(arg0: int) -> TimeDelta") for f in FACTORIES],
    (DateTime.__init__,
     "__init__(self: tellurix.DateTime, year: int, month: int, day: int, hour: int = 0, "
     "minute: int = 0, second: int = 0, nanosecond: int = 0) -> None"),
    (DateTime.__repr__, "__repr__(self: tellurix.DateTime) -> str"),
    (DateTime.__add__, "__add__(self: tellurix.DateTime, arg0: TimeDelta) -> tellurix.DateTime"),
    (TimeDelta.__init__,
     "__init__(self: tellurix.TimeDelta, years: int = 0, months: int = 0, days: int = 0, "
     "hours: int = 0, minutes: int = 0, seconds: int = 0, nanoseconds: int = 0) -> None"),
    (TimeDelta.total_seconds, "total_seconds(self: tellurix.TimeDelta) -> float"),
])
def test_signature_lines_show_registration_order(func, line):
    assert func.__doc__.split("\n", 1)[0] == line


def test_sub_overloads_are_listed_in_registration_order():
    doc = DateTime.__sub__.__doc__
    first = "1. __sub__(self: tellurix.DateTime, arg0: tellurix.DateTime) -> TimeDelta"
    second = "2. __sub__(self: tellurix.DateTime, arg0: TimeDelta) -> tellurix.DateTime"
    assert first in doc and second in doc
    assert doc.index(first) < doc.index(second)


@pytest.mark.parametrize("func, sig, text", [
    (tellurix.jd_to_datetime, "jd_to_datetime(arg0: float) -> DateTime",
     "Convert a Julian Date to a DateTime object."),
    (tellurix.now, "now() -> DateTime", "Get the current DateTime."),
    (tellurix.linspace, "linspace(arg0: DateTime, arg1: DateTime, arg2: int) -> DateTimeArray",
     LINSPACE_DOC),
    (tellurix.arange, "arange(arg0: DateTime, arg1: DateTime, arg2: TimeDelta) -> DateTimeArray",
     ARANGE_DOC),
])
def test_function_docstrings_are_exact(func, sig, text):
    assert func.__doc__ == f"{sig}\n\n{text}\n"


@pytest.mark.parametrize("name", FACTORIES)
def test_factories_have_only_the_signature_line(name):
    assert getattr(tellurix, name).__doc__ == f"{name}(arg0: int) -> TimeDelta\n"


@pytest.mark.parametrize("make", [lambda: DateTime(2000, 1, 1), TimeDelta])
def test_instances_have_no_attribute_dictionary(make):
    obj = make()
    assert not hasattr(obj, "__dict__")
    with pytest.raises(AttributeError):
        obj.foo = 1


def test_attributes_cannot_be_deleted(dt):
    with pytest.raises(AttributeError):
        del dt.year
    with pytest.raises(AttributeError):
        del dt.jd_utc


def test_classes_can_be_subclassed_and_subclasses_are_accepted():
    class Sub(DateTime):
        pass

    s = Sub(2000, 1, 1, 12)
    assert s.jd_utc == 2451545.0
    assert type(s + tellurix.days(1)) is DateTime
    assert (s - DateTime(2000, 1, 1)).hours == 12


def test_classes_are_immutable_and_their_subclasses_are_not():
    # So that no instance changes its class to or from one of them
    # (tests/test_other_extensions.py): attributes of the three
    # classes can be neither set nor deleted.  A subclass's can.
    classes = (tellurix.DateTime, tellurix.TimeDelta, tellurix.DateTimeArray)
    for cls in classes:
        with pytest.raises(TypeError):
            cls.extra = 1
        with pytest.raises(TypeError):
            del cls.__repr__
    # And a layout of its own for each, which every CPython's __class__
    # setter checks (3.15 no longer refuses immutable types as such).
    sizes = {cls.__basicsize__ for cls in classes}
    assert len(sizes) == 3 and min(sizes) > object.__basicsize__

    class Sub(tellurix.DateTime):
        pass

    Sub.extra = 1
    assert Sub(2000, 1, 1).extra == 1


@pytest.mark.parametrize("call", [
    lambda dt: tellurix.jd_to_datetime(jd=2451545.0),
    lambda dt: tellurix.jd_to_datetime(arg0=2451545.0),
    lambda dt: tellurix.years(n=1),
    lambda dt: tellurix.seconds(arg0=1),
    lambda dt: tellurix.linspace(dt, dt, n=10),
    lambda dt: tellurix.arange(dt, dt, step=tellurix.days(1)),
    lambda dt: tellurix.now(tz=0),
    lambda dt: dt.__add__(td=tellurix.days(1)),
    lambda dt: dt.__sub__(other=dt),
    lambda dt: DateTime(2000, 1, 1, hours=1),
    lambda dt: TimeDelta(year=1),
], ids=["jd", "jd-arg0", "years", "seconds-arg0", "linspace", "arange", "now", "add", "sub",
        "DateTime-unknown", "TimeDelta-unknown"])
def test_keywords_are_rejected_where_not_named(dt, call):
    with pytest.raises(TypeError, match="incompatible"):
        call(dt)


@pytest.mark.parametrize("call", [
    lambda: DateTime(2021.0, 1, 15),
    lambda: DateTime(2021, 1),
    lambda: DateTime(2021, 1, 15, 0, 0, 0, 0, 0),
    lambda: DateTime(None, 1, 15),
    lambda: DateTime(2021, 1, 15, nanosecond=1.0),
    lambda: DateTime(2**31, 1, 1),
    lambda: DateTime(2021, 1, INT32_MIN - 1),
    lambda: DateTime("2021", 1, 15),
    lambda: TimeDelta(days=1.5),
    lambda: TimeDelta(None),
    lambda: TimeDelta(seconds=2**31),
    lambda: tellurix.years(1.0),
    lambda: tellurix.days(None),
    lambda: tellurix.nanoseconds(2**31),
    lambda: tellurix.minutes(INT32_MIN - 1),
    lambda: tellurix.jd_to_datetime(None),
    lambda: tellurix.jd_to_datetime("2451545.0"),
    lambda: tellurix.jd_to_datetime(),
    lambda: tellurix.now(1),
])
def test_wrong_arguments_raise_type_error(call):
    with pytest.raises(TypeError, match="incompatible"):
        call()


@pytest.mark.parametrize("value", [INT32_MIN, INT32_MAX])
def test_int32_limits_are_accepted(value):
    assert DateTime(value, 1, 1).year == value
    assert tellurix.seconds(value).seconds == value
    assert TimeDelta(nanoseconds=value).nanoseconds == value


def test_bool_converts_as_int():
    assert DateTime(2000, True, 1).month == 1


def test_int_julian_date_is_accepted_as_float():
    from_int = tellurix.jd_to_datetime(2451545)
    from_float = tellurix.jd_to_datetime(2451545.0)
    assert snapshot(from_int, DT_INT_ATTRS) == snapshot(from_float, DT_INT_ATTRS)
    assert from_int.jd_utc == 2451545.0


def test_equality_and_hash_are_identity():
    a = DateTime(2000, 1, 1)
    assert DateTime(2000, 1, 1) != DateTime(2000, 1, 1)
    assert not (tellurix.years(1) == tellurix.years(1))
    assert hash(a) == object.__hash__(a)


# Comparison and hashing are object's own: no class defines them, not even
# in a form that agrees with identity.
@pytest.mark.parametrize("cls", [DateTime, TimeDelta, tellurix.DateTimeArray])
@pytest.mark.parametrize("name", ["__eq__", "__ne__", "__hash__", "__lt__", "__le__", "__gt__", "__ge__"])
def test_no_comparison_or_hash_of_their_own(cls, name):
    assert getattr(cls, name) is getattr(object, name)


@pytest.mark.parametrize("name", ["t_tt", "dpsi", "deps", "mean_obliquity",
                                  "tai_minus_utc", "ut1_minus_utc"])
def test_hidden_fields_are_not_visible(dt, name):
    assert not hasattr(dt, name)
    with pytest.raises(AttributeError):
        setattr(dt, name, 0.0)


@pytest.mark.parametrize("name, value", [
    *[(name, -7) for name in DT_INT_ATTRS],
    *[(name, 0.125) for name in DT_FLOAT_ATTRS],
])
def test_attribute_write_stores_that_field_only(dt, name, value):
    names = DT_INT_ATTRS + DT_FLOAT_ATTRS
    before = snapshot(dt, names)
    setattr(dt, name, value)
    after = snapshot(dt, names)
    assert after.pop(name) == value
    before.pop(name)
    assert after == before


@pytest.mark.parametrize("name", TD_ATTRS)
def test_timedelta_attribute_write_stores_that_field_only(name):
    td = TimeDelta(1, 2, 3, 4, 5, 6, 7)
    before = snapshot(td, TD_ATTRS)
    setattr(td, name, -99)
    assert snapshot(td, TD_ATTRS) == {**before, name: -99}


def test_calendar_write_does_not_recompute():
    dt = DateTime(2000, 1, 1)
    dt.year = 2001
    assert dt.year == 2001
    assert dt.jd_utc == 2451544.5


def test_float_attribute_accepts_int_and_stores_float(dt):
    dt.jd_utc = 2451545
    assert type(dt.jd_utc) is float and dt.jd_utc == 2451545.0
    assert (dt.year, dt.month, dt.day) == (2020, 3, 20)


@pytest.mark.parametrize("obj, name, value", [
    (DateTime(2000, 1, 1), "year", 2019.0),
    (DateTime(2000, 1, 1), "day", None),
    (DateTime(2000, 1, 1), "second", 2**31),
    (DateTime(2000, 1, 1), "jd_utc", None),
    (DateTime(2000, 1, 1), "gmst", "0.5"),
    (TimeDelta(), "days", 1.5),
    (TimeDelta(), "years", INT32_MIN - 1),
])
def test_attribute_write_of_wrong_type_raises_and_keeps_value(obj, name, value):
    before = getattr(obj, name)
    with pytest.raises(TypeError):
        setattr(obj, name, value)
    assert getattr(obj, name) == before
