# Portable Linux build: zig's clang and libc++ against glibc 2.17, so that the
# modules load on every x86-64 Linux since 2012 (manylinux2014) whatever the
# building machine's glibc.  Chosen by -DTELLURIX_PORTABLE=ON (CMakeLists.txt)
# or given directly as -DCMAKE_TOOLCHAIN_FILE.
#
# zig comes from the `ziglang` package of the Python that builds the module
# (scikit-build-core passes Python_EXECUTABLE), else from `zig` on PATH, or
# from -DTELLURIX_ZIG=/path/to/zig.
#
# What the flags are for:
#   -target x86_64-linux-gnu.2.17
#       link against glibc 2.17's symbol versions (zig carries the stubs).
#   -rtlib=none + GCC's libgcc.a
#       zig's own runtime library answers __builtin_cpu_supports("avx2")
#       with false on every processor, and brings its own sin, cos and fmod
#       (ports of musl's), which would replace glibc's and change results in
#       the last bit.  GCC's libgcc.a has a working processor check, defines
#       no libm function, and its symbols are hidden and need nothing newer
#       from glibc.
#   -Wl,-z,lazy
#       zig links with immediate binding; a module loaded into another minor
#       version of CPython must fail with pybind11's version message, not on
#       an undefined interpreter symbol at load time.
#   -fno-math-errno
#       lets clang merge sin and cos of one angle into one sincos call, as
#       GCC does; glibc's sincos gives the bits of its sin and cos.
# libc++ is linked statically and hidden by zig: the modules need nothing of
# the system's C++ library.
cmake_minimum_required(VERSION 3.18)

set(TELLURIX_GLIBC 2.17 CACHE STRING "The oldest glibc the portable build links against")
# The compiler checks (try_compile, check_ipo_supported) read this file
# again in projects of their own: they get what the first reading found,
# through the environment of this CMake process.
foreach(_var TELLURIX_ZIG TELLURIX_LIBGCC)
  if(NOT ${_var} AND DEFINED ENV{${_var}})
    set(${_var} "$ENV{${_var}}")
  endif()
endforeach()

if(NOT TELLURIX_ZIG)
  if(Python_EXECUTABLE)
    execute_process(
      COMMAND "${Python_EXECUTABLE}" -c "import os, ziglang; print(os.path.join(os.path.dirname(ziglang.__file__), 'zig'))"
      OUTPUT_VARIABLE _zig OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT _zig OR NOT EXISTS "${_zig}")
    find_program(_zig zig)
  endif()
  if(NOT _zig)
    message(FATAL_ERROR "zig not found: `pip install ziglang` into the building Python, or -DTELLURIX_ZIG=/path/to/zig")
  endif()
  set(TELLURIX_ZIG "${_zig}" CACHE FILEPATH "zig, whose clang and libc++ build the portable modules")
endif()

if(NOT TELLURIX_LIBGCC)
  execute_process(COMMAND gcc -print-libgcc-file-name
    OUTPUT_VARIABLE _libgcc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT _libgcc OR NOT EXISTS "${_libgcc}")
    message(FATAL_ERROR "GCC's libgcc.a not found (gcc -print-libgcc-file-name): install gcc or pass -DTELLURIX_LIBGCC=")
  endif()
  set(TELLURIX_LIBGCC "${_libgcc}" CACHE FILEPATH "GCC's static runtime library, linked instead of zig's")
endif()

# zig's compiler, archiver and ranlib under the names CMake expects of
# programs (the archiver and ranlib read LLVM bitcode, which link-time
# optimisation puts in the archive).  The compiler is a program of its own
# name so that a compiler cache (CMAKE_CXX_COMPILER_LAUNCHER=ccache) can
# tell it for a clang and hash it by its content, which names zig's version.
set(_tools "${CMAKE_BINARY_DIR}/zig-tools")
execute_process(COMMAND "${TELLURIX_ZIG}" version OUTPUT_VARIABLE _zig_version OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(_tool ar ranlib c++)
  set(_name ${_tool})
  if(_tool STREQUAL "c++")
    set(_name clang++)
  endif()
  file(WRITE "${_tools}/${_name}" "#!/bin/sh\n# zig ${_zig_version}\nexec \"${TELLURIX_ZIG}\" ${_tool} \"$@\"\n")
  file(CHMOD "${_tools}/${_name}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

set(ENV{TELLURIX_ZIG} "${TELLURIX_ZIG}")
set(ENV{TELLURIX_LIBGCC} "${TELLURIX_LIBGCC}")

set(CMAKE_CXX_COMPILER "${_tools}/clang++")
# Given as the compiler's target, CMake identifies the compiler by compiling
# alone; and the checks build static libraries.  Each program linked would
# make zig build libc++ (minutes, on one core) for that link's flags: the
# modules' link is then the only one.
set(CMAKE_CXX_COMPILER_TARGET x86_64-linux-gnu.${TELLURIX_GLIBC})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_AR "${_tools}/ar" CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB "${_tools}/ranlib" CACHE FILEPATH "" FORCE)
set(CMAKE_CXX_COMPILER_AR "${_tools}/ar" CACHE FILEPATH "" FORCE)
set(CMAKE_CXX_COMPILER_RANLIB "${_tools}/ranlib" CACHE FILEPATH "" FORCE)

# -idirafter /usr/include: Debian's Python headers include the multiarch
# <x86_64-linux-gnu/pythonX.Y/pyconfig.h>, which zig does not search; after
# zig's own glibc 2.17 headers, so those keep coming first.
set(CMAKE_CXX_FLAGS_INIT "-fno-math-errno -idirafter /usr/include")
set(_link "-rtlib=none \"${TELLURIX_LIBGCC}\" -Wl,-z,lazy")
# The modules export their entry points and nothing else: libc++ gives its
# replaceable operators new and delete default visibility, which would put
# them in the modules' dynamic symbol tables.
file(WRITE "${_tools}/exports.map" "{ global: PyInit_*; local: *; };\n")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_link} -Wl,--version-script=\"${_tools}/exports.map\"")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_link}")
