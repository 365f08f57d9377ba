// A caster's HTTP/1.1 answer: only the body ever comes out, de-chunked or cut at its length;
// refusals and broken bodies name themselves. Every case is fed whole, split in two at every
// position, and byte by byte.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/Ntrip2AnswerReader.h"

namespace {

using app::Ntrip2AnswerReader;
using Body = Ntrip2AnswerReader::Body;
using namespace std::string_literals;

struct AnswerCase {
    const char* name;
    std::string answer;
    std::string body;
    Body kind;
    std::optional<std::string> failure;
    bool complete;  // the body has ended before the connection
};

const std::string kOk = "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\n";

const std::vector<AnswerCase> kCases = {
    {"chunked stream",
     kOk + "Transfer-Encoding: chunked\r\n\r\n4\r\n\xd3\x00\x13\r\r\n3\r\nabc\r\n"s,
     "\xd3\x00\x13\rabc"s, Body::kStream, std::nullopt, false},
    {"chunked with extensions, last chunk and trailer",
     kOk + "transfer-encoding:  Chunked\r\n\r\n2;x=1\r\nab\r\n0\r\nX: y\r\n\r\nignored", "ab",
     Body::kStream, std::nullopt, true},
    {"Content-Length cuts the body", kOk + "Content-Length: 5\r\n\r\nhelloEXTRA", "hello",
     Body::kStream, std::nullopt, true},
    {"body to the close", kOk + "\r\nraw stream", "raw stream", Body::kStream, std::nullopt, false},
    {"source table",
     "HTTP/1.1 200 OK\r\nContent-Type: gnss/sourcetable\r\nContent-Length: 16\r\n"
     "\r\nENDSOURCETABLE\r\n",
     "ENDSOURCETABLE\r\n", Body::kSourceTable, std::nullopt, true},
    {"chunked wins over a length",
     kOk + "Content-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n"
           "1\r\nx\r\n0\r\n\r\n",
     "x", Body::kStream, std::nullopt, true},
    {"refused", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic\r\n\r\nno", "",
     Body::kUnknown, "HTTP/1.1 401 Unauthorized", false},
    {"not found", "HTTP/1.1 404 Not Found\r\n\r\n", "", Body::kUnknown, "HTTP/1.1 404 Not Found",
     false},
    {"an NTRIP 1.0 answer is not this protocol", "ICY 200 OK\r\n\r\ndata", "", Body::kUnknown,
     "ICY 200 OK", false},
    {"a bad chunk size", kOk + "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\nzz\r\nhidden", "ok",
     Body::kStream, Ntrip2AnswerReader::kBrokenChunksText, false},
    {"unprintable status shown safely", "HTTP/1.1 500 \x01\xff\r\n\r\n", "", Body::kUnknown,
     "HTTP/1.1 500 ??", false},
};

struct Outcome {
    std::string body;
    std::optional<std::string> failure;
    int failures = 0;
};

Outcome Read(const std::vector<std::string>& pieces, Ntrip2AnswerReader& reader) {
    Outcome outcome;
    for (const std::string& piece : pieces) {
        auto result = reader.Feed(piece);
        outcome.body += result.body;
        if (result.failure) {
            outcome.failure = result.failure;
            ++outcome.failures;
        }
    }
    return outcome;
}

TEST(Ntrip2AnswerReader, PassesOnTheBodyAloneAnyWayTheBytesAreSplit) {
    for (const AnswerCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> splits = {{c.answer}};
        for (std::size_t at = 1; at < c.answer.size(); ++at) {
            splits.push_back({c.answer.substr(0, at), c.answer.substr(at)});
        }
        std::vector<std::string> bytes;
        for (char ch : c.answer) bytes.emplace_back(1, ch);
        splits.push_back(bytes);
        for (const auto& pieces : splits) {
            Ntrip2AnswerReader reader;
            const Outcome outcome = Read(pieces, reader);
            ASSERT_EQ(outcome.body, c.body) << "in " << pieces.size() << " pieces";
            ASSERT_EQ(outcome.failure, c.failure) << "in " << pieces.size() << " pieces";
            ASSERT_LE(outcome.failures, 1) << "a failure is told once";
            ASSERT_EQ(reader.GetBody(), c.kind);
            ASSERT_EQ(reader.BodyComplete(), c.complete);
        }
    }
}

TEST(Ntrip2AnswerReader, AnAnswerCutInItsHeaderIsAFailure) {
    Ntrip2AnswerReader reader;
    EXPECT_FALSE(reader.Feed("HTTP/1.1 200 OK\r\nContent-").failure);
    EXPECT_EQ(reader.EndOfAnswer().failure, "HTTP/1.1 200 OK");
}

}  // namespace
