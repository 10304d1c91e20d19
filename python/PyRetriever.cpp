/*
 * Answers Python calls from one library retriever and turns its results into Python values. A
 * query takes the retriever's Lock while it holds the GIL, asks the library, and builds its Python
 * objects before the lock goes. Loading, closing and decoding artwork drop the GIL around the
 * library call and have it back before they touch Python again. A setter that fails looks for the
 * reason in order: the system's error, the library's parse result, then a plain ValueError.
 * Creation goes through the shared Settings(), because the library reads its properties at that
 * moment.
 */
#include "python/PyRetriever.h"

#include <fcntl.h>
#include <pybind11/stl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "atoms/ResultCodes.h"
#include "base/TarnTypes.h"
#include "base/platform/VideoFrame.h"
#include "python/PathArgument.h"
#include "retriever/MetadataKeys.h"

namespace py = pybind11;

namespace tarnpython {

namespace {

using Interface = TARN::TarnMetadataRetrieverInterface;

// Needs the GIL. The import finds the module in sys.modules after the first call, so looking the
// type up anew for each result costs little.
py::object Result(const char* type) {
    return py::module_::import("tarnmetadata._results").attr(type);
}

// An int goes through unchecked, so a number outside kAnsweredKeys reaches the library; True
// counts as an int and gives 1. A name must match a table entry exactly, case included.
int KeyCode(const py::object& key) {
    if (py::isinstance<py::int_>(key)) return py::cast<int>(key);
    const std::string name = py::cast<std::string>(key);
    for (const TARN::NamedMetadataKey& entry : TARN::kAnsweredKeys) {
        if (name == entry.name) return entry.key;
    }
    throw py::key_error("no standard key named '" + name + "'");
}

// Null becomes None, while an empty text stays an empty str. The str is a copy, so it does not
// depend on `text` once the lock is released. Both branches are spelled as py::object because the
// conditional needs one common type.
py::object TextOrNone(const char* text) {
    return text != nullptr ? py::object(py::str(text)) : py::object(py::none());
}

// Len() counts 16-bit units, hence the doubling. Python's codec does the work, so the GIL must be
// held. "replace" turns a broken surrogate into U+FFFD instead of raising: the units 0041 D800 are
// 4 bytes and come out as "A" and U+FFFD.
std::string Utf8(const TARN::StringUTF16BE& text) {
    py::bytes utf16(reinterpret_cast<const char*>(text.Ref()), text.Len() * 2);
    return py::cast<std::string>(utf16.attr("decode")("utf-16-be", "replace"));
}

// The pixels of a decoded icon, handed to Python as a buffer without a copy.
struct IconPixels {
    // The unique_ptr makes this type move-only, so the frame has one owner: the local in Icon()
    // first, then the Python object it is moved into.
    std::unique_ptr<android::VideoFrame> frame;
};

// Why a path the library could not read was not read, as the system says it: the OSError of
// opening it, IsADirectoryError for a folder; 0 when it opens as a file.
int PathError(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat info;
    // A folder opens without error for reading, so only the mode tells it apart. The error is kept
    // in a variable before close(), which may change errno.
    int error = fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    close(fd);
    return error;
}

// The same for a descriptor window: a descriptor that cannot be duplicated (EBADF, EMFILE) or
// positioned at the offset (ESPIPE, EINVAL), or a folder.
int WindowError(int fd, int64_t offset) {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return errno;
    struct stat info;
    int error = 0;
    if (fstat(copy, &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        // Tested before the seek, since a seek on a folder can succeed and would hide the reason.
        error = EISDIR;
    } else if (lseek(copy, offset, SEEK_SET) < 0) {
        error = errno;
    }
    close(copy);
    return error;
}

}  // namespace

// The retriever's lock, taken without holding the GIL while it waits, so that the thread that
// holds it can take the GIL back.
class PyRetriever::Lock {
  public:
    // A free mutex is taken at once, without the cost of giving up the GIL and taking it back. The
    // GIL must be held here, because the other branch releases it.
    explicit Lock(std::mutex& mutex) : lock_(mutex, std::try_to_lock) {
        if (!lock_.owns_lock()) {
            py::gil_scoped_release release;
            // The GIL comes back when `release` ends, with the mutex already owned. That cannot
            // deadlock: nobody blocks on this mutex while holding the GIL, so whoever has the GIL
            // can go on and give it up.
            lock_.lock();
        }
    }

  private:
    std::unique_lock<std::mutex> lock_;
};

// LanguageChoice reads a Python object, so it runs in the initializer list, before the GIL is
// released. The choice is then fixed for the object's life, and Close() creates from it again.
PyRetriever::PyRetriever(const py::object& language, bool allTracks)
    : choice_{LanguageChoice(language), allTracks} {
    py::gil_scoped_release release;
    retriever_ = Create();
}

// Called without the GIL, as With() may wait for creations on other threads. A null result becomes
// bad_alloc, which pybind11 raises as MemoryError, so retriever_ is not null once the constructor
// is done and the queries use it unchecked.
std::unique_ptr<Interface> PyRetriever::Create() const {
    std::unique_ptr<Interface> created(
        Settings().With(choice_, [] { return Interface::create(); }));
    if (!created) throw std::bad_alloc();
    return created;
}

// Call it with the lock and the GIL held: it reads the parse result from retriever_ and builds
// Python objects. A code missing from the table is still reported by number, under the name
// "unknown".
void PyRetriever::RaiseRefusal(const py::str& what) const {
    int code = 0;
    TARN::LastParseResultOf(retriever_.get(), &code);
    const TARN::ResultCodeInfo* info = TARN::LookupResultCode(code);
    const std::string name = info != nullptr ? info->name : "unknown";
    // Formatted by Python rather than in a std::string: os.fsdecode may put lone surrogates in
    // `what` for undecodable bytes, and those have no UTF-8 form.
    py::object message = py::str("{}: refused with {} ({})").format(what, name, code);
    py::object error = Result("TarnError")(message, code, name);
    // The instance is made beforehand, with its code and name as arguments, and set as the pending
    // error; error_already_set then picks that error up and carries it through the C++ frames.
    PyErr_SetObject(error.get_type().ptr(), error.ptr());
    throw py::error_already_set();
}

// The path is converted first, so a bad argument raises without waiting for the lock or touching
// the file now held.
void PyRetriever::SetPath(const py::object& path) {
    const std::string bytes = FsPath(path);
    Lock lock(mutex_);
    int accepted;
    {
        // The block ends before the result is looked at, because everything on the failure path
        // raises Python errors and needs the GIL.
        py::gil_scoped_release release;
        accepted = retriever_->setDataSource(bytes.c_str());
    }
    if (accepted) return;
    // The system's reason goes first: a missing file gives ENOENT here and becomes an OSError. The
    // library's verdict is asked for only when the path does open as a file.
    if (const int error = PathError(bytes)) RaiseOSError(error, path);
    int code;
    if (TARN::LastParseResultOf(retriever_.get(), &code)) {
        RaiseRefusal(py::module_::import("os").attr("fsdecode")(path));
    }
    // repr() shows str, bytes and path objects alike, and escapes lone surrogates, so the cast to
    // UTF-8 works for them too.
    throw py::value_error(py::cast<std::string>(py::repr(path)) +
                          " is not a readable regular file");
}

void PyRetriever::SetWindow(int fd, int64_t offset, int64_t length) {
    Lock lock(mutex_);
    int accepted;
    {
        py::gil_scoped_release release;
        accepted = retriever_->setDataSource(fd, offset, length);
    }
    if (accepted) return;
    // The same order as in SetPath. The descriptor is examined only after a refusal, so an
    // accepted window costs no extra system calls.
    if (const int error = WindowError(fd, offset)) RaiseOSErrorForDescriptor(error, fd);
    int code;
    const std::string what = "descriptor " + std::to_string(fd);
    if (TARN::LastParseResultOf(retriever_.get(), &code)) RaiseRefusal(py::str(what));
    throw py::value_error(what + " is not a readable window");
}

void PyRetriever::Close() {
    Lock lock(mutex_);
    // This must follow `lock`, whose constructor needs the GIL. Locals are destroyed in reverse,
    // so the GIL is back before the mutex is unlocked.
    py::gil_scoped_release release;
    // A new retriever with the same settings: the file and tree go with the old one. Made
    // first, so that a failure leaves the old one in place.
    std::unique_ptr<Interface> fresh = Create();
    // The old retriever is destroyed by this assignment, still without the GIL, so freeing a large
    // tree does not hold up other Python threads.
    retriever_ = std::move(fresh);
}

py::object PyRetriever::Key(const py::object& key) {
    // Resolved before the lock, so an unknown name raises KeyError at once even while another
    // thread is loading a file.
    const int code = KeyCode(key);
    Lock lock(mutex_);
    return TextOrNone(retriever_->extractMetadata(code));
}

// One lock spans the whole loop, so the values all come from the same file. A key without an
// answer stays in the dict as None.
py::dict PyRetriever::Keys() {
    Lock lock(mutex_);
    py::dict keys;
    for (const TARN::NamedMetadataKey& entry : TARN::kAnsweredKeys) {
        keys[entry.name] = TextOrNone(retriever_->extractMetadata(entry.key));
    }
    return keys;
}

uint32_t PyRetriever::TrackCount() {
    Lock lock(mutex_);
    return retriever_->getTarnMetadataTrackCount();
}

// A query the library does not answer gives an empty list, not an error. The GIL is kept
// throughout because Utf8 needs it.
std::vector<std::string> PyRetriever::Texts(int type, int trackIndex) {
    Lock lock(mutex_);
    TARN::KelList<TARN::StringUTF16BE> texts;
    std::vector<std::string> result;
    if (!retriever_->extractTarnMetadata(type, trackIndex, &texts)) return result;
    for (unsigned i = 0; i < texts.Count(); ++i) result.push_back(Utf8(*texts.Get(i)));
    return result;
}

std::vector<std::string> PyRetriever::Languages(int type, int trackIndex) {
    Lock lock(mutex_);
    TARN::KelList<TARN::LanguageISO6392T> languages;
    std::vector<std::string> result;
    if (!retriever_->extractTarnMetadataLanguage(type, trackIndex, &languages)) return result;
    for (unsigned i = 0; i < languages.Count(); ++i) result.push_back(languages.Get(i)->Code());
    return result;
}

// None means that the library gave no value; a value of zero bytes comes back as b"".
py::object PyRetriever::Binary(int type, int trackIndex, int itemIndex) {
    Lock lock(mutex_);
    TARN::ByteStream value;
    if (!retriever_->extractTarnMetadataAtBinary(type, trackIndex, itemIndex, &value)) {
        return py::none();
    }
    return py::bytes(reinterpret_cast<const char*>(value.Ref()), value.Size());
}

std::vector<py::bytes> PyRetriever::Artworks(bool wallpaper, int itemIndex) {
    Lock lock(mutex_);
    TARN::KelList<TARN::ByteStream> artworks;
    std::vector<py::bytes> result;
    int found;
    {
        py::gil_scoped_release release;
        found = wallpaper ? retriever_->extractTarnWallpaper(itemIndex, &artworks)
                          : retriever_->extractTarnIconImage(itemIndex, &artworks);
    }
    // A failed query may leave artworks in the list, and they are dropped here. If the third of
    // three references lies outside the file, extractTarnArtwork leaves two artworks and an empty
    // element but returns 0, and Python gets an empty list.
    if (!found) return result;
    for (unsigned i = 0; i < artworks.Count(); ++i) {
        const TARN::ByteStream* art = artworks.Get(i);
        result.emplace_back(reinterpret_cast<const char*>(art->Ref()), art->Size());
    }
    return result;
}

py::object PyRetriever::Icon() {
    Lock lock(mutex_);
    IconPixels pixels;
    {
        py::gil_scoped_release release;
        pixels.frame.reset(retriever_->getTarnIconImage());
    }
    if (!pixels.frame) return py::none();
    // Read now, because the next line moves the frame out of `pixels` and leaves it null.
    const uint32_t width = pixels.frame->mWidth, height = pixels.frame->mHeight;
    // The cast moves the frame into a new _IconPixels object, and the memoryview holds a reference
    // to that object. The frame therefore lives as long as the view, even after the retriever is
    // closed.
    py::memoryview data(py::cast(std::move(pixels)));
    return Result("Icon")(width, height, data);
}

py::object PyRetriever::DefaultTracks() {
    Lock lock(mutex_);
    // The -1 is what Python sees for a track the library answers without setting.
    int audio = -1, graphics = -1;
    if (!retriever_->extractTarnDefaultTrackID(&audio, &graphics)) return py::none();
    return Result("DefaultTracks")(audio, graphics);
}

py::object PyRetriever::Duration() {
    Lock lock(mutex_);
    int64_t duration = 0;
    uint32_t timescale = 0;
    if (!retriever_->extractTarnMovieDurationAndTimescale(&duration, &timescale)) {
        return py::none();
    }
    // The two numbers are passed on undivided, so nothing is rounded and a timescale of 0 raises
    // no error here.
    return Result("MovieDuration")(duration, timescale);
}

py::object PyRetriever::CreationTime() {
    Lock lock(mutex_);
    uint32_t seconds = 0;
    // None and 0 differ: a stored time of 0 is returned as the int 0.
    if (!retriever_->extractTarnMovieCreationTime(&seconds)) return py::none();
    return py::int_(seconds);
}

void BindRetriever(py::module_& module) {
    py::class_<IconPixels>(module, "_IconPixels", py::buffer_protocol(),
                           "The pixels of a decoded icon; Icon.data is a view of them.")
        .def_buffer([](IconPixels& pixels) {
            // A flat, read-only run of bytes, not 16-bit pixels: an mSize of 16 gives shape (16,),
            // item size 1 and stride 1. The length comes from mSize, not from width and height.
            return py::buffer_info(pixels.frame->mData, 1, py::format_descriptor<uint8_t>::format(),
                                   1, {static_cast<py::ssize_t>(pixels.frame->mSize)}, {1}, true);
        });

    // The two set_data_source overloads are told apart by their number of arguments, one or three.
    // pybind11/stl.h turns the vectors returned by Texts, Languages and Artworks into lists.
    py::class_<PyRetriever>(module, "Retriever", R"(The library's queries on one file at a time.

Retriever(language=None, all_tracks=False): language is the device language, a two- or
three-letter code (None: the shell's language, else English; "none": no device language);
all_tracks=True shows every audio track instead of one per language. Give it a file with
set_data_source(); use it as a context manager to close the file at the end of a block.
One Retriever may be shared by threads: each call waits for the one under way.
Track indexes are 0 for the movie and N for the N-th (visible) track; item indexes count the
records of one metadata type from 0.)")
        .def(py::init<const py::object&, bool>(), py::arg("language") = py::none(),
             py::arg("all_tracks") = false)
        .def("set_data_source", &PyRetriever::SetPath, py::arg("path"),
             R"(Opens and parses the file at path (str, bytes or os.PathLike).

Raises TarnError for a file the library refuses, an OSError subclass for one the system cannot
open (FileNotFoundError, PermissionError, IsADirectoryError, ...), ValueError for a path with a
NUL byte. After a failure the retriever holds no file.)")
        .def("set_data_source", &PyRetriever::SetWindow, py::arg("fd"), py::arg("offset"),
             py::arg("length"),
             R"(Opens and parses length bytes from offset of the open descriptor fd (length -1:
to the end). The retriever reads a duplicate of fd, which shares fd's file position.)")
        .def("close", &PyRetriever::Close,
             "Closes the file and drops its tree; the retriever answers as a new one until the "
             "next set_data_source().")
        .def("__enter__", [](py::object self) { return self; })
        .def(
            "__exit__",
            [](PyRetriever& retriever, py::args) {
                retriever.Close();
                // False lets an exception raised inside the with block go on to the caller.
                return false;
            },
            "Closes the file (see close()).")
        .def("extract_metadata", &PyRetriever::Key, py::arg("key"),
             "One standard key, by name (see keys()) or by the framework's number: its text, or "
             "None. KeyError for an unknown name.")
        .def("keys", &PyRetriever::Keys,
             "The ten standard keys by name (date, title, duration, num_tracks, mimetype, "
             "has_audio, has_video, video_width, video_height, protected): text or None.")
        .def("track_count", &PyRetriever::TrackCount, "The number of (visible) tracks.")
        .def("texts", &PyRetriever::Texts, py::arg("type"), py::arg("track_index") = 0,
             "The texts of the metadata records of type, in file order.")
        .def("languages", &PyRetriever::Languages, py::arg("type"), py::arg("track_index") = 0,
             "The three-letter languages of the metadata records of type, in file order.")
        .def("binary", &PyRetriever::Binary, py::arg("type"), py::arg("track_index") = 0,
             py::arg("item_index") = 0,
             "The raw value of the item_index-th record of type, as bytes, or None.")
        .def(
            "icon_artworks", [](PyRetriever& r, int item) { return r.Artworks(false, item); },
            py::arg("item_index") = 0,
            "The artworks (PNG bytes) of the item_index-th icon-image record of the movie.")
        .def(
            "wallpaper_artworks", [](PyRetriever& r, int item) { return r.Artworks(true, item); },
            py::arg("item_index") = 0,
            "The artworks (PNG bytes) of the item_index-th wallpaper record of the movie.")
        .def("icon_rgb565", &PyRetriever::Icon,
             "The icon for the device language decoded to RGB 5-6-5, as an Icon(width, height, "
             "data), or None.")
        .def("default_tracks", &PyRetriever::DefaultTracks,
             "The default audio and graphics tracks, as DefaultTracks(audio, graphics) of track "
             "IDs, or None for a movie without tracks.")
        .def("duration", &PyRetriever::Duration,
             "The movie's duration as MovieDuration(duration, timescale), or None.")
        .def("creation_time", &PyRetriever::CreationTime,
             "The movie's creation time in seconds since 1904-01-01 UTC, or None.");
}

}  // namespace tarnpython
