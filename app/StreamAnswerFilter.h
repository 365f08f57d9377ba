#pragma once
// Separates a caster's answer to a mount-point request into its header, which never reaches
// the output caster, and the stream, which does. Fed every received chunk of one connection
// in order; owned by the dialog and used on the window thread only. Reset at each connection.
//
// A success is a first line starting "ICY 200" or an HTTP status line with code 200, then any
// "Name: value" header lines, up to and including the empty line that ends them where there
// is one. The first byte that cannot belong to such a header begins the stream. Bytes of a
// line that might still turn out to be a header are held back, never lost: they are handed
// on as soon as the line proves to be stream data, or at EndOfAnswer.
// Any other answer (an HTTP error, an "ERROR - ..." line, a source table) forwards nothing
// and yields its first line once, for the failure line of the receive list.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// A caster's refusal line as the receive list shows it: printable ASCII (others as '?'), at
// most StreamAnswerFilter::kMaxFailureLineChars characters.
std::string ShownFailureLine(std::string_view line);

class StreamAnswerFilter {
  public:
    // At most this many characters of a refused answer's first line are shown.
    static constexpr std::size_t kMaxFailureLineChars = 80;
    // A header line longer than this is taken for stream data.
    static constexpr std::size_t kMaxHeaderLineBytes = 1024;

    struct Result {
        std::string forward;                 // bytes for the uplink, in stream order
        std::optional<std::string> failure;  // first line of a refused answer: printable
                                             // ASCII (others shown as '?'), at most 80 chars
    };

    // Starts over for a new connection.
    void Reset() { *this = StreamAnswerFilter(); }

    Result Feed(std::string_view chunk);

    // The connection has ended: hands on held bytes that turned out to be stream data, and
    // reports an answer that ended before its first line did and is not a success.
    Result EndOfAnswer();

  private:
    enum class Phase {
        kStatusLine,       // collecting the first line
        kStatusLineRest,   // success decided; skipping the rest of a long first line
        kLineEndCr,        // after the CR ending a header line; an LF may follow
        kHeaderLineStart,  // a header line, the empty line or the stream begins here
        kHeaderName,       // "Name" so far, held
        kHeaderValue,      // "Name:" and value so far, held
        kEmptyLineCr,      // after the CR of the empty line; an LF may follow
        kStream,           // everything is forwarded
        kRefused,          // not a success: nothing is forwarded
    };

    bool Consume(unsigned char c, Result& result);
    bool ConsumeStatusLine(unsigned char c, Result& result);
    bool DecideStatusLine(Result& result);
    void ReleaseHeld(Result& result);

    Phase m_phase = Phase::kStatusLine;
    std::string m_firstLine;
    std::string m_held;
    std::size_t m_skipped = 0;
};

}  // namespace app
