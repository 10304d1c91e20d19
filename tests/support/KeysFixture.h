// A plain retriever opened on a file built in memory, with a chosen device language.
#pragma once

#include <memory>

#include "authoring/StandardAtomWriter.h"
#include "authoring/TarnWriter.h"
#include "retriever/TarnMetadataRetriever.h"
#include "tests/support/TestSupport.h"

namespace TARN::test::keys {

// The device language is read when the retriever is constructed, so the property is set
// only around the constructor. `language` is what "persist.sys.language" holds (two letters),
// or null for no device language. The file lives as long as the object.
class RetrieverWithLanguage {
  public:
    explicit RetrieverWithLanguage(const TarnWriter& bytes, const char* language = "en")
        : mFile(bytes) {
        {
            ScopedProperty property("persist.sys.language", language);
            mRetriever = std::make_unique<TarnMetadataRetriever>();
        }
        mOpened = mRetriever->setDataSource(mFile.c_str()) == 1;
    }
    explicit RetrieverWithLanguage(const TarnFileSpec& plan, const char* language = "en")
        : RetrieverWithLanguage(TarnFileBytes(plan), language) {}

    bool opened() const { return mOpened; }
    TarnMetadataRetriever* operator->() const { return mRetriever.get(); }
    TarnMetadataRetriever& operator*() const { return *mRetriever; }

  private:
    TempFile mFile;
    std::unique_ptr<TarnMetadataRetriever> mRetriever;
    bool mOpened = false;
};

}  // namespace TARN::test::keys
