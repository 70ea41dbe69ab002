// illumination, sunlit and beta_angle: the Earth's shadow and the Sun's
// direction for positions (..., 3) broadcast with the instants.
//
// The geometry is done in the frame of the positions, which are read as
// they are (no rotation of each position): the Sun (km, its apparent place)
// is taken from J2000 into that frame and the Earth's polar axis, the z
// axis of ITRF, expressed in it, once per instant.  The axes are walked as
// transform walks them (vector_axes.hpp): the instants' own axes in their
// order, and for each instant the axes along which only the positions
// change.

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "../frames/frame_chain.hpp"
#include "../frames/vector_rotation.hpp"
#include "../geodesy/ellipsoid.hpp"
#include "../sun/ephemeris.hpp"
#include "../sun/shadow.hpp"
#include "eop.hpp"
#include "frames.hpp"
#include "geodesy.hpp"
#include "instants.hpp"
#include "module_parts.hpp"
#include "outputs.hpp"
#include "parallel.hpp"
#include "sun.hpp"
#include "vector_axes.hpp"

namespace tellurix::arrays {

namespace {

using tellurix::Frame;
using tellurix::Matrix3;

// The atmosphere's height: one real number, finite and >= 0.
double atmosphere_of(const char* function, py::handle obj) {
    // The dtype is checked before the shape, so a string is refused as not a real number rather
    // than for its dimensions.
    const py::array a = real_array(function, "atmosphere", obj, "a real number (a height in km)");
    // A list of one number is refused as well: [0.0] has one dimension, not none.
    if (a.ndim() != 0) {
        fail(PyExc_ValueError, std::string(function) + ": atmosphere must be a single number (a height in km), got shape " +
                                   shape_text(shape_of(a)));
    }
    const double h = py::array_t<double>(contiguous(a, {}, "float64")).at();
    // Written as a negated condition so that NaN, for which h >= 0.0 is false, is turned away too;
    // isfinite then excludes infinity.
    if (!(h >= 0.0 && std::isfinite(h))) {
        fail(PyExc_ValueError, std::string(function) + ": atmosphere must be a finite height >= 0 (km), got " +
                                   float_text(h));
    }
    return h;
}

// The Sun at each instant, and the Earth's polar axis, in frame f.
struct SunAndPole {
    // In km, as the Sun in J2000 is: a rotation leaves its length unchanged.
    double sun[3];
    // A unit vector, being a row of a rotation matrix.
    double pole[3];
};

// From the steps between ITRF and J2000 at one instant and the Sun in J2000
// (km): the Sun taken into f, and the ITRF z axis in f (the third row of
// the rotation from f to ITRF, since r_itrf = M r_f).
inline SunAndPole sun_and_pole(const tellurix::ChainSteps& steps, Frame f, const double sun_j2000[3]) {
    // One set of steps serves both directions: J2000 to f for the Sun, f to ITRF for the pole.
    SunAndPole out;
    tellurix::rotate(tellurix::frame_rotation(steps, Frame::j2000, f), sun_j2000, out.sun);
    const Matrix3 to_itrf = tellurix::frame_rotation(steps, f, Frame::itrf);
    // Row 2 dotted with a vector of f gives that vector's ITRF z component, hence the row is the z
    // axis written in f. With f = ITRF the rotation is the identity and the pole is (0, 0, 1).
    for (int c = 0; c < 3; ++c) out.pole[c] = to_itrf(2, c);
    return out;
}

// True where x, y and z are all finite (x - x is 0 only for a finite x).
inline bool finite3(const double* x) { return (x[0] - x[0]) == 0.0 && (x[1] - x[1]) == 0.0 && (x[2] - x[2]) == 0.0; }

// What illumination and sunlit share: the inputs checked, the broadcast
// shape and its walk, the output.
struct ShadowCall {
    Frame frame;
    // The ellipsoid's radii with the atmosphere already added, and the Sun's radius, so the loop
    // needs no further parameter.
    sun::ShadowEarth earth;
    const tellurix::EopTable* table;
    unsigned threads;
    // May be replaced in shadow_call by an array kept apart from the output, so pointers and steps
    // are to be taken from it only after that.
    py::array r_in;
    Instants in;
    Shape shape;
    // Holds one output here, read as outputs[0]; its array is what the Python functions return.
    std::vector<Output> outputs;
    // The first moves one step per instant, the second makes a whole round for each instant; an
    // element's place is the sum of the two.
    Odometer instant_axes, other_axes;
    // The product of the lengths of other_axes: 1 where the positions add no axis of their own.
    std::size_t per_instant = 1;
};

// The axes of shape split in two, as transform splits them: those along
// which the instants change, walked with the instants, and the others,
// walked for each instant.  Returns the elements per instant.
std::size_t split_axes(const Shape& shape, const Shape& instants, const std::vector<std::ptrdiff_t>& r_steps,
                       const std::vector<std::ptrdiff_t>& v_steps, const std::vector<std::ptrdiff_t>& out_strides,
                       Odometer& instant_axes, Odometer& other_axes) {
    // Shapes are aligned at their last axes, as NumPy broadcasts: for shape (5, 3) and instants
    // (3,), lead is 1, so axis 0 belongs to the positions alone and 5 elements fall to each
    // instant.
    const std::size_t lead = shape.size() - instants.size();  // axes the instants lack
    std::size_t per_instant = 1;
    for (std::size_t j = 0; j < shape.size(); ++j) {
        // The test of lead comes first because j - lead is unsigned and would wrap below it. An
        // axis along which the instants have length 1 but the shape does not counts as the
        // positions' own: instants (4, 1) in shape (4, 6) give 4 instants of 6 elements.
        const bool instants_change = j >= lead && instants[j - lead] == shape[j];
        // The units differ: the steps of r and v count doubles, as they are added to a const
        // double*, while the output's strides are added to a char*.
        const Axis axis{shape[j], r_steps[j], v_steps[j], out_strides[j], 0};
        if (instants_change) {
            instant_axes.add(axis);
        } else {
            other_axes.add(axis);
            // An axis of length 0 makes the product 0, and the inner loops then do nothing.
            per_instant *= static_cast<std::size_t>(shape[j]);
        }
    }
    return per_instant;
}

// Checks the arguments and fills c in the order its parts depend on one another: the instants and
// r give the shape, the shape gives the output, and the output decides whether r can be read in
// place. Errors in the arguments are thus raised before the loop starts.
void shadow_call(ShadowCall& c, const char* name, py::handle r, py::handle t, py::handle t2, py::handle frame,
                 py::handle ellipsoid, py::handle atmosphere, py::handle eop, py::handle out, py::handle workers,
                 Element element) {
    c.table = eop_table_of(name, eop);
    c.frame = frame_of(name, "frame", frame);
    const geodesy::Ellipsoid e = ellipsoid_of(name, ellipsoid);
    const double h = atmosphere_of(name, atmosphere);
    // The height is added to both radii, not scaled with them: for WGS 84, a = 6378.137 and b =
    // 6356.752 km, a height of 100 gives 6478.137 and 6456.752.
    c.earth = sun::ShadowEarth{e.a + h, e.b + h, sun::kSunRadiusKm};
    c.threads = workers_of(name, workers);
    c.r_in = vectors_in(name, "r", r);
    c.in = instants_of(name, t, t2);
    // leading_shape leaves out the axis of the three components: instants (4, 1) with r of shape
    // (6, 3) give (4, 6).
    c.shape = broadcast_shape(name, {"the instants", "r[..., :]"}, {c.in.shape, leading_shape(c.r_in)});
    c.outputs = outputs_of(name, out, {"out"}, c.shape, element);
    // out may share memory with r, and the loop writes results while it still reads positions;
    // without this step a result could overwrite a position not yet read.
    c.r_in = apart_from_outputs(c.r_in, c.outputs);
    keep_apart_from_outputs(c.in, c.outputs);
    // Taken after r_in may have been replaced, since the replacement can have other strides.
    const std::vector<std::ptrdiff_t> r_steps = vector_steps(c.r_in, c.shape);
    // There is no velocity here, so the steps of r fill its place; shadow_loop reads only the r
    // and output offsets.
    c.per_instant = split_axes(c.shape, c.in.shape, r_steps, r_steps, c.outputs[0].strides, c.instant_axes,
                               c.other_axes);
}

// The loop of illumination and sunlit: for each instant its Sun and pole,
// then for each of its positions store(out, offset, angles).
template <class Store>
void shadow_loop(const char* name, ShadowCall& c, Store&& store_one) {
    const double* const rp = doubles(c.r_in);
    // NumPy strides are in bytes, while read_vector is given a step in doubles. For packed triples
    // that is 8 / 8 = 1; for six positions stored in column order, 48 / 8 = 6.
    const std::ptrdiff_t component = c.r_in.strides(c.r_in.ndim() - 1) / static_cast<py::ssize_t>(sizeof(double));
    char* const q = c.outputs[0].data;
    // Blocks may run on several threads, hence the atomic. The flag only ever goes from false to
    // true, so relaxed stores suffice, and it is read after the loop has ended.
    std::atomic<bool> non_finite{false};
    // The Sun is asked for in J2000 and turned into the frame of r inside the block, with the same
    // steps that give the pole.
    for_each_block_with_sun(
        name, c.in, Frame::j2000, true,
        [&](std::size_t first, std::size_t n, const DateTime* recs, const double (*sun_j2000)[3], Stop& stop) {
            // Sized for the largest block, so n must not exceed kBlock.
            tellurix::ChainSteps steps[kBlock];
            // The steps span the whole chain from ITRF to J2000, so that whichever frame the
            // caller chose can be reached from either end.
            tellurix::chain_steps_many(recs, n, Frame::itrf, Frame::j2000, steps);
            // Each block works on its own copies of the two walkers and moves the first to its own
            // first instant, so blocks depend neither on one another nor on the order they run in.
            Odometer at_instant = c.instant_axes;
            at_instant.seek(first);
            Odometer others = c.other_axes;  // back at its start after each instant's round
            const double zero[3] = {0.0, 0.0, 0.0};
            for (std::size_t i = 0; i < n; ++i) {
                // Done once per instant, outside the loop over positions, because neither vector
                // depends on the position.
                const SunAndPole sp = sun_and_pole(steps[i], c.frame, sun_j2000[i]);
                for (std::size_t k = 0; k < c.per_instant; ++k) {
                    // Looked at once in 4096 positions (k = 4095, 8191, ...) to keep the cost
                    // small. With fewer positions than that per instant, this test does not come
                    // up.
                    if (k % 4096 == 4095 && stop.requested()) return;
                    double r_copy[3];
                    read_vector(rp + at_instant.r + others.r, component, r_copy);
                    // A bad position is only noted here and the loop goes on; the exception is
                    // raised after the loop, outside the block function.
                    if (!finite3(r_copy)) non_finite.store(true, std::memory_order_relaxed);
                    const sun::ShadowAngles angles = sun::shadow_angles(r_copy, zero, sp.sun, sp.pole, c.earth);
                    // The angles are the same for both callers; store_one turns them into a value
                    // and must write the element type that shadow_call was given.
                    store_one(q, at_instant.r_out + others.r_out, angles);
                    others.advance();
                }
                // By now others has made its full round, so the next instant starts again from the
                // first position.
                at_instant.advance();
            }
        },
        c.table, c.threads);
    // The flag does not say which element was bad, so r itself is handed over for the message.
    // This comes before write_staged, so a call that fails here does not get as far as writing
    // staged results out.
    if (non_finite.load()) fail_non_finite(name, {{"r", c.r_in}});
    write_staged(c.outputs);
}

py::array illumination(py::object r, py::object t, py::object t2, py::object frame, py::object ellipsoid,
                       py::object atmosphere, py::object eop, py::object out, py::object workers) {
    constexpr const char* kName = "illumination";
    ShadowCall c;
    // float64 has to agree with the double that the lambda stores: the loop writes through a bare
    // char* and cannot check it.
    shadow_call(c, kName, r, t, t2, frame, ellipsoid, atmosphere, eop, out, workers, Element::float64);
    shadow_loop(kName, c, [](char* q, std::ptrdiff_t offset, const sun::ShadowAngles& a) {
        store(q, offset, sun::illumination(a));
    });
    return c.outputs[0].array;
}

// Takes the same path as illumination, but reduces the angles to a yes or no and stores it as a
// bool.
py::array sunlit(py::object r, py::object t, py::object t2, py::object frame, py::object ellipsoid,
                 py::object atmosphere, py::object eop, py::object out, py::object workers) {
    constexpr const char* kName = "sunlit";
    ShadowCall c;
    // The output is checked or made as boolean, which is why store_bool is used below in place of
    // store.
    shadow_call(c, kName, r, t, t2, frame, ellipsoid, atmosphere, eop, out, workers, Element::boolean);
    shadow_loop(kName, c, [](char* q, std::ptrdiff_t offset, const sun::ShadowAngles& a) {
        store_bool(q, offset, sun::sunlit(a));
    });
    return c.outputs[0].array;
}

// The angle (rad) between the plane of r and v and the direction d:
// atan2(h . d, |h x d|) with h = r x v, positive on h's side; NaN where r
// and v are parallel (no plane).
inline double plane_angle(const double r[3], const double v[3], const double d[3]) {
    // The normal of the plane, whose direction follows the right-hand rule: r = (1, 0, 0) and v =
    // (0, 1, 0) give h = (0, 0, 1), and reversing v reverses h and the sign of the result.
    const double h[3] = {r[1] * v[2] - r[2] * v[1], r[2] * v[0] - r[0] * v[2], r[0] * v[1] - r[1] * v[0]};
    // Without this, atan2(0, 0) would give 0, which looks like a real angle. The comparison is
    // exact: vectors parallel but for rounding still yield some number.
    if (h[0] == 0.0 && h[1] == 0.0 && h[2] == 0.0) return std::nan("");
    const double x[3] = {h[1] * d[2] - h[2] * d[1], h[2] * d[0] - h[0] * d[2], h[0] * d[1] - h[1] * d[0]};
    // The second argument is a length, never negative, so the result stays within -pi/2 to pi/2.
    // Both arguments carry the lengths of h and d, which cancel, so nothing is normalised. With h
    // = (0, 0, 1), d = (0, 0, 1) gives atan2(1, 0) = pi/2 and d = (1, 0, 0) gives atan2(0, 1) = 0.
    // Near the ends atan2 keeps the precision that an arcsine would lose.
    return std::atan2(h[0] * d[0] + h[1] * d[1] + h[2] * d[2], std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]));
}

// Follows the plan of shadow_call and shadow_loop with a second input, v, and without the
// ellipsoid, out or workers.
py::array beta_angle(py::object r, py::object v, py::object t, py::object t2, py::object frame, py::object eop) {
    constexpr const char* kName = "beta_angle";
    const tellurix::EopTable* table = eop_table_of(kName, eop);
    const Frame f = frame_of(kName, "frame", frame);
    py::array r_in = vectors_in(kName, "r", r);
    py::array v_in = vectors_in(kName, "v", v);
    Instants in = instants_of(kName, t, t2);
    const Shape shape = broadcast_shape(kName, {"the instants", "r[..., :]", "v[..., :]"},
                                        {in.shape, leading_shape(r_in), leading_shape(v_in)});
    // None is passed for out, so the result is a new array; that is why the steps that keep inputs
    // apart from outputs, and write_staged, have no counterpart here.
    const std::vector<Output> outputs = outputs_of(kName, py::none(), {"out"}, shape);
    Odometer instant_axes, other_axes;
    // r and v are broadcast separately, so one velocity can serve many positions or the reverse;
    // each has its own steps through the shared walkers.
    const std::size_t per_instant = split_axes(shape, in.shape, vector_steps(r_in, shape), vector_steps(v_in, shape),
                                               outputs[0].strides, instant_axes, other_axes);
    const double* const rp = doubles(r_in);
    const double* const vp = doubles(v_in);
    // r and v can be laid out differently in memory, so the step between components is worked out
    // for each.
    const std::ptrdiff_t r_component = r_in.strides(r_in.ndim() - 1) / static_cast<py::ssize_t>(sizeof(double));
    const std::ptrdiff_t v_component = v_in.strides(v_in.ndim() - 1) / static_cast<py::ssize_t>(sizeof(double));
    char* const q = outputs[0].data;
    // In an Earth-fixed frame, v is the velocity relative to the rotating
    // Earth: the orbit's plane is that of the inertial motion, so r and v
    // are taken to TEME first, as transform takes them.
    const Frame g = tellurix::earth_fixed(f) ? Frame::teme : f;
    // Made once, as it depends on the frames and not on the instant. For 'itrf', g is TEME and the
    // plan carries r and v there; for 'j2000', g is f and the vectors are used as they come.
    const tellurix::TransformPlan plan = tellurix::transform_plan(f, g, true);
    std::atomic<bool> non_finite{false};
    // The last argument is the number of threads: 1, since this function has no workers parameter.
    for_each_block_with_sun(
        kName, in, Frame::j2000, true,
        [&](std::size_t first, std::size_t n, const DateTime* recs, const double (*sun_j2000)[3], Stop& stop) {
            tellurix::ChainSteps steps[kBlock];
            tellurix::chain_steps_many(recs, n, Frame::itrf, Frame::j2000, steps);
            Odometer at_instant = instant_axes;
            at_instant.seek(first);
            Odometer others = other_axes;
            for (std::size_t i = 0; i < n; ++i) {
                double sun[3];
                // The Sun goes to g, not f, for it must share a frame with the r and v from which
                // the plane is made.
                tellurix::rotate(tellurix::frame_rotation(steps[i], Frame::j2000, g), sun_j2000[i], sun);
                const tellurix::VectorRotation rot = tellurix::vector_rotation(steps[i], plan);
                for (std::size_t k = 0; k < per_instant; ++k) {
                    if (k % 4096 == 4095 && stop.requested()) return;
                    double r_copy[3], v_copy[3], r_g[3] = {}, v_g[3] = {};
                    read_vector(rp + at_instant.r + others.r, r_component, r_copy);
                    read_vector(vp + at_instant.v + others.v, v_component, v_copy);
                    // One flag covers both inputs; a bad value in either ends the call once the
                    // loop is over.
                    if (!finite3(r_copy) || !finite3(v_copy)) non_finite.store(true, std::memory_order_relaxed);
                    double beta;
                    // In an inertial frame the vectors are used untouched, which spares them the
                    // rounding of a rotation.
                    if (g == f) {
                        beta = plane_angle(r_copy, v_copy, sun);
                    } else {
                        // r and v are converted together because the inertial velocity includes
                        // the Earth's rotation crossed with r; rotating v alone would give another
                        // plane.
                        tellurix::apply(rot, plan, r_copy, v_copy, r_g, v_g);
                        beta = plane_angle(r_g, v_g, sun);
                    }
                    store(q, at_instant.r_out + others.r_out, beta);
                    // Advances r, v and the output offset together, so the three stay on the same
                    // element of the broadcast shape.
                    others.advance();
                }
                at_instant.advance();
            }
        },
        table, 1);
    // Both arrays are passed, as the flag does not tell which of them held the bad value.
    if (non_finite.load()) fail_non_finite(kName, {{"r", r_in}, {"v", v_in}});
    return outputs[0].array;
}

}  // namespace

namespace {

// Shared by the docstrings of illumination and sunlit. The leading newline of the raw string ends
// the line of the text it is joined to, so pieces put before it must not end in one.
const char* const kShadowModelDoc = R"(
The Sun is a uniformly bright disc of the IAU 2015 nominal radius,
695,700 km, at its apparent place (light time and annual aberration); the
Earth is the ellipsoid grown by the atmosphere's height about the z axis of
ITRF.  The geometry is done in the frame of r, the Sun and that axis taken
into it at each instant; the Sun's table is in km, so r is in km.)";

const char* const kShadowParametersDoc = R"(
r
    Positions, shape (..., 3), in km, in frame frame; broadcast with the
    instants.)";

// The default frame named here has to match the py::arg defaults of both functions; beta_angle has
// another default and its own text.
const char* const kShadowFrameDoc = R"(
frame
    The frame of r (keyword only): 'itrf' (the default), 'gtod', 'teme',
    'tod', 'mod' or 'j2000'.
ellipsoid
    'wgs84' (the default), 'grs80', 'wgs72', or an (a, f) pair: equatorial
    radius a > 0 in km, flattening 0 <= f < 1 ((a, 0.0) is a sphere).
atmosphere
    A height (km, finite, >= 0; default 0.0) added to both radii of the
    ellipsoid, for the grazing rays that the atmosphere absorbs.)";

// Covers both functions by leaving the dtype open: float64 for illumination, bool for sunlit.
const char* const kShadowOutDoc = R"(
out
    An array to write the result into and return (keyword only): an
    ndarray of exactly the result's shape and dtype, writeable, of any
    strides; or a tuple of one.  It may share memory with an input: the
    result is that of a new array.)";

// A function rather than a constant because the text is joined at run time; the first piece is
// made a std::string since two character pointers cannot be added.
std::string shadow_raises_doc() {
    return std::string(R"(
Raises
------
ValueError
    A last axis of r that is not 3, or a non-finite position (named by its
    flat index); an unknown frame or ellipsoid name, an (a, f) out of
    range; an atmosphere that is not a single finite number >= 0; an out
    of another shape, or read-only.)") + kSunSpanRaisesDoc + R"(
TypeError
    An r or atmosphere of strings or other non-numbers; an out of another
    dtype or not an ndarray.)";
}

}  // namespace

// Called with the module being set up; it adds the three functions with their defaults. Parameters
// after py::kw_only() cannot be given by position.
void register_shadow(py::module_& m) {
    m.def("illumination", &illumination, py::arg("r"), py::arg("t"), py::arg("t2") = py::none(), py::kw_only(),
          py::arg("frame") = "itrf", py::arg("ellipsoid") = "wgs84", py::arg("atmosphere") = 0.0,
          py::arg("eop") = py::none(), py::arg("out") = py::none(), py::arg("workers") = py::none(),
          (std::string(R"(The part of the Sun's disc seen past the Earth from each position.

1 in full sunlight, 0 in the umbra, between them (the penumbra) the solid
angle of the Sun's disc outside the Earth's over that of the whole disc,
both discs as circles on the sky: the exact overlap of two spherical caps
(the overlap of two flat discs would misplace the strongly curved limb of
an Earth some 70 degrees in radius seen from a low orbit).  The ellipsoid
enters by a stretch of the coordinates along the polar axis by a / b,
which makes it a sphere: exact for the Sun's centre, an approximation for
the edges of the penumbra (their times within a fraction of a second).
Positions inside the ellipsoid are in the umbra.)") + kShadowModelDoc + R"(

Parameters
----------)" + kShadowParametersDoc + kInstantsDoc + kShadowFrameDoc + kEopDoc + kShadowOutDoc +
           kOutOverItselfDoc + kWorkersDoc + R"(

Returns
-------
numpy.ndarray
    A new float64 array of the broadcast shape of the instants and
    r[..., 0], values in [0, 1] (or out).
)" + shadow_raises_doc() + kInstantsRaisesDoc + R"(

Examples
--------
>>> import tellurix_np as tn
>>> s = tn.sun(2460000.5, frame="itrf")
>>> u = s / (s @ s) ** 0.5
>>> tn.illumination([7000.0 * u, -7000.0 * u], 2460000.5)
array([1., 0.]))")
              .c_str());
    // Takes the same arguments and defaults as illumination, so a call can be switched between the
    // two by its name, unless it passes out, whose dtype differs.
    m.def("sunlit", &sunlit, py::arg("r"), py::arg("t"), py::arg("t2") = py::none(), py::kw_only(),
          py::arg("frame") = "itrf", py::arg("ellipsoid") = "wgs84", py::arg("atmosphere") = 0.0,
          py::arg("eop") = py::none(), py::arg("out") = py::none(), py::arg("workers") = py::none(),
          (std::string(R"(Whether each position sees the Sun's centre above the Earth's limb.

True where the line from the position to the Sun's centre misses the
ellipsoid (grown by the atmosphere's height): exactly, for the stretch of
the coordinates along the polar axis by a / b that makes the ellipsoid a
sphere takes lines to lines.  With a sphere, ellipsoid=(a, 0.0), it is
the test of a line of sight against a sphere about the Earth's centre.
Positions inside the ellipsoid are not sunlit.)") + kShadowModelDoc + R"(

Parameters
----------)" + kShadowParametersDoc + kInstantsDoc + kShadowFrameDoc + kEopDoc + kShadowOutDoc +
           kOutOverItselfDoc + kWorkersDoc + R"(

Returns
-------
numpy.ndarray
    A new bool array of the broadcast shape of the instants and r[..., 0]
    (or out, of dtype bool).
)" + shadow_raises_doc() + kInstantsRaisesDoc + R"(

Examples
--------
>>> import tellurix_np as tn
>>> s = tn.sun(2460000.5, frame="itrf")
>>> u = s / (s @ s) ** 0.5
>>> tn.sunlit([7000.0 * u, -7000.0 * u], 2460000.5)
array([ True, False]))")
              .c_str());
    // The default frame is 'teme' here, not 'itrf': a caller with Earth-fixed vectors must say so,
    // or v would be taken as an inertial velocity.
    m.def("beta_angle", &beta_angle, py::arg("r"), py::arg("v"), py::arg("t"), py::arg("t2") = py::none(),
          py::kw_only(), py::arg("frame") = "teme", py::arg("eop") = py::none(),
          (std::string(R"(The Sun's elevation above the orbital plane (rad), the beta angle.

The angle between the plane of r and v (normal h = r x v) and the
direction from the Earth's centre to the Sun's apparent place, positive
on the side of h, in [-pi/2, pi/2]; computed as atan2(h . s, norm(h x s)).
In an inertial frame it is done in the frame of r, the Sun taken into it
from J2000.  In 'itrf' or 'gtod' v is the velocity relative to the
rotating Earth, as transform gives it: r and v are taken to 'teme' first
(as transform takes them), so that the plane is that of the orbit.  NaN
where r x v is 0 (no plane).

Parameters
----------
r, v
    Positions and velocities, shape (..., 3), broadcast with each other
    and the instants: r in km, v in km/s (the angle depends only on their
    directions, except in 'itrf' and 'gtod').)") + kInstantsDoc + R"(
frame
    The frame of r and v (keyword only): 'teme' (the default), 'itrf',
    'gtod', 'tod', 'mod' or 'j2000'.)" + kEopDoc + R"(

Returns
-------
numpy.ndarray
    A new float64 array of the broadcast shape of the instants, r[..., 0]
    and v[..., 0].

Raises
------
ValueError
    A last axis of r or v that is not 3, or a non-finite element (named
    by its flat index); an unknown frame.)" + kSunSpanRaisesDoc + R"(
TypeError
    An r or v of strings or other non-numbers.)" + kInstantsRaisesDoc + R"(

Examples
--------
>>> import numpy as np, tellurix_np as tn
>>> s = tn.sun(2460000.5, frame="teme")
>>> u = s / np.linalg.norm(s)
>>> r = 7000.0 * np.cross(u, [0.0, 0.0, 1.0]) / np.linalg.norm(np.cross(u, [0.0, 0.0, 1.0]))
>>> v = 7.5 / 7000.0 * np.cross(u, r)  # a dawn-dusk orbit, r x v towards the Sun
>>> float(np.degrees(tn.beta_angle(r, v, 2460000.5))).__round__(6)
90.0
>>> float(np.degrees(tn.beta_angle(r, -v, 2460000.5))).__round__(6)
-90.0)")
              .c_str());
}

}  // namespace tellurix::arrays
