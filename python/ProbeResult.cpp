#include "python/ProbeResult.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/tarnprobe/JsonReport.h"
#include "tools/tarnprobe/JsonText.h"

namespace py = pybind11;

namespace {

// A new reference to `bytes` as a str: the text a JSON string of the report decodes to.
PyObject* NewText(std::string_view bytes) {
    PyObject* text =
        PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), nullptr);
    if (text != nullptr || !PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) return text;
    // Python's strict decoder refuses exactly what is not well-formed UTF-8.
    PyErr_Clear();
    const std::string valid = tarnprobe::ReplaceIllFormedUtf8(bytes);
    return PyUnicode_DecodeUTF8(valid.data(), static_cast<Py_ssize_t>(valid.size()), nullptr);
}

// The member names of reports, made once: the same few dozen come in every report. Used with
// the GIL held, which keeps it to one thread at a time.
class MemberNames {
  public:
    // A borrowed reference, or null with the Python error set.
    PyObject* Get(std::string_view name) {
        // The layout's names are literals: where a name lies says which one it most likely
        // is, and one comparison confirms it without hashing its text.
        Recent& recent = mRecent[(reinterpret_cast<uintptr_t>(name.data()) >> 3) % kRecent];
        if (recent.name == name && recent.text != nullptr) return recent.text;
        const auto found = mNames.find(name);
        if (found != mNames.end()) {
            recent = {found->first, found->second};
            return found->second;
        }
        PyObject* text = NewText(name);
        if (text == nullptr || mNames.size() >= kMostNames) {
            mSpare.push_back(text);  // released once this report is made: its dict holds it
            return text;
        }
        PyUnicode_InternInPlace(&text);
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);  // lives as long as `text`
        if (utf8 == nullptr || static_cast<size_t>(size) != name.size()) {
            mSpare.push_back(text);
            return utf8 == nullptr ? nullptr : text;
        }
        mNames.emplace(std::string_view(utf8, name.size()), text);  // never released
        return text;
    }

    // Releases the names made for one report only.
    void DropSpares() {
        for (PyObject* text : mSpare) Py_XDECREF(text);
        mSpare.clear();
    }

  private:
    // The layout's names and the standard keys' are far fewer; names past these (keys asked
    // for by number, any number of them) are made afresh for each report.
    static constexpr size_t kMostNames = 1024;
    static constexpr size_t kRecent = 256;
    struct Recent {
        std::string_view name;  // the text of one of mNames
        PyObject* text = nullptr;
    };
    Recent mRecent[kRecent];
    std::unordered_map<std::string_view, PyObject*> mNames;
    std::vector<PyObject*> mSpare;
};

MemberNames& Names() {
    static MemberNames* names = new MemberNames();  // outlives the interpreter's last report
    return *names;
}

// Builds the values as the report's events come: each one goes into the innermost open list,
// or into the innermost open dict under the last key.
class PythonValues final : public tarnprobe::ReportSink {
  public:
    ~PythonValues() override {
        Py_XDECREF(mResult);
        Names().DropSpares();
    }

    void BeginObject() override { Open(PyDict_New()); }
    void EndObject() override { mOpen.pop_back(); }
    void BeginArray() override { Open(PyList_New(0)); }
    void EndArray() override { mOpen.pop_back(); }
    void Key(std::string_view name) override {
        mKey = Names().Get(name);
        if (mKey == nullptr) throw py::error_already_set();
    }
    void String(std::string_view text) override { Put(NewText(text)); }
    void Integer(int64_t value) override { Put(PyLong_FromLongLong(value)); }
    void Bool(bool value) override { Put(PyBool_FromLong(value)); }
    void Null() override {
        Py_INCREF(Py_None);
        Put(Py_None);
    }

    py::object Result() {
        PyObject* result = mResult;
        mResult = nullptr;
        return py::reinterpret_steal<py::object>(result);
    }

  private:
    // Takes the new reference `value`.
    void Put(PyObject* value) {
        if (value == nullptr) throw py::error_already_set();
        if (mOpen.empty()) {
            mResult = value;
            return;
        }
        PyObject* container = mOpen.back();
        const int failed = PyDict_Check(container) ? PyDict_SetItem(container, mKey, value)
                                                   : PyList_Append(container, value);
        Py_DECREF(value);
        if (failed != 0) throw py::error_already_set();
    }

    void Open(PyObject* container) {
        Put(container);  // the dict or list holding it, or mResult, owns it from here
        mOpen.push_back(container);
    }

    std::vector<PyObject*> mOpen;  // borrowed
    PyObject* mKey = nullptr;      // borrowed from the member names
    PyObject* mResult = nullptr;
};

}  // namespace

py::object ReportDict(const tarnprobe::Report& report) {
    PythonValues values;
    tarnprobe::WriteReport(report, &values);
    return values.Result();
}
