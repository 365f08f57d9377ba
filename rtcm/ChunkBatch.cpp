#include "rtcm/ChunkBatch.h"

#include <cstring>

#include "rtcm/StreamMonitor.h"

namespace rtcm {

void ChunkBatch::Add(std::span<const std::uint8_t> bytes, TimePoint arrived) {
    std::memcpy(m_bytes.data() + m_size, bytes.data(), bytes.size());
    m_size += bytes.size();
    m_chunks[m_chunkCount++] = {m_size, arrived};
}

void ChunkBatch::DrainInto(StreamMonitor& monitor) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < m_chunkCount; ++i) {
        const Chunk& chunk = m_chunks[i];
        monitor.Feed({m_bytes.data() + begin, chunk.end - begin}, chunk.arrived);
        begin = chunk.end;
    }
    Clear();
}

}  // namespace rtcm
