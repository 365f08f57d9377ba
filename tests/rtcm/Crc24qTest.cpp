#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "rtcm/Crc24q.h"

namespace {

const std::uint8_t* Bytes(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

TEST(Crc24q, KnownValues) {
    struct Case {
        std::string_view bytes;
        std::uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x000000},
        {"123456789", 0xCDE703},  // the check value of this polynomial
        // A whole 1005 frame as a station sends it, CRC bytes included: the remainder is 0.
        {std::string_view("\xD3\x00\x13\x3E\xD7\xD3\x02\x02\x98\x0E\xDE\xEF\x34\xB4\xBD\x62"
                          "\xAC\x09\x41\x98\x6F\x33\x36\x0B\x98",
                          25),
         0x000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rtcm::Crc24q(Bytes(c.bytes), c.bytes.size()), c.crc) << c.bytes.size();
        EXPECT_EQ(rtcm::Crc24qTables(Bytes(c.bytes), c.bytes.size()), c.crc) << c.bytes.size();
    }
}

// Every length a frame can have, at every alignment: the fast path agrees with the tables.
TEST(Crc24q, EveryLengthAndAlignmentAgreesWithTheTables) {
    std::mt19937 random(24);
    std::vector<std::uint8_t> buffer(1029 + 16 + 32);
    for (auto& b : buffer) b = static_cast<std::uint8_t>(random());
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t size = 0; size <= 1029 + 32; ++size) {
            const std::uint8_t* data = buffer.data() + offset;
            ASSERT_EQ(rtcm::Crc24q(data, size), rtcm::Crc24qTables(data, size))
                << "offset " << offset << " size " << size;
        }
    }
    const std::vector<std::uint8_t> ones(1029, 0xFF);
    EXPECT_EQ(rtcm::Crc24q(ones.data(), ones.size()), rtcm::Crc24qTables(ones.data(), ones.size()));
}

}  // namespace
