#include "sourcetable/SourceTable.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

constexpr std::string_view kStatusLine = "SOURCETABLE 200 OK";
constexpr std::string_view kEndLine = "ENDSOURCETABLE";
constexpr std::string_view kLineEnd = "\r\n";
// The cache is fed in pieces so that the unparsed rest stays small while loading.
constexpr std::size_t kLoadPieceBytes = 64 * 1024;

enum class LineKind { kCaster, kStream, kNetwork, kEnd, kOther };

bool Contains(std::string_view line, std::string_view word) {
    return line.find(word) != std::string_view::npos;
}

// A line that starts with its type word is that record, whatever its fields hold: a stream
// whose identifier ends in "CAS" must not be read as a caster. Other lines are recognised
// by the first type word they contain.
LineKind KindOf(std::string_view line) {
    if (line.starts_with("CAS;")) return LineKind::kCaster;
    if (line.starts_with("STR;")) return LineKind::kStream;
    if (line.starts_with("NET;")) return LineKind::kNetwork;
    if (Contains(line, "CAS;")) return LineKind::kCaster;
    if (Contains(line, "STR;")) return LineKind::kStream;
    if (Contains(line, "NET;")) return LineKind::kNetwork;
    if (Contains(line, kEndLine)) return LineKind::kEnd;
    return LineKind::kOther;
}

template <typename Record>
void Append(std::vector<Record>& records, std::string_view line) {
    if (auto record = Record::FromLine(line)) records.push_back(std::move(*record));
}

}  // namespace

void CSourceTable::Clear() {
    m_arrCaster.clear();
    m_arrStream.clear();
    m_arrNetwork.clear();
    m_strRecvBuf.clear();
    m_strTable.clear();
    m_nState = kNoTable;
    m_bAbandoned = false;
}

CSourceTable::ParseResult CSourceTable::ParseData(std::string_view chunk) {
    if (m_bAbandoned) return ParseResult::kIgnored;
    m_strRecvBuf.append(chunk.substr(0, chunk.find('\0')));
    CutLines(kMaxLinesPerCall);
    if (m_bAbandoned) return ParseResult::kAbandoned;
    DropOversizedRest();
    return ParseResult::kParsed;
}

// Cuts complete lines off the front of the unparsed rest: a line ends at the first LF, or
// at the first CR when the rest holds no LF; it is then cut at its first CR. Returns the
// number of lines taken.
std::size_t CSourceTable::CutLines(std::size_t maxLines) {
    std::size_t pos = 0;
    std::size_t taken = 0;
    bool restHasLf = true;
    while (taken < maxLines && !m_bAbandoned) {
        std::size_t end = restHasLf ? m_strRecvBuf.find('\n', pos) : std::string::npos;
        if (end == std::string::npos) {
            restHasLf = false;
            end = m_strRecvBuf.find('\r', pos);
            if (end == std::string::npos) break;
        }
        std::string_view line(m_strRecvBuf.data() + pos, end - pos);
        line = line.substr(0, line.find('\r'));
        pos = end + 1;
        ++taken;
        TakeLine(line);
    }
    // Abandon has emptied the rest already.
    if (!m_bAbandoned) m_strRecvBuf.erase(0, pos);
    return taken;
}

void CSourceTable::TakeLine(std::string_view line) {
    if (Contains(line, kStatusLine)) {
        m_nState = kInTable;
        m_strTable.assign(line).append(kLineEnd);
        return;
    }
    if (m_nState != kInTable) return;  // before a status line or after the end line
    m_strTable.append(line).append(kLineEnd);
    if (m_strTable.size() > kMaxTableBytes) {
        Abandon();
        return;
    }
    TakeRecord(line);
}

void CSourceTable::TakeRecord(std::string_view line) {
    switch (KindOf(line)) {
        case LineKind::kCaster:
            Append(m_arrCaster, line);
            break;
        case LineKind::kStream:
            Append(m_arrStream, line);
            break;
        case LineKind::kNetwork:
            Append(m_arrNetwork, line);
            break;
        case LineKind::kEnd:
            m_nState = kTableEnded;
            break;
        case LineKind::kOther:
            break;
    }
}

void CSourceTable::DropOversizedRest() {
    if (m_strRecvBuf.size() > kMaxRestBytes) m_strRecvBuf.clear();
}

void CSourceTable::Abandon() {
    Clear();
    m_bAbandoned = true;
}

bool CSourceTable::SaveToFile() const {
    if (m_strFileName.empty()) return false;
    const std::string temp = m_strFileName + ".tmp";
    std::error_code ec;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(m_strTable.data(), static_cast<std::streamsize>(m_strTable.size()));
            out.close();
        }
        if (!out) {
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::filesystem::rename(temp, m_strFileName, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

bool CSourceTable::LoadFromFile() {
    std::ifstream in(m_strFileName, std::ios::binary);
    if (!in) return false;
    std::error_code ec;
    const auto size = std::filesystem::file_size(m_strFileName, ec);
    if (ec || size > kMaxTableBytes) return false;

    m_nState = kInTable;
    m_bAbandoned = false;
    std::string piece(kLoadPieceBytes, '\0');
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
        std::string_view text(piece.data(), static_cast<std::size_t>(in.gcount()));
        const std::size_t zero = text.find('\0');
        m_strRecvBuf.append(text.substr(0, zero));
        while (CutLines(kMaxLinesPerCall) == kMaxLinesPerCall) {
        }
        if (m_bAbandoned) return false;
        DropOversizedRest();
        if (zero != std::string_view::npos) return true;  // the text ends at a zero byte
    }
    return !in.bad();
}
