#include "common/ChunkedDecoder.h"

#include <algorithm>

namespace common {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

ChunkedDecoder::State ChunkedDecoder::GetState() const {
    if (m_phase == Phase::kDone) return State::kDone;
    if (m_phase == Phase::kError) return State::kError;
    return State::kBody;
}

ChunkedDecoder::State ChunkedDecoder::Feed(std::string_view input, std::string& out) {
    std::size_t i = 0;
    while (i < input.size() && m_phase != Phase::kDone && m_phase != Phase::kError) {
        if (m_phase == Phase::kData) {
            // The data of a chunk goes out in one piece, not byte by byte.
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_chunkLeft, input.size() - i));
            out.append(input.substr(i, take));
            i += take;
            m_chunkLeft -= take;
            if (m_chunkLeft == 0) m_phase = Phase::kDataCr;
            continue;
        }
        if (!Step(input[i])) m_phase = Phase::kError;
        ++i;
    }
    m_consumed = i;
    return GetState();
}

bool ChunkedDecoder::EndSizeLine() {
    if (!m_sawDigit) return false;
    m_lineBytes = 0;
    m_sawDigit = false;
    m_phase = m_chunkLeft == 0 ? Phase::kTrailerStart : Phase::kData;
    return true;
}

bool ChunkedDecoder::Step(char c) {
    switch (m_phase) {
        case Phase::kSize: {
            if (++m_lineBytes > kMaxLineBytes) return false;
            const int digit = HexValue(c);
            if (digit >= 0) {
                m_chunkLeft = m_chunkLeft * 16 + static_cast<unsigned>(digit);
                m_sawDigit = true;
                return m_chunkLeft <= kMaxChunkBytes;
            }
            if (c == ';' || c == ' ' || c == '\t') {
                m_phase = Phase::kExtension;
                return m_sawDigit;
            }
            if (c == '\r') {
                m_phase = Phase::kSizeLf;
                return m_sawDigit;
            }
            if (c == '\n') return EndSizeLine();
            return false;
        }
        case Phase::kExtension:
            if (++m_lineBytes > kMaxLineBytes) return false;
            if (c == '\r') m_phase = Phase::kSizeLf;
            if (c == '\n') return EndSizeLine();
            return true;
        case Phase::kSizeLf:
            return c == '\n' && EndSizeLine();
        case Phase::kDataCr:
            if (c == '\n') {
                m_phase = Phase::kSize;
                return true;
            }
            m_phase = Phase::kDataLf;
            return c == '\r';
        case Phase::kDataLf:
            m_phase = Phase::kSize;
            return c == '\n';
        case Phase::kTrailerStart:
            if (c == '\r') {
                m_phase = Phase::kFinalLf;
            } else if (c == '\n') {
                m_phase = Phase::kDone;
            } else {
                m_lineBytes = 1;
                m_phase = Phase::kTrailer;
            }
            return true;
        case Phase::kTrailer:
            if (++m_lineBytes > kMaxLineBytes) return false;
            if (c == '\r') m_phase = Phase::kTrailerLf;
            if (c == '\n') m_phase = Phase::kTrailerStart;
            return true;
        case Phase::kTrailerLf:
            m_phase = Phase::kTrailerStart;
            return c == '\n';
        case Phase::kFinalLf:
            m_phase = Phase::kDone;
            return c == '\n';
        case Phase::kData:
        case Phase::kDone:
        case Phase::kError:
            break;
    }
    return false;
}

}  // namespace common
