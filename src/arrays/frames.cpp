// matrix and transform: the frame rotations of a set of instants, and
// positions and velocities carried through them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../frames/frame_chain.hpp"
#include "../frames/vector_rotation.hpp"
#include "eop.hpp"
#include "frames.hpp"
#include "instants.hpp"
#include "module_parts.hpp"
#include "outputs.hpp"
#include "parallel.hpp"
#include "vector_axes.hpp"

namespace tellurix::arrays {

using namespace pybind11::literals;

namespace {

using tellurix::Frame;
using tellurix::Matrix3;

using tellurix::TransformPlan;
using tellurix::VectorRotation;
using tellurix::kEarthRotationRadPerS;

// Python arguments become frames, rotation matrices and rotated vectors here. The two entry points
// follow one order: check names, table and worker count, open the inputs, fix the result shape,
// open the outputs, part the inputs from the outputs, run the loop, then call write_staged. The
// loop hands blocks of instant records to a lambda, which makes chain steps for the whole block
// and one rotation per instant from them. Blocks share nothing that they change except the output
// memory, where each writes its own elements. Pointers and strides are taken after the inputs have
// been parted from the outputs, since that step may replace an array.
constexpr const char* kFrameNames[tellurix::kFrameCount] = {"itrf", "gtod", "teme", "tod", "mod", "j2000"};

}  // namespace

// The list of names is built before any test because both error messages quote it. The names are
// then tried in table order and the position of the match becomes the frame.
Frame frame_of(const char* function, const char* parameter, py::handle name) {
    std::string list;
    for (const char* f : kFrameNames) list += std::string(list.empty() ? "" : ", ") + "'" + f + "'";
    if (!py::isinstance<py::str>(name)) {
        fail(PyExc_TypeError, std::string(function) + ": " + parameter + " must be the name of a frame (" +
                                  list + "), not " + py::repr(py::type::of(name)).cast<std::string>());
    }
    // Compared as Python strings: a name that UTF-8 cannot encode (a lone
    // surrogate) is simply no frame.
    for (int k = 0; k < tellurix::kFrameCount; ++k) {
        // The table index is cast straight to Frame, so kFrameNames must stay in the order of the
        // enumerators: 'teme', at index 2, gives the Frame whose value is 2. Reordering one
        // without the other would silently select wrong rotations.
        if (name.equal(py::str(kFrameNames[k]))) return static_cast<Frame>(k);
    }
    fail(PyExc_ValueError, std::string(function) + ": unknown frame " + py::repr(name).cast<std::string>() +
                               " for " + parameter + "; the frames are " + list);
}

namespace {

// Tells the block loop how much to derive for each instant. Pairs of frames that need the Earth
// rotation alone skip the rest of the derivation, so the frames given here must be those later
// passed to chain_steps_many.
Derivation derivation_for(Frame from, Frame to) {
    return tellurix::needs_only_earth_rotation(from, to) ? Derivation::earth_rotation : Derivation::everything;
}

// Computes one 3 by 3 matrix per instant and stores it element by element through the output's
// strides, so that an out of any layout works.
py::array matrix(py::object frm, py::object to, py::object t, py::object t2, py::object eop, py::object out,
                 py::object workers) {
    constexpr const char* kName = "matrix";
    const Frame from = frame_of(kName, "frm", frm);
    const Frame into = frame_of(kName, "to", to);
    const tellurix::EopTable* table = eop_table_of(kName, eop);
    const unsigned threads = workers_of(kName, workers);
    Instants in = instants_of(kName, t, t2);
    const std::vector<Output> outputs = outputs_of(kName, out, {"out"}, with_axes(in.shape, {3, 3}));
    // Needed before the loop: if an output overlaps t or t2, storing the matrices of one block
    // could change instants that a later block has yet to read.
    keep_apart_from_outputs(in, outputs);
    const Output& o = outputs[0];
    const std::size_t lead = in.shape.size();
    // Byte steps of the two matrix axes, which follow the instants' axes. For a contiguous output
    // of shape (2, 3, 3) they are 24 and 8, and element (1, 2) of the second matrix lies at 72 +
    // 24 + 16 = 112 bytes.
    const std::ptrdiff_t row = o.strides[lead], column = o.strides[lead + 1];
    // Walks the instants' axes; the matrix axes are added by hand in the loop.
    const FlatOffsets start(in.shape, o.strides);
    for_each_block_of_records(kName, in, derivation_for(from, into),
                              [&](std::size_t first, std::size_t n, const DateTime* r, Stop&) {
                                  // Room for one full block, so n must not exceed kBlock.
                                  tellurix::ChainSteps steps[kBlock];
                                  tellurix::chain_steps_many(r, n, from, into, steps);
                                  // A private copy placed at the block's first instant. Blocks can
                                  // therefore run on different workers and in any order, with no
                                  // position carried from one to the next.
                                  FlatOffsets at = start;
                                  at.seek(first);
                                  for (std::size_t i = 0; i < n; ++i) {
                                      const Matrix3 m = tellurix::frame_rotation(steps[i], from, into);
                                      for (int a = 0; a < 3; ++a) {
                                          for (int b = 0; b < 3; ++b) store(o.data, at.offset() + a * row + b * column, m(a, b));
                                      }
                                      at.advance();
                                  }
                              },
                              table, threads);
    // Comes after the loop, so an exception thrown out of the loop skips it.
    write_staged(outputs);
    return o.array;
}

// Rotates vectors whose leading axes broadcast with the instants. The work is ordered by instant
// and not by the flat order of the result, so that a rotation serves all its vectors before the
// next is made.
py::object transform(py::object r, py::object frm, py::object to, py::object t, py::object t2, py::object v,
                     py::object eop, py::object out, py::object workers) {
    constexpr const char* kName = "transform";
    const tellurix::EopTable* table = eop_table_of(kName, eop);
    const Frame from = frame_of(kName, "frm", frm);
    const Frame into = frame_of(kName, "to", to);
    // From here on plan.velocities decides whether v is read and whether a second output exists; v
    // itself is not tested again.
    const TransformPlan plan = tellurix::transform_plan(from, into, !v.is_none());
    const unsigned threads = workers_of(kName, workers);
    py::array r_in = vectors_in(kName, "r", r);
    // Stays a placeholder without velocities, and each later use is guarded by plan.velocities.
    py::array v_in;
    if (plan.velocities) v_in = vectors_in(kName, "v", v);
    Instants in = instants_of(kName, t, t2);

    // Names and shapes are parallel lists, so an entry added to one needs its partner in the
    // other. Instants of shape (4, 1) and r of shape (5, 3) give the broadcast shape (4, 5).
    std::vector<const char*> names = {"the instants", "r[..., :]"};
    std::vector<Shape> shapes = {in.shape, leading_shape(r_in)};
    if (plan.velocities) {
        names.push_back("v[..., :]");
        shapes.push_back(leading_shape(v_in));
    }
    const Shape shape = broadcast_shape(kName, names, shapes);
    const std::vector<Output> outputs =
        plan.velocities ? outputs_of(kName, out, {"out[0]", "out[1]"}, with_axes(shape, {3}))
                        : outputs_of(kName, out, {"out"}, with_axes(shape, {3}));
    // Must precede the steps, strides and data pointers below, since r_in and v_in may be
    // different arrays afterwards.
    r_in = apart_from_outputs(r_in, outputs);
    if (plan.velocities) v_in = apart_from_outputs(v_in, outputs);
    keep_apart_from_outputs(in, outputs);
    const Output& r_out = outputs[0];
    const Output* v_out = plan.velocities ? &outputs[1] : nullptr;

    // The axes split in two: those along which the instants change, walked
    // in C order, meet the instants in their own order, one instant at a
    // time; the others (where the instants are broadcast) are walked for
    // each instant, with its rotation.  The vectors are read in place and
    // each instant's rotation made once, used at once and forgotten.
    const std::vector<std::ptrdiff_t> r_steps = vector_steps(r_in, shape);
    // Without velocities the position steps stand in, so that an Axis can be filled; the offsets
    // they yield are not used because vp is null.
    const std::vector<std::ptrdiff_t> v_steps = plan.velocities ? vector_steps(v_in, shape) : r_steps;
    Odometer instant_axes, other_axes;
    // Broadcasting aligns shapes at their last axis. For a result shape (4, 5) and instants (5,),
    // lead is 1: axis 0 goes to other_axes and axis 1 to instant_axes, so each of 5 instants
    // serves 4 vectors.
    const std::size_t lead = shape.size() - in.shape.size();  // axes the instants lack
    for (std::size_t j = 0; j < shape.size(); ++j) {
        const bool instants_change = j >= lead && in.shape[j - lead] == shape[j];
        const Axis axis{shape[j], r_steps[j], v_steps[j], r_out.strides[j], v_out ? v_out->strides[j] : 0};
        (instants_change ? instant_axes : other_axes).add(axis);
    }
    // Starting from 1 gives one vector per instant when there are no other axes. An other axis of
    // length 0 makes the product 0, and the inner loop then does nothing.
    std::size_t per_instant = 1;
    for (std::size_t j = 0; j < other_axes.count; ++j) per_instant *= static_cast<std::size_t>(other_axes.axes[j].length);

    const double* rp = static_cast<const double*>(r_in.data());
    const double* vp = plan.velocities ? static_cast<const double*>(v_in.data()) : nullptr;
    // Input steps count doubles, because rp and vp are double pointers, while output steps stay in
    // bytes, because rq and vq are char pointers. The two kinds must not be mixed.
    const std::ptrdiff_t r_component = r_in.strides(r_in.ndim() - 1) / static_cast<py::ssize_t>(sizeof(double));
    const std::ptrdiff_t v_component =
        plan.velocities ? v_in.strides(v_in.ndim() - 1) / static_cast<py::ssize_t>(sizeof(double)) : 0;
    const std::ptrdiff_t r_out_component = r_out.strides[shape.size()];
    const std::ptrdiff_t v_out_component = v_out ? v_out->strides[shape.size()] : 0;
    char* const rq = r_out.data;
    char* const vq = v_out ? v_out->data : nullptr;
    // The rotations with velocities use only steps between the two frames too.
    const Derivation what = derivation_for(plan.from, plan.to);
    for_each_block_of_records(kName, in, what, [&](std::size_t first, std::size_t n, const DateTime* recs, Stop& stop) {
        tellurix::ChainSteps steps[kBlock];
        tellurix::chain_steps_many(recs, n, plan.from, plan.to, steps);
        // Copied for each block and moved to its first instant; the captured odometers stay at
        // their start for the other blocks.
        Odometer at_instant = instant_axes;
        at_instant.seek(first);
        Odometer others = other_axes;  // back at its start after each instant's round
        for (std::size_t i = 0; i < n; ++i) {
            // Made outside the vector loop, so its cost does not grow with per_instant.
            const VectorRotation rot = tellurix::vector_rotation(steps[i], plan);
            // The first look for an interrupt comes at c = 4095, so a shorter round runs through
            // without one. Returning there leaves the block incomplete.
            for (std::size_t c = 0; c < per_instant; ++c) {
                // Many vectors to one instant: Ctrl-C is looked for among them too.
                if (c % 4096 == 4095 && stop.requested()) return;
                // All components are copied before anything is stored, so a vector rotated onto
                // itself is not read half changed. The zeros in v_copy give apply defined values
                // when there are no velocities.
                double r_copy[3], v_copy[3] = {}, r_new[3], v_new[3];
                read_vector(rp + at_instant.r + others.r, r_component, r_copy);
                if (vp) read_vector(vp + at_instant.v + others.v, v_component, v_copy);
                tellurix::apply(rot, plan, r_copy, v_copy, r_new, v_new);
                store_vector(rq, at_instant.r_out + others.r_out, r_out_component, r_new);
                if (vq) store_vector(vq, at_instant.v_out + others.v_out, v_out_component, v_new);
                // After exactly per_instant steps this wraps back to the start, which is why
                // others needs no reset for the next instant.
                others.advance();
            }
            at_instant.advance();
        }
    }, table, threads);
    write_staged(outputs);
    if (!plan.velocities) return r_out.array;
    return py::make_tuple(r_out.array, v_out->array);
}

}  // namespace

// The docstrings are joined in temporary strings that live until each def call ends, so c_str() is
// valid for the length of the call.
void register_frames(py::module_& m) {
    m.def("matrix", &matrix, py::arg("frm"), py::arg("to"), py::arg("t"), py::arg("t2") = py::none(), py::kw_only(),
          py::arg("eop") = py::none(), py::arg("out") = py::none(), py::arg("workers") = py::none(),
          (std::string(R"(The rotation from frame frm to frame to at each instant: shape (..., 3, 3),
r_to = M @ r_from.

The frames, in chain order: 'itrf', 'gtod', 'teme', 'tod', 'mod', 'j2000'.
A single step is the DateTime matrix of the same name (gtod_to_itrf,
teme_to_gtod, tod_to_teme, mod_to_tod, j2000_to_mod), bit for bit.  A
longer stretch towards 'itrf' is the product of the steps formed from
the left, as DateTime.itrf_to_j2000 forms it: 'j2000' to 'itrf' is
(((gtod_to_itrf @ teme_to_gtod) @ tod_to_teme) @ mod_to_tod) @ j2000_to_mod.
Away from 'itrf' the matrix is the exact transpose of the opposite one, so
matrix('itrf', 'j2000', t) is DateTime.itrf_to_j2000() bit for bit.

Parameters
----------
frm, to
    Names of the two frames.)") + kInstantsDoc + kEopDoc + R"(
out
    An array to write the result into and return (keyword only): a
    float64 ndarray of exactly the result's shape, writeable, of any
    strides; or a tuple of one.  It may share memory with t or t2: the
    result is that of a new array.)" + kOutOverItselfDoc + kWorkersDoc + R"(

Returns
-------
numpy.ndarray
    A new float64 array of the instants' broadcast shape followed by
    (3, 3), or out; the identity where frm is to.

Raises
------
ValueError
    An unknown frame name (the message lists the six); an out of another
    shape, or read-only.
TypeError
    An out that is not a float64 ndarray.)" + kInstantsRaisesDoc + R"(

Examples
--------
>>> import numpy as np
>>> import tellurix, tellurix_np as tn
>>> m = tn.matrix("itrf", "j2000", [2451545.0, 2460000.5])
>>> m.shape
(2, 3, 3)
>>> np.array_equal(m[0], tellurix.jd_to_datetime(2451545.0).itrf_to_j2000())
True)")
              .c_str());
    // Here t2 may still be given by position, while v, eop, out and workers lie after kw_only and
    // must be named.
    m.def("transform", &transform, py::arg("r"), py::arg("frm"), py::arg("to"), py::arg("t"),
          py::arg("t2") = py::none(), py::kw_only(), py::arg("v") = py::none(), py::arg("eop") = py::none(),
          py::arg("out") = py::none(), py::arg("workers") = py::none(),
          (std::string(R"(Positions (and velocities) taken from frame frm to frame to.

r_to = M @ r_from with M = matrix(frm, to, t, t2), each element summed in
the order of its terms.  Between an Earth-fixed frame ('itrf', 'gtod') and
an inertial one ('teme', 'tod', 'mod', 'j2000') the velocities include the
Earth's rotation: v_gtod = R @ v_teme - omega x r_gtod and the reverse,
omega = 7.292115146706979e-5 rad/s about the z axis of GTOD.  Precession,
nutation and polar motion are taken as fixed over the instant.  The inputs
are not changed, unless out is one of them: transform(r, ..., out=r)
rotates r in place.

Parameters
----------
r
    Positions, shape (..., 3), in any unit of length.
frm, to
    Names of the two frames: 'itrf', 'gtod', 'teme', 'tod', 'mod', 'j2000'.)") +
           kInstantsDoc + R"(
v
    Velocities, shape (..., 3), in the unit of r per second (keyword only).)" + kEopDoc + R"(
out
    Arrays to write the results into and return (keyword only), in
    NumPy's convention for ufuncs: for r_to alone an array or a tuple of
    one, with v a tuple (r_out, v_out), either entry None for a new
    array.  Each a float64 ndarray of exactly the result's shape,
    writeable, of any strides, the two sharing no memory (two parts of
    one array, such as its columns, may be given).  An output may be an
    input (r or v, element for element, or any array sharing memory with
    one): the result is that of new arrays.)" + kOutOverItselfDoc + kWorkersDoc + R"(

Returns
-------
r_to : numpy.ndarray
    The positions in frame to, in the unit of r: a new float64 array of
    the broadcast shape of the instants and r[..., 0], with a last axis
    of 3 (or out).
v_to : numpy.ndarray
    Only when v is given, as the second element of a tuple (r_to, v_to):
    the velocities in frame to, in the unit of v, of the same shape.

Raises
------
ValueError
    An unknown frame name (the message lists the six); a last axis of r or
    v that is not 3 (non-finite vectors are rotated as they are); an out
    of another shape, or read-only; two outputs sharing memory (or whose
    strides make that too costly to decide).
TypeError
    An out that is not a float64 ndarray.)" + kInstantsRaisesDoc + R"(

Examples
--------
>>> import tellurix_np as tn
>>> r_teme = [[6778.137, 0.0, 0.0], [0.0, 0.0, 7000.0]]  # km
>>> tn.transform(r_teme, "teme", "itrf", 2460000.5).round(3)
array([[-6.123026e+03, -2.907180e+03, -5.000000e-03],
       [-1.000000e-03, -1.000000e-02,  7.000000e+03]]))")
              .c_str());
    // Filled in table order, so a name's index in FRAMES equals the value of its Frame.
    py::tuple frames(tellurix::kFrameCount);
    for (int k = 0; k < tellurix::kFrameCount; ++k) frames[k] = kFrameNames[k];
    m.attr("FRAMES") = frames;
    m.attr("EARTH_ROTATION_RATE") = kEarthRotationRadPerS;
}

}  // namespace tellurix::arrays
