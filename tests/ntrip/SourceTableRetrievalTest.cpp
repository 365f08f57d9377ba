// A fetched source table fills the mount-point list and the cache; the cache fills the list
// at the next start. The chunks are handed to the dialog as its inbound path does.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/DialogTexts.h"
#include "tests/ntrip/NtripDialogFixture.h"

namespace ntriptest {
namespace {

// Calls the dialog's handler directly, with no socket, so the chunk boundaries are exactly the
// ones the test chooses.
void Feed(app::CStelvaneDlg& dlg, std::string_view bytes) {
    dlg.OnSourceTableData(reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<int>(bytes.size()));
}

TEST_F(NtripDialogTest, AFetchedTableFillsTheListOnceAndSurvivesARestart) {
    WriteShortCache();
    const std::string answer = Fixture("caster_lf.txt");  // LF line ends, 250 streams
    ASSERT_FALSE(answer.empty());
    std::vector<std::string> fetchedEntries;
    {
        auto dlg = Open();
        // Entry 0 makes SendNtripClientRequest ask for the table and set m_bGetSourceTable to 1.
        dlg->m_comboMountPoint.UserSelect(0);
        nettest::RawPeer caster = ConnectInput(*dlg);
        ASSERT_TRUE(dlg->SendNtripClientRequest());
        ASSERT_EQ(dlg->m_bGetSourceTable, 1);

        // The list stays as it was until the chunk that holds the end line.
        constexpr std::size_t kChunk = 1000;
        // substr clamps the last chunk, which can be shorter than kChunk. The check before each
        // feed shows the list changing only once the end line has arrived.
        for (std::size_t at = 0; at < answer.size(); at += kChunk) {
            ASSERT_EQ(Entries(*dlg), WithPrompt(kCachedEntries)) << "before byte " << at;
            Feed(*dlg, std::string_view(answer).substr(at, kChunk));
        }

        fetchedEntries = Entries(*dlg);
        // 250 streams plus the prompt entry give 251.
        ASSERT_EQ(fetchedEntries.size(), 251u);
        EXPECT_EQ(fetchedEntries[0], app::kMountPointPrompt);
        EXPECT_EQ(fetchedEntries[1], "WTZR000/RTCM 2.3/GPS+GAL+BDS+QZS/Misc");
        EXPECT_EQ(dlg->m_bGetSourceTable, 0);
        // After a fetch the first stream is selected, and the member text follows the combo.
        EXPECT_EQ(dlg->m_comboMountPoint.GetCurSel(), 1);
        EXPECT_EQ(dlg->m_comboMountPoint.GetWindowText(), fetchedEntries[1]);
        EXPECT_EQ(dlg->m_strNetworkMountPoint, fetchedEntries[1]);
        EXPECT_EQ(RedLines(*dlg), std::vector<std::string>{"获取源列表<250>完成!"})
            << "CAS and NET lines are not counted";
        EXPECT_EQ(dlg->m_listRecv.GetCurSel(), dlg->m_listRecv.GetCount() - 1);
        // The cache is written with CR LF line ends even though the answer used LF.
        EXPECT_EQ(testsupport::ReadFile(CachePath()), WithCrLf(answer));

        // Whatever the caster sends after its table is neither a table nor a stream.
        const std::string trailing = "garbage\r\n";
        // The flag is 0 by now, so the bytes are handled as a stream reply, not as more table.
        dlg->ForwardNtripStream(reinterpret_cast<const BYTE*>(trailing.data()),
                                static_cast<int>(trailing.size()), dlg->m_bGetSourceTable != 0);
        EXPECT_EQ(RedLines(*dlg).size(), 1u) << "no failure line for a table request";
        // The saved mount point is what lets the restarted dialog, reading the same cache, select
        // entry 1 again.
        dlg->SaveSettings();  // as the next Start does
    }

    auto restarted = Open();
    EXPECT_EQ(Entries(*restarted), fetchedEntries);
    EXPECT_EQ(restarted->m_comboMountPoint.GetCurSel(), 1)
        << "the saved mount point selects its entry again";
}

struct TableCase {
    const char* name;
    bool fetching;  // a table request is under way
    std::string answer;
    std::vector<std::string> entries;  // after entry 0
    std::vector<std::string> redLines;
    // True when the cache file exists after the feed.
    bool cached;
};

const TableCase kTableCases[] = {
    {"a table without streams is cached but offers nothing",
     true,
     "SOURCETABLE 200 OK\r\nCAS;caster.example;2101;X;op;0;DEU\r\nNET;N1;op;B;N\r\n"
     "ENDSOURCETABLE\r\n",
     {},
     {},
     true},
    {"a zero byte ends the chunk",
     true,
     std::string("SOURCETABLE 200 OK\r\nSTR;MP1;x;RTCM 3\r\nENDSOURCETABLE\r\n\0STR;MP2\r\n", 60),
     {"MP1/RTCM 3//"},
     {"获取源列表<1>完成!"},
     true},
    {"an answer that is not a table changes nothing",
     true,
     "ERROR - Bad Password\r\n",
     kCachedEntries,
     {},
     false},
    {"without a fetch the chunks are not parsed",
     false,
     "SOURCETABLE 200 OK\r\nSTR;MP1\r\nENDSOURCETABLE\r\n",
     kCachedEntries,
     {},
     false},
};

TEST_F(NtripDialogTest, OnlyACompleteTableReplacesTheListAndTheCache) {
    for (const TableCase& c : kTableCases) {
        SCOPED_TRACE(c.name);
        WriteShortCache();
        auto dlg = Open();
        // The cache is removed after it filled the list, so its existence afterwards shows only
        // whether this feed wrote it.
        std::filesystem::remove(CachePath());
        std::optional<nettest::RawPeer> caster;
        if (c.fetching) {
            caster = ConnectInput(*dlg);
            ASSERT_TRUE(dlg->SendNtripClientRequest());  // entry 0 is selected at start-up
        }
        // "kept" shows that a feed without a completion line leaves the member text alone.
        dlg->m_strNetworkMountPoint = "kept";

        Feed(*dlg, c.answer);

        EXPECT_EQ(Entries(*dlg), WithPrompt(c.entries));
        EXPECT_EQ(RedLines(*dlg), c.redLines);
        EXPECT_EQ(std::filesystem::exists(CachePath()), c.cached);
        if (c.cached) {
            EXPECT_EQ(dlg->m_bGetSourceTable, 0);
        }
        if (c.redLines.empty()) {
            EXPECT_EQ(dlg->m_strNetworkMountPoint, "kept");
        }
        // A complete table with no streams clears the combo text and leaves nothing selected.
        if (c.cached && c.entries.empty()) {
            EXPECT_EQ(dlg->m_comboMountPoint.GetWindowText(), "");
            EXPECT_EQ(dlg->m_comboMountPoint.GetCurSel(), -1);
        }
    }
}

TEST_F(NtripDialogTest, ACacheThatCannotBeWrittenIsReportedAndTheListStillFills) {
    auto dlg = Open();
    // A directory at the cache path makes the save fail while the parse still succeeds.
    std::filesystem::create_directory(CachePath());  // a folder where the file should go
    nettest::RawPeer caster = ConnectInput(*dlg);
    ASSERT_TRUE(dlg->SendNtripClientRequest());

    Feed(*dlg, "SOURCETABLE 200 OK\r\nSTR;MP1;x;RTCM 3;;;GPS;NET\r\nENDSOURCETABLE\r\n");

    EXPECT_EQ(Entries(*dlg), WithPrompt({"MP1/RTCM 3/GPS/NET"}));
    // The save failure is logged before the completion line.
    EXPECT_EQ(RedLines(*dlg), (std::vector<std::string>{"保存源列表文件失败: " + CachePath(),
                                                        "获取源列表<1>完成!"}));
    EXPECT_TRUE(std::filesystem::is_directory(CachePath()));
}

TEST_F(NtripDialogTest, AShortCacheStillFillsTheListAtStartUp) {
    WriteShortCache();  // neither status line nor end line
    auto dlg = Open();
    EXPECT_EQ(Entries(*dlg), WithPrompt(kCachedEntries));
    EXPECT_EQ(dlg->m_comboMountPoint.GetCurSel(), 0);
    EXPECT_EQ(dlg->m_comboMountPoint.GetWindowText(), app::kMountPointPrompt);
    EXPECT_EQ(dlg->m_SourceTable.FileName(), CachePath());
}

TEST_F(NtripDialogTest, ATableThatNeverEndsIsAbandonedOnceWithoutFillingMemory) {
    WriteShortCache();
    const std::string before = testsupport::ReadFile(CachePath());
    auto dlg = Open();
    // Setting the flag and emptying the model directly puts the dialog mid-fetch without any
    // connection.
    dlg->m_bGetSourceTable = 1;
    dlg->m_SourceTable.Clear();
    Feed(*dlg, "SOURCETABLE 200 OK\r\n");

    // Long lines keep the record count, and so the test's time, small.
    const std::string line = "STR;MP;id;RTCM 3.2;x;2;GPS;NET;DEU;0;0;0;0;g;none;N;N;0;" +
                             std::string(4000, 'm') + "\r\n";
    const std::string lines = line + line;
    // Feeding continues until more than kMaxTableBytes plus one batch has gone in, so the limit is
    // surely crossed while the end line is still unseen.
    for (std::size_t fed = 0; fed <= CSourceTable::kMaxTableBytes + lines.size();
         fed += lines.size()) {
        Feed(*dlg, lines);
    }
    // An end line after the abandonment must not revive the table or write the cache.
    Feed(*dlg, "ENDSOURCETABLE\r\n");

    EXPECT_EQ(RedLines(*dlg), std::vector<std::string>{"源列表过大，已放弃!"});
    EXPECT_EQ(dlg->m_bGetSourceTable, 1) << "the next start asks for the table again";
    EXPECT_TRUE(dlg->m_SourceTable.Streams().empty());
    EXPECT_EQ(Entries(*dlg), WithPrompt(kCachedEntries));
    // The cache file keeps the exact bytes it had before the oversized table.
    EXPECT_EQ(testsupport::ReadFile(CachePath()), before);
}

}  // namespace
}  // namespace ntriptest
