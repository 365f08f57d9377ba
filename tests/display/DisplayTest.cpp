// The receive list as the display fills it: hex lines, text lines with the pending line,
// the list limits, event lines in between, and the clear button. Each case is a sequence of
// operations on a fresh dialog and the lines the list holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/StelvaneDlg.h"
#include "platform/AppDir.h"
#include "platform/EpollLoop.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"

namespace {

using namespace platform;
using app::CColorListBox;
using app::CStelvaneDlg;
using app::kDataLineColour;
using app::kEventLineColour;

using Bytes = std::vector<BYTE>;

struct Hex {
    Bytes bytes;
};
struct Text {
    Bytes bytes;
};
struct Event {
    std::string text;
};
struct Clear {};
struct NewRun {};  // what Start does to the pending line
struct Fill {
    int lines;  // lines already in the list, as left by earlier chunks
};
using Op = std::variant<Hex, Text, Event, Clear, NewRun, Fill>;

struct Line {
    std::string text;
    COLORREF colour = kDataLineColour;
    bool operator==(const Line&) const = default;
};

void PrintTo(const Line& line, std::ostream* os) {
    *os << '"' << line.text << '"';
    if (line.colour != kDataLineColour) *os << " colour " << line.colour;
}

Bytes B(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes Counting(int count, BYTE first = 0) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<BYTE>(first + i));
    return bytes;
}

// Printable letters that never repeat at the same place of the alphabet, so a line cut one
// byte early or late shows.
std::string Letters(int count, int from = 0) {
    std::string text;
    for (int i = from; i < from + count; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

struct Case {
    const char* name;
    std::vector<Op> ops;
    std::vector<Line> tail;  // the last lines of the list
    int count = -1;          // lines in the list; -1: exactly the tail
    // False where the pending text line lies further back than a list that keeps only its
    // newest rows remembers: such a list leaves the old line in place.
    bool sameWithFewRowsKept = true;
};

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override { SetProgramDirectory(m_dir.Str()); }

    std::unique_ptr<CStelvaneDlg> Open() {
        auto dlg = std::make_unique<CStelvaneDlg>(&m_loop);
        dlg->m_listSerialPorts = [] { return std::vector<std::string>{}; };
        EXPECT_TRUE(dlg->Create());
        return dlg;
    }

    static void Apply(CStelvaneDlg& dlg, const Op& op) {
        struct Visitor {
            CStelvaneDlg& dlg;
            void operator()(const Hex& h) const { dlg.ShowHex(h.bytes.data(), Size(h.bytes)); }
            void operator()(const Text& t) const { dlg.ShowText(t.bytes.data(), Size(t.bytes)); }
            void operator()(const Event& e) const {
                dlg.m_listRecv.AddColoredLine(e.text, kEventLineColour);
            }
            void operator()(const Clear&) const { dlg.OnClear(); }
            void operator()(const NewRun&) const { dlg.m_szTextLine[0] = '\0'; }
            void operator()(const Fill& f) const {
                for (int i = 0; i < f.lines; ++i) dlg.m_listRecv.AddString("old");
                dlg.m_listRecv.SetCurSel(dlg.m_listRecv.GetCount() - 1);
            }
            static int Size(const Bytes& b) { return static_cast<int>(b.size()); }
        };
        std::visit(Visitor{dlg}, op);
    }

    static std::vector<Line> Tail(const CColorListBox& list, std::size_t lines) {
        std::vector<Line> tail;
        const int count = list.GetCount();
        for (int i = std::max(0, count - static_cast<int>(lines)); i < count; ++i) {
            tail.push_back({list.GetText(i), static_cast<COLORREF>(list.GetItemData(i))});
        }
        return tail;
    }

    EpollLoop m_loop;
    testsupport::TempDir m_dir;
    testsupport::MessageBoxRecorder m_boxes;
};

TEST_F(DisplayTest, ChunksBecomeTheseListLines) {
    const std::string first200 = Letters(200);
    const Case cases[] = {
        {"33 bytes in hex: lines of 16, 16 and 1, numbered by row",
         {Hex{Counting(33)}},
         {{"00000000H:00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F "},
          {"00000001H:10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F "},
          {"00000002H:20 "}}},
        {"every hex chunk begins a line of its own",
         {Hex{Counting(20, 0xF0)}, Hex{B("\xAB")}},
         {{"00000000H:F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF "},
          {"00000001H:00 01 02 03 "},
          {"00000002H:AB "}}},
        {"a list of exactly 10000 lines is not emptied by a hex chunk",
         {Fill{10000}, Hex{B("\x01")}},
         {{"old"}, {"00002710H:01 "}},
         10001},
        {"a list of 10001 lines is emptied first by a hex chunk",
         {Fill{10001}, Hex{B("\x01")}},
         {{"00000000H:01 "}}},
        {"an empty hex chunk adds nothing", {Hex{}}, {}},
        {"a text line is shown at its first byte", {Text{B("AB")}}, {{"1:AB"}}},
        {"AB then Z LF: one line, then the pending line 2:",
         {Text{B("AB")}, Text{B("Z\n")}},
         {{"1:ABZ<LF>"}, {"2:"}}},
        {"a lone CR is shown and does not end the line", {Text{B("A\rB")}}, {{"1:A<CR>B"}}},
        {"A CR LF into an empty list", {Text{B("A\r\n")}}, {{"1:A<CR><LF>"}, {"2:"}}},
        {"TAB, zero and other control bytes show as *, the rest unchanged",
         {Text{Bytes{0x09, 0x00, 0x1F, 0x20, 0x7F, 0xE4, 0xB8, 0xAD}}},
         {{"1:*** \x7F\xE4\xB8\xAD"}}},
        {"300 printable bytes: the byte that arrives beyond 200 characters ends the line",
         {Text{B(Letters(300))}},
         {{"1:" + first200 + "<Break>"}, {"2:" + Letters(100, 200)}}},
        {"plain runs between control bytes, the break falling inside a run",
         {Text{B(Letters(150) + "\t" + Letters(100, 150))}},
         {{"1:" + Letters(150) + "*" + Letters(49, 150) + "<Break>"}, {"2:" + Letters(51, 199)}}},
        {"the break keeps a CR's plain token",
         {Text{B(Letters(199) + "\rZ")}},
         {{"1:" + Letters(199) + "<CR>"}, {"2:Z"}}},
        {"the break counts from the line's start across chunks",
         {Text{B(Letters(150))}, Text{B(Letters(150, 150))}},
         {{"1:" + first200 + "<Break>"}, {"2:" + Letters(100, 200)}}},
        {"an event line while a text line is pending stays; the line moves below it",
         {Text{B("AB")}, Event{"有客户端接入"}, Text{B("C")}},
         {{"有客户端接入", kEventLineColour}, {"1:ABC"}}},
        {"clear keeps the pending line with its old number",
         {Text{B("x\ny\nAB")}, Clear{}, Text{B("C\nD")}},
         {{"3:ABC<LF>"}, {"2:D"}}},
        {"text, hex, text: the pending line leaves its place above the hex lines",
         {Text{B("AB")}, Hex{B("\x01\x02")}, Text{B("C")}},
         {{"00000001H:01 02 "}, {"1:ABC"}}},
        {"a new run leaves the shown line as an ordinary line",
         {Text{B("AB")}, NewRun{}, Text{B("C")}},
         {{"1:AB"}, {"2:C"}}},
        {"an empty text chunk keeps the pending line", {Text{B("AB")}, Text{}}, {{"1:AB"}}},
        {"a list of 100000 lines is not emptied by a text chunk",
         {Text{B("AB")}, Fill{99999}, Text{B("C")}},
         {{"old"}, {"1:ABC"}},
         100000,
         false},
        {"a list of 100001 lines is emptied and the pending line starts again as 1:",
         {Text{B("AB")}, Fill{100000}, Text{B("C")}},
         {{"1:C"}}},
    };
    // A list that keeps every row (the window), and one that keeps only the newest few (the
    // service, where nobody reads older rows): the display must not tell them apart.
    for (const int retained : {0, 4}) {
        for (const Case& c : cases) {
            if (retained != 0 && !c.sameWithFewRowsKept) continue;
            SCOPED_TRACE(retained);
            auto dlg = Open();
            dlg->m_listRecv.SetRetainedRows(retained);
            for (const Op& op : c.ops) {
                Apply(*dlg, op);
                ASSERT_EQ(dlg->m_listRecv.GetCurSel(), dlg->m_listRecv.GetCount() - 1)
                    << c.name << ": the newest line carries the selection";
            }
            const int count = c.count < 0 ? static_cast<int>(c.tail.size()) : c.count;
            EXPECT_EQ(dlg->m_listRecv.GetCount(), count) << c.name;
            EXPECT_EQ(Tail(dlg->m_listRecv, c.tail.size()), c.tail) << c.name;
        }
    }
}

TEST_F(DisplayTest, ClearZeroesCountersLabelsAndProgress) {
    auto dlg = Open();
    dlg->m_nRecvBytes = 123;
    dlg->m_nOutputBytes = 456;
    dlg->m_progressOutput.SetPos(40);
    dlg->ShowHex(Counting(40).data(), 40);

    dlg->OnClear();

    EXPECT_EQ(dlg->m_nRecvBytes, 0);
    EXPECT_EQ(dlg->m_nOutputBytes, 0);
    EXPECT_EQ(dlg->m_strRecv, "接收: 0");
    EXPECT_EQ(dlg->m_staticRecv.GetWindowText(), "接收: 0");
    EXPECT_EQ(dlg->m_strOutput, "输出: 0");
    EXPECT_EQ(dlg->m_staticOutput.GetWindowText(), "输出: 0");
    EXPECT_EQ(dlg->m_progressOutput.GetPos(), 0);
    EXPECT_EQ(dlg->m_listRecv.GetCount(), 0);
}

}  // namespace
