// The Python module: a Retriever object over the library's interface, and probe(), which
// returns the same report as `tarnprobe -f json`.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "atoms/ResultCodes.h"
#include "base/TarnTypes.h"
#include "base/platform/VideoFrame.h"
#include "python/ProbeResult.h"
#include "retriever/MetadataKeys.h"
#include "retriever/TarnHostHooks.h"
#include "retriever/TarnMetadataRetriever.h"
#include "retriever/TarnMetadataRetrieverInterface.h"
#include "tools/tarnprobe/DeviceLanguage.h"
#include "tools/tarnprobe/IconPng.h"
#include "tools/tarnprobe/JsonReport.h"
#include "tools/tarnprobe/Probe.h"
#include "tools/tarnprobe/ProbeLog.h"
#include "tools/tarnprobe/ReportWriters.h"

namespace py = pybind11;

namespace {

using Interface = TARN::TarnMetadataRetrieverInterface;

// The library reads its settings from process-wide properties when a retriever is created.
// Creations that need other settings than the current ones wait for the retrievers being
// created with the current ones; everything after creation runs without the lock.
class RetrieverSettings {
  public:
    struct Choice {
        std::string language;  // "" for no device language
        bool allTracks;
        bool operator==(const Choice& other) const {
            return language == other.language && allTracks == other.allTracks;
        }
    };

    template <typename Create>
    auto With(const Choice& choice, Create create) {
        for (;;) {
            {
                std::shared_lock<std::shared_mutex> shared(mutex_);
                if (applied_ && current_ == choice) return create();
            }
            std::unique_lock<std::shared_mutex> exclusive(mutex_);
            TARN::setProperty("persist.sys.language", choice.language.c_str());
            TARN::setProperty("debug.libtarnengine.filteraudio", choice.allTracks ? "0" : "1");
            current_ = choice;
            applied_ = true;
        }
    }

  private:
    std::shared_mutex mutex_;
    Choice current_{"", false};
    bool applied_ = false;
};

RetrieverSettings& Settings() {
    static RetrieverSettings settings;
    return settings;
}

// None gives the default of tarnprobe: the shell's language, else English.
std::string LanguageChoice(const py::object& language) {
    std::string source;
    if (language.is_none()) return tarnprobe::DefaultDeviceLanguage(&source);
    std::string code = py::cast<std::string>(language);
    return code == "none" ? std::string() : code;
}

struct KeyName {
    const char* name;
    int code;
};
constexpr KeyName kKeyNames[] = {
    {"date", TARN::kKeyDate},
    {"title", TARN::kKeyTitle},
    {"duration", TARN::kKeyDuration},
    {"num_tracks", TARN::kKeyNumTracks},
    {"mimetype", TARN::kKeyMimeType},
    {"has_audio", TARN::kKeyHasAudio},
    {"has_video", TARN::kKeyHasVideo},
    {"video_width", TARN::kKeyVideoWidth},
    {"video_height", TARN::kKeyVideoHeight},
    {"protected", TARN::kKeyProtected},
};

int KeyCode(const py::object& key) {
    if (py::isinstance<py::int_>(key)) return py::cast<int>(key);
    const std::string name = py::cast<std::string>(key);
    for (const KeyName& entry : kKeyNames) {
        if (name == entry.name) return entry.code;
    }
    throw py::key_error("no standard key named '" + name + "'");
}

py::object TextOrNone(const char* text) {
    return text != nullptr ? py::object(py::str(text)) : py::object(py::none());
}

py::bytes Utf16Bytes(const TARN::StringUTF16BE& text) {
    return py::bytes(reinterpret_cast<const char*>(text.Ref()), text.Len() * 2);
}

std::string Utf8(const TARN::StringUTF16BE& text) {
    py::object decoded = Utf16Bytes(text).attr("decode")("utf-16-be", "replace");
    return py::cast<std::string>(decoded);
}

py::object g_error;  // tarnmetadata.TarnError

// A refusal as tarnmetadata.TarnError, with the result code and its name as attributes.
[[noreturn]] void RaiseRefusal(const std::string& what, int code) {
    const TARN::ResultCodeInfo* info = TARN::LookupResultCode(code);
    const std::string name = info != nullptr ? info->name : "unknown";
    py::object error = g_error(what + ": refused with " + name + " (" + std::to_string(code) + ")");
    error.attr("code") = code;
    error.attr("name") = name;
    PyErr_SetObject(g_error.ptr(), error.ptr());
    throw py::error_already_set();
}

class PyRetriever {
  public:
    PyRetriever(const py::object& language, bool allTracks) {
        const RetrieverSettings::Choice choice{LanguageChoice(language), allTracks};
        retriever_.reset(Settings().With(choice, [] { return Interface::create(); }));
        if (!retriever_) throw std::bad_alloc();
    }

    void SetPath(const std::string& path) {
        int accepted;
        {
            py::gil_scoped_release release;
            accepted = retriever_->setDataSource(path.c_str());
        }
        Check(accepted, path, path);
    }

    void SetWindow(int fd, int64_t offset, int64_t length) {
        int accepted;
        {
            py::gil_scoped_release release;
            accepted = retriever_->setDataSource(fd, offset, length);
        }
        Check(accepted, "descriptor " + std::to_string(fd), "");
    }

    py::object Key(const py::object& key) {
        return TextOrNone(retriever_->extractMetadata(KeyCode(key)));
    }

    py::dict Keys() {
        py::dict keys;
        for (const KeyName& entry : kKeyNames) {
            keys[entry.name] = TextOrNone(retriever_->extractMetadata(entry.code));
        }
        return keys;
    }

    uint32_t TrackCount() { return retriever_->getTarnMetadataTrackCount(); }

    std::vector<std::string> Texts(int type, int trackIndex) {
        TARN::KelList<TARN::StringUTF16BE> texts;
        std::vector<std::string> result;
        if (!retriever_->extractTarnMetadata(type, trackIndex, &texts)) return result;
        for (unsigned i = 0; i < texts.Count(); ++i) result.push_back(Utf8(*texts.Get(i)));
        return result;
    }

    std::vector<std::string> Languages(int type, int trackIndex) {
        TARN::KelList<TARN::LanguageISO6392T> languages;
        std::vector<std::string> result;
        if (!retriever_->extractTarnMetadataLanguage(type, trackIndex, &languages)) return result;
        for (unsigned i = 0; i < languages.Count(); ++i) result.push_back(languages.Get(i)->Code());
        return result;
    }

    py::object Binary(int type, int trackIndex, int itemIndex) {
        TARN::ByteStream value;
        if (!retriever_->extractTarnMetadataAtBinary(type, trackIndex, itemIndex, &value)) {
            return py::none();
        }
        return py::bytes(reinterpret_cast<const char*>(value.Ref()), value.Size());
    }

    std::vector<py::bytes> Artworks(bool wallpaper, int itemIndex) {
        TARN::KelList<TARN::ByteStream> artworks;
        std::vector<py::bytes> result;
        const int found = wallpaper ? retriever_->extractTarnWallpaper(itemIndex, &artworks)
                                    : retriever_->extractTarnIconImage(itemIndex, &artworks);
        if (!found) return result;
        for (unsigned i = 0; i < artworks.Count(); ++i) {
            const TARN::ByteStream* art = artworks.Get(i);
            result.emplace_back(reinterpret_cast<const char*>(art->Ref()), art->Size());
        }
        return result;
    }

    // (width, height, RGB 5-6-5 bytes in the host's order), or None.
    py::object Icon() {
        std::unique_ptr<android::VideoFrame> frame;
        {
            py::gil_scoped_release release;
            frame.reset(retriever_->getTarnIconImage());
        }
        if (!frame) return py::none();
        return py::make_tuple(frame->mWidth, frame->mHeight,
                              py::bytes(reinterpret_cast<const char*>(frame->mData), frame->mSize));
    }

    py::object DefaultTracks() {
        int audio = -1, graphics = -1;
        if (!retriever_->extractTarnDefaultTrackID(&audio, &graphics)) return py::none();
        return py::make_tuple(audio, graphics);
    }

    py::object Duration() {
        int64_t duration = 0;
        uint32_t timescale = 0;
        if (!retriever_->extractTarnMovieDurationAndTimescale(&duration, &timescale)) {
            return py::none();
        }
        return py::make_tuple(duration, timescale);
    }

    py::object CreationTime() {
        uint32_t seconds = 0;
        if (!retriever_->extractTarnMovieCreationTime(&seconds)) return py::none();
        return py::int_(seconds);
    }

  private:
    // `path` is empty for a descriptor window.
    void Check(int accepted, const std::string& what, const std::string& path) {
        if (accepted) return;
        int code = 0;
        if (TARN::LastParseResultOf(retriever_.get(), &code)) RaiseRefusal(what, code);
        // Nothing was parsed: the source could not be opened.
        struct stat info;
        if (!path.empty() && stat(path.c_str(), &info) != 0) {
            PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
            throw py::error_already_set();
        }
        throw py::value_error(what + ": not a readable regular file or descriptor window");
    }

    std::unique_ptr<Interface> retriever_;
};

py::object Probe(const std::string& path, const py::object& language, bool allTracks) {
    const RetrieverSettings::Choice choice{LanguageChoice(language), allTracks};
    tarnprobe::Report report;
    {
        py::gil_scoped_release release;
        report = Settings().With(
            choice, [&] { return tarnprobe::ProbeFile(path, tarnprobe::ProbeOptions()).report; });
    }
    return ReportDict(report);
}

}  // namespace

PYBIND11_MODULE(_tarnmetadata, module) {
    module.doc() = "Reads the metadata of Tarn video files.";
    // The library's log lines go to the report of the probe that logged them, as in tarnprobe.
    tarnprobe::InstallLogSink();
    g_error = py::exception<std::runtime_error>(module, "TarnError");

    module.def(
        "_icon_png",
        [](uint32_t width, uint32_t height, const py::bytes& pixels) -> py::object {
            const std::string bytes = pixels;
            std::vector<uint8_t> png;
            if (!tarnprobe::EncodeIconPng(width, height,
                                          reinterpret_cast<const uint8_t*>(bytes.data()),
                                          bytes.size(), &png)) {
                return py::none();
            }
            return py::bytes(reinterpret_cast<const char*>(png.data()), png.size());
        },
        "The PNG of an RGB 5-6-5 picture, as tarnprobe --icon writes it.");
    module.def("probe", &Probe, py::arg("path"), py::arg("language") = py::none(),
               py::arg("all_tracks") = false,
               "The report of `tarnprobe -f json` for one file, as a dictionary.");

    py::class_<PyRetriever>(module, "Retriever")
        .def(py::init<const py::object&, bool>(), py::arg("language") = py::none(),
             py::arg("all_tracks") = false)
        .def("set_data_source", &PyRetriever::SetPath, py::arg("path"))
        .def("set_data_source", &PyRetriever::SetWindow, py::arg("fd"), py::arg("offset"),
             py::arg("length"))
        .def("extract_metadata", &PyRetriever::Key, py::arg("key"))
        .def("keys", &PyRetriever::Keys)
        .def("track_count", &PyRetriever::TrackCount)
        .def("texts", &PyRetriever::Texts, py::arg("type"), py::arg("track_index") = 0)
        .def("languages", &PyRetriever::Languages, py::arg("type"), py::arg("track_index") = 0)
        .def("binary", &PyRetriever::Binary, py::arg("type"), py::arg("track_index") = 0,
             py::arg("item_index") = 0)
        .def(
            "icon_artworks", [](PyRetriever& r, int item) { return r.Artworks(false, item); },
            py::arg("item_index") = 0)
        .def(
            "wallpaper_artworks", [](PyRetriever& r, int item) { return r.Artworks(true, item); },
            py::arg("item_index") = 0)
        .def("icon_rgb565", &PyRetriever::Icon)
        .def("default_tracks", &PyRetriever::DefaultTracks)
        .def("duration", &PyRetriever::Duration)
        .def("creation_time", &PyRetriever::CreationTime);
}
