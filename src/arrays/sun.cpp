// sun: the Sun's geocentric position for arrays of instants, from the table
// compiled into the module (src/sun/ephemeris.hpp).

#include "sun.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "../frames/vector_rotation.hpp"
#include "eop.hpp"
#include "frames.hpp"
#include "module_parts.hpp"
#include "outputs.hpp"
#include "parallel.hpp"

namespace tellurix::arrays {

// The years of the whole block are checked before anything is computed, so a return below n leaves
// out untouched, even for the records before the one found. The work arrays have fixed room for
// kBlock records, so n must not exceed kBlock; longer runs have to be split by the caller.
std::size_t sun_positions(const DateTime* records, std::size_t n, tellurix::Frame frame, bool apparent,
                          double (*out)[3]) {
    for (std::size_t i = 0; i < n; ++i) {
        if (!tellurix::sun::covers_utc_year(records[i].year)) return i;
    }
    tellurix::ChainSteps steps[kBlock];
    // The chain is worked out only when a rotation will follow. For j2000 the steps stay unset,
    // and the loop below must not read them.
    if (frame != tellurix::Frame::j2000) tellurix::chain_steps_many(records, n, tellurix::Frame::j2000, frame, steps);
    // The series on lanes for the block, then each instant's rotation.
    double mjd_tt[kBlock], x[kBlock], y[kBlock], z[kBlock];
    for (std::size_t i = 0; i < n; ++i) mjd_tt[i] = records[i].mjd_tt;
    tellurix::sun::sun_icrf_many(mjd_tt, n, apparent, x, y, z);
    for (std::size_t i = 0; i < n; ++i) {
        const double icrf[3] = {x[i], y[i], z[i]};
        double j2000[3];
        // For j2000 the frame bias is the last step and writes straight into out; for other frames
        // its result is an intermediate that the rotation below reads.
        tellurix::sun::icrf_to_j2000(icrf, frame == tellurix::Frame::j2000 ? out[i] : j2000);
        if (frame == tellurix::Frame::j2000) continue;
        const tellurix::Matrix3 m = tellurix::frame_rotation(steps[i], tellurix::Frame::j2000, frame);
        tellurix::rotate(m, j2000, out[i]);
    }
    return n;
}

namespace {

// The Sun's velocity is taken from its positions this far (days of TT) on
// either side of an instant: a central difference, whose error, a sixth of
// (2e-7 rad/s x 600 s)^2 of the velocity, and whose rounding (some 1e-12 of
// it) are far below what the rates it enters need.
constexpr double kSunDifferenceDays = 600.0 / 86400.0;

// ---- The Sun at the nodes ---------------------------------------------------------

double clamped_to_table(double mjd_tt) {
    // An instant before the table's first one becomes the first, one after its end becomes the
    // end, and those between pass unchanged.
    return std::min(std::max(mjd_tt, tellurix::sun::first_mjd_tt()), tellurix::sun::end_mjd_tt());
}

// Takes the apparent place (the true argument), as the spin must follow the same direction that
// sun_at_node returns as sky.sun.
void sun_j2000(double mjd_tt, double out[3]) {
    double icrf[3];
    tellurix::sun::sun_icrf(clamped_to_table(mjd_tt), true, icrf);
    tellurix::sun::icrf_to_j2000(icrf, out);
}

}  // namespace

// The Sun's apparent place, its spin and the Earth's pole at a node's
// instant, in the search's frame.  The window lies in the table's span,
// which runs a week past it in TT: the nodes, within 2 h of the window, lie
// in it too (clamped all the same, so that no instant reads past the table).
tellurix::passes::SunAtNode sun_at_node(const DateTime& record, tellurix::Frame frame) {
    using tellurix::Frame;
    tellurix::passes::SunAtNode sky{};
    double s[3], before[3], after[3];
    sun_j2000(record.mjd_tt, s);
    // Both ends are clamped here, not only inside sun_j2000, so that hi - lo below is the time
    // really spanned by the two positions. In mid-table that is 1200 s; at the very start of the
    // table lo is the instant itself, the span is 600 s and the difference becomes one-sided. The
    // division needs hi above lo, which holds for an instant within the table's span.
    const double lo = clamped_to_table(record.mjd_tt - kSunDifferenceDays);
    const double hi = clamped_to_table(record.mjd_tt + kSunDifferenceDays);
    sun_j2000(lo, before);
    sun_j2000(hi, after);
    // The angular velocity of the direction: s x ds/dt / |s|^2.
    const double per_second = 1.0 / ((hi - lo) * 86400.0);
    double ds[3];
    for (int i = 0; i < 3; ++i) ds[i] = (after[i] - before[i]) * per_second;
    const double s2 = (s[0] * s[0] + s[1] * s[1]) + s[2] * s[2];
    // The cross product keeps only the motion across the line of sight, so a change of distance
    // adds nothing. With s = (1, 0, 0) and ds = (0.1, 2e-7, 0) the spin is (0, 0, 2e-7) rad/s.
    // Dividing by the squared length makes the result independent of the unit of s.
    const double spin[3] = {(s[1] * ds[2] - s[2] * ds[1]) / s2, (s[2] * ds[0] - s[0] * ds[2]) / s2,
                            (s[0] * ds[1] - s[1] * ds[0]) / s2};
    // One set of steps, spanning itrf to j2000, serves both rotations below: from j2000 to the
    // search's frame, and from that frame to itrf.
    const tellurix::ChainSteps steps(record, Frame::itrf, Frame::j2000);
    const tellurix::Matrix3 to_frame = tellurix::frame_rotation(steps, Frame::j2000, frame);
    tellurix::rotate(to_frame, s, sky.sun);
    // The spin is measured against J2000 axes and only re-expressed in the other frame's axes; no
    // rotation rate of that frame is added.
    tellurix::rotate(to_frame, spin, sky.sun_spin);
    const tellurix::Matrix3 to_itrf = tellurix::frame_rotation(steps, frame, Frame::itrf);
    // Row 2 of the rotation into itrf gives a vector's itrf z component, so the row itself is the
    // itrf z axis written in the search's frame, already of unit length.
    for (int i = 0; i < 3; ++i) sky.pole[i] = to_itrf(2, i);
    return sky;
}

namespace {

// The cast cuts a fraction of a second instead of rounding it, so the text can't show a second 60
// that came from rounding up 59.9.
std::string calendar_text(const DateTime& r) {
    char when[64];
    std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(r.year),
                  static_cast<int>(r.month), static_cast<int>(r.day), static_cast<int>(r.hour),
                  static_cast<int>(r.minute), static_cast<int>(r.second));
    return when;
}

// Begins in the middle of a parenthesis: both callers open it and put the calendar text first,
// giving for instance "(1899-12-31T00:00:00 UTC) is outside the Sun's table". A change to either
// half has to keep the bracket closed.
std::string outside_text() {
    return std::string(" UTC) is outside the Sun's table, which covers ") + tellurix::sun::kSpanText +
           ", made from JPL's DE421";
}

}  // namespace

void fail_outside_sun_table(const char* function, const Instants& in, std::size_t index,
                            const tellurix::EopTable* eop) {
    DateTime record = blank_record();
    // Only the flat index outlives the block loop, so the single record is made again from the
    // source, with the same Earth orientation table as the loop used, to name its date.
    make_records(in.source, index, 1, &record, Derivation::everything, eop);
    fail(PyExc_ValueError, std::string(function) + ": the instant at flat index " + std::to_string(index) + " (" +
                               calendar_text(record) + outside_text());
}

void fail_outside_sun_window(const char* function, const char* parameter, const DateTime& record) {
    fail(PyExc_ValueError, std::string(function) + ": " + parameter + " (" + calendar_text(record) + outside_text());
}

// Starts with a line break and ends without one, so it can be appended directly to a Raises
// section. The span is spelled out here, whereas the error message takes it from kSpanText: a
// table of another span needs both changed.
const char* const kSunSpanRaisesDoc = R"(
ValueError
    An instant outside the Sun's table, 1900-01-01 to 2050-12-31 (UTC):
    the message names the first one found and the span.)";

namespace {

bool flag_of(const char* function, const char* name, py::handle obj) {
    // Python's bool and NumPy's bool_ are separate types, so each is tested. Integers, None and
    // strings are refused instead of being read by their truth value, so apparent=1 raises
    // TypeError.
    if (!py::isinstance<py::bool_>(obj) && !py::isinstance(obj, numpy().attr("bool_"))) {
        fail(PyExc_TypeError, std::string(function) + ": " + name + " must be True or False, not " +
                                  py::repr(py::type::of(obj)).cast<std::string>());
    }
    return obj.cast<bool>();
}

py::array sun(py::object t, py::object t2, py::object frame, py::object apparent, py::object eop, py::object out,
              py::object workers) {
    constexpr const char* kName = "sun";
    const tellurix::Frame into = frame_of(kName, "frame", frame);
    const bool app = flag_of(kName, "apparent", apparent);
    const tellurix::EopTable* table = eop_table_of(kName, eop);
    const unsigned threads = workers_of(kName, workers);
    Instants in = instants_of(kName, t, t2);
    const std::vector<Output> outputs = outputs_of(kName, out, {"out"}, with_axes(in.shape, {3}));
    keep_apart_from_outputs(in, outputs);
    const Output& o = outputs[0];
    // The output has one axis more than the instants, so this index picks the stride of the last
    // axis, x to y to z. For instants of shape (4, 5) and a contiguous output, the strides are
    // 120, 24 and 8 bytes: flat index 7, at (1, 2), starts at byte 168 and its components lie at
    // 168, 176 and 184.
    const std::ptrdiff_t component = o.strides[in.shape.size()];
    const FlatOffsets start(in.shape, o.strides);
    for_each_block_with_sun(
        kName, in, into, app,
        [&](std::size_t first, std::size_t n, const DateTime*, const double (*s)[3], Stop&) {
            // Each block moves its own copy, since blocks may run on several workers that share
            // start.
            FlatOffsets at = start;
            at.seek(first);
            for (std::size_t i = 0; i < n; ++i) {
                for (int c = 0; c < 3; ++c) store(o.data, at.offset() + c * component, s[i][c]);
                at.advance();
            }
        },
        table, threads);
    // Comes after the whole loop: an instant outside the table raises from
    // for_each_block_with_sun, and this step is then not reached.
    write_staged(outputs);
    return o.array;
}

}  // namespace

void register_sun(py::module_& m) {
    // The docstring is joined in a temporary string that lives until the end of this statement;
    // pybind11 keeps its own copy of the text. The default frame is a plain string, parsed by
    // frame_of at each call like one given by the user.
    m.def("sun", &sun, py::arg("t"), py::arg("t2") = py::none(), py::kw_only(), py::arg("frame") = "itrf",
          py::arg("apparent") = true, py::arg("eop") = py::none(), py::arg("out") = py::none(),
          py::arg("workers") = py::none(),
          (std::string(R"(The geocentric position of the Sun's centre at each instant, km.

From a table compiled into the module, made from JPL's DE421 (Chebyshev
series in TT, within 20 m of DE421 from 1900 to 2050): the astrometric
place S(t - tau) - E(t), light time tau applied, and by default the
apparent one, which adds the annual aberration (the relativistic formula
of Kaplan et al. 1989, AJ 97, 1197, with the Earth's barycentric
velocity): the direction from which sunlight arrives in the Earth's moving
frame, which is what casts the Earth's shadow.  The two differ by about
20.5 arcsec.  DE421's frame is the ICRF; the frame bias of the IERS
Conventions (2010) takes it to 'j2000', and the frame chain (as
transform) to the frame asked for.

Parameters
----------)") + kInstantsDoc + R"(
frame
    The frame of the result (keyword only): 'itrf' (the default), 'gtod',
    'teme', 'tod', 'mod' or 'j2000'.
apparent
    True (the default) for the apparent place, False for the astrometric
    one (light time only).)" + kEopDoc + R"(
out
    An array to write the result into and return (keyword only): a
    float64 ndarray of exactly the result's shape, writeable, of any
    strides; or a tuple of one.)" + kOutOverItselfDoc + kWorkersDoc + R"(

Returns
-------
numpy.ndarray
    A new float64 array of the instants' shape followed by 3 (or out): the
    Sun's position in km.

Raises
------
ValueError
    An unknown frame name; an out of another shape, or read-only.)" + kSunSpanRaisesDoc + R"(
TypeError
    An apparent that is not a bool; an out that is not a float64 ndarray.)" + kInstantsRaisesDoc + R"(

Examples
--------
>>> import numpy as np
>>> import tellurix_np as tn
>>> s = tn.sun(np.datetime64("2024-03-20T03:06"), frame="tod")  # the March equinox
>>> float(np.degrees(np.arcsin(s[2] / np.linalg.norm(s)))).__round__(3)  # declination
-0.0
>>> float(np.linalg.norm(s) / 149597870.7).__round__(5)  # distance, au
0.99586)")
              .c_str());
}

}  // namespace tellurix::arrays
