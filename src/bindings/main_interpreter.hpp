// TELLURIX_MODULE(name, m): pybind11's PYBIND11_MODULE(name, m) for a
// module that initialises in the main interpreter only.
//
// pybind11's module initialisation takes the interpreter lock through
// PyGILState_Ensure, which knows one thread state per thread, the main
// interpreter's: called from a sub-interpreter it waits for a lock its own
// thread holds, for ever.  So the entry refuses a sub-interpreter with an
// ImportError before pybind11 runs (after pybind11's check of the
// interpreter's version, which must come before any other call of the C
// API: tests/test_interpreter_version.py).
//
// A sub-interpreter that imports the module after the main interpreter did
// is refused too: CPython gives a single-phase module whose definition says
// m_size == -1 a copy of its first dictionary without calling the entry
// again (so the copy would run, and hang, in the sub-interpreter), and
// calls the entry again when m_size >= 0.  The definition is made with -1
// (pybind11's create_extension_module) and set to 0 once the module is
// made; the entry then gives the main interpreter the module it made (the
// types are registered once), and every sub-interpreter the ImportError.
// On CPython 3.12 and later an isolated sub-interpreter (its own lock)
// refuses a single-phase module itself, before the entry.
#pragma once

#include <pybind11/pybind11.h>

namespace tellurix::bindings {

// Whether this thread runs the main interpreter; if not, an ImportError
// that says so is set.
inline bool in_main_interpreter(const char* module_name) {
    if (PyInterpreterState_Get() == PyInterpreterState_Main()) return true;
    PyErr_Format(PyExc_ImportError, "%s cannot be imported in a sub-interpreter; import it in the main interpreter",
                 module_name);
    return false;
}

}  // namespace tellurix::bindings

#define TELLURIX_MODULE(name, variable)                                                                    \
    static ::pybind11::module_::module_def PYBIND11_CONCAT(tellurix_module_def_, name);                    \
    static void PYBIND11_CONCAT(tellurix_init_, name)(::pybind11::module_&);                               \
    extern "C" PYBIND11_EXPORT PyObject* PYBIND11_CONCAT(PyInit_, name)() {                                \
        PYBIND11_CHECK_PYTHON_VERSION                                                                      \
        if (!::tellurix::bindings::in_main_interpreter(PYBIND11_TOSTRING(name))) return nullptr;           \
        static PyObject* made = nullptr; /* a strong reference: the module lives as long as the process */ \
        if (made != nullptr) {                                                                             \
            Py_INCREF(made);                                                                               \
            return made;                                                                                   \
        }                                                                                                  \
        PYBIND11_ENSURE_INTERNALS_READY                                                                    \
        auto m = ::pybind11::module_::create_extension_module(PYBIND11_TOSTRING(name), nullptr,            \
                                                              &PYBIND11_CONCAT(tellurix_module_def_, name)); \
        try {                                                                                              \
            PYBIND11_CONCAT(tellurix_init_, name)(m);                                                      \
        }                                                                                                  \
        PYBIND11_CATCH_INIT_EXCEPTIONS                                                                     \
        PYBIND11_CONCAT(tellurix_module_def_, name).m_size = 0;                                            \
        made = m.inc_ref().ptr();                                                                          \
        return m.release().ptr();                                                                          \
    }                                                                                                      \
    void PYBIND11_CONCAT(tellurix_init_, name)(::pybind11::module_ & (variable))
