/*
 * Feeds the same bytes to two parsers in turn: TarnESDS, whose reported payload is then read to
 * its end, and EsdsAtom::parseEsds, working on an audio sample entry.
 */
#include "fuzz/EsdsHarness.h"

#include "atoms/StandardAtoms.h"
#include "atoms/TarnESDS.h"

namespace TARN::fuzz {

void ExerciseEsdsOnBytes(const uint8_t* data, size_t size) {
    const unsigned int count = static_cast<unsigned int>(size);
    const android::TarnESDS esds(data, count);
    unsigned char objectType = 0;
    const void* info = nullptr;
    unsigned int length = 0;
    if (esds.getObjectTypeIndication(&objectType) == android::OK &&
        esds.getCodecSpecificInfo(&info, &length) == android::OK) {
        // Every byte of the payload it reports must lie inside its copy of the descriptor.
        const auto* bytes = static_cast<const volatile unsigned char*>(info);
        unsigned char sum = objectType;
        // The volatile pointer makes the compiler keep each load, so a memory checker can notice
        // one outside the copy.
        for (unsigned int i = 0; i < length; ++i) sum = static_cast<unsigned char>(sum + bytes[i]);
        (void)sum;
    }

    StsdAtom::MP4AudioSampleEntry entry;
    StsdAtom::MP4AudioSampleEntry::EsdsAtom(entry).parseEsds(data, count);
}

}  // namespace TARN::fuzz
