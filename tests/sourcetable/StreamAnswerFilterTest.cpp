#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/StreamAnswerFilter.h"

namespace {

using namespace std::string_literals;

// The start of an RTCM 3 frame: preamble 0xD3, then bytes of any value, line ends included.
const std::string kRtcm = "\xD3\x00\x13\x3E\xD0\x0A\x0D\x3A\x20"s;

struct Outcome {
    std::string forwarded;
    std::vector<std::string> failures;
};

// Feeds the chunks of one connection, then ends it.
Outcome FeedConnection(app::StreamAnswerFilter& filter, const std::vector<std::string>& chunks) {
    Outcome out;
    auto take = [&out](const app::StreamAnswerFilter::Result& r) {
        out.forwarded += r.forward;
        if (r.failure) out.failures.push_back(*r.failure);
    };
    for (const auto& chunk : chunks) take(filter.Feed(chunk));
    take(filter.EndOfAnswer());
    return out;
}

struct AnswerCase {
    const char* name;
    std::vector<std::string> chunks;
    std::string forwarded;
    std::vector<std::string> failures;
};

const AnswerCase kAnswerCases[] = {
    {"ICY line alone", {"ICY 200 OK\r\n" + kRtcm}, kRtcm, {}},
    {"ICY with headers and an empty line",
     {"ICY 200 OK\r\nServer: x/1.0\r\nContent-Length: 0\r\nConnection: close\r\n\r\n" + kRtcm},
     kRtcm,
     {}},
    {"HTTP 200", {"HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\n\r\n" + kRtcm}, kRtcm, {}},
    {"HTTP 200 without reason, LF line ends",
     {"HTTP/1.0 200\nCache-Control: no-store\n\n" + kRtcm},
     kRtcm,
     {}},
    {"header split across chunks",
     {"IC", "Y 200 OK\r", "\nContent-Le", "ngth: 0\r\n\r", "\n" + kRtcm.substr(0, 3),
      kRtcm.substr(3)},
     kRtcm,
     {}},
    {"stream starting with text after the status line",
     {"ICY 200 OK\r\n$GPGGA,1*00\r\n", "$GPGGA,2*00\r\n"},
     "$GPGGA,1*00\r\n$GPGGA,2*00\r\n",
     {}},
    {"header-like bytes held over a chunk end are handed on",
     {"ICY 200 OK\r\nAB", "C" + kRtcm},
     "ABC" + kRtcm,
     {}},
    {"held bytes handed on when the connection ends", {"ICY 200 OK\r\nAB:c"}, "AB:c", {}},
    {"HTTP 401",
     {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n"},
     "",
     {"HTTP/1.1 401 Unauthorized"}},
    {"an ERROR line", {"ERROR - Bad Password\r\n"}, "", {"ERROR - Bad Password"}},
    {"a source table for an unknown mount point",
     {"SOURCETABLE 200 OK\r\nContent-Length: 12\r\n\r\n", "STR;OTHER\r\nENDSOURCETABLE\r\n"},
     "",
     {"SOURCETABLE 200 OK"}},
    {"ICY with another code", {"ICY 2000 OK\r\n" + kRtcm}, "", {"ICY 2000 OK"}},
    {"a stream without any answer header", {kRtcm}, "", {std::string(3, '?') + ">?"}},
    {"a failure line is shown as printable ASCII, 80 characters at most",
     {"ERROR - \xE6\x8B\x92\xE7\xBB\x9D " + std::string(100, 'x') + "\r\n"},
     "",
     {"ERROR - " + std::string(6, '?') + " " + std::string(65, 'x')}},
    {"an answer that ends inside its first line", {"ERROR - Bad"}, "", {"ERROR - Bad"}},
    {"a failure is reported once", {"ERROR - one\r\n", "ERROR - two\r\n"}, "", {"ERROR - one"}},
    {"nothing received", {}, "", {}},
};

TEST(StreamAnswerFilter, Cases) {
    for (const auto& c : kAnswerCases) {
        app::StreamAnswerFilter filter;
        const Outcome out = FeedConnection(filter, c.chunks);
        EXPECT_EQ(out.forwarded, c.forwarded) << c.name;
        EXPECT_EQ(out.failures, c.failures) << c.name;
    }
}

TEST(StreamAnswerFilter, ResetStartsANewConnection) {
    app::StreamAnswerFilter filter;
    EXPECT_EQ(FeedConnection(filter, {"ERROR - Bad Password\r\n"}).failures.size(), 1u);
    filter.Reset();
    const Outcome out = FeedConnection(filter, {"ICY 200 OK\r\n" + kRtcm});
    EXPECT_EQ(out.forwarded, kRtcm);
    EXPECT_TRUE(out.failures.empty());
}

}  // namespace
