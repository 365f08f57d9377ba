#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/StreamAnswerFilter.h"
#include "sourcetable/SourceTable.h"
#include "tests/support/TempDir.h"

namespace {

std::string Fixture(const std::string& name) {
    return testsupport::ReadFile(std::string(STELVANE_SOURCETABLE_FIXTURES) + "/" + name);
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

struct TableFixture {
    const char* file;
    std::size_t chunkBytes;  // as the network input delivers them, or odd to split CR LF
    bool crLfSplit;          // a split CR LF adds an empty line to the table text
    std::size_t streams;
    std::size_t casters;
    std::size_t networks;
    const char* lastMountPoint;
};

const TableFixture kTables[] = {
    {"caster_crlf.txt", 8096, false, 400, 2, 2, "ZIMM399"},
    {"caster_crlf.txt", 7, true, 400, 2, 2, "ZIMM399"},
    {"caster_lf.txt", 8096, false, 250, 2, 2, "WTZR249"},
    {"str2str_sourcetable.txt", 8096, false, 1, 0, 0, "MOUNT"},
};

TEST(SourceTableFixtures, CasterTablesParseAndCacheWithCrLf) {
    for (const auto& f : kTables) {
        const std::string answer = Fixture(f.file);
        ASSERT_FALSE(answer.empty()) << f.file;
        testsupport::TempDir dir;
        CSourceTable table;
        table.SetFileName((dir.Path() / "sourcetable.dat").string());
        for (std::size_t at = 0; at < answer.size(); at += f.chunkBytes) {
            table.ParseData(std::string_view(answer).substr(at, f.chunkBytes));
        }
        const std::string name =
            std::string(f.file) + " in chunks of " + std::to_string(f.chunkBytes);
        ASSERT_EQ(table.State(), CSourceTable::kTableEnded) << name;
        EXPECT_EQ(table.Streams().size(), f.streams) << name;
        EXPECT_EQ(table.Casters().size(), f.casters) << name;
        EXPECT_EQ(table.Networks().size(), f.networks) << name;
        EXPECT_EQ(table.Streams().back().Mountpoint, f.lastMountPoint) << name;

        ASSERT_TRUE(table.SaveToFile()) << name;
        const std::string cache = testsupport::ReadFile(table.FileName());
        EXPECT_EQ(cache, table.Table()) << name;
        if (!f.crLfSplit) {
            EXPECT_EQ(cache, WithCrLf(answer)) << name;
        }
    }
}

TEST(SourceTableFixtures, CapturedStreamRecordHasItsFields) {
    CSourceTable table;
    table.ParseData(Fixture("str2str_sourcetable.txt"));
    ASSERT_EQ(table.Streams().size(), 1u);
    const StreamDetails& s = table.Streams()[0];
    EXPECT_EQ(s.Identifier, "Berlin");
    EXPECT_EQ(s.Format, "RTCM 3.2");
    EXPECT_EQ(s.Carrier, "RTK(L1 & L2)");
    EXPECT_EQ(s.NavSystem, "GPS+GLO");
    EXPECT_EQ(s.Authentication, "Basic");
    EXPECT_EQ(s.Fee, "No user fee");
}

struct CapturedAnswer {
    const char* file;
    std::size_t streamBytes;  // the stream is the end of the answer
    std::vector<std::string> failures;
};

const CapturedAnswer kAnswers[] = {
    {"str2str_stream_answer.bin", 25, {}},
    {"str2str_unauthorized.txt", 0, {"HTTP/1.0 401 Unauthorized"}},
    {"str2str_unknown_mount.txt", 0, {"SOURCETABLE 200 OK"}},
};

TEST(SourceTableFixtures, CapturedStreamAnswersLeaveOutTheHeader) {
    for (const auto& a : kAnswers) {
        const std::string answer = Fixture(a.file);
        ASSERT_FALSE(answer.empty()) << a.file;
        app::StreamAnswerFilter filter;
        std::string forwarded;
        std::vector<std::string> failures;
        for (const auto& r : {filter.Feed(answer), filter.EndOfAnswer()}) {
            forwarded += r.forward;
            if (r.failure) failures.push_back(*r.failure);
        }
        EXPECT_EQ(forwarded, answer.substr(answer.size() - a.streamBytes)) << a.file;
        EXPECT_EQ(failures, a.failures) << a.file;
    }
}

}  // namespace
