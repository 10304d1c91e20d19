#include "python/ProbeResult.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/tarnprobe/JsonReport.h"
#include "tools/tarnprobe/JsonText.h"

namespace py = pybind11;

namespace {

// Builds the values as the report's events come: each one goes into the innermost open list,
// or into the innermost open dict under the last key.
class PythonValues final : public tarnprobe::ReportSink {
  public:
    void BeginObject() override { Open(py::dict()); }
    void EndObject() override { mOpen.pop_back(); }
    void BeginArray() override { Open(py::list()); }
    void EndArray() override { mOpen.pop_back(); }
    void Key(std::string_view name) override { mKey = Text(name); }
    void String(std::string_view text) override { Put(Text(text)); }
    void Integer(int64_t value) override { Put(py::int_(value)); }
    void Bool(bool value) override { Put(py::bool_(value)); }
    void Null() override { Put(py::none()); }

    py::object Result() { return std::move(mResult); }

  private:
    // The same text as a JSON string of the report decodes to.
    static py::str Text(std::string_view bytes) {
        for (size_t at = 0; at < bytes.size();) {
            size_t skip = 0;
            const size_t length = tarnprobe::ValidUtf8Sequence(bytes, at, &skip);
            if (length == 0) {
                const std::string valid = tarnprobe::ReplaceIllFormedUtf8(bytes);
                return py::str(valid.data(), valid.size());
            }
            at += length;
        }
        return py::str(bytes.data(), bytes.size());
    }

    void Put(py::object value) {
        if (mOpen.empty()) {
            mResult = std::move(value);
        } else if (PyDict_Check(mOpen.back().ptr())) {
            if (PyDict_SetItem(mOpen.back().ptr(), mKey.ptr(), value.ptr()) != 0) {
                throw py::error_already_set();
            }
        } else if (PyList_Append(mOpen.back().ptr(), value.ptr()) != 0) {
            throw py::error_already_set();
        }
    }

    void Open(py::object container) {
        Put(container);
        mOpen.push_back(std::move(container));
    }

    std::vector<py::object> mOpen;
    py::str mKey;
    py::object mResult;
};

}  // namespace

py::object ReportDict(const tarnprobe::Report& report) {
    PythonValues values;
    tarnprobe::WriteReport(report, &values);
    return values.Result();
}
