// tellurix_np.build_info(): what this build is and which vector path the
// running processor takes, for bug reports and for checking a wheel.  The
// compiler, the C++ standard library and the glibc the build links against
// are the preprocessor's facts of this very build; the vector path is asked
// of the same run-time dispatch the pipeline uses.

#include <pybind11/pybind11.h>

#include <cstdlib>  // any C library header brings glibc's version macros
#include <string>

#include "../time/cpu_dispatch.hpp"
#include "module_parts.hpp"

namespace py = pybind11;

namespace tellurix::arrays {

namespace {

#define TELLURIX_STR2(x) #x
#define TELLURIX_STR(x) TELLURIX_STR2(x)

constexpr const char* kCompiler =
#if defined(__clang__)
    "clang";
#elif defined(__GNUC__)
    "gcc";
#else
    "unknown";
#endif

constexpr const char* kCompilerVersion =
#if defined(__clang__)
    TELLURIX_STR(__clang_major__) "." TELLURIX_STR(__clang_minor__) "." TELLURIX_STR(__clang_patchlevel__);
#elif defined(__GNUC__)
    TELLURIX_STR(__GNUC__) "." TELLURIX_STR(__GNUC_MINOR__) "." TELLURIX_STR(__GNUC_PATCHLEVEL__);
#else
    "unknown";
#endif

// libc++'s _LIBCPP_VERSION is MMmmpp (LLVM 17 on) or MMmpp (before).
std::string cxx_library() {
#if defined(_LIBCPP_VERSION)
    const long v = _LIBCPP_VERSION;
    const long major = v >= 100000 ? v / 10000 : v / 1000;
    const long minor = v >= 100000 ? v / 100 % 100 : v / 100 % 10;
    return "libc++ " + std::to_string(major) + "." + std::to_string(minor);
#elif defined(__GLIBCXX__)
    return "libstdc++ " TELLURIX_STR(_GLIBCXX_RELEASE) " (" TELLURIX_STR(__GLIBCXX__) ")";
#else
    return "unknown";
#endif
}

constexpr const char* kGlibc =
#if defined(__GLIBC__)
    TELLURIX_STR(__GLIBC__) "." TELLURIX_STR(__GLIBC_MINOR__);
#else
    "none";
#endif

py::dict build_info() {
    py::dict info;
    info["compiler"] = kCompiler;
    info["compiler_version"] = kCompilerVersion;
    info["cxx_library"] = cxx_library();
    info["glibc"] = kGlibc;
    info["vector_path"] = pipeline_vector_path();
    return info;
}

}  // namespace

void register_build_info(py::module_& m) {
    m.def("build_info", &build_info,
          R"(What this build of tellurix is and what it runs.

Returns
-------
dict
    compiler and compiler_version; cxx_library (libstdc++ for the GCC
    build, libc++ linked in for the portable wheel); glibc, the version
    the build was made against (no newer one is needed); vector_path,
    the pipeline the running processor takes: 'avx2' where it has AVX2,
    else 'baseline' (two lanes of SSE2).

Examples
--------
>>> import tellurix_np as tn
>>> sorted(tn.build_info())
['compiler', 'compiler_version', 'cxx_library', 'glibc', 'vector_path'])");
}

}  // namespace tellurix::arrays
