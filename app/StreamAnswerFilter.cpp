#include "app/StreamAnswerFilter.h"

#include <cstring>

namespace app {
namespace {

// Characters of a header field name.
bool IsTokenChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool IsPrintableAscii(unsigned char c) {
    return c >= 0x20 && c <= 0x7E;
}

// "200" followed by a blank or the end of the line.
bool IsCode200(std::string_view rest) {
    return rest.starts_with("200") && (rest.size() == 3 || rest[3] == ' ');
}

bool IsSuccessStatusLine(std::string_view line) {
    if (line.starts_with("ICY ")) return IsCode200(line.substr(4));
    if (!line.starts_with("HTTP/")) return false;
    std::size_t i = 5;
    while (i < line.size() && ((line[i] >= '0' && line[i] <= '9') || line[i] == '.')) ++i;
    if (i == 5 || i >= line.size() || line[i] != ' ') return false;
    return IsCode200(line.substr(i + 1));
}

}  // namespace

std::string ShownFailureLine(std::string_view line) {
    std::string shown;
    for (const char c : line.substr(0, StreamAnswerFilter::kMaxFailureLineChars)) {
        shown.push_back(IsPrintableAscii(static_cast<unsigned char>(c)) ? c : '?');
    }
    return shown;
}

StreamAnswerFilter::Result StreamAnswerFilter::Feed(std::string_view chunk) {
    Result result;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        if (m_phase == Phase::kStream) {
            result.forward.append(chunk.substr(i));
            break;
        }
        if (m_phase == Phase::kRefused) break;
        // A byte that ends a phase without belonging to it is looked at again in the next.
        while (!Consume(static_cast<unsigned char>(chunk[i]), result)) {
        }
    }
    return result;
}

StreamAnswerFilter::Result StreamAnswerFilter::EndOfAnswer() {
    Result result;
    if (m_phase == Phase::kStatusLine && !m_firstLine.empty()) {
        DecideStatusLine(result);
    } else if (m_phase == Phase::kHeaderName || m_phase == Phase::kHeaderValue) {
        ReleaseHeld(result);
    }
    return result;
}

// Returns false when the byte is to be looked at again in the phase just entered.
bool StreamAnswerFilter::Consume(unsigned char c, Result& result) {
    switch (m_phase) {
        case Phase::kStatusLine:
            return ConsumeStatusLine(c, result);
        case Phase::kStatusLineRest:
            if (c == '\r') {
                m_phase = Phase::kLineEndCr;
            } else if (c == '\n') {
                m_phase = Phase::kHeaderLineStart;
            } else if (++m_skipped > kMaxHeaderLineBytes) {
                m_phase = Phase::kStream;
                return false;
            }
            return true;
        case Phase::kLineEndCr:
            m_phase = Phase::kHeaderLineStart;
            return c == '\n';
        case Phase::kHeaderLineStart:
            if (c == '\r') {
                m_phase = Phase::kEmptyLineCr;
            } else if (c == '\n') {
                m_phase = Phase::kStream;
            } else if (IsTokenChar(c)) {
                m_held.assign(1, static_cast<char>(c));
                m_phase = Phase::kHeaderName;
            } else {
                m_phase = Phase::kStream;
                return false;
            }
            return true;
        case Phase::kHeaderName:
        case Phase::kHeaderValue: {
            const bool inValue = m_phase == Phase::kHeaderValue;
            if (inValue && (c == '\r' || c == '\n')) {
                m_held.clear();  // a complete header line: dropped
                m_phase = c == '\r' ? Phase::kLineEndCr : Phase::kHeaderLineStart;
                return true;
            }
            const bool fits =
                inValue ? (IsPrintableAscii(c) || c == '\t') : (IsTokenChar(c) || c == ':');
            if (!fits) {
                ReleaseHeld(result);
                return false;
            }
            m_held.push_back(static_cast<char>(c));
            if (c == ':') m_phase = Phase::kHeaderValue;
            if (m_held.size() > kMaxHeaderLineBytes) ReleaseHeld(result);
            return true;
        }
        case Phase::kEmptyLineCr:
            m_phase = Phase::kStream;
            return c == '\n';
        case Phase::kStream:
            result.forward.push_back(static_cast<char>(c));
            return true;
        case Phase::kRefused:
            return true;
    }
    return true;
}

bool StreamAnswerFilter::ConsumeStatusLine(unsigned char c, Result& result) {
    if (c == '\r' || c == '\n') {
        if (DecideStatusLine(result)) {
            m_phase = c == '\r' ? Phase::kLineEndCr : Phase::kHeaderLineStart;
        }
        return true;
    }
    m_firstLine.push_back(static_cast<char>(c));
    // Enough of the line is known both to tell a success and to show a failure.
    if (m_firstLine.size() >= kMaxFailureLineChars && DecideStatusLine(result)) {
        m_phase = Phase::kStatusLineRest;
    }
    return true;
}

// True for a success; otherwise the answer is refused and its first line reported.
bool StreamAnswerFilter::DecideStatusLine(Result& result) {
    if (IsSuccessStatusLine(m_firstLine)) return true;
    m_phase = Phase::kRefused;
    result.failure = ShownFailureLine(m_firstLine);
    return false;
}

void StreamAnswerFilter::ReleaseHeld(Result& result) {
    result.forward += m_held;
    m_held.clear();
    m_phase = Phase::kStream;
}

}  // namespace app
