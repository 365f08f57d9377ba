/*
 * Tests CSourceTable's file cache. Data parsed with ParseData is written by SaveToFile to the path
 * given by SetFileName, and LoadFromFile reads it back and reparses it, which restores State() and
 * Streams(). A fixture gives each test a fresh TempDir holding the cache path. The tests cover
 * line endings, files that are incomplete or unusual, reported failures, and the size limit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sourcetable/SourceTable.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::string_literals;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Collects mount points in Streams() order, so comparisons also check order.
std::vector<std::string> MountPoints(const CSourceTable& table) {
    std::vector<std::string> names;
    for (const auto& s : table.Streams()) names.push_back(s.Mountpoint);
    return names;
}

// m_dir lives as long as the test, so CachePath() stays valid across save and load.
class SourceTableCache : public ::testing::Test {
  protected:
    std::string CachePath() const { return (m_dir.Path() / "sourcetable.dat").string(); }
    testsupport::TempDir m_dir;
};

TEST_F(SourceTableCache, IsWrittenWithCrLfWhateverTheCasterUsed) {
    CSourceTable fetched;
    fetched.SetFileName(CachePath());
    // The input mixes LF endings with a lone CR. The saved file has CRLF everywhere, but only the
    // part before the lone CR survives, so STR;B appears neither in the file nor among the loaded
    // streams.
    fetched.ParseData("SOURCETABLE 200 OK\nServer: x\n\nSTR;A;id\rSTR;B\nENDSOURCETABLE\n");
    ASSERT_EQ(fetched.State(), CSourceTable::kTableEnded);
    ASSERT_TRUE(fetched.SaveToFile());
    EXPECT_EQ(ReadFile(CachePath()),
              "SOURCETABLE 200 OK\r\nServer: x\r\n\r\nSTR;A;id\r\nENDSOURCETABLE\r\n");

    CSourceTable loaded;
    loaded.SetFileName(CachePath());
    ASSERT_TRUE(loaded.LoadFromFile());
    EXPECT_EQ(loaded.State(), CSourceTable::kTableEnded);
    EXPECT_EQ(MountPoints(loaded), std::vector<std::string>{"A"});
    EXPECT_EQ(loaded.Table(), fetched.Table());
}

// A table holding only a CAS line is saved unchanged and yields no streams.
TEST_F(SourceTableCache, TableWithoutStreamsIsStillWritten) {
    CSourceTable fetched;
    fetched.SetFileName(CachePath());
    fetched.ParseData("SOURCETABLE 200 OK\r\nCAS;c.example;2101\r\nENDSOURCETABLE\r\n");
    ASSERT_TRUE(fetched.SaveToFile());
    EXPECT_EQ(ReadFile(CachePath()), fetched.Table());
    EXPECT_TRUE(fetched.Streams().empty());
}

// Builds a complete table with count STR lines named MP0 up to MP(count-1); for example, 3 gives
// MP0, MP1 and MP2.
std::string ManyStreams(std::size_t count) {
    std::string text = "SOURCETABLE 200 OK\r\n";
    for (std::size_t i = 0; i < count; ++i) text += "STR;MP" + std::to_string(i) + ";x\r\n";
    return text + "ENDSOURCETABLE\r\n";
}

struct LoadCase {
    const char* name;
    std::string content;
    int state;
    std::size_t streams;
    std::string last;
};

// A missing end line leaves kInTable but keeps the streams read so far. A missing status line
// still parses. A zero byte ends parsing. All 3000 lines are read. An empty file loads
// successfully with no streams.
const LoadCase kLoadCases[] = {
    {"without an end line", "SOURCETABLE 200 OK\r\nSTR;A\r\nSTR;B\r\n", CSourceTable::kInTable, 2,
     "B"},
    {"without a status line", "STR;A\r\nENDSOURCETABLE\r\n", CSourceTable::kTableEnded, 1, "A"},
    {"parsed up to a zero byte", "SOURCETABLE 200 OK\r\nSTR;A\r\n\0STR;B\r\n"s,
     CSourceTable::kInTable, 1, "A"},
    {"of more than 1000 lines, every line", ManyStreams(3000), CSourceTable::kTableEnded, 3000,
     "MP2999"},
    {"empty", "", CSourceTable::kInTable, 0, ""},
};

TEST_F(SourceTableCache, LoadCases) {
    for (const auto& c : kLoadCases) {
        // The same cache path is reused, and each case overwrites the file before loading.
        WriteFile(CachePath(), c.content);
        CSourceTable table;
        table.SetFileName(CachePath());
        ASSERT_TRUE(table.LoadFromFile()) << c.name;
        EXPECT_EQ(table.State(), c.state) << c.name;
        ASSERT_EQ(table.Streams().size(), c.streams) << c.name;
        if (c.streams > 0) {
            EXPECT_EQ(table.Streams().back().Mountpoint, c.last) << c.name;
        }
    }
}

// Each failure must return false: saving with no file name, loading a file that is absent (which
// also leaves no streams), and saving into a missing folder. Saving over a folder must fail
// without leaving a .tmp file beside it.
TEST_F(SourceTableCache, FailuresAreReported) {
    CSourceTable table;
    EXPECT_FALSE(table.SaveToFile()) << "no file name";
    table.SetFileName(CachePath());
    EXPECT_FALSE(table.LoadFromFile()) << "no file";
    EXPECT_TRUE(table.Streams().empty());

    table.SetFileName((m_dir.Path() / "missing" / "sourcetable.dat").string());
    EXPECT_FALSE(table.SaveToFile()) << "folder missing";

    // A folder cannot be replaced by the cache; no temporary file is left behind.
    table.SetFileName(m_dir.Str());
    table.ParseData("SOURCETABLE 200 OK\r\nSTR;NEW\r\nENDSOURCETABLE\r\n");
    EXPECT_FALSE(table.SaveToFile());
    EXPECT_FALSE(std::filesystem::exists(m_dir.Str() + ".tmp"));
}

TEST_F(SourceTableCache, OversizedFileIsNotLoaded) {
    WriteFile(CachePath(), "SOURCETABLE 200 OK\r\nSTR;A\r\n");
    // Pads the file to one byte past kMaxTableBytes, so it is refused by size even though it holds
    // a valid stream line.
    std::filesystem::resize_file(CachePath(), CSourceTable::kMaxTableBytes + 1);
    CSourceTable table;
    table.SetFileName(CachePath());
    EXPECT_FALSE(table.LoadFromFile());
    EXPECT_TRUE(table.Streams().empty());
}

}  // namespace
