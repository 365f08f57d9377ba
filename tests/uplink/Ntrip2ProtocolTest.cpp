// The upload texts of the second protocol version, byte for byte, without sockets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uplink/Ntrip2Protocol.h"
#include "uplink/UplinkProtocol.h"

namespace {

ServerInfo Info(std::string host, int port, std::string user, std::string password,
                std::string mount) {
    ServerInfo info;
    info.strServerIP = std::move(host);
    info.nServerPort = port;
    info.strUser = std::move(user);
    info.strPassword = std::move(password);
    info.strMountpoint = std::move(mount);
    return info;
}

TEST(Ntrip2Protocol, UploadRequestIsExactByteForByte) {
    struct Case {
        const char* name;
        ServerInfo info;
        std::string expected;
    };
    // Base64 by RFC 4648: "bob:pass" -> Ym9iOnBhc3M=, ":" -> Og==.
    const std::vector<Case> cases = {
        {"caster on its own port", Info("caster.example", 2101, "bob", "pass", "MNT2"),
         "POST /MNT2 HTTP/1.1\r\n"
         "Host: caster.example:2101\r\n"
         "Ntrip-Version: Ntrip/2.0\r\n"
         "Authorization: Basic Ym9iOnBhc3M=\r\n"
         "User-Agent: NTRIP Pelmora/2.0\r\n"
         "Connection: close\r\n"
         "Transfer-Encoding: chunked\r\n\r\n"},
        {"the HTTP port is not named in Host", Info("10.0.0.1", 80, "bob", "pass", "M"),
         "POST /M HTTP/1.1\r\n"
         "Host: 10.0.0.1\r\n"
         "Ntrip-Version: Ntrip/2.0\r\n"
         "Authorization: Basic Ym9iOnBhc3M=\r\n"
         "User-Agent: NTRIP Pelmora/2.0\r\n"
         "Connection: close\r\n"
         "Transfer-Encoding: chunked\r\n\r\n"},
        {"empty user, password and mount point", Info("h", 2101, "", "", ""),
         "POST / HTTP/1.1\r\n"
         "Host: h:2101\r\n"
         "Ntrip-Version: Ntrip/2.0\r\n"
         "Authorization: Basic Og==\r\n"
         "User-Agent: NTRIP Pelmora/2.0\r\n"
         "Connection: close\r\n"
         "Transfer-Encoding: chunked\r\n\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uplink::BuildNtrip2UploadRequest(c.info), c.expected) << c.name;
    }
}

TEST(Ntrip2Protocol, ChunkFraming) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const std::string largest(10232, 'x');  // the largest payload the uplink frames
    const std::vector<Case> cases = {
        {"nothing gives no chunk (an empty one would end the stream)", "", ""},
        {"one byte", "A", "1\r\nA\r\n"},
        {"binary bytes with line ends inside", std::string("\xD3\x00\r\n", 4),
         std::string("4\r\n\xD3\x00\r\n\r\n", 9)},
        {"length in upper-case hex", std::string(255, 'y'),
         "FF\r\n" + std::string(255, 'y') + "\r\n"},
        {"largest payload fits the framing allowance", largest, "27F8\r\n" + largest + "\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uplink::FrameChunk(c.bytes), c.expected) << c.name;
    }
    EXPECT_EQ(uplink::FrameChunk(largest).size(), largest.size() + uplink::kChunkFramingBytes);
    EXPECT_EQ(uplink::kLastChunk, "0\r\n\r\n");
}

TEST(Ntrip2Protocol, OnlyStatus200AcceptsTheUpload) {
    struct Case {
        const char* line;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"HTTP/1.1 200 OK", true},
        {"HTTP/1.0 200", true},
        {" HTTP/1.1 200 OK \t", true},
        {"HTTP/1.1 401 Unauthorized", false},
        {"HTTP/1.1 404 Not Found", false},
        {"HTTP/1.1 409 Conflict", false},
        {"HTTP/1.1 2000 OK", false},
        {"ICY 200 OK", false},  // a first-version answer to a second-version request
        {"OK", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uplink::IsNtrip2Accepted(c.line), c.accepted) << '"' << c.line << '"';
    }
}

TEST(Ntrip2Protocol, RefusalShowsTheStatusLineWithCredentialsMasked) {
    const ServerInfo info = Info("h", 2101, "bob", "pass", "MNT2");
    struct Case {
        const char* name;
        std::string line;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"plain status line", "HTTP/1.1 401 Unauthorized", "HTTP/1.1 401 Unauthorized"},
        {"credentials echoed", "HTTP/1.1 401 Bad Basic Ym9iOnBhc3M=", "HTTP/1.1 401 Bad Basic ***"},
        {"password echoed", "HTTP/1.1 403 pass refused", "HTTP/1.1 403 *** refused"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uplink::RefusalDetail(c.line, info), c.shown) << c.name;
    }
}

}  // namespace
