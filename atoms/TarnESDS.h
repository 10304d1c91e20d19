// An ES_Descriptor held in memory: its DecoderConfigDescriptor and DecoderSpecificInfo.
#pragma once

#include <cstdint>

#include "base/platform/MediaErrors.h"

namespace android {

class TarnESDS {
  public:
    // Copies the descriptor bytes and parses them at once.
    TarnESDS(const void* data, unsigned int size);
    ~TarnESDS();
    TarnESDS(const TarnESDS&) = delete;
    TarnESDS& operator=(const TarnESDS&) = delete;

    status_t InitCheck() const { return initStatus; }
    status_t getObjectTypeIndication(unsigned char* objectType) const;
    // The DecoderSpecificInfo payload, valid while this object lives; length 0 when absent.
    status_t getCodecSpecificInfo(const void** info, unsigned int* length) const;

  private:
    status_t parse();
    status_t parseESDescriptor(uint32_t offset, uint32_t count);
    status_t parseDecoderConfigDescriptor(uint32_t offset, uint32_t count);
    // Reads the tag and the 7-bits-per-byte size of the descriptor at `offset`, which has
    // `count` bytes to itself; the size must fit in what follows the header.
    status_t skipDescriptorHeader(uint32_t offset, uint32_t count, uint8_t* tag,
                                  uint32_t* dataOffset, uint32_t* dataSize) const;

    unsigned char* data;
    uint32_t size;
    status_t initStatus;
    uint32_t decoderSpecificInfoOffset;
    uint32_t decoderSpecificInfoLength;
    uint8_t objectTypeIndication;
};

}  // namespace android
