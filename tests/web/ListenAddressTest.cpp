// The console's Listen text, and the rule that keeps an open console off without a password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/ListenAddress.h"

namespace {

TEST(ListenAddress, ParsesAddressAndPort) {
    struct Case {
        const char* text;
        bool ipv6;
        const char* address;
        unsigned port;
        bool loopback;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1:8421", false, "127.0.0.1", 8421, true},
        {"127.8.9.10:1", false, "127.8.9.10", 1, true},
        {"0.0.0.0:65535", false, "0.0.0.0", 65535, false},
        {"192.168.1.20:80", false, "192.168.1.20", 80, false},
        {"[::1]:8421", true, "::1", 8421, true},
        {"[::ffff:127.0.0.1]:8421", true, "::ffff:127.0.0.1", 8421, true},
        {"[::]:8421", true, "::", 8421, false},
        {"[fe80::1]:8421", true, "fe80::1", 8421, false},
    };
    // Refused: a missing, empty, zero, out-of-range, signed or non-digit port; host names; short
    // IPv4 forms such as 127.1; IPv6 without brackets or with one missing; IPv4 inside brackets;
    // no address at all.
    const std::vector<const char*> invalid = {
        "127.0.0.1",        "127.0.0.1:",    "127.0.0.1:0",
        "127.0.0.1:65536",  "127.0.0.1:84x", "127.0.0.1:+84",
        "localhost:8421",  // names are not taken
        "127.1:8421",       "::1:8421",      "[::1:8421",
        "[127.0.0.1]:8421", ":8421",         "",
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(web::ParseListenAddress(text));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<web::ListenAddress> listen = web::ParseListenAddress(c.text);
        ASSERT_TRUE(listen);
        EXPECT_EQ(listen->ipv6, c.ipv6);
        EXPECT_EQ(listen->address, c.address);
        EXPECT_EQ(listen->port, c.port);
        EXPECT_EQ(listen->IsLoopback(), c.loopback);
    }
}

// A refusal is given only for a non-loopback address with no password set. Text that does not
// parse is refused whether or not a password is set, and the reason quotes it and shows the
// expected form.
TEST(ListenAddress, AnOpenAddressNeedsAPassword) {
    struct Case {
        const char* text;
        bool passwordSet;
        const char* refusal;  // empty: the console may listen
    };
    const std::vector<Case> cases = {
        {"127.0.0.1:8421", false, ""},
        {"[::1]:8421", false, ""},
        {"0.0.0.0:8421", true, ""},
        {"0.0.0.0:8421", false,
         "web console off: Listen \"0.0.0.0:8421\" is reachable from other computers, and no "
         "console password is set"},
        {"[::]:8421", false,
         "web console off: Listen \"[::]:8421\" is reachable from other computers, and no "
         "console password is set"},
        {"localhost:8421", true,
         "web console off: Listen \"localhost:8421\" is not ADDRESS:PORT (such as "
         "127.0.0.1:8421 or [::1]:8421)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // An empty refusal means the console may listen.
        EXPECT_EQ(web::ListenRefusal(c.text, c.passwordSet), c.refusal);
    }
}

}  // namespace
