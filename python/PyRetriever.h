// tarnmetadata.Retriever: the library's queries one by one, safe to share between threads.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "python/RetrieverSettings.h"
#include "retriever/TarnMetadataRetrieverInterface.h"

namespace tarnpython {

// Every call takes the retriever's own lock, so a query waits for a set_data_source under way
// on another thread instead of reading a tree being replaced. The GIL is released while a call
// waits for the lock and while the library parses or decodes.
class PyRetriever {
  public:
    PyRetriever(const pybind11::object& language, bool allTracks);

    void SetPath(const pybind11::object& path);
    void SetWindow(int fd, int64_t offset, int64_t length);
    void Close();

    pybind11::object Key(const pybind11::object& key);
    pybind11::dict Keys();
    uint32_t TrackCount();
    std::vector<std::string> Texts(int type, int trackIndex);
    std::vector<std::string> Languages(int type, int trackIndex);
    pybind11::object Binary(int type, int trackIndex, int itemIndex);
    std::vector<pybind11::bytes> Artworks(bool wallpaper, int itemIndex);
    pybind11::object Icon();
    pybind11::object DefaultTracks();
    pybind11::object Duration();
    pybind11::object CreationTime();

  private:
    class Lock;
    std::unique_ptr<TARN::TarnMetadataRetrieverInterface> Create() const;
    [[noreturn]] void RaiseRefusal(const pybind11::str& what) const;

    RetrieverSettings::Choice choice_;
    std::mutex mutex_;
    std::unique_ptr<TARN::TarnMetadataRetrieverInterface> retriever_;
};

// The class tarnmetadata.Retriever, and the pixels of an icon, in `module`.
void BindRetriever(pybind11::module_& module);

}  // namespace tarnpython
