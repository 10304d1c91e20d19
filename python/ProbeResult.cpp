#include "python/ProbeResult.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// A new reference to the str of `bytes`, all of them below 0x80: the str the UTF-8 decoder
// makes of them, without decoding. The decoder's own shared strs of none or one character.
PyObject* NewAsciiText(std::string_view bytes) {
    if (bytes.size() <= 1) return NewText(bytes);
    PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(bytes.size()), 127);
    if (text != nullptr) std::memcpy(PyUnicode_1BYTE_DATA(text), bytes.data(), bytes.size());
    return text;
}

// The short texts that come again and again in reports ("eng", "text", "png", ...): one str
// for each, shared by the reports, instead of a new one each time. A text's bytes pick its
// place; a text that finds another in its place takes it. Used with the GIL held.
class ShortTexts {
  public:
    // A new reference.
    PyObject* Get(std::string_view bytes) {
        if (bytes.size() > kLongest) return NewAsciiText(bytes);
        uint32_t hash = 2166136261u;
        for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        PyObject*& kept = mKept[hash % kPlaces];
        if (kept != nullptr && static_cast<size_t>(PyUnicode_GET_LENGTH(kept)) == bytes.size() &&
            std::memcmp(PyUnicode_1BYTE_DATA(kept), bytes.data(), bytes.size()) == 0) {
            return Py_NewRef(kept);
        }
        PyObject* text = NewAsciiText(bytes);
        if (text == nullptr) return nullptr;
        Py_XSETREF(kept, Py_NewRef(text));
        return text;
    }

  private:
    static constexpr size_t kLongest = 16;
    static constexpr size_t kPlaces = 128;
    PyObject* mKept[kPlaces] = {};  // strong references, all of ASCII strs
};

ShortTexts& Shorts() {
    static ShortTexts* shorts = new ShortTexts();  // outlives the interpreter's last report
    return *shorts;
}

// The member names of reports, made once: the same few dozen come in every report. Used with
// the GIL held, which keeps it to one thread at a time.
class MemberNames {
  public:
    // A borrowed reference, or null with the Python error set. `where` is where the report's
    // writer had the name: the layout's names are literals, so where a name lay says which
    // one it most likely is, and one comparison confirms it without hashing its text.
    PyObject* Get(std::string_view name, const char* where) {
        Recent& recent = mRecent[(reinterpret_cast<uintptr_t>(where) >> 3) % kRecent];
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

// Makes the values of the events in one pass: each one goes into the innermost open list, or
// into the innermost open dict under the last key. A list is made at its size and filled in
// place.
class PythonValues {
  public:
    explicit PythonValues(const tarnpython::ReportEvents& events)
        : mEvents(events), mNames(Names()), mShorts(Shorts()) {}
    ~PythonValues() {
        Py_XDECREF(mResult);
        mNames.DropSpares();
    }

    py::object Make() {
        using Kind = tarnpython::ReportEvent::Kind;
        for (const tarnpython::ReportEvent& event : mEvents.events()) {
            switch (event.kind) {
                case Kind::kObject:
                    Open(PyDict_New(), false);
                    break;
                case Kind::kArray:
                    Open(PyList_New(static_cast<Py_ssize_t>(event.count)), true);
                    break;
                case Kind::kEnd:
                    mOpen.pop_back();
                    break;
                case Kind::kKey:
                    mKey = mNames.Get(mEvents.TextOf(event), event.where);
                    if (mKey == nullptr) throw py::error_already_set();
                    break;
                case Kind::kAsciiText:
                    Put(mShorts.Get(mEvents.TextOf(event)));
                    break;
                case Kind::kText:
                    Put(NewText(mEvents.TextOf(event)));
                    break;
                case Kind::kInteger:
                    Put(PyLong_FromLongLong(event.number));
                    break;
                case Kind::kTrue:
                    Put(Py_NewRef(Py_True));
                    break;
                case Kind::kFalse:
                    Put(Py_NewRef(Py_False));
                    break;
                case Kind::kNull:
                    Put(Py_NewRef(Py_None));
                    break;
            }
        }
        PyObject* result = mResult;
        mResult = nullptr;
        return py::reinterpret_steal<py::object>(result);
    }

  private:
    struct OpenContainer {
        PyObject* container;  // borrowed: its dict or list, or mResult, owns it
        Py_ssize_t filled;    // the values a list holds so far
        bool list;
    };

    // Takes the new reference `value`.
    void Put(PyObject* value) {
        if (value == nullptr) throw py::error_already_set();
        if (mOpen.empty()) {
            mResult = value;
            return;
        }
        OpenContainer& open = mOpen.back();
        if (open.list) {
            if (open.filled >= PyList_GET_SIZE(open.container)) {
                Py_DECREF(value);
                throw std::logic_error("a report array with more values than it counted");
            }
            PyList_SET_ITEM(open.container, open.filled++, value);
            return;
        }
        const int failed = PyDict_SetItem(open.container, mKey, value);
        Py_DECREF(value);
        if (failed != 0) throw py::error_already_set();
    }

    void Open(PyObject* container, bool list) {
        Put(container);
        mOpen.push_back({container, 0, list});
    }

    const tarnpython::ReportEvents& mEvents;
    MemberNames& mNames;
    ShortTexts& mShorts;
    std::vector<OpenContainer> mOpen;
    PyObject* mKey = nullptr;  // borrowed from the member names
    PyObject* mResult = nullptr;
};

}  // namespace

py::object ReportDict(const tarnpython::ReportEvents& events) {
    return PythonValues(events).Make();
}
