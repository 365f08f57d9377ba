// The checker the fault tests rely on must itself catch every kind of damage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/faults/SequencedFrames.h"
#include "tools/Rtcm3Frames.h"

namespace faulttest {
namespace {

// Frames run from "from" up to but not including "to": Frames(0, 10) holds frames 0 to 9 back to
// back.
std::string Frames(std::uint32_t from, std::uint32_t to) {
    std::string bytes;
    for (std::uint32_t seq = from; seq < to; ++seq) bytes += SequencedFrame(seq);
    return bytes;
}

TEST(SequencedFrames, FramesAreValidAndVaried) {
    EXPECT_TRUE(tools::IsValidRtcm3Frame(SequencedFrame(0)));
    EXPECT_TRUE(tools::IsValidRtcm3Frame(SequencedFrame(123456)));
    // Body sizes are 30 + (seq * 7919) % 960, so frame 1 carries a 269-byte body and frame 2 a
    // 508-byte one.
    EXPECT_NE(SequencedFrame(1).size(), SequencedFrame(2).size());
}

TEST(SequencedFrames, CheckerTellsSoundDataFromDamage) {
    const std::string f5 = SequencedFrame(5);
    std::string flipped = Frames(0, 10);
    // One bit is flipped inside the concatenated stream, so the frame there no longer matches its
    // own sequence number byte for byte.
    flipped[f5.size() + 40] ^= 0x01;
    struct Case {
        const char* name;
        std::vector<std::string> sessions;
        bool sound;
    };
    const std::vector<Case> kCases = {
        {"whole stream", {Frames(0, 50)}, true},
        {"gap between connections", {Frames(0, 10), Frames(20, 30)}, true},
        {"gap of dropped chunks inside one", {Frames(0, 10) + Frames(15, 20)}, true},
        {"connection ends inside a frame", {Frames(0, 10) + SequencedFrame(10).substr(0, 7)}, true},
        {"connection starts inside a frame", {SequencedFrame(9).substr(30) + Frames(10, 12)}, true},
        {"corrupted byte", {flipped}, false},
        {"frame doubled", {Frames(0, 10) + SequencedFrame(9)}, false},
        {"frames reordered", {Frames(0, 5) + SequencedFrame(6) + SequencedFrame(5)}, false},
        {"a later connection repeats an earlier frame", {Frames(0, 10), Frames(9, 12)}, false},
        {"foreign bytes in between", {Frames(0, 3) + "HTTP/1.1 200 OK\r\n" + Frames(3, 6)}, false},
        {"middle of a frame cut out", {Frames(0, 3) + f5.substr(0, 20) + Frames(6, 8)}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // On a mismatch the checker's problem text is printed.
        EXPECT_EQ(CheckSessions(c.sessions).empty(), c.sound) << CheckSessions(c.sessions);
    }
}

}  // namespace
}  // namespace faulttest
