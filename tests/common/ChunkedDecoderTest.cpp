// Chunked transfer coding undone: each case fed whole, split in two at every position, and
// byte by byte, must give the same data and the same end state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ChunkedDecoder.h"

namespace {

using common::ChunkedDecoder;
using State = ChunkedDecoder::State;

struct ChunkedCase {
    const char* name;
    std::string coded;
    std::string data;  // what comes out (up to the error, for an error)
    State state;
};

const std::vector<ChunkedCase> kCases = {
    {"two chunks and the last", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world",
     State::kDone},
    {"upper- and lower-case hex", "A\r\n0123456789\r\na\r\nabcdefghij\r\n0\r\n\r\n",
     "0123456789abcdefghij", State::kDone},
    {"chunk extensions", "3;name=value\r\nabc\r\n2 ; x\r\nde\r\n0;last\r\n\r\n", "abcde",
     State::kDone},
    {"trailer fields", "3\r\nabc\r\n0\r\nExpires: never\r\nX-Station: 1\r\n\r\n", "abc",
     State::kDone},
    {"bare LF line ends", "3\nabc\n0\n\n", "abc", State::kDone},
    {"binary data with CR and LF inside", std::string("4\r\n\r\n\0\xd3\r\n0\r\n\r\n", 14),
     std::string("\r\n\0\xd3", 4), State::kDone},
    {"a stream still running", "3\r\nabc\r\n4\r\nde", "abcde", State::kBody},
    {"zero-length last chunk at once", "0\r\n\r\n", "", State::kDone},
    {"bad chunk size", "3\r\nabc\r\nzz\r\nmore\r\n", "abc", State::kError},
    {"empty size line", "\r\nabc\r\n", "", State::kError},
    {"data longer than its size", "2\r\nabc\r\n0\r\n\r\n", "ab", State::kError},
    {"size that overflows", "fffffffffffffffffffff\r\n", "", State::kError},
    {"size line too long", "1;" + std::string(5000, 'x') + "\r\n", "", State::kError},
};

struct Outcome {
    std::string data;
    State state;
};

Outcome Decode(const std::vector<std::string>& pieces) {
    ChunkedDecoder decoder;
    Outcome outcome{"", State::kBody};
    for (const std::string& piece : pieces) outcome.state = decoder.Feed(piece, outcome.data);
    return outcome;
}

TEST(ChunkedDecoder, DecodesAnyWayTheBytesAreSplit) {
    for (const ChunkedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> splits = {{c.coded}};
        for (std::size_t at = 1; at < c.coded.size(); ++at) {
            splits.push_back({c.coded.substr(0, at), c.coded.substr(at)});
        }
        std::vector<std::string> bytes;
        for (char ch : c.coded) bytes.emplace_back(1, ch);
        splits.push_back(bytes);
        for (const auto& pieces : splits) {
            const Outcome outcome = Decode(pieces);
            ASSERT_EQ(outcome.data, c.data) << "in " << pieces.size() << " pieces";
            ASSERT_EQ(outcome.state, c.state) << "in " << pieces.size() << " pieces";
        }
    }
}

TEST(ChunkedDecoder, LeavesWhatFollowsTheBody) {
    ChunkedDecoder decoder;
    std::string data;
    const std::string input = "2\r\nok\r\n0\r\n\r\nHTTP/1.1 200 OK";
    EXPECT_EQ(decoder.Feed(input, data), State::kDone);
    EXPECT_EQ(data, "ok");
    EXPECT_EQ(input.substr(decoder.Consumed()), "HTTP/1.1 200 OK");
    EXPECT_EQ(decoder.Feed("more", data), State::kDone);
    EXPECT_EQ(data, "ok");
}

}  // namespace
