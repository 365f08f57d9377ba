#pragma once
// Collects a caster's first answer line from the bytes read after the login. The line ends at
// LF (a CR before it is dropped) or after 256 bytes, whichever comes first; blank lines before
// it are skipped. Owned by one connection on the window thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace uplink {

class AnswerLineReader {
  public:
    static constexpr std::size_t kMaxLineBytes = 256;

    // Takes the next bytes; returns the line once it is complete. Bytes after the line are
    // not kept (the caller discards everything the caster sends after its first line).
    std::optional<std::string> Feed(std::string_view bytes);

    // The caster closed: the partial line, when it sent any non-blank byte.
    std::optional<std::string> TakePartial();

    // Whether any byte at all arrived.
    bool ReceivedAny() const { return m_receivedAny; }

  private:
    std::string m_line;
    bool m_receivedAny = false;
};

}  // namespace uplink
