"""now(): the current UTC instant from one reading of the system clock."""

import calendar
import os
import subprocess
import sys
import time

import pytest

import tellurix

UNIX_EPOCH_JD = 2440587.5
# Allowed gap between now() and time.time() around it: the two calls' own
# duration plus the double resolution of a present-day Julian date (40 us).
SLACK_DAYS = 5e-3 / 86400


def unix_jd():
    return time.time() / 86400 + UNIX_EPOCH_JD


def fields(dt):
    return (dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second, dt.nanosecond)


def test_fields_are_in_range():
    dt = tellurix.now()
    year, month, day, hour, minute, second, nanosecond = fields(dt)
    assert 2024 <= year < 2200
    assert 1 <= month <= 12
    assert 1 <= day <= calendar.monthrange(year, month)[1]
    assert 0 <= hour < 24 and 0 <= minute < 60 and 0 <= second < 60
    assert 0 <= nanosecond < 1000000000


def test_instant_is_the_current_one():
    # A second and a nanosecond taken from two readings could disagree by a
    # carry, a whole second off; one reading keeps within the slack.
    for _ in range(20):
        before = unix_jd()
        jd = tellurix.now().jd_utc
        after = unix_jd()
        assert before - SLACK_DAYS <= jd <= after + SLACK_DAYS


def test_successive_calls_do_not_go_back():
    readings = [tellurix.now() for _ in range(50)]
    assert [fields(a) <= fields(b) for a, b in zip(readings, readings[1:])] == [True] * 49
    assert [a.jd_utc <= b.jd_utc for a, b in zip(readings, readings[1:])] == [True] * 49


@pytest.mark.parametrize("zone", ["Asia/Tokyo", "America/St_Johns", "UTC"])
def test_utc_whatever_the_host_zone(zone):
    # The calendar fields hold UTC: the host's zone (here +09:00 and -03:30 or
    # -02:30) must not shift them, as a local-time breakdown would.
    script = (
        "import time, tellurix\n"
        "b = time.time() / 86400 + 2440587.5\n"
        "dt = tellurix.now()\n"
        "a = time.time() / 86400 + 2440587.5\n"
        "print(time.strftime('%z'), repr(b), repr(dt.jd_utc), repr(a))\n"
    )
    env = {**os.environ, "TZ": zone}
    out = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True,
                         text=True, check=True).stdout.split()
    offset, before, jd, after = out[0], float(out[1]), float(out[2]), float(out[3])
    if zone != "UTC":
        assert offset not in ("+0000", "-0000"), "the zone database must know " + zone
    assert before - SLACK_DAYS <= jd <= after + SLACK_DAYS
