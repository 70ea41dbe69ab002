// tellurix_np: the NumPy face of the tellurix core.  Instants come in as
// arrays (UTC Julian dates, two-part Julian dates or numpy.datetime64) of
// any shape, and every derived quantity, frame rotation and rotated vector
// goes out as a new array of the broadcast shape.
//
// Each instant is the DateTime of its calendar fields: the records are made
// by the same batched pipeline as tellurix.linspace, a block at a time into
// a small buffer, and the matrices by the same DateTime methods, so every
// value has the bits tellurix gives the same instant.  The loops touch no
// Python object and run with the interpreter lock released.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "../frames/frame_chain.hpp"
#include "../time/datetime.hpp"
#include "../time/instants.hpp"

namespace py = pybind11;
using namespace pybind11::literals;
using tellurix::Derivation;
using tellurix::Frame;
using tellurix::Matrix3;

namespace {

// Instants made and used together, in a buffer of records that stays in
// the first-level cache (kBlock * 176 bytes).
constexpr std::size_t kBlock = 64;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The angular velocity of the Earth in TEME (rad/s): the rate of GMST
// (Vallado et al. 2006, "Revisiting Spacetrack Report #3", and the IERS
// value 7.292115e-5 rad/s of the Earth's mean rotation).
constexpr double kEarthRotationRadPerS = 7.292115146706979e-5;

constexpr const char* kFrameNames[tellurix::kFrameCount] = {"itrf", "gtod", "teme", "tod", "mod", "j2000"};

// ---- The derived quantities, by name --------------------------------------

struct DoubleField {
    const char* name;
    double DateTime::*field;
};
constexpr DoubleField kDoubleFields[] = {
    {"jd_utc", &DateTime::jd_utc}, {"jd_ut1", &DateTime::jd_ut1}, {"jd_tai", &DateTime::jd_tai},
    {"jd_tt", &DateTime::jd_tt}, {"mjd_utc", &DateTime::mjd_utc}, {"mjd_ut1", &DateTime::mjd_ut1},
    {"mjd_tai", &DateTime::mjd_tai}, {"mjd_tt", &DateTime::mjd_tt}, {"t_tt", &DateTime::t_tt},
    {"gmst", &DateTime::gmst}, {"gast", &DateTime::gast}, {"dpsi", &DateTime::dpsi},
    {"deps", &DateTime::deps}, {"mean_obliquity", &DateTime::mean_obliquity}, {"px", &DateTime::px},
    {"py", &DateTime::py}, {"tai_minus_utc", &DateTime::tai_minus_utc},
    {"ut1_minus_utc", &DateTime::ut1_minus_utc},
};
struct IntField {
    const char* name;
    std::int32_t DateTime::*field;
};
constexpr IntField kIntFields[] = {
    {"year", &DateTime::year}, {"month", &DateTime::month}, {"day", &DateTime::day},
    {"hour", &DateTime::hour}, {"minute", &DateTime::minute}, {"second", &DateTime::second},
    {"nanosecond", &DateTime::nanosecond},
};
constexpr std::size_t kDoubleCount = sizeof kDoubleFields / sizeof kDoubleFields[0];
constexpr std::size_t kIntCount = sizeof kIntFields / sizeof kIntFields[0];

// What derive returns: one array per quantity, as attributes and by name.
struct Quantities {};

// ---- Instants in --------------------------------------------------------

enum class InstantForm { julian_date, two_part, datetime64 };

// Where the instants are, for the loops that run without the interpreter
// lock: contiguous native buffers of `size` elements.
struct InstantSource {
    InstantForm form;
    const double* jd1;
    const double* jd2;
    const std::int64_t* counts;
    tellurix::TimeUnit unit;
    std::int64_t multiple;
};

// The arrays behind an InstantSource, and their (broadcast) shape.
struct Instants {
    InstantSource source{};
    py::array first, second;
    std::vector<py::ssize_t> shape;
    std::size_t size = 0;
    py::object unit_name;
};

py::module_ numpy() { return py::module_::import("numpy"); }

std::vector<py::ssize_t> shape_of(const py::array& a) {
    return std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim());
}

std::size_t size_of(const std::vector<py::ssize_t>& shape) {
    std::size_t n = 1;
    for (py::ssize_t d : shape) n *= static_cast<std::size_t>(d);
    return n;
}

std::string shape_text(const std::vector<py::ssize_t>& shape) {
    return py::str(py::tuple(py::cast(shape))).cast<std::string>();
}

[[noreturn]] void fail(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

// The broadcast shape of several shapes, or ValueError naming them.
std::vector<py::ssize_t> broadcast_shape(const char* function, const std::vector<const char*>& names,
                                         const std::vector<std::vector<py::ssize_t>>& shapes) {
    py::list args;
    for (const auto& s : shapes) args.append(py::tuple(py::cast(s)));
    try {
        return numpy().attr("broadcast_shapes")(*args).cast<std::vector<py::ssize_t>>();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        std::string message = std::string(function) + ": the shapes do not broadcast together:";
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            message += std::string(i == 0 ? " " : ", ") + names[i] + " " + shape_text(shapes[i]);
        }
        fail(PyExc_ValueError, message);
    }
}

// An array-like of real numbers as an array, or TypeError: strings, objects,
// booleans, complex numbers and datetimes are no Julian dates or positions.
// long double is refused too, as it would lose digits as float64.
py::array real_array(const char* function, const char* name, py::handle obj, const char* expected) {
    py::array a = numpy().attr("asarray")(obj);
    const char kind = a.dtype().kind();
    const bool real = kind == 'f' || kind == 'i' || kind == 'u';
    if (!real || (kind == 'f' && a.dtype().itemsize() > 8)) {
        fail(PyExc_TypeError, std::string(function) + ": " + name + " must be " + expected +
                                  ", not an array of dtype " + py::str(a.dtype()).cast<std::string>());
    }
    return a;
}

// a broadcast to shape, as one contiguous native buffer of dtype (a copy
// only where a is not one already).
py::array contiguous(const py::array& a, const std::vector<py::ssize_t>& shape, const char* dtype) {
    py::module_ np = numpy();
    py::object b = a;
    if (shape_of(a) != shape) b = np.attr("broadcast_to")(a, py::tuple(py::cast(shape)));
    return np.attr("ascontiguousarray")(b, "dtype"_a = dtype);
}

tellurix::TimeUnit time_unit_of(const std::string& unit, bool& known) {
    using tellurix::TimeUnit;
    static const std::pair<const char*, TimeUnit> kUnits[] = {
        {"Y", TimeUnit::year},         {"M", TimeUnit::month},        {"W", TimeUnit::week},
        {"D", TimeUnit::day},          {"h", TimeUnit::hour},         {"m", TimeUnit::minute},
        {"s", TimeUnit::second},       {"ms", TimeUnit::millisecond}, {"us", TimeUnit::microsecond},
        {"ns", TimeUnit::nanosecond},  {"ps", TimeUnit::picosecond},  {"fs", TimeUnit::femtosecond},
        {"as", TimeUnit::attosecond},
        {"generic", TimeUnit::second},  // holds only NaT
    };
    for (const auto& u : kUnits) {
        if (unit == u.first) {
            known = true;
            return u.second;
        }
    }
    known = false;
    return TimeUnit::second;
}

// The instants of t (and t2): UTC Julian dates, a two-part UTC Julian date
// t + t2 broadcast together, or numpy.datetime64 values of any unit.
Instants instants_of(const char* function, py::handle t, py::handle t2) {
    constexpr const char* kExpected = "UTC Julian dates (real numbers) or numpy.datetime64 values";
    Instants in;
    py::module_ np = numpy();
    if (t2.is_none()) {
        py::array a = np.attr("asarray")(t);
        in.shape = shape_of(a);
        in.size = size_of(in.shape);
        if (a.dtype().kind() == 'M') {
            const py::tuple unit = np.attr("datetime_data")(a.dtype());
            bool known = false;
            in.source.unit = time_unit_of(unit[0].cast<std::string>(), known);
            if (!known) {
                fail(PyExc_TypeError, std::string(function) + ": datetime64 unit " +
                                          py::repr(unit[0]).cast<std::string>() + " is not supported");
            }
            in.source.multiple = unit[1].cast<std::int64_t>();
            in.unit_name = unit[0];
            in.source.form = InstantForm::datetime64;
            // The native byte order, contiguous, read as the int64 counts.
            py::object native = a.attr("astype")(a.dtype().attr("newbyteorder")("="), "copy"_a = false);
            in.first = np.attr("ascontiguousarray")(native).attr("view")("int64");
            in.source.counts = static_cast<const std::int64_t*>(in.first.data());
            return in;
        }
        real_array(function, "t", a, kExpected);
        in.source.form = InstantForm::julian_date;
        in.first = contiguous(a, in.shape, "float64");
        in.source.jd1 = static_cast<const double*>(in.first.data());
        return in;
    }
    constexpr const char* kExpectedPart = "a part of a UTC Julian date (real numbers)";
    py::array a = real_array(function, "t", t, kExpectedPart);
    py::array b = real_array(function, "t2", t2, kExpectedPart);
    in.shape = broadcast_shape(function, {"t", "t2"}, {shape_of(a), shape_of(b)});
    in.size = size_of(in.shape);
    in.source.form = InstantForm::two_part;
    in.first = contiguous(a, in.shape, "float64");
    in.second = contiguous(b, in.shape, "float64");
    in.source.jd1 = static_cast<const double*>(in.first.data());
    in.source.jd2 = static_cast<const double*>(in.second.data());
    return in;
}

DateTime blank_record() { return DateTime(DateTime::FieldsOnly{}, 0, 0, 0, 0, 0, 0, 0); }

// Records of the instants first .. first + n - 1 (n <= kBlock), with what is
// asked of the pipeline.  Returns the flat index of the first instant that
// cannot be made (the caller reports it), else kNone.
std::size_t make_records(const InstantSource& src, std::size_t first, std::size_t n, DateTime* records,
                         Derivation what) {
    using tellurix::CalendarFields;
    if (src.form == InstantForm::julian_date) {
        // The conversion checks every date; only when it refuses one is the
        // block searched for it.
        const double* jd = src.jd1 + first;
        try {
            tellurix::jd_to_datetime_many(jd, n, records, what);
        } catch (const std::domain_error&) {
            for (std::size_t i = 0; i < n; ++i) {
                if (!tellurix::jd_to_datetime_accepts(jd[i])) return first + i;
            }
            throw;
        }
        return kNone;
    }
    for (std::size_t i = 0; i < n; ++i) {
        CalendarFields f;
        const std::size_t k = first + i;
        const bool ok = src.form == InstantForm::two_part
                            ? tellurix::calendar_fields_of_two_part_julian_date(src.jd1[k], src.jd2[k], f)
                            : src.counts[k] != std::numeric_limits<std::int64_t>::min() &&
                                  tellurix::calendar_fields_of_posix_count(src.counts[k], src.multiple, src.unit, f);
        if (!ok) return k;
        records[i] = DateTime(DateTime::FieldsOnly{}, f.year, f.month, f.day, f.hour, f.minute, f.second,
                              f.nanosecond);
    }
    // Fields made from an instant are normalised already, so no carry can fail.
    tellurix::update_many(records, n, what);
    return kNone;
}

std::string float_text(double x) { return py::repr(py::float_(x)).cast<std::string>(); }

// ValueError for the instant at flat index k, which make_records refused.
[[noreturn]] void fail_instant(const char* function, const Instants& in, std::size_t k) {
    std::string message = std::string(function) + ": the instant at flat index " + std::to_string(k);
    const std::string domain = " a finite number from -780000000000 to 780000000000";
    switch (in.source.form) {
        case InstantForm::julian_date:
            message += " is the Julian date " + float_text(in.source.jd1[k]) + "; a UTC Julian date must be" + domain;
            break;
        case InstantForm::two_part:
            message += " is the two-part Julian date " + float_text(in.source.jd1[k]) + " + " +
                       float_text(in.source.jd2[k]) + "; the sum of the parts must be" + domain;
            break;
        case InstantForm::datetime64:
            if (in.source.counts[k] == std::numeric_limits<std::int64_t>::min()) {
                message += " is NaT (not a time)";
            } else {
                message += " is the datetime64 count " + std::to_string(in.source.counts[k]) + " of unit " +
                           py::repr(in.unit_name).cast<std::string>() + " (multiple " +
                           std::to_string(in.source.multiple) +
                           "), beyond the instants of Julian dates -780000000000 to 780000000000";
            }
            break;
    }
    fail(PyExc_ValueError, message);
}

// For each block of instants, its records, then body(first, n, records),
// all without the interpreter lock; a refused instant ends the loop and is
// reported once the lock is back.
template <class Body>
void for_each_block_of_records(const char* function, const Instants& in, Derivation what, Body&& body) {
    std::size_t refused = kNone;
    {
        py::gil_scoped_release unlocked;
        std::vector<DateTime> records(kBlock, blank_record());
        for (std::size_t first = 0; first < in.size && refused == kNone; first += kBlock) {
            const std::size_t n = in.size - first < kBlock ? in.size - first : kBlock;
            refused = make_records(in.source, first, n, records.data(), what);
            if (refused == kNone) body(first, n, records.data());
        }
    }
    if (refused != kNone) fail_instant(function, in, refused);
}

template <class T>
py::array_t<T> new_array(const std::vector<py::ssize_t>& shape) {
    return py::array_t<T>(shape);
}

std::vector<py::ssize_t> with_axes(std::vector<py::ssize_t> shape, std::initializer_list<py::ssize_t> axes) {
    shape.insert(shape.end(), axes);
    return shape;
}

// ---- derive -------------------------------------------------------------

py::object derive(py::object t, py::object t2) {
    const Instants in = instants_of("derive", t, t2);
    std::vector<py::array_t<double>> doubles;
    std::vector<py::array_t<std::int32_t>> ints;
    double* double_out[kDoubleCount];
    std::int32_t* int_out[kIntCount];
    for (std::size_t f = 0; f < kDoubleCount; ++f) {
        doubles.push_back(new_array<double>(in.shape));
        double_out[f] = doubles.back().mutable_data();
    }
    for (std::size_t f = 0; f < kIntCount; ++f) {
        ints.push_back(new_array<std::int32_t>(in.shape));
        int_out[f] = ints.back().mutable_data();
    }
    for_each_block_of_records("derive", in, Derivation::everything,
                              [&](std::size_t first, std::size_t n, const DateTime* r) {
                                  for (std::size_t f = 0; f < kDoubleCount; ++f) {
                                      double* out = double_out[f] + first;
                                      const double DateTime::*field = kDoubleFields[f].field;
                                      for (std::size_t i = 0; i < n; ++i) out[i] = r[i].*field;
                                  }
                                  for (std::size_t f = 0; f < kIntCount; ++f) {
                                      std::int32_t* out = int_out[f] + first;
                                      const std::int32_t DateTime::*field = kIntFields[f].field;
                                      for (std::size_t i = 0; i < n; ++i) out[i] = r[i].*field;
                                  }
                              });
    py::object q = py::cast(Quantities{});
    for (std::size_t f = 0; f < kDoubleCount; ++f) py::setattr(q, kDoubleFields[f].name, doubles[f]);
    for (std::size_t f = 0; f < kIntCount; ++f) py::setattr(q, kIntFields[f].name, ints[f]);
    return q;
}

// ---- matrix and transform -------------------------------------------------

Frame frame_of(const char* function, const char* parameter, py::handle name) {
    std::string list;
    for (const char* f : kFrameNames) list += std::string(list.empty() ? "" : ", ") + "'" + f + "'";
    if (!py::isinstance<py::str>(name)) {
        fail(PyExc_TypeError, std::string(function) + ": " + parameter + " must be the name of a frame (" +
                                  list + "), not " + py::repr(py::type::of(name)).cast<std::string>());
    }
    const std::string s = name.cast<std::string>();
    for (int k = 0; k < tellurix::kFrameCount; ++k) {
        if (s == kFrameNames[k]) return static_cast<Frame>(k);
    }
    fail(PyExc_ValueError, std::string(function) + ": unknown frame " + py::repr(name).cast<std::string>() +
                               " for " + parameter + "; the frames are " + list);
}

Derivation derivation_for(Frame from, Frame to) {
    return tellurix::needs_only_earth_rotation(from, to) ? Derivation::earth_rotation : Derivation::everything;
}

void store_row_major(const Matrix3& m, double* out) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out[3 * i + j] = m(i, j);
    }
}

py::array matrix(py::object frm, py::object to, py::object t, py::object t2) {
    const Frame from = frame_of("matrix", "frm", frm);
    const Frame into = frame_of("matrix", "to", to);
    const Instants in = instants_of("matrix", t, t2);
    py::array_t<double> out = new_array<double>(with_axes(in.shape, {3, 3}));
    double* m = out.mutable_data();
    for_each_block_of_records("matrix", in, derivation_for(from, into),
                              [&](std::size_t first, std::size_t n, const DateTime* r) {
                                  for (std::size_t i = 0; i < n; ++i) {
                                      store_row_major(tellurix::frame_rotation(r[i], from, into), m + 9 * (first + i));
                                  }
                              });
    return out;
}

bool earth_fixed(Frame f) { return f == Frame::itrf || f == Frame::gtod; }

// How vectors go from one frame to another at one instant: r_to = M r_from,
// and, where the two frames are on either side of the Earth's rotation,
// v_to = M v_from + sign * X (omega x r_gtod), r_gtod = K r_from, with
// K from the first frame to GTOD and X from GTOD to the second.
struct VectorRotation {
    Matrix3 m, k, x;
};

struct TransformPlan {
    Frame from, to;
    bool velocities;
    double sign;  // 0 on one side of the Earth's rotation, -1 into it, +1 out of it
};

VectorRotation vector_rotation(const DateTime& d, const TransformPlan& p) {
    VectorRotation v;
    if (!(p.velocities && p.sign != 0.0)) {
        v.m = tellurix::frame_rotation(d, p.from, p.to);
        return v;
    }
    // GTOD lies between the two frames: every step is made once.
    const tellurix::ChainSteps steps(d, p.from, p.to);
    v.m = tellurix::frame_rotation(steps, p.from, p.to);
    v.k = tellurix::frame_rotation(steps, p.from, Frame::gtod);
    v.x = tellurix::frame_rotation(steps, Frame::gtod, p.to);
    return v;
}

// M r, each element summed in the order of its terms.
inline void rotate(const Matrix3& m, const double* r, double* out) {
    for (int i = 0; i < 3; ++i) out[i] = (m(i, 0) * r[0] + m(i, 1) * r[1]) + m(i, 2) * r[2];
}

inline void apply(const VectorRotation& rot, const TransformPlan& p, const double* r, const double* v,
                  double* r_out, double* v_out) {
    rotate(rot.m, r, r_out);
    if (!p.velocities) return;
    rotate(rot.m, v, v_out);
    if (p.sign == 0.0) return;
    double r_gtod[3], w[3], term[3];
    rotate(rot.k, r, r_gtod);
    // omega x r_gtod, omega along the z axis of GTOD.
    w[0] = -kEarthRotationRadPerS * r_gtod[1];
    w[1] = kEarthRotationRadPerS * r_gtod[0];
    w[2] = 0.0;
    rotate(rot.x, w, term);
    for (int i = 0; i < 3; ++i) v_out[i] += p.sign * term[i];
}

py::array vectors_in(const char* function, const char* name, py::handle obj) {
    py::array a = real_array(function, name, obj, "an array of vectors (real numbers, last axis of length 3)");
    if (a.ndim() == 0 || a.shape(a.ndim() - 1) != 3) {
        fail(PyExc_ValueError, std::string(function) + ": " + name + " must have a last axis of length 3, got shape " +
                                   shape_text(shape_of(a)));
    }
    return a;
}

py::object transform(py::object r, py::object frm, py::object to, py::object t, py::object t2, py::object v) {
    constexpr const char* kName = "transform";
    TransformPlan plan;
    plan.from = frame_of(kName, "frm", frm);
    plan.to = frame_of(kName, "to", to);
    plan.velocities = !v.is_none();
    plan.sign = earth_fixed(plan.from) == earth_fixed(plan.to) ? 0.0 : earth_fixed(plan.to) ? -1.0 : 1.0;
    py::array r_in = vectors_in(kName, "r", r);
    py::array v_in;
    if (plan.velocities) v_in = vectors_in(kName, "v", v);
    const Instants in = instants_of(kName, t, t2);

    auto leading = [](const py::array& a) {
        std::vector<py::ssize_t> s = shape_of(a);
        s.pop_back();
        return s;
    };
    std::vector<const char*> names = {"the instants", "r[..., :]"};
    std::vector<std::vector<py::ssize_t>> shapes = {in.shape, leading(r_in)};
    if (plan.velocities) {
        names.push_back("v[..., :]");
        shapes.push_back(leading(v_in));
    }
    const std::vector<py::ssize_t> shape = broadcast_shape(kName, names, shapes);
    const std::size_t size = size_of(shape);
    const py::array r_buf = contiguous(r_in, with_axes(shape, {3}), "float64");
    py::array v_buf;
    if (plan.velocities) v_buf = contiguous(v_in, with_axes(shape, {3}), "float64");
    py::array_t<double> r_out = new_array<double>(with_axes(shape, {3}));
    py::array_t<double> v_out;
    if (plan.velocities) v_out = new_array<double>(with_axes(shape, {3}));

    const double* rp = static_cast<const double*>(r_buf.data());
    const double* vp = plan.velocities ? static_cast<const double*>(v_buf.data()) : nullptr;
    double* rq = r_out.mutable_data();
    double* vq = plan.velocities ? v_out.mutable_data() : nullptr;
    // The rotations with velocities use only steps between the two frames too.
    const Derivation what = derivation_for(plan.from, plan.to);
    if (in.shape == shape) {
        // One instant per vector: each block's rotations used at once.
        for_each_block_of_records(kName, in, what, [&](std::size_t first, std::size_t n, const DateTime* recs) {
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t k = first + i;
                const VectorRotation rot = vector_rotation(recs[i], plan);
                apply(rot, plan, rp + 3 * k, vp ? vp + 3 * k : nullptr, rq + 3 * k, vq ? vq + 3 * k : nullptr);
            }
        });
    } else {
        // Fewer instants than vectors: each instant's rotations once, then
        // every vector with those of its instant.
        std::vector<VectorRotation> rotations(in.size);
        for_each_block_of_records(kName, in, what, [&](std::size_t first, std::size_t n, const DateTime* recs) {
            for (std::size_t i = 0; i < n; ++i) rotations[first + i] = vector_rotation(recs[i], plan);
        });
        py::module_ np = numpy();
        const py::array index = contiguous(
            np.attr("arange")(in.size, "dtype"_a = "int64").attr("reshape")(py::tuple(py::cast(in.shape))), shape,
            "int64");
        const std::int64_t* idx = static_cast<const std::int64_t*>(index.data());
        py::gil_scoped_release unlocked;
        for (std::size_t k = 0; k < size; ++k) {
            apply(rotations[static_cast<std::size_t>(idx[k])], plan, rp + 3 * k, vp ? vp + 3 * k : nullptr,
                  rq + 3 * k, vq ? vq + 3 * k : nullptr);
        }
    }
    if (!plan.velocities) return std::move(r_out);
    return py::make_tuple(r_out, v_out);
}

// ---- Docstrings -----------------------------------------------------------

constexpr const char* kInstantsDoc = R"(
t, t2
    The instants, in one of three forms:

    - t alone, UTC Julian dates (float64 array-like of any shape): each
      instant is the one tellurix.jd_to_datetime(t) makes, with its
      seconds truncated to the nanosecond;
    - t and t2, a two-part UTC Julian date t + t2 in any split (SGP4's
      jd, fr; ERFA's 2400000.5, mjd), broadcast together: each instant is
      the nanosecond nearest the exact sum, halfway cases to the even
      nanosecond (so (jd, 0.0) may be 1 ns from jd alone);
    - t alone, a numpy.datetime64 array of any unit, UTC counted as POSIX
      time (no 23:59:60), converted exactly (units finer than a
      nanosecond to the nearest nanosecond).

    Each instant is then tellurix.DateTime of its calendar fields, and
    every value below has the bits that DateTime gives.)";

}  // namespace

PYBIND11_MODULE(tellurix_np, m) {
    m.doc() =
        "NumPy arrays in, NumPy arrays out: tellurix's time scales, Earth-rotation angles and frame rotations "
        "for any number of instants at once, with the bits tellurix.DateTime gives each of them.";

    py::class_<Quantities>(m, "Quantities", py::dynamic_attr(), py::module_local(),
                           "Every derived quantity of a set of instants, one array per name: q.gast or "
                           "q['gast'].")
        .def(
            "__getitem__",
            [](py::object self, const std::string& name) -> py::object {
                for (const auto& f : kDoubleFields) {
                    if (name == f.name) return self.attr(f.name);
                }
                for (const auto& f : kIntFields) {
                    if (name == f.name) return self.attr(f.name);
                }
                throw py::key_error(name);
            },
            py::arg("name"))
        .def(
            "keys",
            [](py::object) {
                py::list names;
                for (const auto& f : kDoubleFields) names.append(f.name);
                for (const auto& f : kIntFields) names.append(f.name);
                return names;
            },
            "The names of the quantities, in a fixed order.")
        .def("__iter__", [](py::object self) { return self.attr("keys")().attr("__iter__")(); })
        .def("__len__", [](py::object) { return kDoubleCount + kIntCount; })
        .def("__contains__",
             [](py::object self, py::object name) { return self.attr("keys")().contains(name); })
        .def("__repr__", [](py::object self) {
            return "<tellurix_np.Quantities of shape " +
                   py::str(self.attr("jd_utc").attr("shape")).cast<std::string>() + ": " +
                   py::str(", ").attr("join")(self.attr("keys")()).cast<std::string>() + ">";
        });

    m.def("derive", &derive, py::arg("t"), py::arg("t2") = py::none(),
          (std::string(R"(Every derived quantity of the instants, as arrays of their (broadcast) shape.

Returns a Quantities object holding, by name as attributes and items:
jd_utc, jd_ut1, jd_tai, jd_tt, mjd_utc, mjd_ut1, mjd_tai, mjd_tt (days),
t_tt (Julian centuries of TT from J2000.0), gmst, gast, dpsi, deps,
mean_obliquity (rad), px, py (arcsec), tai_minus_utc, ut1_minus_utc (s):
float64; and the normalised calendar fields year, month, day, hour,
minute, second, nanosecond: int32.

Parameters
----------)") + kInstantsDoc)
              .c_str());
    m.def("matrix", &matrix, py::arg("frm"), py::arg("to"), py::arg("t"), py::arg("t2") = py::none(),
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
    Names of the two frames.)") + kInstantsDoc)
              .c_str());
    m.def("transform", &transform, py::arg("r"), py::arg("frm"), py::arg("to"), py::arg("t"),
          py::arg("t2") = py::none(), py::kw_only(), py::arg("v") = py::none(),
          (std::string(R"(Positions (and velocities) taken from frame frm to frame to.

r_to = M @ r_from with M = matrix(frm, to, t, t2), each element summed in
the order of its terms.  Between an Earth-fixed frame ('itrf', 'gtod') and
an inertial one ('teme', 'tod', 'mod', 'j2000') the velocities include the
Earth's rotation: v_gtod = R @ v_teme - omega x r_gtod and the reverse,
omega = 7.292115146706979e-5 rad/s about the z axis of GTOD.  Precession,
nutation and polar motion are taken as fixed over the instant.

Returns r_to, or (r_to, v_to) when v is given: new float64 arrays of the
broadcast shape of the instants and the vectors, with a last axis of 3.
The inputs are not changed.

Parameters
----------
r
    Positions, shape (..., 3), in any unit of length.
frm, to
    Names of the two frames: 'itrf', 'gtod', 'teme', 'tod', 'mod', 'j2000'.)") +
           kInstantsDoc + R"(
v
    Velocities, shape (..., 3), in the unit of r per second (keyword only).)")
              .c_str());
    py::tuple frames(tellurix::kFrameCount);
    for (int k = 0; k < tellurix::kFrameCount; ++k) frames[k] = kFrameNames[k];
    m.attr("FRAMES") = frames;
    m.attr("EARTH_ROTATION_RATE") = kEarthRotationRadPerS;
}
