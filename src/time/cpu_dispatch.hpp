// Compiler attributes for the per-instant pipeline: full inlining, and an
// AVX2 build of it chosen at run time on x86-64 (GCC and Clang).
#pragma once

#if defined(__GNUC__)
#define TELLURIX_ALWAYS_INLINE inline __attribute__((always_inline))
#define TELLURIX_FLATTEN __attribute__((flatten))
#else
#define TELLURIX_ALWAYS_INLINE inline
#define TELLURIX_FLATTEN
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#define TELLURIX_X86_DISPATCH 1
#else
#define TELLURIX_X86_DISPATCH 0
#endif
