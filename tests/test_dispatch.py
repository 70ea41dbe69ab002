"""The per-instant pipeline is built twice, for the baseline x86-64
instruction set and for AVX2, and the AVX2 build is used where the processor
has it.  Both must give the same bits: TELLURIX_DISABLE_AVX2=1 forces the
baseline build in a child process, and every derived value of a sweep is
compared byte for byte.  (On a processor without AVX2, or off x86-64, both
runs take the same code and the test holds trivially.)"""
import os
import subprocess
import sys

# Every float accessor of a sweep of instants over 1800-2200 (both ends of the
# tables and well outside them, leap-second days included), and two of the
# matrices, hashed.
CHILD = r"""
import hashlib, struct, tellurix as tx
arr = tx.linspace(tx.DateTime(1800, 1, 1), tx.DateTime(2200, 1, 1, 0, 0, 1), 150001)
h = hashlib.sha256()
for name in ("jd_utc", "jd_ut1", "jd_tai", "jd_tt", "mjd_utc", "mjd_ut1", "mjd_tai", "mjd_tt",
             "gmst", "gast", "px", "py", "tai_minus_utc", "ut1_minus_utc"):
    values = getattr(arr, name)()
    h.update(struct.pack(f"{len(values)}d", *values))
for m in arr.itrf_to_j2000()[::50]:
    h.update(m.tobytes())
for m in arr.mod_to_tod()[::50]:
    h.update(m.tobytes())
print(h.hexdigest())
"""


def sweep_digest(disable_avx2):
    env = dict(os.environ)
    env.pop("TELLURIX_DISABLE_AVX2", None)
    if disable_avx2:
        env["TELLURIX_DISABLE_AVX2"] = "1"
    proc = subprocess.run([sys.executable, "-c", CHILD], env=env, capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr
    return proc.stdout.strip()


def test_baseline_and_avx2_builds_give_the_same_bits():
    assert sweep_digest(disable_avx2=False) == sweep_digest(disable_avx2=True)
