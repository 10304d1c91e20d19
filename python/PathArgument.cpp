#include "python/PathArgument.h"

#include <cerrno>
#include <cstring>

namespace py = pybind11;

namespace tarnpython {

std::string FsPath(const py::handle& path) {
    // What os.fsencode does (os.fspath, then the file system encoding with its error handler),
    // refusing a NUL on the way, without calling into Python.
    PyObject* encoded = nullptr;
    if (PyUnicode_FSConverter(path.ptr(), &encoded) == 0) throw py::error_already_set();
    const py::bytes bytes = py::reinterpret_steal<py::bytes>(encoded);
    return std::string(PyBytes_AS_STRING(bytes.ptr()),
                       static_cast<size_t>(PyBytes_GET_SIZE(bytes.ptr())));
}

void RaiseOSError(int error, const py::handle& path) {
    errno = error;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path.ptr());
    throw py::error_already_set();
}

void RaiseOSErrorForDescriptor(int error, int fd) {
    py::object type = py::reinterpret_borrow<py::object>(PyExc_OSError);
    const std::string text =
        std::strerror(error) + std::string(" (descriptor ") + std::to_string(fd) + ")";
    // OSError(errno, text) picks the subclass of the errno, as the system calls' errors do.
    py::object raised = type(error, text);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(raised.ptr())), raised.ptr());
    throw py::error_already_set();
}

}  // namespace tarnpython
