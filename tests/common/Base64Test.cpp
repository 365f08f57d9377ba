#include <gtest/gtest.h>

#include "common/Base64.h"

namespace {

struct Base64Case {
    const char* input;
    const char* expected;
};

// RFC 4648 section 10, plus the value an empty user and password give ("" ":" "").
constexpr Base64Case kCases[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {":", "Og=="},
    {"user:pass", "dXNlcjpwYXNz"},
};

TEST(Base64, EncodesRfc4648Vectors) {
    for (const auto& c : kCases) {
        EXPECT_EQ(common::Base64Encode(c.input), c.expected) << "input: \"" << c.input << "\"";
    }
}

TEST(Base64, EncodesHighBytesAndNeverBreaksLines) {
    const std::string bytes(100, '\xff');
    const std::string encoded = common::Base64Encode(bytes);
    EXPECT_EQ(encoded.size(), 136u);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(encoded.substr(0, 4), "////");
    EXPECT_EQ(common::Base64Encode("\xfb\xff"), "+/8=");
}

}  // namespace
