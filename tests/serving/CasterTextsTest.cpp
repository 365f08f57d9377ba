// The caster's request parsing, its choice per request and its answers, without sockets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serving/CasterTexts.h"

namespace {

using serving::CasterAction;
using serving::NtripVersion;
using serving::RequestStatus;

// "bob:secret" and "bob:wrong" in Base64.
constexpr const char* kGoodAuth = "Basic Ym9iOnNlY3JldA==";
// Checks the caster's text functions directly on strings, without sockets. ParseCasterRequest
// turns received bytes into a status and a CasterRequest. ChooseCasterAction maps a request,
// together with the caster's mountpoint and credentials, to an action. BasicAuthorizationMatches
// checks a single Authorization value, and the answer builders give the exact bytes to send back.
// The tests follow the order a request takes: parse, choose, then answer. HttpChunk frames data in
// the chunked encoding that the 2.0 stream answer announces.
constexpr const char* kWrongAuth = "Basic Ym9iOndyb25n";

TEST(CasterTexts, ParsesRequests) {
    // The fields default to an empty method, mountpoint and authorization and to version 1, so
    // short rows state only what differs.
    struct Case {
        const char* name;
        std::string bytes;
        RequestStatus status;
        const char* method = "";
        const char* mountpoint = "";
        NtripVersion version = NtripVersion::k1;
        const char* authorization = "";
    };
    const std::string str2str =
        "GET /BASE HTTP/1.0\r\nUser-Agent: NTRIP RTKLIB/2.4.3\r\nAuthorization: Basic "
        "Ym9iOnNlY3JldA==\r\n\r\n";
    const std::string ntrip2 =
        "GET /BASE HTTP/1.1\r\nHost: 127.0.0.1:2102\r\nNtrip-Version: Ntrip/2.0\r\n"
        "User-Agent: NTRIP test\r\nConnection: close\r\n\r\n";
    // In the size rows, the fixed part of the head (the request line, "X: " and the CRLFs) is 23
    // bytes. kMaxRequestBytes - 23 letters therefore make the head exactly kMaxRequestBytes long,
    // and - 22 make it one byte over.
    const Case cases[] = {
        {"NTRIP 1.0 stream", str2str, RequestStatus::kComplete, "GET", "BASE", NtripVersion::k1,
         kGoodAuth},
        {"NTRIP 2.0 stream", ntrip2, RequestStatus::kComplete, "GET", "BASE", NtripVersion::k2},
        {"1.1 without Ntrip-Version is 1.0", "GET /BASE HTTP/1.1\r\nHost: x\r\n\r\n",
         RequestStatus::kComplete, "GET", "BASE"},
        {"source table, bare LF lines", "GET / HTTP/1.0\nntrip-version:  ntrip/2.0 \n\n",
         RequestStatus::kComplete, "GET", "", NtripVersion::k2},
        {"query dropped", "GET /BASE?x=1 HTTP/1.1\r\n\r\n", RequestStatus::kComplete, "GET",
         "BASE"},
        {"other method kept for the caster to refuse", "POST /BASE HTTP/1.1\r\n\r\n",
         RequestStatus::kComplete, "POST", "BASE"},
        {"nothing yet", "", RequestStatus::kIncomplete},
        {"request line only", "GET /BASE HTTP/1.0\r\n", RequestStatus::kIncomplete},
        {"headers not ended", ntrip2.substr(0, ntrip2.size() - 2), RequestStatus::kIncomplete},
        {"source client's SOURCE line", "SOURCE pass /BASE\r\n\r\n", RequestStatus::kMalformed},
        {"not HTTP", "GET /BASE ICY/1.0\r\n\r\n", RequestStatus::kMalformed},
        {"target without slash", "GET BASE HTTP/1.0\r\n\r\n", RequestStatus::kMalformed},
        {"two blanks", "GET  /BASE HTTP/1.0\r\n\r\n", RequestStatus::kMalformed},
        {"control byte in the target", "GET /BA\x01SE HTTP/1.0\r\n\r\n", RequestStatus::kMalformed},
        {"header without colon", "GET / HTTP/1.0\r\nHost\r\n\r\n", RequestStatus::kMalformed},
        {"header name with a blank", "GET / HTTP/1.0\r\nX Y: 1\r\n\r\n", RequestStatus::kMalformed},
        {"binary garbage", std::string("\x16\x03\x01\x02\x00\x01\n", 7), RequestStatus::kMalformed},
        {"head of exactly 8 KiB",
         "GET / HTTP/1.0\r\nX: " + std::string(serving::kMaxRequestBytes - 23, 'a') + "\r\n\r\n",
         RequestStatus::kComplete, "GET"},
        {"head one byte over 8 KiB",
         "GET / HTTP/1.0\r\nX: " + std::string(serving::kMaxRequestBytes - 22, 'a') + "\r\n\r\n",
         RequestStatus::kTooLarge},
        {"8 KiB without a line end", std::string(serving::kMaxRequestBytes, 'G'),
         RequestStatus::kTooLarge},
    };
    for (const Case& c : cases) {
        const auto parse = serving::ParseCasterRequest(c.bytes);
        EXPECT_EQ(parse.status, c.status) << c.name;
        // Fields are checked only for complete parses. Each complete row ends at its blank line,
        // so length must equal the whole input.
        if (parse.status != RequestStatus::kComplete) continue;
        EXPECT_EQ(parse.request.method, c.method) << c.name;
        EXPECT_EQ(parse.request.mountpoint, c.mountpoint) << c.name;
        EXPECT_EQ(parse.request.version, c.version) << c.name;
        EXPECT_EQ(parse.request.authorization, c.authorization) << c.name;
        EXPECT_EQ(parse.request.length, c.bytes.size()) << c.name;
    }
}

TEST(CasterTexts, RequestLengthLeavesWhatFollows) {
    const std::string head = "GET /BASE HTTP/1.0\r\n\r\n";
    // length counts only the head, so the line that follows it is left for the caller.
    const auto parse = serving::ParseCasterRequest(head + "$GPGGA,...\r\n");
    ASSERT_EQ(parse.status, RequestStatus::kComplete);
    EXPECT_EQ(parse.request.length, head.size());
}

TEST(CasterTexts, ChecksBasicAuthorization) {
    struct Case {
        const char* name;
        const char* authorization;
        bool matches;
    };
    // The scheme word matches in any case, but the credentials must match exactly: a prefix, extra
    // characters or a missing value all fail.
    const Case cases[] = {
        {"right", kGoodAuth, true},
        {"scheme in any case", "basic Ym9iOnNlY3JldA==", true},
        {"wrong password", kWrongAuth, false},
        {"missing", "", false},
        {"other scheme", "Bearer Ym9iOnNlY3JldA==", false},
        {"prefix of the right one", "Basic Ym9iOnNlY3Jl", false},
        {"right one and more", "Basic Ym9iOnNlY3JldA==AA", false},
        {"scheme only", "Basic", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serving::BasicAuthorizationMatches(c.authorization, "bob", "secret"), c.matches)
            << c.name;
    }
}

TEST(CasterTexts, ChoosesWhatToAnswer) {
    struct Case {
        const char* name;
        const char* method;
        const char* mountpoint;
        NtripVersion version;
        const char* authorization;
        const char* user;  // the caster's; password "secret"
        CasterAction action;
    };
    // An empty caster user means no password is asked, and an empty mountpoint asks for the source
    // table without credentials. An unknown mountpoint gets the source table from a 1.0 client and
    // 404 from a 2.0 one. Mountpoints compare case-sensitively, so base is unknown. Any method but
    // GET is refused, even with the right password.
    const Case cases[] = {
        {"open stream", "GET", "BASE", NtripVersion::k1, "", "", CasterAction::kStream},
        {"source table", "GET", "", NtripVersion::k2, "", "bob", CasterAction::kSourceTable},
        {"right password", "GET", "BASE", NtripVersion::k2, kGoodAuth, "bob",
         CasterAction::kStream},
        {"wrong password", "GET", "BASE", NtripVersion::k1, kWrongAuth, "bob",
         CasterAction::kUnauthorized},
        {"no password", "GET", "BASE", NtripVersion::k2, "", "bob", CasterAction::kUnauthorized},
        {"unknown mount point, 1.0", "GET", "OTHER", NtripVersion::k1, kGoodAuth, "bob",
         CasterAction::kSourceTable},
        {"unknown mount point, 2.0", "GET", "OTHER", NtripVersion::k2, kGoodAuth, "bob",
         CasterAction::kNotFound},
        {"mount point matched in its case", "GET", "base", NtripVersion::k2, "", "",
         CasterAction::kNotFound},
        {"not GET", "POST", "BASE", NtripVersion::k2, kGoodAuth, "bob", CasterAction::kBadMethod},
    };
    for (const Case& c : cases) {
        serving::CasterRequest request;
        request.method = c.method;
        request.mountpoint = c.mountpoint;
        request.version = c.version;
        request.authorization = c.authorization;
        EXPECT_EQ(serving::ChooseCasterAction(request, "BASE", c.user, "secret"), c.action)
            << c.name;
    }
}

TEST(CasterTexts, WritesAnswers) {
    // The answer appends ENDSOURCETABLE and CRLF, 16 bytes, after this body, which is why
    // Content-Length is body.size() + 16.
    const std::string body =
        "STR;BASE;BASE;RTCM 3.x;1005(10);0;;;XXX;0.00;0.00;0;0;Stelvane;none;N;N;0;\r\n";
    struct Case {
        const char* name;
        std::string answer;
        std::string expected;
    };
    // Error answers to 1.0 clients start with HTTP/1.0, and those to 2.0 clients start with
    // HTTP/1.1 and add Ntrip-Version. Each body is the status text plus CRLF: 401 Unauthorized
    // makes 18 bytes, 404 Not Found 15, 503 Service Unavailable 25 and 405 Method Not Allowed 24.
    // Only 401 adds WWW-Authenticate, with the mountpoint as its realm, and only 405 adds Allow.
    const Case cases[] = {
        {"stream 1.0", serving::StreamAnswer(NtripVersion::k1), "ICY 200 OK\r\n"},
        {"stream 2.0", serving::StreamAnswer(NtripVersion::k2),
         "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nServer: NTRIP Stelvane\r\n"
         "Content-Type: gnss/data\r\nCache-Control: no-store, no-cache, max-age=0\r\n"
         "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"},
        {"source table 1.0", serving::SourceTableAnswer(NtripVersion::k1, body),
         "SOURCETABLE 200 OK\r\nServer: NTRIP Stelvane\r\nContent-Type: text/plain\r\n"
         "Content-Length: " +
             std::to_string(body.size() + 16) + "\r\nConnection: close\r\n\r\n" + body +
             "ENDSOURCETABLE\r\n"},
        {"source table 2.0", serving::SourceTableAnswer(NtripVersion::k2, body),
         "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nServer: NTRIP Stelvane\r\n"
         "Content-Type: gnss/sourcetable\r\nContent-Length: " +
             std::to_string(body.size() + 16) + "\r\nConnection: close\r\n\r\n" + body +
             "ENDSOURCETABLE\r\n"},
        {"401 1.0", serving::ErrorAnswer(NtripVersion::k1, 401, "BASE"),
         "HTTP/1.0 401 Unauthorized\r\nServer: NTRIP Stelvane\r\n"
         "WWW-Authenticate: Basic realm=\"/BASE\"\r\nContent-Type: text/plain\r\n"
         "Content-Length: 18\r\nConnection: close\r\n\r\n401 Unauthorized\r\n"},
        {"404 2.0", serving::ErrorAnswer(NtripVersion::k2, 404, "BASE"),
         "HTTP/1.1 404 Not Found\r\nNtrip-Version: Ntrip/2.0\r\nServer: NTRIP Stelvane\r\n"
         "Content-Type: text/plain\r\nContent-Length: 15\r\nConnection: close\r\n\r\n"
         "404 Not Found\r\n"},
        {"503 1.0", serving::ErrorAnswer(NtripVersion::k1, 503, "BASE"),
         "HTTP/1.0 503 Service Unavailable\r\nServer: NTRIP Stelvane\r\n"
         "Content-Type: text/plain\r\nContent-Length: 25\r\nConnection: close\r\n\r\n"
         "503 Service Unavailable\r\n"},
        {"405 names GET", serving::ErrorAnswer(NtripVersion::k2, 405, "BASE"),
         "HTTP/1.1 405 Method Not Allowed\r\nNtrip-Version: Ntrip/2.0\r\n"
         "Server: NTRIP Stelvane\r\nAllow: GET\r\nContent-Type: text/plain\r\n"
         "Content-Length: 24\r\nConnection: close\r\n\r\n405 Method Not Allowed\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.name;
}

TEST(CasterTexts, FramesHttpChunks) {
    const std::vector<std::uint8_t> bytes(300, 0xd3);
    // The chunk size is written in lowercase hex. 300 is 0x12c, so the chunk is 12c, CRLF, the 300
    // bytes, CRLF.
    const auto chunk = serving::HttpChunk(bytes);
    EXPECT_EQ(chunk, "12c\r\n" + std::string(300, '\xd3') + "\r\n");
}

}  // namespace
