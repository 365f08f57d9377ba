// Decoding the input in bursts: a slow stream is decoded chunk by chunk as it comes, a fast
// one in batches at the end of each window (or when a batch is full), readers always see
// every chunk fed, and the held chunks keep their own arrival times. On the epoll loop with a
// fake clock for the arrival times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/StreamDecoding.h"
#include "platform/DeliveryBatch.h"
#include "platform/EpollLoop.h"
#include "tools/Rtcm3Frames.h"

namespace {

using namespace std::chrono_literals;

const rtcm::TimePoint kStart = rtcm::TimePoint{} + 1000h;

// One valid frame of message 1230.
std::string Frame(std::size_t bodyBytes) {
    return tools::MakeRtcm3Frame(1230, std::string(bodyBytes, '\x5A'));
}

struct Arrival {
    std::chrono::milliseconds at;  // after kStart
    std::size_t frames;            // frames in the chunk, of about 1000 bytes each
};

struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    // Frames the decoder had seen at each of its reports, while feeding and then at the end
    // of the window.
    std::vector<std::uint64_t> framesAtReports;
};

const Case kCases[] = {
    {"a chunk a second is decoded as it comes", {{0ms, 1}, {1000ms, 1}, {2000ms, 1}}, {1, 2, 3}},
    {"chunks after a quiet time are decoded at once, the burst behind them at the window's end",
     {{0ms, 1}, {10ms, 2}, {20ms, 1}, {90ms, 1}},
     {1, 5}},
    {"a chunk that does not fit is decoded at once with the batch before it",
     {{0ms, 1}, {5ms, 40}, {6ms, 40}, {7ms, 1}},
     {1, 81, 82}},
};

// The decoding on its own loop and fake clock, with the frames it had seen at each report.
struct Decoder {
    platform::EpollLoop loop;
    rtcm::TimePoint now = kStart;
    const app::StreamDecoding::Clock clock = [this] { return now; };
    app::StreamDecoding decoding{loop, clock};
    std::vector<std::uint64_t> reports;

    Decoder() {
        decoding.OnDecoded([this] { reports.push_back(decoding.Monitor().Counters().frames); });
    }
};

TEST(StreamDecodingTest, DecodesSlowStreamsAtOnceAndFastOnesInBatches) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Decoder d;
        auto& [loop, now, clock, decoding, reports] = d;
        std::uint64_t fed = 0;
        for (const Arrival& a : c.arrivals) {
            now = kStart + a.at;
            std::string chunk;
            for (std::size_t i = 0; i < a.frames; ++i) chunk += Frame(994);
            decoding.Feed({reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()}, now);
            fed += a.frames;
        }
        ASSERT_TRUE(loop.RunUntil([&] { return !reports.empty() && reports.back() == fed; }, 2s))
            << "reports: " << reports.size();
        EXPECT_EQ(reports, c.framesAtReports);
    }
}

TEST(StreamDecodingTest, ReadersSeeHeldChunksWithTheirOwnArrivalTimes) {
    platform::EpollLoop loop;
    rtcm::TimePoint now = kStart + 990ms;
    const app::StreamDecoding::Clock clock = [&] { return now; };
    app::StreamDecoding decoding(loop, clock);
    int reports = 0;
    decoding.OnDecoded([&] { ++reports; });
    const std::string frame = Frame(94);
    const auto feed = [&](std::chrono::milliseconds at) {
        now = kStart + at;
        decoding.Feed({reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()}, now);
    };
    feed(990ms);
    feed(995ms);   // held
    feed(1010ms);  // held, in the next second
    EXPECT_EQ(reports, 1);

    const rtcm::StreamMonitor& monitor = decoding.Monitor();
    EXPECT_EQ(monitor.Counters().frames, 3u);
    const auto series = monitor.ByteRates().Series(now);
    EXPECT_EQ(series[series.size() - 2], 2 * frame.size())
        << "second 0: the chunks at 990 and 995 ms";
    EXPECT_EQ(series.back(), frame.size()) << "second 1: the chunk at 1010 ms";

    feed(1020ms);
    decoding.Reset();
    EXPECT_EQ(decoding.Monitor().Counters().frames, 0u) << "a new run forgets held chunks";
    loop.RunUntil([] { return false; }, 150ms);
    EXPECT_EQ(reports, 1) << "nothing is left to report after the reset";
}

// The reads of one notification are sent when their delivery batch closes; a chunk that
// would be decoded at once waits for that too, so that decoding never comes before the send.
TEST(StreamDecodingTest, InADeliveryBatchDecodesOnlyWhenTheBatchCloses) {
    Decoder d;
    auto& [loop, now, clock, decoding, reports] = d;
    const std::string frame = Frame(94);
    const auto feed = [&] {
        decoding.Feed({reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()}, now);
    };
    for (int second = 0; second < 2; ++second) {
        now = kStart + std::chrono::seconds(second);
        {
            const platform::DeliveryBatch batch;
            feed();
            feed();
            EXPECT_EQ(reports.size(), static_cast<std::size_t>(second))
                << "nothing before the close";
        }
        EXPECT_EQ(reports.back(), 2u * static_cast<std::uint64_t>(second + 1));
    }
    EXPECT_EQ(reports, (std::vector<std::uint64_t>{2, 4}));
    {
        const platform::DeliveryBatch batch;
        now += 1s;
        feed();
        decoding.Reset();
    }
    EXPECT_EQ(reports.size(), 2u) << "a reset inside the batch leaves nothing to report";
}

}  // namespace
