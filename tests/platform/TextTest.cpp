/*
 * Checks the text helpers: AtoI against C atoi behaviour, trimming whitespace from either end, and
 * printf-style Format on multibyte text and long output.
 */
#include <gtest/gtest.h>

#include "platform/Text.h"

namespace {

struct AtoICase {
    const char* text;
    int expected;
};

// Leading blanks and a sign are read, reading stops at the first non-digit, no digits gives 0, and
// 99999999999 saturates to 2147483647; the minimum is written as long long because 2147483648 does
// not fit an int before negation.
constexpr AtoICase kAtoICases[] = {
    {"0", 0},
    {"7", 7},
    {"  42", 42},
    {"\t-13", -13},
    {"+5", 5},
    {"12abc", 12},
    {"abc", 0},
    {"", 0},
    {"- 3", 0},
    {"3 4", 3},
    {"1.5", 1},
    {"-2147483648", -2147483648LL},
    {"99999999999", 2147483647},
};

TEST(Text, AtoIReadsLikeTheCLibrary) {
    for (const auto& c : kAtoICases) EXPECT_EQ(platform::AtoI(c.text), c.expected) << c.text;
}

TEST(Text, TrimAndFormat) {
    EXPECT_EQ(platform::Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(platform::TrimLeft("  x "), "x ");
    EXPECT_EQ(platform::TrimRight("  x "), "  x");
    EXPECT_EQ(platform::Format("接收: %d", 12), "接收: 12");
    // 5000 characters checks that output is not cut to a fixed buffer.
    EXPECT_EQ(platform::Format("%s", std::string(5000, 'a').c_str()).size(), 5000u);
}

}  // namespace

// The counters' fast path gives what printf gives, and leaves alone a format it cannot read.
TEST(Text, FormatCountAgreesWithPrintf) {
    struct Case {
        const char* format;
        long value;
        std::string expected;
    };
    const Case cases[] = {
        {"接收: %d", 12345, "接收: 12345"},    {"Output: %ld", 0, "Output: 0"},
        {"%d bytes", -42, "-42 bytes"},        {"100%% at %ld", 2147483647L, "100% at 2147483647"},
        {"no conversion", 5, "no conversion"}, {"%s: %d", 5, "%s: %d"},
        {"%d and %d", 5, "%d and %d"},         {"cut %", 5, "cut %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::FormatCount(c.format, c.value), c.expected) << c.format;
    }
}
