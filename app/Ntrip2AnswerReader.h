#pragma once
// Reads a caster's answer in the HTTP/1.1 protocol version of NTRIP: the status line and the
// header fields, then the body, de-chunked when it comes chunked, cut at its Content-Length
// when it has one, and running to the close otherwise. Only the body ever leaves the reader,
// so whoever takes the stream or the source table sees the bytes the caster meant.
//
// A status other than 200 forwards nothing and yields the status line once, for the failure
// line of the receive list; so does a header that is not HTTP, and a broken chunked body
// yields kBrokenChunksText. Nothing that was not body is ever forwarded. Fed every received chunk
// of one connection in order; one owner, any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/StreamAnswerFilter.h"
#include "common/ChunkedDecoder.h"
#include "common/TextMark.h"

namespace app {

class Ntrip2AnswerReader {
  public:
    static constexpr const char* kBrokenChunksText = TrNoop("分块传输编码错误");
    static constexpr std::size_t kMaxFailureLineChars = StreamAnswerFilter::kMaxFailureLineChars;
    static constexpr std::size_t kMaxHeaderLineBytes = 1024;
    static constexpr std::size_t kMaxHeaderLines = 100;

    enum class Body {
        kUnknown,      // the header is not complete yet
        kStream,       // a mount point's data
        kSourceTable,  // Content-Type gnss/sourcetable
    };

    struct Result {
        std::string body;                    // body bytes, in order
        std::optional<std::string> failure;  // the status line (printable, at most 80 characters) or our shown text
    };

    Result Feed(std::string_view chunk);
    // The connection has ended: a header that never completed is a failure.
    Result EndOfAnswer();

    Body GetBody() const { return m_body; }
    // The answer's first line once it is complete (without its line end), else empty.
    const std::string& StatusLine() const { return m_statusLine; }
    // The body is complete (the last chunk, or Content-Length bytes); later bytes are dropped.
    bool BodyComplete() const { return m_phase == Phase::kDone; }

  private:
    enum class Phase { kHeader, kChunked, kSized, kToClose, kDone, kFailed };

    void TakeHeaderLine(std::string_view line, Result& result);
    void StartBody(Result& result);
    void Fail(std::string_view text, Result& result);

    Phase m_phase = Phase::kHeader;
    Body m_body = Body::kUnknown;
    std::string m_line;
    std::size_t m_headerLines = 0;
    std::string m_statusLine;
    bool m_chunked = false;
    std::optional<std::uint64_t> m_contentLength;
    std::uint64_t m_bodyLeft = 0;
    common::ChunkedDecoder m_chunks;
};

}  // namespace app
