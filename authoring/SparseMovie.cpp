/*
 * Writes a playable-looking MP4 layout without writing its media bytes. The ftyp and mdat header
 * go out first, a seek skips the payload, and the moov follows at the offset the mdat size
 * promises. The chunk table is computed beforehand from the same payload start, so header sizes
 * and offsets must stay in step.
 */
#include "authoring/SparseMovie.h"

#include <fcntl.h>
#include <unistd.h>

#include "authoring/StandardAtomWriter.h"

namespace TARN {

bool WriteSparseMovie(const std::string& path, const SparseMovie& plan,
                      std::vector<uint64_t>* chunkOffsets) {
    TarnWriter head;
    head.Begin("ftyp").Fourcc("isom").U32(0x200).Fourcc("isom").Fourcc("mp41").End();
    const uint64_t mdatStart = head.Size();
    // A size field of 1 announces a 64-bit size after the type, making the header 4 + 4 + 8 = 16
    // bytes.
    const uint64_t payloadStart = mdatStart + 16;
    head.U32(1).Fourcc("mdat").U64(16 + plan.mediaBytes);

    // One audio track; chunks of one byte from the payload's first byte to its last. Chunk
    // offsets above 4 GiB need a co64.
    const uint64_t step = plan.chunks > 1 ? (plan.mediaBytes - 1) / (plan.chunks - 1) : 0;
    std::vector<uint64_t> offsets;
    for (uint32_t i = 0; i < plan.chunks; ++i) offsets.push_back(payloadStart + i * step);
    const bool wide = offsets.back() > UINT32_MAX;
    TarnWriter tables;
    tables.BeginFull("stts", 0, 0).U32(1).U32(plan.chunks).U32(1024).End();
    tables.BeginFull("stsc", 0, 0).U32(1).U32(1).U32(1).U32(1).End();
    // A nonzero common sample size of 1 means that no per-sample sizes follow.
    tables.BeginFull("stsz", 0, 0).U32(1).U32(plan.chunks).End();
    tables.BeginFull(wide ? "co64" : "stco", 0, 0).U32(plan.chunks);
    for (uint64_t offset : offsets)
        wide ? tables.U64(offset) : tables.U32(static_cast<uint32_t>(offset));
    tables.End();

    MovieSpec movie;
    movie.timescale = 48000;
    movie.duration = uint64_t{plan.chunks} * 1024;
    TrackSpec track = AudioTrack(1, "eng");
    track.duration = movie.duration;
    track.mediaDuration = movie.duration;
    track.dataReference = true;
    track.sampleTables = tables.Data();
    movie.tracks = {track};
    TarnWriter moov;
    WriteMoov(moov, movie);

    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const off_t moovAt = static_cast<off_t>(payloadStart + plan.mediaBytes);
    // Seeking past the end leaves a hole on file systems that support it; writing the moov then
    // extends the file.
    const bool ok = head.WriteTo(fd) && lseek(fd, moovAt, SEEK_SET) == moovAt && moov.WriteTo(fd);
    // close runs even after a failed write, and its own error counts because it can report a
    // delayed one.
    if (close(fd) != 0 || !ok) return false;
    if (chunkOffsets != nullptr) *chunkOffsets = offsets;
    return true;
}

}  // namespace TARN
