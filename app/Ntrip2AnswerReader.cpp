#include "app/Ntrip2AnswerReader.h"

#include <algorithm>
#include <cctype>

#include "platform/Translate.h"

namespace app {

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// "HTTP/1.x NNN ...": the code, or -1.
int StatusCode(std::string_view line) {
    if (!line.starts_with("HTTP/1.")) return -1;
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return -1;
    int code = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return -1;
        code = code * 10 + (line[i] - '0');
    }
    if (line.size() > space + 4 && line[space + 4] != ' ') return -1;
    return code;
}

std::optional<std::uint64_t> ParseLength(std::string_view value) {
    if (value.empty() || value.size() > 15) return std::nullopt;
    std::uint64_t length = 0;
    for (const char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return length;
}

}  // namespace

void Ntrip2AnswerReader::Fail(std::string_view text, Result& result) {
    m_phase = Phase::kFailed;
    result.failure = ShownFailureLine(text);
}

void Ntrip2AnswerReader::TakeHeaderLine(std::string_view line, Result& result) {
    if (m_statusLine.empty() && m_headerLines == 0) {
        if (line.empty()) return;  // blank lines before the status line are tolerated
        m_statusLine = line;
        ++m_headerLines;
        if (StatusCode(line) != 200) Fail(line, result);
        return;
    }
    if (line.empty()) {
        StartBody(result);
        return;
    }
    if (++m_headerLines > kMaxHeaderLines) {
        Fail(m_statusLine, result);
        return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;  // not a field: nothing it could change
    const std::string name = Lower(TrimBlanks(line.substr(0, colon)));
    const std::string value = Lower(TrimBlanks(line.substr(colon + 1)));
    if (name == "transfer-encoding") {
        m_chunked = value.find("chunked") != std::string::npos;
    } else if (name == "content-length") {
        m_contentLength = ParseLength(value);
    } else if (name == "content-type") {
        if (value.starts_with("gnss/sourcetable")) m_body = Body::kSourceTable;
    }
}

void Ntrip2AnswerReader::StartBody(Result&) {
    if (m_body == Body::kUnknown) m_body = Body::kStream;
    // Chunked coding wins over a length, as HTTP/1.1 says.
    if (m_chunked) {
        m_phase = Phase::kChunked;
    } else if (m_contentLength) {
        m_bodyLeft = *m_contentLength;
        m_phase = m_bodyLeft == 0 ? Phase::kDone : Phase::kSized;
    } else {
        m_phase = Phase::kToClose;
    }
}

Ntrip2AnswerReader::Result Ntrip2AnswerReader::Feed(std::string_view chunk) {
    Result result;
    std::size_t i = 0;
    while (i < chunk.size() && m_phase == Phase::kHeader) {
        const char c = chunk[i++];
        if (c == '\n') {
            if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
            const std::string line = std::move(m_line);
            m_line.clear();
            TakeHeaderLine(line, result);
        } else if (m_line.size() >= kMaxHeaderLineBytes) {
            Fail(m_statusLine.empty() ? m_line : m_statusLine, result);
        } else {
            m_line.push_back(c);
        }
    }
    const std::string_view rest = chunk.substr(i);
    switch (m_phase) {
        case Phase::kChunked:
            if (m_chunks.Feed(rest, result.body) == common::ChunkedDecoder::State::kError) {
                m_phase = Phase::kFailed;
                result.failure = platform::Tr(kBrokenChunksText);
            } else if (m_chunks.GetState() == common::ChunkedDecoder::State::kDone) {
                m_phase = Phase::kDone;
            }
            break;
        case Phase::kSized: {
            const auto take =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_bodyLeft, rest.size()));
            result.body.append(rest.substr(0, take));
            m_bodyLeft -= take;
            if (m_bodyLeft == 0) m_phase = Phase::kDone;
            break;
        }
        case Phase::kToClose:
            result.body.append(rest);
            break;
        case Phase::kHeader:
        case Phase::kDone:
        case Phase::kFailed:
            break;
    }
    return result;
}

Ntrip2AnswerReader::Result Ntrip2AnswerReader::EndOfAnswer() {
    Result result;
    if (m_phase == Phase::kHeader) {
        Fail(m_statusLine.empty() ? m_line : m_statusLine, result);
    }
    return result;
}

}  // namespace app
