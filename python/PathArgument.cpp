#include "python/PathArgument.h"

#include <cerrno>
#include <cstring>

namespace py = pybind11;

namespace tarnpython {

std::string FsPath(const py::handle& path) {
    py::object encoded = py::module_::import("os").attr("fsencode")(path);
    std::string bytes = py::cast<std::string>(encoded);
    if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return bytes;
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
