#pragma once
// Decodes an HTTP/1.1 chunked body as a caster receives it, in pieces of any size: the
// payload bytes in order, whether the last chunk has come, and whether the framing broke.
// Used by the local test casters; a value for one thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace tools {

class ChunkedDecoder {
  public:
    // Takes the next received bytes; returns the payload bytes they complete.
    std::string Feed(std::string_view bytes);

    std::size_t Chunks() const { return m_chunks; }  // data chunks seen, the last one not counted
    bool Ended() const { return m_state == State::kEnded; }
    bool Broken() const { return m_state == State::kBroken; }

  private:
    enum class State { kSize, kData, kDataEnd, kTrailer, kEnded, kBroken };
    void OnLine(const std::string& line);

    State m_state = State::kSize;
    std::string m_line;
    std::size_t m_left = 0;
    std::size_t m_chunks = 0;
};

}  // namespace tools
