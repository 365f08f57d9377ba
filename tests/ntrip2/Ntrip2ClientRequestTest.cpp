// The exact bytes of the HTTP/1.1 requests of the NTRIP client input.
#include <gtest/gtest.h>

#include "app/Ntrip2ClientRequest.h"

namespace {

using app::NtripRequestKind;

struct RequestCase {
    const char* name;
    NtripRequestKind kind;
    const char* mountPointText;
    const char* host;
    int port;
    bool tls;
    const char* expected;
};

TEST(Ntrip2ClientRequest, BuildsTheExactBytes) {
    // "dXNlcjpwYXNz" is Base64 of "user:pass" (RFC 4648).
    const RequestCase kCases[] = {
        {"stream, list entry text", NtripRequestKind::kStream, " MNT1/RTCM 3.3/GPS+GLO/EUREF ",
         "caster.example.net", 2101, false,
         "GET /MNT1 HTTP/1.1\r\nHost: caster.example.net:2101\r\nNtrip-Version: Ntrip/2.0\r\n"
         "User-Agent: NTRIP GNSS Varnholt/1.4.11\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"
         "Connection: close\r\n\r\n"},
        {"source table over TLS on 443", NtripRequestKind::kSourceTable, "", "caster.example.net",
         443, true,
         "GET / HTTP/1.1\r\nHost: caster.example.net\r\nNtrip-Version: Ntrip/2.0\r\n"
         "User-Agent: NTRIP GNSS Varnholt/1.4.11\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"
         "Connection: close\r\n\r\n"},
        {"port 80 in the clear", NtripRequestKind::kStream, "M", "10.0.0.1", 80, false,
         "GET /M HTTP/1.1\r\nHost: 10.0.0.1\r\nNtrip-Version: Ntrip/2.0\r\n"
         "User-Agent: NTRIP GNSS Varnholt/1.4.11\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"
         "Connection: close\r\n\r\n"},
        {"port 443 in the clear keeps its number", NtripRequestKind::kStream, "M", "h", 443, false,
         "GET /M HTTP/1.1\r\nHost: h:443\r\nNtrip-Version: Ntrip/2.0\r\n"
         "User-Agent: NTRIP GNSS Varnholt/1.4.11\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"
         "Connection: close\r\n\r\n"},
    };
    for (const RequestCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::BuildNtrip2ClientRequest(c.kind, c.mountPointText, "user", "pass", c.host,
                                                c.port, c.tls),
                  c.expected);
    }
}

TEST(Ntrip2ClientRequest, RefusesAnAbsurdlyLongRequest) {
    const std::string longUser(app::kMaxNtripRequestBytes, 'u');
    EXPECT_FALSE(app::BuildNtrip2ClientRequest(NtripRequestKind::kStream, "M", longUser, "p", "h",
                                               2101, false));
}

}  // namespace
