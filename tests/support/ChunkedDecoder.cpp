#include "tests/support/ChunkedDecoder.h"

#include <algorithm>
#include <cctype>

namespace testsupport {

void ChunkedDecoder::Feed(std::string_view bytes) {
    while (!bytes.empty() && m_state != State::kEnded && m_state != State::kBroken) {
        if (m_state == State::kData) {
            const std::size_t n = std::min(m_left, bytes.size());
            m_payload.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
            m_left -= n;
            if (m_left == 0) m_state = State::kDataEnd;
            continue;
        }
        const char c = bytes.front();
        bytes.remove_prefix(1);
        if (c != '\n') {
            m_line += c;
            continue;
        }
        if (m_line.empty() || m_line.back() != '\r') {
            m_state = State::kBroken;  // lines of the framing end in CR LF
            return;
        }
        m_line.pop_back();
        OnLine(m_line);
        m_line.clear();
    }
}

void ChunkedDecoder::OnLine(const std::string& line) {
    switch (m_state) {
        case State::kSize: {
            const std::string size = line.substr(0, line.find(';'));
            if (size.empty() || !std::all_of(size.begin(), size.end(), [](char c) {
                    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                })) {
                m_state = State::kBroken;
                return;
            }
            m_left = std::stoul(size, nullptr, 16);
            if (m_left == 0) {
                m_state = State::kTrailer;
                return;
            }
            ++m_chunks;
            m_state = State::kData;
            return;
        }
        case State::kDataEnd:
            m_state = line.empty() ? State::kSize : State::kBroken;
            return;
        case State::kTrailer:
            if (line.empty()) m_state = State::kEnded;
            return;
        default:
            return;
    }
}

}  // namespace testsupport
