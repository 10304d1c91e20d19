// Construction, the device language, and the life of a data source.
#include <cinttypes>
#include <cstring>
#include <new>

#include "atoms/ResultCodes.h"
#include "base/TarnFile.h"
#include "base/platform/Log.h"
#include "base/platform/Properties.h"
#include "retriever/RetrieverLog.h"
#include "retriever/TarnMetadataRetriever.h"
#include "retriever/TextConversion.h"

namespace TARN {

// The device language is looked up once, here, and outlives every data source. When the lookup or
// the allocation fails, mISO3Lang stays null and getTarnIconImage() later returns null.
TarnMetadataRetriever::TarnMetadataRetriever()
    : mMpeg4File(nullptr),
      mFile(nullptr),
      mTitleBuf(nullptr),
      mDurationBuf(nullptr),
      mDateBuf(nullptr),
      mNumTrackBuf(nullptr),
      mISO3Lang(nullptr),
      mVideoWidthBuf(nullptr),
      mVideoHeightBuf(nullptr),
      mParsed(false),
      mHaveParseResult(false),
      mParseResult(kResultOk) {
    char language[PROPERTY_VALUE_MAX];
    char iso3[4];
    // The property's length must exceed 1, so an unset or one-letter language never reaches the
    // lookup.
    if (property_get("persist.sys.language", language, "") > 1 &&
        LookUpISO3Language(language, iso3)) {
        mISO3Lang = new (std::nothrow) char[4];
        if (mISO3Lang != nullptr) std::memcpy(mISO3Lang, iso3, sizeof(iso3));
    }
    if (mISO3Lang == nullptr) {
        __android_log_print(ANDROID_LOG_WARN, kRetrieverLogTag, "Failed to get mISO3Lang!");
    }
}

TarnMetadataRetriever::~TarnMetadataRetriever() {
    // Clear() leaves mISO3Lang alone because it does not depend on the data source, so the
    // destructor frees it separately.
    Clear();
    delete[] mISO3Lang;
    mISO3Lang = nullptr;
}

// Returns to the state without a data source, and may run repeatedly since every pointer is
// nulled. The indexes go first because their entries point to records of the tree deleted next.
// mHaveParseResult is left as it is, so that a parse code survives the cleanup after a failed
// parse.
void TarnMetadataRetriever::Clear() {
    mRecordIndexes.Clear();
    delete mMpeg4File;
    mMpeg4File = nullptr;
    delete mFile;
    mFile = nullptr;
    for (char** text :
         {&mTitleBuf, &mDurationBuf, &mDateBuf, &mNumTrackBuf, &mVideoWidthBuf, &mVideoHeightBuf}) {
        delete[] * text;
        *text = nullptr;
    }
    mParsed = false;
}

bool TarnMetadataRetriever::lastParseResult(int* code) const {
    if (mHaveParseResult && code != nullptr) *code = mParseResult;
    return mHaveParseResult;
}

int TarnMetadataRetriever::setDataSource_l(const char* path) {
    // Reset here, not in Clear(), so that a source that cannot be opened does not report the
    // previous source's code.
    mHaveParseResult = false;
    Clear();
    mFile = new (std::nothrow) TarnFile();
    if (mFile == nullptr) return 0;
    if (!mFile->Open(path)) {
        Clear();
        return 0;
    }
    return 1;
}

int TarnMetadataRetriever::setDataSource_l(int fd, int64_t offset, int64_t length) {
    mHaveParseResult = false;
    Clear();
    mFile = new (std::nothrow) TarnFile(fd, offset, length);
    if (mFile == nullptr) return 0;
    // A reader whose duplication failed stays until the next Clear().
    if (!mFile->IsOpened()) return 0;
    if (!mFile->SeekFromTop(0)) {
        Clear();
        return 0;
    }
    return 1;
}

// Needs the mFile that a successful setDataSource_l() leaves.
int TarnMetadataRetriever::createAndParseFile_l() {
    mRecordIndexes.Clear();
    delete mMpeg4File;
    mMpeg4File = new (std::nothrow) TarnMpeg4File();
    if (mMpeg4File == nullptr) {
        Clear();
        return 0;
    }
    const int64_t size = mFile->GetFileSize();
    const int result = mMpeg4File->Parse(mFile, size);
    // Stored before the failure path calls Clear(), so lastParseResult() can still tell why
    // parsing failed.
    mHaveParseResult = true;
    mParseResult = result;
    if (result == kResultOk) {
        mParsed = true;
        return 1;
    }
    __android_log_print(ANDROID_LOG_WARN, kRetrieverLogTag, "Failed to parse %" PRId32,
                        static_cast<int32_t>(result));
    Clear();
    return 0;
}

int TarnMetadataRetriever::setDataSource(const char* path) {
    if (!setDataSource_l(path)) return 0;
    return createAndParseFile_l();
}

int TarnMetadataRetriever::setDataSource(int fd, int64_t offset, int64_t length) {
    if (!setDataSource_l(fd, offset, length)) return 0;
    return createAndParseFile_l();
}

}  // namespace TARN
