#pragma once
// ChunkBatch: chunks of an input stream held back with their arrival times, so that a burst
// of chunks is decoded in one pass. Between chunks the rest of the machine has run and the
// decoder's tables and state have left the cache; decoding a chunk on its own pays for
// bringing them back every time. Each chunk keeps its own time, so the monitor's rates
// come out as if it had been fed chunk by chunk. Fixed capacity, allocated once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "rtcm/MessageRate.h"

namespace rtcm {

class StreamMonitor;

class ChunkBatch {
  public:
    static constexpr std::size_t kBytes = 64 * 1024;
    static constexpr std::size_t kChunks = 512;

    bool Empty() const { return m_chunkCount == 0; }
    // Whether a chunk of this size can still be held.
    bool Fits(std::size_t bytes) const {
        return m_chunkCount < kChunks && bytes <= kBytes - m_size;
    }
    // Holds a copy of the chunk; the caller has checked Fits.
    void Add(std::span<const std::uint8_t> bytes, TimePoint arrived);
    // Feeds every held chunk to the monitor with its own time, in order, and empties.
    void DrainInto(StreamMonitor& monitor);
    void Clear() { m_size = m_chunkCount = 0; }

  private:
    struct Chunk {
        std::size_t end;  // offset in m_bytes just past the chunk
        TimePoint arrived;
    };
    std::array<std::uint8_t, kBytes> m_bytes;
    std::array<Chunk, kChunks> m_chunks;
    std::size_t m_size = 0;
    std::size_t m_chunkCount = 0;
};

}  // namespace rtcm
