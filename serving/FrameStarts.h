#pragma once
// FrameStarts: where RTCM 3 frames begin in a stream handed over in chunks, so that a client
// that joins mid-stream starts at a frame and never receives half of one. It follows the
// frames by their length fields once it has found one; a byte that is not a preamble where
// a frame should begin starts the search again. A stream without frames is raw: a client
// then joins at the next chunk.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace serving {

class FrameStarts {
  public:
    // A stream with no frame in this many bytes is taken as raw until a frame comes.
    static constexpr std::uint64_t kRawAfter = 8192;

    // The offset of the first frame start in the chunk (0 for a raw stream), or none.
    std::optional<std::size_t> Next(std::span<const std::uint8_t> chunk);

  private:
    enum class State { kSearching, kHeader, kBody };
    State m_state = State::kSearching;
    std::size_t m_headerBytes = 0;  // header bytes seen of the frame being read (kHeader)
    std::uint8_t m_lengthHigh = 0;
    std::size_t m_bodyLeft = 0;      // payload and CRC bytes still to come (kBody)
    std::uint64_t m_sinceFrame = 0;  // bytes since the last frame start
};

}  // namespace serving
