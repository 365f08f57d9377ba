// The service's line for a closed recording file.
#include <gtest/gtest.h>

#include "service/RecordingLines.h"

namespace {

// Each case pairs the fields of a recording::ClosedFile (path, byte count, a count, a flag) with
// the exact line service::RecordingClosedLine must give.
TEST(RecordingLines, NameBytesAndEpochs) {
    struct Case {
        recording::ClosedFile file;
        const char* expected;
    } cases[] = {
        {{"/srv/rec/2026/350/BASE_20261216_0800.rtcm3", 7340032, 3600, false},
         "closed /srv/rec/2026/350/BASE_20261216_0800.rtcm3, 7340032 bytes, 3600 epochs"},
        {{"/srv/rec/2026/350/BASE_20261216_0900.rtcm3", 12, 0, true},
         "closed /srv/rec/2026/350/BASE_20261216_0900.rtcm3, 12 bytes, 0 epochs (left open by "
         "an earlier run)"},
        {{"/srv/rec/2026/350/BASE00DEU_S_20263500000_01D_MN.rnx.gz", 51234, 140, false},
         "closed /srv/rec/2026/350/BASE00DEU_S_20263500000_01D_MN.rnx.gz, 51234 bytes, 140 "
         "ephemerides"},
    };
    // The second case shows the true flag adding the left-open note. The third shows the same
    // count printed as ephemerides rather than epochs for that file.
    for (const auto& c : cases) EXPECT_EQ(service::RecordingClosedLine(c.file), c.expected);
}

}  // namespace
