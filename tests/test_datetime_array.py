"""DateTimeArray: construction, indexing, and the per-element accessors."""

import erfa
import numpy as np
import pytest

import tellurix as tx
from tellurix import DateTime, DateTimeArray

# The fourteen float accessors and the six matrix accessors, in the order the
# class registers them.
FLOAT_METHODS = [
    "jd_utc", "jd_ut1", "jd_tai", "jd_tt", "mjd_utc", "mjd_ut1", "mjd_tai", "mjd_tt",
    "gast", "gmst", "py", "px", "tai_minus_utc", "ut1_minus_utc",
]
MATRIX_METHODS = [
    "itrf_to_j2000", "gtod_to_itrf", "teme_to_gtod", "tod_to_teme", "mod_to_tod", "j2000_to_mod",
]
# The float accessors whose field is also a DateTime attribute.
ATTRIBUTE_METHODS = FLOAT_METHODS[:12]

FIELDS = ("year", "month", "day", "hour", "minute", "second", "nanosecond")

# Half a day before and just after the leap second at the end of 2016 (so
# TAI-UTC differs between elements), then an equinox day; deliberately not in
# time order, so that element order is not confused with sorting.
SOURCE_FIELDS = [
    (2016, 12, 31, 12, 0, 0, 0),
    (2017, 1, 1, 0, 0, 0, 5),
    (2020, 3, 20, 6, 30, 15, 250_000_000),
]

# One ulp of a present-day Julian date (2**-31 day) is about 40 microseconds.
JD_ULP_SECONDS = 2.0**-31 * 86400.0


def calendar(dt):
    return tuple(getattr(dt, f) for f in FIELDS)


@pytest.fixture
def sources():
    return [DateTime(*f) for f in SOURCE_FIELDS]


@pytest.fixture
def arr(sources):
    return DateTimeArray(sources)


# --- construction -----------------------------------------------------------


class DateTimeSubclass(DateTime):
    pass


@pytest.mark.parametrize(
    "make",
    [list, tuple, DateTimeArray, lambda s: [DateTimeSubclass(*calendar(d)) for d in s]],
    ids=["list", "tuple", "DateTimeArray", "subclass-items"],
)
def test_constructor_copies_any_sequence_in_order(sources, make):
    arr = DateTimeArray(make(sources))
    assert len(arr) == len(sources)
    assert [calendar(arr[k]) for k in range(len(arr))] == SOURCE_FIELDS
    assert arr.jd_utc() == [d.jd_utc for d in sources]


def test_constructor_from_array_is_an_equal_independent_copy(arr):
    copy = DateTimeArray(arr)
    assert copy is not arr
    for name in FLOAT_METHODS:
        assert getattr(copy, name)() == getattr(arr, name)()


@pytest.mark.parametrize("empty", [[], (), DateTimeArray([])], ids=["list", "tuple", "array"])
def test_empty_sequence_gives_empty_array(empty):
    arr = DateTimeArray(empty)
    assert len(arr) == 0
    assert not arr


@pytest.mark.parametrize(
    "args, kwargs",
    [
        (("2020-01-01",), {}),
        ((b"2020",), {}),
        (("",), {}),
        (([DateTime(2020, 1, 1), 5],), {}),
        (([DateTime(2020, 1, 1), None],), {}),
        (([tx.days(1)],), {}),
        ((None,), {}),
        ((DateTime(2020, 1, 1),), {}),
        ((iter([DateTime(2020, 1, 1)]),), {}),
        ((), {}),
        (([], []), {}),
        ((), {"arg0": []}),
        ((), {"elements": []}),
    ],
    ids=[
        "str", "bytes", "empty-str", "item-int", "item-None", "item-TimeDelta", "None",
        "bare-DateTime", "iterator", "no-argument", "two-arguments", "keyword-arg0",
        "keyword-elements",
    ],
)
def test_constructor_rejects(args, kwargs):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        DateTimeArray(*args, **kwargs)


def test_stored_copies_keep_values_assigned_before_construction():
    dt = DateTime(2020, 1, 1)
    dt.jd_utc = 0.0
    dt.px = 1.5
    dt.gast = 0.25
    arr = DateTimeArray([dt])
    assert arr.jd_utc() == [0.0]
    assert arr.px() == [1.5]
    assert arr.gast() == [0.25]
    # The matrices are built from the stored copy, assigned fields included.
    assert np.array_equal(arr.teme_to_gtod()[0], dt.teme_to_gtod())
    assert np.array_equal(arr.gtod_to_itrf()[0], dt.gtod_to_itrf())


def test_later_changes_to_sources_do_not_reach_the_array(sources, arr):
    before = arr.jd_utc()
    sources[0].jd_utc = 0.0
    sources[0].year = 1999
    assert arr.jd_utc() == before
    assert arr[0].year == 2016


# --- indexing, length, iteration --------------------------------------------


def test_getitem_returns_new_copies(arr, sources):
    first = arr[0]
    assert isinstance(first, DateTime)
    assert first is not arr[0]
    first.year = 1999
    first.jd_utc = 0.0
    assert arr[0].year == 2016
    assert arr[0].jd_utc == sources[0].jd_utc
    assert arr.jd_utc()[0] == sources[0].jd_utc


def test_getitem_copies_every_field(arr, sources):
    for k, src in enumerate(sources):
        got = arr[k]
        assert calendar(got) == calendar(src)
        for name in ATTRIBUTE_METHODS:
            assert getattr(got, name) == getattr(src, name)


@pytest.mark.parametrize("index", [-1, -3, 3, 2**31 - 1, -(2**31)])
def test_index_outside_raises_index_error(arr, index):
    # Negative indices do not count from the end.
    with pytest.raises(IndexError):
        arr[index]


@pytest.mark.parametrize("index", [0, -1])
def test_empty_array_index_raises_index_error(index):
    with pytest.raises(IndexError):
        DateTimeArray([])[index]


@pytest.mark.parametrize("index", [1.0, "0", None, 2**31, -(2**31) - 1, slice(0, 1)])
def test_index_not_an_int32_raises_type_error(arr, index):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        arr[index]


def test_no_item_assignment_or_deletion(arr, sources):
    with pytest.raises(TypeError):
        arr[0] = sources[1]
    with pytest.raises(TypeError):
        del arr[0]
    assert calendar(arr[0]) == SOURCE_FIELDS[0]


def test_len_and_truth_value(arr):
    assert len(arr) == 3
    assert isinstance(len(arr), int)
    assert arr


def test_iteration_uses_the_sequence_protocol(arr):
    assert [calendar(d) for d in arr] == SOURCE_FIELDS
    as_list = list(arr)
    assert len(as_list) == 3
    assert all(type(d) is DateTime for d in as_list)
    assert [calendar(d) for d in as_list] == SOURCE_FIELDS


# --- float accessors ---------------------------------------------------------


@pytest.mark.parametrize("name", FLOAT_METHODS)
def test_float_accessor_returns_list_of_floats(arr, name):
    values = getattr(arr, name)()
    assert type(values) is list
    assert len(values) == 3
    assert all(type(v) is float for v in values)
    assert getattr(arr, name)() is not values


@pytest.mark.parametrize("name", ATTRIBUTE_METHODS)
def test_float_accessor_agrees_with_element_attributes(arr, sources, name):
    assert getattr(arr, name)() == [getattr(d, name) for d in sources]


def test_tai_minus_utc_matches_erfa(arr):
    # erfa.dat is the IERS leap-second table (TAI-UTC is a whole number of
    # seconds after 1972), so the values must agree exactly.
    expected = [
        erfa.dat(y, m, d, (h * 3600 + mi * 60 + s + ns * 1e-9) / 86400.0)
        for y, m, d, h, mi, s, ns in SOURCE_FIELDS
    ]
    assert expected == [36.0, 37.0, 37.0]
    assert arr.tai_minus_utc() == expected


@pytest.mark.parametrize(
    "scale, offset_method", [("jd_tai", "tai_minus_utc"), ("jd_ut1", "ut1_minus_utc")]
)
def test_offsets_agree_with_stored_julian_dates(arr, scale, offset_method):
    # jd_tai and jd_ut1 are jd_utc shifted by these offsets; the difference of
    # two Julian dates near 2.46e6 carries about one ulp (~40 us) of rounding.
    for jd, jd_utc, offset in zip(getattr(arr, scale)(), arr.jd_utc(), getattr(arr, offset_method)()):
        assert (jd - jd_utc) * 86400.0 == pytest.approx(offset, abs=2 * JD_ULP_SECONDS)


def test_ut1_minus_utc_is_within_the_iers_band(arr):
    # IERS keeps |UT1-UTC| below 0.9 s by inserting leap seconds; across the
    # end-2016 leap second it jumps by about +1 s.
    before, after, equinox = arr.ut1_minus_utc()
    assert all(abs(v) < 0.9 for v in (before, after, equinox))
    assert after - before == pytest.approx(1.0, abs=0.01)


# --- matrix accessors --------------------------------------------------------


@pytest.mark.parametrize("name", MATRIX_METHODS)
def test_matrix_accessor_returns_independent_fortran_arrays(arr, sources, name):
    mats = getattr(arr, name)()
    assert type(mats) is list
    assert len(mats) == 3
    for k, m in enumerate(mats):
        assert type(m) is np.ndarray
        assert m.dtype == np.float64
        assert m.shape == (3, 3)
        assert m.strides == (8, 24)
        assert m.flags.f_contiguous and m.flags.writeable and m.flags.owndata
        assert np.array_equal(m, getattr(sources[k], name)())
    # The three instants differ, so the order is really checked.
    assert not np.array_equal(mats[0], mats[1])
    assert not np.array_equal(mats[1], mats[2])

    untouched = [m.copy() for m in mats]
    mats[0][:] = 7.0
    assert np.array_equal(mats[1], untouched[1])
    assert np.array_equal(mats[2], untouched[2])
    again = getattr(arr, name)()
    for m, u in zip(again, untouched):
        assert np.array_equal(m, u)
    assert np.array_equal(getattr(arr[0], name)(), untouched[0])


# --- empty array and registration --------------------------------------------


@pytest.mark.parametrize("name", FLOAT_METHODS + MATRIX_METHODS)
def test_empty_array_accessors_return_empty_lists(name):
    result = getattr(DateTimeArray([]), name)()
    assert type(result) is list
    assert result == []


@pytest.mark.parametrize("name", FLOAT_METHODS + MATRIX_METHODS)
def test_accessors_take_no_arguments(arr, name):
    with pytest.raises(TypeError):
        getattr(arr, name)(0)


def test_methods_are_registered_in_order():
    expected = ["__init__", "__getitem__", "__len__"] + FLOAT_METHODS + MATRIX_METHODS
    registered = [n for n in vars(DateTimeArray) if n in set(expected)]
    assert registered == expected
    for absent in ("__iter__", "__setitem__", "__repr__", "__str__", "__eq__", "__bool__"):
        assert absent not in vars(DateTimeArray)


@pytest.mark.parametrize(
    "name, signature",
    [
        ("__init__", "__init__(self: tellurix.DateTimeArray, arg0: list[tellurix.DateTime]) -> None"),
        ("__getitem__", "__getitem__(self: tellurix.DateTimeArray, arg0: int) -> tellurix.DateTime"),
        ("__len__", "__len__(self: tellurix.DateTimeArray) -> int"),
    ]
    + [(n, f"{n}(self: tellurix.DateTimeArray) -> list[float]") for n in FLOAT_METHODS]
    + [
        (n, f"{n}(self: tellurix.DateTimeArray) -> list[numpy.ndarray[numpy.float64[3, 3]]]")
        for n in MATRIX_METHODS
    ],
)
def test_signature_lines(name, signature):
    # No docstring of its own: the __doc__ is the signature line alone.
    assert getattr(DateTimeArray, name).__doc__.strip() == signature


def test_class_has_no_docstring_and_lives_in_the_module():
    assert DateTimeArray.__doc__ is None
    assert DateTimeArray.__module__ == "tellurix"
    with pytest.raises(AttributeError):
        DateTimeArray([]).extra = 1
