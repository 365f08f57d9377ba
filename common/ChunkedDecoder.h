#pragma once
// Undoes HTTP/1.1 chunked transfer coding, fed the body in pieces of any size: what comes out
// is the data of the chunks alone, in order. Chunk extensions and trailer fields are read
// and dropped; bare LF line ends are taken like CRLF. A chunk size that is not hex, that
// overflows, or a size line or trailer line longer than kMaxLineBytes is an error, after
// which nothing more comes out. Pure; one owner, any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

class ChunkedDecoder {
  public:
    static constexpr std::size_t kMaxLineBytes = 4096;
    // Larger chunks are refused: no sender of a correction stream needs them, and the size
    // must fit the counters.
    static constexpr std::uint64_t kMaxChunkBytes = std::uint64_t{1} << 40;

    enum class State { kBody, kDone, kError };

    // Appends the decoded data of input to out. Bytes after the end of the coded body (the
    // last chunk and its trailer) are left alone: Consumed() tells where the body ended.
    State Feed(std::string_view input, std::string& out);

    State GetState() const;
    // Bytes of the last Feed's input that belonged to the coded body.
    std::size_t Consumed() const { return m_consumed; }

  private:
    enum class Phase {
        kSize,       // hex digits of the chunk size
        kExtension,  // after ';' up to the line end
        kSizeLf,     // CR seen at the end of the size line
        kData,       // the chunk's bytes
        kDataCr,     // the CRLF after the data
        kDataLf,
        kTrailerStart,  // after the last chunk: a trailer field or the empty line
        kTrailer,       // inside a trailer field
        kTrailerLf,     // CR seen at the end of a trailer line
        kFinalLf,       // CR of the empty line seen
        kDone,
        kError,
    };

    bool Step(char c);
    bool EndSizeLine();

    Phase m_phase = Phase::kSize;
    std::uint64_t m_chunkLeft = 0;
    std::size_t m_lineBytes = 0;
    bool m_sawDigit = false;
    std::size_t m_consumed = 0;
};

}  // namespace common
