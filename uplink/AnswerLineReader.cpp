/*
 * Builds the first non-blank answer line. Feed adds bytes until LF or the size cap, then hands the
 * line out and clears it. TakePartial gives back what is left when the peer closes.
 */
#include "uplink/AnswerLineReader.h"

#include <utility>

namespace uplink {

std::optional<std::string> AnswerLineReader::Feed(std::string_view bytes) {
    if (!bytes.empty()) m_receivedAny = true;
    for (const char c : bytes) {
        if (c == '\n') {
            if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
            if (m_line.empty()) continue;  // a blank line before the answer
            return std::exchange(m_line, {});
        }
        m_line += c;
        // The cap ends a line without LF. For example, 256 bytes with no newline come back as one
        // line.
        if (m_line.size() >= kMaxLineBytes) return std::exchange(m_line, {});
    }
    return std::nullopt;
}

std::optional<std::string> AnswerLineReader::TakePartial() {
    if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
    if (m_line.empty()) return std::nullopt;
    return std::exchange(m_line, {});
}

}  // namespace uplink
