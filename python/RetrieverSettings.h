// The settings a retriever is created with. The library reads them from process-wide
// properties when a retriever is created, so creations that need other settings than the
// current ones wait for the creations under way with the current ones; everything after
// creation runs without this lock.
#pragma once

#include <pybind11/pybind11.h>

#include <mutex>
#include <shared_mutex>
#include <string>

#include "retriever/TarnHostHooks.h"

namespace tarnpython {

class RetrieverSettings {
  public:
    struct Choice {
        std::string language;  // "" for no device language
        bool allTracks;
        bool operator==(const Choice& other) const {
            return language == other.language && allTracks == other.allTracks;
        }
    };

    // Runs `create` with the properties set for `choice`. Called without the GIL.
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

RetrieverSettings& Settings();

// The device language asked for: None gives tarnprobe's default, the shell's language, else
// English; "none" gives "", no device language.
std::string LanguageChoice(const pybind11::object& language);

}  // namespace tarnpython
