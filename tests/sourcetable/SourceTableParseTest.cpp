#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sourcetable/SourceTable.h"

namespace {

using namespace std::string_literals;

std::vector<std::string> MountPoints(const CSourceTable& table) {
    std::vector<std::string> names;
    for (const auto& s : table.Streams()) names.push_back(s.Mountpoint);
    return names;
}

struct ParseCase {
    const char* name;
    std::vector<std::string> chunks;
    int state;
    std::string table;
    std::vector<std::string> mountPoints;
    std::size_t casters = 0;
    std::size_t networks = 0;
};

const ParseCase kParseCases[] = {
    {"a line split between chunks waits for its end",
     {"SOURCETABLE 200 OK\r\nSTR;MP", "1;id\r\nENDSOURCE", "TABLE\r\n"},
     CSourceTable::kTableEnded,
     "SOURCETABLE 200 OK\r\nSTR;MP1;id\r\nENDSOURCETABLE\r\n",
     {"MP1"}},
    {"a CR LF split between chunks adds an empty line",
     {"SOURCETABLE 200 OK\r", "\nSTR;MP1\r\nENDSOURCETABLE\r\n"},
     CSourceTable::kTableEnded,
     "SOURCETABLE 200 OK\r\n\r\nSTR;MP1\r\nENDSOURCETABLE\r\n",
     {"MP1"}},
    {"LF line ends are stored as CR LF",
     {"SOURCETABLE 200 OK\nContent-Length: 20\n\nSTR;A\nENDSOURCETABLE\n"},
     CSourceTable::kTableEnded,
     "SOURCETABLE 200 OK\r\nContent-Length: 20\r\n\r\nSTR;A\r\nENDSOURCETABLE\r\n",
     {"A"}},
    {"CR-only lines",
     {"SOURCETABLE 200 OK\rSTR;A\rSTR;B\rENDSOURCETABLE\r"},
     CSourceTable::kTableEnded,
     "SOURCETABLE 200 OK\r\nSTR;A\r\nSTR;B\r\nENDSOURCETABLE\r\n",
     {"A", "B"}},
    {"a CR-only line runs to a later LF and is cut at its CR",
     {"SOURCETABLE 200 OK\r\nSTR;A\rSTR;B\n"},
     CSourceTable::kInTable,
     "SOURCETABLE 200 OK\r\nSTR;A\r\n",
     {"A"}},
    {"rejected lines stay in the table text",
     {"SOURCETABLE 200 OK\r\nSTR;;RTCM\r\nCAS;host;;x\r\nNET;;op\r\nSTR;MP1\r\n"},
     CSourceTable::kInTable,
     "SOURCETABLE 200 OK\r\nSTR;;RTCM\r\nCAS;host;;x\r\nNET;;op\r\nSTR;MP1\r\n",
     {"MP1"}},
    {"casters, networks and streams in one table",
     {"SOURCETABLE 200 OK\r\nCAS;c.example;2101\r\nNET;N1\r\nSTR;A\r\nNET;N2\r\n"
      "ENDSOURCETABLE\r\n"},
     CSourceTable::kTableEnded,
     "SOURCETABLE 200 OK\r\nCAS;c.example;2101\r\nNET;N1\r\nSTR;A\r\nNET;N2\r\n"
     "ENDSOURCETABLE\r\n",
     {"A"},
     1,
     2},
    {"a second status line restarts the text and keeps the records",
     {"SOURCETABLE 200 OK\r\nSTR;A\r\nSOURCETABLE 200 OK\r\nSTR;B\r\n"},
     CSourceTable::kInTable,
     "SOURCETABLE 200 OK\r\nSTR;B\r\n",
     {"A", "B"}},
    {"lines after the end line are dropped",
     {"SOURCETABLE 200 OK\r\nSTR;A\r\nENDSOURCETABLE\r\nSTR;LATE\r\n"},
     CSourceTable::kTableEnded,
     "SOURCETABLE 200 OK\r\nSTR;A\r\nENDSOURCETABLE\r\n",
     {"A"}},
    {"lines before the status line are dropped",
     {"ICY 200 OK\r\nSTR;EARLY\r\nSOURCETABLE 200 OK\r\n"},
     CSourceTable::kInTable,
     "SOURCETABLE 200 OK\r\n",
     {}},
    {"an answer without a status line leaves the model empty",
     {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n"},
     CSourceTable::kNoTable,
     "",
     {}},
    {"a zero byte ends its chunk",
     {"SOURCETABLE 200 OK\r\nSTR;A\r\nSTR;B\0STR;LOST\r\n"s, ";id\r\nSTR;C\r\n"},
     CSourceTable::kInTable,
     "SOURCETABLE 200 OK\r\nSTR;A\r\nSTR;B;id\r\nSTR;C\r\n",
     {"A", "B", "C"}},
    {"a line that starts with STR is a stream whatever its fields hold",
     {"SOURCETABLE 200 OK\r\nSTR;MP1;MYCAS;RTCM 3.2\r\nSTR;MP2;id;RTCM;;;MYNET\r\n"},
     CSourceTable::kInTable,
     "SOURCETABLE 200 OK\r\nSTR;MP1;MYCAS;RTCM 3.2\r\nSTR;MP2;id;RTCM;;;MYNET\r\n",
     {"MP1", "MP2"}},
    {"a record word inside a line is still recognised",
     {"SOURCETABLE 200 OK\r\n  STR;MP1\r\n"},
     CSourceTable::kInTable,
     "SOURCETABLE 200 OK\r\n  STR;MP1\r\n",
     {"MP1"}},
    {"an end word inside a record does not end the table",
     {"SOURCETABLE 200 OK\r\nSTR;ENDSOURCETABLE\r\n"},
     CSourceTable::kInTable,
     "SOURCETABLE 200 OK\r\nSTR;ENDSOURCETABLE\r\n",
     {"ENDSOURCETABLE"}},
};

TEST(SourceTableParse, Cases) {
    for (const auto& c : kParseCases) {
        CSourceTable table;
        for (const auto& chunk : c.chunks) {
            EXPECT_EQ(table.ParseData(chunk), CSourceTable::ParseResult::kParsed) << c.name;
        }
        EXPECT_EQ(table.State(), c.state) << c.name;
        EXPECT_EQ(table.Table(), c.table) << c.name;
        EXPECT_EQ(MountPoints(table), c.mountPoints) << c.name;
        EXPECT_EQ(table.Casters().size(), c.casters) << c.name;
        EXPECT_EQ(table.Networks().size(), c.networks) << c.name;
    }
}

TEST(SourceTableParse, NoRecordBeforeItsLineEnds) {
    CSourceTable table;
    table.ParseData("SOURCETABLE 200 OK\r\nSTR;MP1;Berl");
    EXPECT_TRUE(table.Streams().empty());
    EXPECT_EQ(table.PendingBytes(), 12u);  // "STR;MP1;Berl"
    table.ParseData("in\r\n");
    ASSERT_EQ(table.Streams().size(), 1u);
    EXPECT_EQ(table.Streams()[0].Identifier, "Berlin");
}

TEST(SourceTableParse, ClearForgetsEverythingButTheFileName) {
    CSourceTable table;
    table.SetFileName("/tmp/cache.dat");
    table.ParseData("SOURCETABLE 200 OK\r\nSTR;A\r\nCAS;h;1\r\nNET;n\r\nENDSOURCETABLE\r\nrest");
    table.Clear();
    EXPECT_EQ(table.State(), CSourceTable::kNoTable);
    EXPECT_TRUE(table.Table().empty());
    EXPECT_TRUE(table.Streams().empty());
    EXPECT_TRUE(table.Casters().empty());
    EXPECT_TRUE(table.Networks().empty());
    EXPECT_EQ(table.PendingBytes(), 0u);
    EXPECT_EQ(table.FileName(), "/tmp/cache.dat");
}

// "SOURCETABLE 200 OK" plus `streams` STR lines padded to `lineBytes`, plus the end line.
std::string TableOf(std::size_t streams, std::size_t lineBytes) {
    std::string text = "SOURCETABLE 200 OK\r\n";
    for (std::size_t i = 0; i < streams; ++i) {
        std::string line = "STR;MP" + std::to_string(i) + ";";
        line.resize(lineBytes - 2, 'x');
        text += line + "\r\n";
    }
    return text + "ENDSOURCETABLE\r\n";
}

struct LineLimitCase {
    const char* name;
    std::size_t streams;
    std::size_t lineBytes;
    bool restKept;  // the lines after the 1000th wait for the next call
};

// One call takes the status line and 999 streams; what is left depends on its size.
const LineLimitCase kLineLimitCases[] = {
    {"rest under 20000 bytes waits", 1100, 40, true},
    {"rest over 20000 bytes is thrown away", 1300, 100, false},
};

TEST(SourceTableParse, AtMostAThousandLinesPerCall) {
    for (const auto& c : kLineLimitCases) {
        CSourceTable table;
        table.ParseData(TableOf(c.streams, c.lineBytes));
        EXPECT_EQ(table.Streams().size(), 999u) << c.name;
        EXPECT_EQ(table.State(), CSourceTable::kInTable) << c.name;
        EXPECT_EQ(table.PendingBytes() > 0, c.restKept) << c.name;

        table.ParseData("");
        EXPECT_EQ(table.Streams().size(), c.restKept ? c.streams : 999u) << c.name;
        EXPECT_EQ(table.State(), c.restKept ? CSourceTable::kTableEnded : CSourceTable::kInTable)
            << c.name;
    }
}

TEST(SourceTableParse, TextWithoutLineEndIsThrownAwayPastTwentyThousandBytes) {
    for (const std::size_t size : {20000u, 20001u}) {
        CSourceTable table;
        table.ParseData("SOURCETABLE 200 OK\r\n" + std::string(size, 'x'));
        EXPECT_EQ(table.PendingBytes(), size == 20000u ? 20000u : 0u) << size;
    }
}

TEST(SourceTableParse, TableThatNeverEndsIsAbandonedPastSixteenMiB) {
    CSourceTable table;
    table.ParseData("SOURCETABLE 200 OK\r\nSTR;MP1\r\n");
    // Header-like lines: the text grows without making records.
    std::string chunk;
    while (chunk.size() < 8000) chunk += "X-Filler: " + std::string(68, 'f') + "\r\n";

    std::vector<CSourceTable::ParseResult> results;
    std::size_t fed = 0;
    while (fed <= CSourceTable::kMaxTableBytes + 2 * chunk.size()) {
        results.push_back(table.ParseData(chunk));
        fed += chunk.size();
    }
    const auto abandoned =
        std::count(results.begin(), results.end(), CSourceTable::ParseResult::kAbandoned);
    EXPECT_EQ(abandoned, 1);
    EXPECT_EQ(results.back(), CSourceTable::ParseResult::kIgnored);
    EXPECT_EQ(table.State(), CSourceTable::kNoTable);
    EXPECT_TRUE(table.Streams().empty());
    EXPECT_TRUE(table.Table().empty());
    EXPECT_EQ(table.ParseData("SOURCETABLE 200 OK\r\n"), CSourceTable::ParseResult::kIgnored);

    // The next fetch starts with Clear and is taken again.
    table.Clear();
    table.ParseData("SOURCETABLE 200 OK\r\nSTR;MP2\r\nENDSOURCETABLE\r\n");
    EXPECT_EQ(table.State(), CSourceTable::kTableEnded);
    EXPECT_EQ(MountPoints(table), std::vector<std::string>{"MP2"});
}

}  // namespace
