// The Python module: probe(), which returns the same report as `tarnprobe -f json`, and the
// Retriever (python/PyRetriever.cpp).
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "python/GilHandOver.h"
#include "python/PathArgument.h"
#include "python/ProbeResult.h"
#include "python/PyRetriever.h"
#include "python/RetrieverSettings.h"
#include "tools/tarnprobe/DeviceLanguage.h"
#include "tools/tarnprobe/IconPng.h"
#include "tools/tarnprobe/JsonReport.h"
#include "tools/tarnprobe/Probe.h"
#include "tools/tarnprobe/ProbeLog.h"
#include "tools/tarnprobe/ReportWriters.h"

namespace py = pybind11;

namespace tarnpython {

// One instance for the whole process, made on first use, because the properties it guards are
// process-wide. A second instance would have its own mutex and would not hold off the first.
RetrieverSettings& Settings() {
    static RetrieverSettings settings;
    return settings;
}

// None gives the default of tarnprobe: the shell's language, else English.
std::string LanguageChoice(const py::object& language) {
    std::string source;
    if (language.is_none()) return tarnprobe::DefaultDeviceLanguage(&source);
    std::string code = py::cast<std::string>(language);
    // The string "none" and Python's None differ: the string asks for no device language, None for
    // the default. The cast reads a Python object, so callers must hold the GIL here.
    return code == "none" ? std::string() : code;
}

}  // namespace tarnpython

namespace {

using tarnpython::LanguageChoice;
using tarnpython::RetrieverSettings;
using tarnpython::Settings;

py::object Probe(const std::string& path, const py::object& language, bool allTracks) {
    const RetrieverSettings::Choice choice{LanguageChoice(language), allTracks};
    tarnpython::ThreadReportEvents threadEvents;
    tarnpython::ReportEvents& events = threadEvents.events();
    {
        // The whole probe without the GIL: the parse, the report and its events, and freeing
        // the report.
        tarnpython::ReleasedGil released;
        const tarnprobe::Report report = Settings().With(
            choice, [&] { return tarnprobe::ProbeFile(path, tarnprobe::ProbeOptions()).report; });
        tarnprobe::WriteReport(report, &events);
    }
    return ReportDict(events);
}

}  // namespace

PYBIND11_MODULE(_tarnmetadata, module) {
    module.doc() = "Reads the metadata of Tarn video files (see the package tarnmetadata).";
    module.attr("__version__") = TARN_VERSION;
    // The library's log lines go to the report of the probe that logged them, as in tarnprobe.
    tarnprobe::InstallLogSink();

    module.def(
        "_icon_png",
        [](uint32_t width, uint32_t height, const py::buffer& pixels) -> py::object {
            // The icon's own pixels (a bytes-like view of the decoded frame), not a copy.
            const py::buffer_info view = pixels.request();
            std::vector<uint8_t> png;
            if (!tarnprobe::EncodeIconPng(width, height, static_cast<const uint8_t*>(view.ptr),
                                          static_cast<size_t>(view.size * view.itemsize), &png)) {
                return py::none();
            }
            return py::bytes(reinterpret_cast<const char*>(png.data()), png.size());
        },
        "The PNG of an RGB 5-6-5 picture, as tarnprobe --icon writes it.");
    module.def(
        "probe",
        [](const py::object& path, const py::object& language, bool allTracks) {
            return Probe(tarnpython::FsPath(path), language, allTracks);
        },
        py::arg("path"), py::arg("language") = py::none(), py::arg("all_tracks") = false,
        R"(The report of `tarnprobe -f json` for one file, as a dictionary.

path is a str, bytes or os.PathLike; a file that cannot be read or is refused gives a report
with "accepted": False. language and all_tracks are those of Retriever.)");

    tarnpython::BindRetriever(module);
}
