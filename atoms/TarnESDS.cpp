/*
 * Copies an ES_Descriptor into a buffer of its own and walks it once, during construction: outer
 * header, ES_Descriptor fields, DecoderConfigDescriptor, then the optional DecoderSpecificInfo.
 * Each step gets an offset into the buffer and the number of bytes left to it, and passes a
 * narrower range to the next. The outcome stays in initStatus, which both getters return unless it
 * is OK, so values from a parse that stopped halfway are not handed out.
 */
#include "atoms/TarnESDS.h"

#include <cstring>
#include <new>

#include "base/platform/Log.h"

namespace android {

namespace {

constexpr uint8_t kTagESDescriptor = 3;
constexpr uint8_t kTagDecoderConfigDescriptor = 4;
constexpr uint8_t kTagDecoderSpecificInfo = 5;

constexpr uint8_t kStreamDependenceFlag = 0x80;
constexpr uint8_t kUrlFlag = 0x40;
constexpr uint8_t kOcrStreamFlag = 0x20;

constexpr uint32_t kDecoderConfigFields = 13;  // objectTypeIndication and 12 bytes after it

}  // namespace

TarnESDS::TarnESDS(const void* bytes, unsigned int count)
    : data(new (std::nothrow) unsigned char[count]),
      size(count),
      initStatus(NO_INIT),
      decoderSpecificInfoOffset(0),
      decoderSpecificInfoLength(0),
      objectTypeIndication(0) {
    if (data == nullptr) {
        size = 0;
        initStatus = NO_MEMORY;
        return;
    }
    // With count 0 nothing is copied, so the source pointer is not touched; parse() then finds no
    // tag byte and yields ERROR_MALFORMED.
    if (count > 0) std::memcpy(data, bytes, count);
    initStatus = parse();
}

TarnESDS::~TarnESDS() { delete[] data; }

status_t TarnESDS::getObjectTypeIndication(unsigned char* objectType) const {
    if (initStatus != OK) return initStatus;
    *objectType = objectTypeIndication;
    return OK;
}

status_t TarnESDS::getCodecSpecificInfo(const void** info, unsigned int* length) const {
    if (initStatus != OK) return initStatus;
    *info = data + decoderSpecificInfoOffset;
    *length = decoderSpecificInfoLength;
    return OK;
}

// Size bytes carry seven bits each, high bits first, and a set top bit announces another byte:
// 0x81 0x05 gives (1 << 7) | 5 = 133.
status_t TarnESDS::skipDescriptorHeader(uint32_t offset, uint32_t count, uint8_t* tag,
                                        uint32_t* dataOffset, uint32_t* dataSize) const {
    if (count == 0) return ERROR_MALFORMED;
    *tag = data[offset++];
    --count;
    uint32_t descriptorSize = 0;
    uint8_t byte = 0;
    do {
        if (count == 0) return ERROR_MALFORMED;
        byte = data[offset++];
        --count;
        descriptorSize = (descriptorSize << 7) | (byte & 0x7F);
    } while (byte & 0x80);
    // By now count covers only what follows the header, so on success the payload lies inside the
    // caller's range and the next step can test against dataSize alone.
    if (descriptorSize > count) return ERROR_MALFORMED;
    *dataOffset = offset;
    *dataSize = descriptorSize;
    return OK;
}

status_t TarnESDS::parse() {
    uint8_t tag = 0;
    uint32_t offset = 0;
    uint32_t count = 0;
    const status_t status = skipDescriptorHeader(0, size, &tag, &offset, &count);
    if (status != OK) return status;
    if (tag != kTagESDescriptor) return ERROR_MALFORMED;
    return parseESDescriptor(offset, count);
}

status_t TarnESDS::parseESDescriptor(uint32_t offset, uint32_t count) {
    // Two bytes of ES_ID come before the flags byte, which tells which optional fields follow, in
    // the order tested below.
    if (count < 3) return ERROR_MALFORMED;
    const uint8_t flags = data[offset + 2];
    offset += 3;
    count -= 3;

    if (flags & kStreamDependenceFlag) {
        if (count < 2) return ERROR_MALFORMED;
        offset += 2;  // dependsOn_ES_ID
        count -= 2;
    }
    if (flags & kUrlFlag) {
        if (count < 1) return ERROR_MALFORMED;
        const uint32_t urlLength = data[offset];
        // count is at least 1 here, so the subtraction cannot wrap: with count 5, a length of 4
        // passes and leaves 0 bytes.
        if (count - 1 < urlLength) return ERROR_MALFORMED;
        offset += 1 + urlLength;
        count -= 1 + urlLength;
    }
    if (flags & kOcrStreamFlag) {
        if (count > 2 && data[offset + 2] == kTagDecoderConfigDescriptor) {
            offset += 2;  // OCR_ES_Id
            count -= 2;
        } else if (count > 0 && data[offset] == kTagDecoderConfigDescriptor) {
            // Some writers set the flag without the id: the DecoderConfigDescriptor starts here.
            __android_log_print(ANDROID_LOG_WARN, "TarnESDS",
                                "Found malformed 'esds' atom, ignoring missing OCR_ES_Id.");
        } else {
            // Neither position holds the expected tag, so this path ends in ERROR_MALFORMED: here,
            // at the count test below, or when the next header is read and its tag compared.
            if (count < 2) return ERROR_MALFORMED;
            offset += 2;
            count -= 2;
        }
    }

    if (count == 0) return ERROR_MALFORMED;
    uint8_t tag = 0;
    uint32_t configOffset = 0;
    uint32_t configSize = 0;
    const status_t status = skipDescriptorHeader(offset, count, &tag, &configOffset, &configSize);
    if (status != OK) return status;
    if (tag != kTagDecoderConfigDescriptor) return ERROR_MALFORMED;
    return parseDecoderConfigDescriptor(configOffset, configSize);
}

status_t TarnESDS::parseDecoderConfigDescriptor(uint32_t offset, uint32_t count) {
    if (count < kDecoderConfigFields) return ERROR_MALFORMED;
    objectTypeIndication = data[offset];
    offset += kDecoderConfigFields;
    count -= kDecoderConfigFields;
    // A config without DecoderSpecificInfo is valid and reports length 0.
    if (count == 0) {
        decoderSpecificInfoOffset = 0;
        decoderSpecificInfoLength = 0;
        return OK;
    }
    uint8_t tag = 0;
    uint32_t infoOffset = 0;
    uint32_t infoSize = 0;
    const status_t status = skipDescriptorHeader(offset, count, &tag, &infoOffset, &infoSize);
    if (status != OK) return status;
    if (tag != kTagDecoderSpecificInfo) return ERROR_MALFORMED;
    decoderSpecificInfoOffset = infoOffset;
    decoderSpecificInfoLength = infoSize;
    return OK;
}

}  // namespace android
