/*
 * Checks how host-and-port text is split and how hosts are written back out: ParseHostPort is run
 * against a table of valid and invalid inputs, while HostOfField, HostForPort and NamedAddress are
 * each checked against pairs of input and expected text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/HostPort.h"

namespace {

struct ParseCase {
    const char* text;
    bool valid;
    const char* host;
    std::optional<unsigned> port;
};

// Absent ports compare equal through value_or(kNone) on both sides; since "host:0" is rejected, a
// parsed port is never 0, so this comparison cannot hide a wrong port.
constexpr unsigned kNone = 0;

// An unbracketed text with several colons, such as "2001:db8::1", is all host with no port, so a
// port after IPv6 needs brackets; outer spaces are trimmed, and ports must be digits from 1 to
// 65535, so 0, 65536, "21x" and an empty port all fail.
const ParseCase kParseCases[] = {
    {"caster.example.net", true, "caster.example.net", std::nullopt},
    {"caster.example.net:2101", true, "caster.example.net", 2101},
    {"192.0.2.7:443", true, "192.0.2.7", 443},
    {"2001:db8::1", true, "2001:db8::1", std::nullopt},
    {"::1", true, "::1", std::nullopt},
    {"[2001:db8::1]:2101", true, "2001:db8::1", 2101},
    {"[2001:db8::1]", true, "2001:db8::1", std::nullopt},
    {" [::1]:8421 ", true, "::1", 8421},
    {"[::ffff:192.0.2.7]:80", true, "::ffff:192.0.2.7", 80},
    {"", false, "", std::nullopt},
    {":2101", false, "", std::nullopt},
    {"[]:2101", false, "", std::nullopt},
    {"[2001:db8::1", false, "", std::nullopt},
    {"[2001:db8::1]2101", false, "", std::nullopt},
    {"2001:db8::1]", false, "", std::nullopt},
    {"host:0", false, "", std::nullopt},
    {"host:65536", false, "", std::nullopt},
    {"host:21x", false, "", std::nullopt},
    {"[::1]:", false, "", std::nullopt},
};

TEST(HostPort, ParsesNamesIpv4AndBareOrBracketedIpv6) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.text);
        const auto parsed = platform::ParseHostPort(c.text);
        // ASSERT ends the loop on a validity mismatch, so parsed is dereferenced below only when
        // it holds a value.
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port.value_or(kNone), c.port.value_or(kNone));
    }
}

struct TextCase {
    const char* input;
    const char* expected;
};

TEST(HostPort, AddressFieldsAndTheTextsThatNameAPeer) {
    const TextCase fields[] = {{"[2001:db8::1]", "2001:db8::1"},
                               {" 2001:db8::1 ", "2001:db8::1"},
                               {"caster.example.net", "caster.example.net"},
                               {"127.0.0.1", "127.0.0.1"}};
    for (const TextCase& c : fields) EXPECT_EQ(platform::HostOfField(c.input), c.expected);

    const TextCase beforePort[] = {{"2001:db8::1", "[2001:db8::1]"},
                                   {"caster.example.net", "caster.example.net"},
                                   {"127.0.0.1", "127.0.0.1"}};
    for (const TextCase& c : beforePort) EXPECT_EQ(platform::HostForPort(c.input), c.expected);

    struct NamedCase {
        const char* host;
        const char* address;
        const char* expected;
    };
    // The address is added in brackets only when it differs from the host; "0:0:0:0:0:0:0:1" still
    // matches "::1", so the two are compared as addresses, and an IPv6 host standing alone gets
    // brackets.
    const NamedCase named[] = {
        {"caster.example.net", "2001:db8::1", "caster.example.net[2001:db8::1]"},
        {"caster.example.net", "192.0.2.7", "caster.example.net[192.0.2.7]"},
        {"caster.example.net", "", "caster.example.net"},
        {"127.0.0.1", "127.0.0.1", "127.0.0.1"},
        {"::1", "::1", "[::1]"},
        {"0:0:0:0:0:0:0:1", "::1", "[0:0:0:0:0:0:0:1]"},
    };
    for (const NamedCase& c : named) {
        EXPECT_EQ(platform::NamedAddress(c.host, c.address), c.expected) << c.host;
    }
}

}  // namespace
