// The receive list fed any chunks in any order of hex, text, event lines and clears.
// Input: a sequence of [control, length, bytes...]. Control bit 0 shows the chunk as hex
// (else text); bit 1 adds an event line first, bit 2 presses clear first, bit 3 starts a
// new run first (the pending line emptied). Bits 4 to 6 all set fill the list up to the hex
// limit first (bit 7: one line beyond it), once per input: a fill costs as much as hundreds
// of small inputs, so it is kept rare.
//
// Checked after every step: hex lines hold exactly the chunk's bytes under their own row
// numbers, the list grows by no more than the chunk's lines, no text line outgrows the
// break, the pending line ends the list, and the newest line is selected.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/StelvaneDlg.h"
#include "platform/EpollLoop.h"

namespace {

using app::CStelvaneDlg;

constexpr int kHexLimit = 10000;
constexpr int kTextLimit = 100000;
// A line ends at the first byte that finds it beyond 200 characters: at most 200, then one
// more token of up to 4, then the ending token "*<Break>" of 8.
constexpr std::size_t kLongestTextLine = 200 + 4 + 8;

void Check(bool condition) {
    if (!condition) std::abort();
}

platform::EventLoop& Loop() {
    static platform::EpollLoop loop;
    return loop;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The row's text is "%08XH:" with the row, then "%02X " for each of bytes.
void CheckHexLine(const CStelvaneDlg& dlg, int row, const std::uint8_t* bytes, int count) {
    const std::string text = dlg.m_listRecv.GetText(row);
    Check(text.size() == 10 + 3 * static_cast<std::size_t>(count));
    unsigned number = 0;
    for (int i = 0; i < 8; ++i) {
        const int digit = HexDigit(text[i]);
        Check(digit >= 0);
        number = number * 16 + static_cast<unsigned>(digit);
    }
    Check(number == static_cast<unsigned>(row) && text[8] == 'H' && text[9] == ':');
    for (int i = 0; i < count; ++i) {
        const char* group = text.data() + 10 + 3 * i;
        const int high = HexDigit(group[0]);
        const int low = HexDigit(group[1]);
        Check(high >= 0 && low >= 0 && high * 16 + low == bytes[i] && group[2] == ' ');
    }
}

void ShowHex(CStelvaneDlg& dlg, const std::uint8_t* bytes, int count) {
    const int before = dlg.m_listRecv.GetCount();
    dlg.ShowHex(bytes, count);
    const int first = before > kHexLimit ? 0 : before;
    const int lines = (count + 15) / 16;
    Check(dlg.m_listRecv.GetCount() == first + lines);
    for (int i = 0; i < lines; ++i) {
        const int n = std::min(16, count - 16 * i);
        CheckHexLine(dlg, first + i, bytes + 16 * i, n);
    }
}

void ShowText(CStelvaneDlg& dlg, const std::uint8_t* bytes, int count) {
    const int before = dlg.m_listRecv.GetCount();
    dlg.ShowText(bytes, count);
    const int after = dlg.m_listRecv.GetCount();
    const std::size_t pendingLength = strnlen(dlg.m_szTextLine, sizeof dlg.m_szTextLine);
    Check(pendingLength < sizeof dlg.m_szTextLine);
    // Each ended line took at least one byte; the pending line takes one row more.
    Check(after <= (before > kTextLimit ? 0 : before) + count + 1);
    // The chunk's lines are at the end, below at most one row that the pending line left.
    for (int row = std::max(0, std::min(before, after) - 1); row < after; ++row) {
        if (dlg.m_listRecv.GetItemData(row) != app::kDataLineColour) continue;
        const std::string text = dlg.m_listRecv.GetText(row);
        // Hex rows and the filler start with 0, a text line's number never does.
        if (text.compare(0, 1, "0") == 0) continue;
        Check(text.size() <= kLongestTextLine);
    }
    if (count > 0) {
        Check(pendingLength > 0);
        Check(dlg.m_listRecv.GetText(after - 1) == std::string(dlg.m_szTextLine, pendingLength));
    }
}

void Fill(CStelvaneDlg& dlg, int lines) {
    while (dlg.m_listRecv.GetCount() < lines) dlg.m_listRecv.AddString("0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CStelvaneDlg dlg(&Loop());
    std::size_t pos = 0;
    bool filled = false;
    while (pos + 2 <= size) {
        const std::uint8_t control = data[pos];
        const int count = static_cast<int>(std::min<std::size_t>(data[pos + 1], size - pos - 2));
        const std::uint8_t* bytes = data + pos + 2;
        pos += 2 + static_cast<std::size_t>(count);

        if ((control & 0x70) == 0x70 && !filled) {
            Fill(dlg, kHexLimit + ((control & 0x80) ? 1 : 0));
            filled = true;
        }
        if (control & 0x08) dlg.m_szTextLine[0] = '\0';
        if (control & 0x04) {
            dlg.OnClear();
            Check(dlg.m_listRecv.GetCount() == 0);
        }
        if (control & 0x02) dlg.m_listRecv.AddColoredLine("有客户端接入", app::kEventLineColour);

        if (control & 0x01) {
            ShowHex(dlg, bytes, count);
        } else {
            ShowText(dlg, bytes, count);
        }
        Check(dlg.m_listRecv.GetCurSel() == dlg.m_listRecv.GetCount() - 1);
    }
    return 0;
}
