#pragma once
// Finds the stamped frames in a received byte stream, across any split of the stream into
// reads. Bytes that are not a whole valid frame are counted and skipped until the next frame
// start, as a caster's client would resynchronise. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/relay/StampedFrame.h"

namespace bench {

class FrameScanner {
  public:
    // Calls onFrame(const FrameStamp&, std::size_t frameBytes) for every whole valid frame
    // the bytes complete.
    template <typename OnFrame>
    void Feed(const char* data, std::size_t size, OnFrame&& onFrame) {
        m_pending.append(data, size);
        std::size_t at = 0;
        while (true) {
            const std::size_t step = Next(at);
            if (step == 0) break;
            if (m_found) onFrame(m_stamp, step);
            at += step;
        }
        m_pending.erase(0, at);
    }

    std::uint64_t DamagedBytes() const { return m_damagedBytes; }    // skipped, not in a frame
    std::uint64_t InvalidFrames() const { return m_invalidFrames; }  // bad CRC or not ours

  private:
    // Looks at the bytes from `at`: the number of bytes used (0 when more are needed), with
    // m_found/m_stamp set when they were a frame.
    std::size_t Next(std::size_t at);

    std::string m_pending;
    bool m_found = false;
    FrameStamp m_stamp;
    std::uint64_t m_damagedBytes = 0;
    std::uint64_t m_invalidFrames = 0;
};

}  // namespace bench
