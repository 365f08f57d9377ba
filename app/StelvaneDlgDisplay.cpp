// The receive list: hex and text lines, and the clear button.
//
// A relay at full speed runs every chunk through here on the window thread, so the lines
// are built in place: one string per list line, never one per byte.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "app/StelvaneDlg.h"
#include "platform/Text.h"

namespace app {

using namespace platform;

namespace {

// Beyond these the list is emptied at once rather than trimmed line by line.
constexpr int kHexListLimit = 10000;
constexpr int kTextListLimit = 100000;
// A text line that has grown beyond this many characters ends after the next byte.
constexpr std::size_t kTextLineBreak = 200;
constexpr int kBytesPerHexLine = 16;

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr BYTE kCR = 13;
constexpr BYTE kLF = 10;

// "%08XH:" with the row, then "%02X " for each of at most 16 bytes, into out.
void HexLine(unsigned row, const BYTE* bytes, int count, std::string& out) {
    constexpr std::size_t kPrefix = sizeof "00000000H:" - 1;
    char text[kPrefix + 3 * kBytesPerHexLine];
    std::size_t length = 0;
    for (int shift = 28; shift >= 0; shift -= 4) text[length++] = kHexDigits[(row >> shift) & 0xF];
    text[length++] = 'H';
    text[length++] = ':';
    for (int i = 0; i < std::min(count, kBytesPerHexLine); ++i) {
        text[length++] = kHexDigits[bytes[i] >> 4];
        text[length++] = kHexDigits[bytes[i] & 0xF];
        text[length++] = ' ';
    }
    out.assign(text, length);
}

// The visible form of the byte at byte in a text line; it may point into it.
std::string_view TextToken(const BYTE* byte) {
    if (*byte == kCR) return "<CR>";
    if (*byte == kLF) return "<LF>";
    if (*byte < 0x20) return "*";
    return std::string_view(reinterpret_cast<const char*>(byte), 1);
}

// How many of the count bytes at bytes, at most limit, are plain: shown as themselves.
// A limit of zero or below (the line is at its break) gives 0.
int PlainRun(const BYTE* bytes, int count, std::ptrdiff_t limit) {
    if (limit <= 0) return 0;
    const BYTE* end = bytes + std::min<std::ptrdiff_t>(count, limit);
    return static_cast<int>(std::find_if(bytes, end, [](BYTE b) { return b < 0x20; }) - bytes);
}

// The pending text line, kept in the dialog's zero-terminated buffer with its length at hand
// so that appending a token costs no scan of the line.
class PendingTextLine {
  public:
    template <std::size_t N>
    explicit PendingTextLine(char (&buffer)[N])
        : m_buffer(buffer), m_capacity(N - 1), m_length(strnlen(buffer, N - 1)) {
        m_buffer[m_length] = '\0';
    }

    bool Empty() const { return m_length == 0; }
    std::size_t Length() const { return m_length; }
    std::string Text() const { return std::string(m_buffer, m_length); }

    // Starts a new line numbered number: "%d:".
    void Begin(int number) {
        char prefix[16];
        char* end = std::to_chars(prefix, prefix + sizeof prefix - 1, number).ptr;
        *end++ = ':';
        m_length = 0;
        Append(std::string_view(prefix, static_cast<std::size_t>(end - prefix)));
    }

    // The break keeps lines far below the buffer's size; should that ever fail, the line is
    // cut rather than the buffer overrun.
    void Append(std::string_view token) {
        const std::size_t n = std::min(token.size(), m_capacity - m_length);
        std::memcpy(m_buffer + m_length, token.data(), n);
        m_length += n;
        m_buffer[m_length] = '\0';
    }

  private:
    char* m_buffer;
    std::size_t m_capacity;
    std::size_t m_length;
};

}  // namespace

void CStelvaneDlg::ShowHex(const BYTE* bytes, int count) {
    if (!bytes) return;
    if (m_listRecv.GetCount() > kHexListLimit) {
        m_listRecv.ResetContent();
        m_nTextLineRow = -1;
    }
    // Every chunk starts a line of its own; a line's number is its row in the list.
    const int firstRow = m_listRecv.GetCount();
    m_listRecv.AddRows((count + kBytesPerHexLine - 1) / kBytesPerHexLine,
                       [&](int row, std::string& out) {
                           const int first = (row - firstRow) * kBytesPerHexLine;
                           HexLine(static_cast<unsigned>(row), bytes + first,
                                   std::min(kBytesPerHexLine, count - first), out);
                       });
    m_listRecv.SetCurSel(m_listRecv.GetCount() - 1);
}

void CStelvaneDlg::ShowText(const BYTE* bytes, int count) {
    if (!bytes) return;
    PendingTextLine line(m_szTextLine);
    if (m_listRecv.GetCount() > kTextListLimit) {
        m_listRecv.ResetContent();
        m_nTextLineRow = -1;
        line.Begin(1);
    }
    int rows = m_listRecv.GetCount();
    RemoveShownTextLine();

    for (int i = 0; i < count; ++i) {
        const BYTE byte = bytes[i];
        if (line.Empty()) line.Begin(rows + 1);
        const auto room = static_cast<std::ptrdiff_t>(kTextLineBreak + 1) -
                          static_cast<std::ptrdiff_t>(line.Length());
        if (const int run = PlainRun(bytes + i, count - i, room); run > 0) {
            // Plain bytes show as themselves: a whole run is copied at once.
            line.Append(std::string_view(reinterpret_cast<const char*>(bytes + i),
                                         static_cast<std::size_t>(run)));
            i += run - 1;
            continue;
        }
        const bool breaks = line.Length() > kTextLineBreak;
        line.Append(TextToken(bytes + i));
        if (breaks && byte != kCR && byte != kLF) line.Append("<Break>");
        if (byte == kLF || breaks) {
            m_listRecv.AddString(line.Text());
            rows = m_listRecv.GetCount();
            line.Begin(rows + 1);
        }
    }

    if (!line.Empty()) m_nTextLineRow = m_listRecv.AddString(line.Text());
    m_listRecv.SetCurSel(m_listRecv.GetCount() - 1);
}

void CStelvaneDlg::RemoveShownTextLine() {
    const int row = std::exchange(m_nTextLineRow, -1);
    if (m_szTextLine[0] == '\0' || row < 0 || row >= m_listRecv.GetCount()) return;
    // Only the row that still holds the pending line as it was shown is removed: should the
    // list have been changed behind the display's back, no other line is lost.
    const std::string_view pending(m_szTextLine, strnlen(m_szTextLine, sizeof m_szTextLine));
    if (m_listRecv.GetItemData(row) != kDataLineColour || m_listRecv.GetText(row) != pending)
        return;
    m_listRecv.DeleteString(row);
}

void CStelvaneDlg::OnClear() {
    m_nRecvBytes = 0;
    m_nOutputBytes = 0;
    m_strRecv = Format(Tr("接收: %d"), 0);
    m_staticRecv.SetWindowText(m_strRecv);
    m_strOutput = Format(Tr("输出: %ld"), 0L);
    m_staticOutput.SetWindowText(m_strOutput);
    m_progressOutput.SetPos(0);
    // The pending text line keeps its content and number; it is shown again by the next chunk.
    m_listRecv.ResetContent();
    m_nTextLineRow = -1;
}

}  // namespace app
