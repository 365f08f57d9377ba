// Where a joining client starts: the first RTCM 3 frame start in a chunk, across splits.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "serving/FrameStarts.h"
#include "tools/Rtcm3Messages.h"

namespace {

const std::string kA = tools::FrameRtcm3(std::string(20, '\x01'));   // 26 bytes
const std::string kB = tools::FrameRtcm3(std::string(100, '\xd3'));  // payload full of preambles

TEST(FrameStarts, FindsTheFirstFrameStartOfEachChunk) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::optional<std::size_t>> starts;
    };
    const std::string garbage = "\x01\x02\x03";
    const Case cases[] = {
        {"chunks of whole frames", {kA, kB, kA + kB}, {0, 0, 0}},
        {"a frame's preamble bytes inside a payload are no start",
         {kB.substr(0, 50), kB.substr(50) + kA},
         {0, kB.size() - 50}},
        {"split inside the header", {kA + kB.substr(0, 2), kB.substr(2), kA}, {0, std::nullopt, 0}},
        {"garbage before the first frame", {garbage + kA, kA}, {3, 0}},
        {"garbage between frames: found again",
         {kA, garbage, kA.substr(0, 4), kA.substr(4) + kA},
         {0, std::nullopt, 0, kA.size() - 4}},
        {"empty chunk", {kA, ""}, {0, std::nullopt}},
    };
    for (const Case& c : cases) {
        serving::FrameStarts starts;
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            const auto& chunk = c.chunks[i];
            EXPECT_EQ(
                starts.Next({reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()}),
                c.starts[i])
                << c.name << ", chunk " << i;
        }
    }
}

TEST(FrameStarts, ARawStreamJoinsAtTheNextChunk) {
    serving::FrameStarts starts;
    const std::string raw(serving::FrameStarts::kRawAfter, 'x');
    const auto span = [](const std::string& s) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()),
                                             s.size());
    };
    EXPECT_EQ(starts.Next(span(raw)), std::nullopt);
    EXPECT_EQ(starts.Next(span("yy")), 0u);
    EXPECT_EQ(starts.Next(span(kA.substr(0, 5))), 0u);  // a frame again: followed from here
    EXPECT_EQ(starts.Next(span(kA.substr(5))), std::nullopt);
}

}  // namespace
