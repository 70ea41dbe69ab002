// Compiler attributes for the update pipeline: full inlining, and an AVX2
// build of it chosen at run time on x86-64 (GCC and Clang).
#pragma once

// TELLURIX_INLINE_LAMBDA goes after a lambda's parameter list: Clang's
// flatten inlines only direct calls of the flattened function, not through
// lambdas and templates, so the pipeline's own lambdas and helpers are
// marked always_inline as well.
// TELLURIX_COLD marks the function that builds and throws the message of a
// check, so that the check itself inlines into the pipeline (Clang's flatten
// would otherwise leave the whole checking function out of line).
#if defined(__GNUC__)
#define TELLURIX_ALWAYS_INLINE inline __attribute__((always_inline))
#define TELLURIX_INLINE_LAMBDA __attribute__((always_inline))
#define TELLURIX_FLATTEN __attribute__((flatten))
#define TELLURIX_COLD __attribute__((noinline, cold))
#else
#define TELLURIX_ALWAYS_INLINE inline
#define TELLURIX_INLINE_LAMBDA
#define TELLURIX_FLATTEN
#define TELLURIX_COLD
#endif

// Only in optimised builds: the four-lane code relies on being inlined into
// the AVX2 functions, which an unoptimised build does not do, and its
// 256-bit vectors would then be passed between functions built with and
// without AVX.  Not in a build pinned to the baseline (the CMake option
// TELLURIX_BASELINE_ONLY defines TELLURIX_BASELINE_ONLY=1), which holds no
// AVX2 build and so runs the two-lane one on every processor, e.g. to test
// it on a machine with AVX2.
#ifndef TELLURIX_BASELINE_ONLY
#define TELLURIX_BASELINE_ONLY 0
#endif
#if defined(__GNUC__) && defined(__x86_64__) && defined(__OPTIMIZE__) && !TELLURIX_BASELINE_ONLY
#define TELLURIX_X86_DISPATCH 1
#define TELLURIX_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define TELLURIX_X86_DISPATCH 0
#endif

#if TELLURIX_X86_DISPATCH
namespace tellurix {

// Whether the processor has AVX2, asked once.
inline bool cpu_has_avx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

}  // namespace tellurix

// Calls NAME_avx2(ARGS...) where the processor has AVX2, else
// NAME_baseline(ARGS...): the two builds of one function.
#define TELLURIX_CALL_BEST_BUILD(name, ...) \
    (::tellurix::cpu_has_avx2() ? name##_avx2(__VA_ARGS__) : name##_baseline(__VA_ARGS__))
#else
#define TELLURIX_CALL_BEST_BUILD(name, ...) name##_baseline(__VA_ARGS__)
#endif

namespace tellurix {

// The vector build of the pipeline this processor runs, chosen as
// TELLURIX_CALL_BEST_BUILD chooses it: "avx2" or "baseline".
inline const char* pipeline_vector_path() {
#if TELLURIX_X86_DISPATCH
    return cpu_has_avx2() ? "avx2" : "baseline";
#else
    return "baseline";
#endif
}

}  // namespace tellurix
