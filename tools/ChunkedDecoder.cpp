#include "tools/ChunkedDecoder.h"

#include <algorithm>
#include <cctype>

namespace tools {

namespace {
constexpr std::size_t kMaxLineBytes = 1024;  // a size line or a trailer; ours are short
}

std::string ChunkedDecoder::Feed(std::string_view bytes) {
    std::string payload;
    while (!bytes.empty() && m_state != State::kEnded && m_state != State::kBroken) {
        if (m_state == State::kData) {
            const std::size_t n = std::min(m_left, bytes.size());
            payload.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
            m_left -= n;
            if (m_left == 0) m_state = State::kDataEnd;
            continue;
        }
        const char c = bytes.front();
        bytes.remove_prefix(1);
        if (c != '\n') {
            m_line += c;
            if (m_line.size() > kMaxLineBytes) {
                m_state = State::kBroken;
                return payload;
            }
            continue;
        }
        if (m_line.empty() || m_line.back() != '\r') {
            m_state = State::kBroken;  // lines of the framing end in CR LF
            return payload;
        }
        m_line.pop_back();
        OnLine(m_line);
        m_line.clear();
    }
    return payload;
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
            if (size.size() > 8) {
                m_state = State::kBroken;  // no chunk of ours comes near 4 GiB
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

}  // namespace tools
