// Where the raw files are cut: at the UTC hour or day, after the frame open across the cut,
// at the first chunk of the new period in a stream that is not RTCM 3; every file decodes
// on its own and the files together hold every byte once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording/RawCutter.h"
#include "rtcm/FrameScanner.h"
#include "tools/Rtcm3Messages.h"

namespace {

using namespace std::chrono;
using recording::Clock;
using recording::Period;

// Midnight at the start of a fixed day. Every chunk time below is an offset from it, so hours{8}
// stands for 08:00 of that day.
const Clock::time_point kDay = sys_days{year{2026} / December / day{16}};

// What the sink saw for one file: the start passed to OpenFile, every byte written to it, and the
// epoch count passed to CloseFile.
struct File {
    Clock::time_point start;
    std::string bytes;
    std::uint64_t epochs = 0;
    bool closed = false;
};

// Records the cutter's calls in order. The assertions enforce the call protocol: a file may open
// only when none is open, and writes and the close need an open file.
struct Sink : recording::RawCutter::FileSink {
    std::vector<File> files;
    void OpenFile(Clock::time_point start) override {
        ASSERT_TRUE(files.empty() || files.back().closed);
        files.push_back({start, {}, 0, false});
    }
    void WriteFile(std::span<const std::uint8_t> bytes) override {
        ASSERT_FALSE(files.empty() || files.back().closed);
        // Appends, so a file written over several calls compares as one string.
        files.back().bytes.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    void CloseFile(std::uint64_t epochs) override {
        ASSERT_FALSE(files.empty() || files.back().closed);
        files.back().epochs = epochs;
        files.back().closed = true;
    }
};

// One epoch: GPS and Galileo MSM7, the last one saying no more follow.
std::string Epoch(std::uint32_t ms) {
    tools::MsmValues v;
    v.stationId = 7;
    v.epochMs = ms;
    v.satellites = {3, 7, 12};
    v.signalIds = {2, 16};
    // Only the second frame clears moreFollow, so the two frames make up one epoch; the expected
    // counts below give one epoch per Epoch call.
    v.moreFollow = true;
    std::string bytes = tools::MakeMsmFrame(v);
    v.messageNumber = 1097;
    v.moreFollow = false;
    return bytes + tools::MakeMsmFrame(v);
}

// The trailing 1005 station frame adds bytes but no epoch, so a file holding kA alone expects 1
// epoch.
const std::string kA = Epoch(1000) + tools::MakeStationFrame(1005, {7, 1, 2, 3});
const std::string kB = Epoch(2000);
const std::string kC = Epoch(3000);
// Holds no RTCM 3 frame, so files of it expect 0 epochs and are left out of the ForeignBytes
// check.
const std::string kText = "$GPTXT,not a frame\r\nplain bytes of a receiver's own format\n";

struct Chunk {
    Clock::duration at;  // after kDay's midnight
    std::string bytes;
};
struct Expected {
    Clock::duration start;
    std::string bytes;
    std::uint64_t epochs;
};

// Counts the bytes the scanner could not place in a frame, plus those still buffered at the end.
// Zero means the file is nothing but whole frames, so no frame was cut in the middle.
std::size_t ForeignBytes(const std::string& bytes) {
    struct : rtcm::FrameScanner::Sink {
        void OnFrame(std::span<const std::uint8_t>) override {}
    } ignore;
    rtcm::FrameScanner scanner(ignore);
    scanner.Feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return scanner.Counters().foreignBytes + scanner.PendingBytes();
}

TEST(RawCutter, CutsAtThePeriodAndAtAFrameBoundary) {
    // Inside the second of the epoch's two frames of equal size.
    const std::size_t half = kB.size() / 2 + 7;
    const auto h8 = hours{8};
    const auto h9 = hours{9};
    struct Case {
        const char* what;
        Period period;
        std::vector<Chunk> chunks;
        std::vector<Expected> files;
    } cases[] = {
        {"within the hour",
         Period::kHour,
         {{h8 + minutes{1}, kA}, {h8 + minutes{59}, kB}},
         {{h8, kA + kB, 2}}},
        {"at the hour",
         Period::kHour,
         {{h8 + minutes{59}, kA}, {h9, kB}, {h9 + seconds{1}, kC}},
         {{h8, kA, 1}, {h9, kB + kC, 2}}},
        {"a frame across the hour stays whole in the old file",
         Period::kHour,
         {{h8 + seconds{3599}, kA + kB.substr(0, half)}, {h9, kB.substr(half) + kC}},
         {{h8, kA + kB, 2}, {h9, kC, 1}}},
        {"the frame's end takes several chunks",
         Period::kHour,
         {{h8 + seconds{3599}, kA + kB.substr(0, half)},
          {h9, kB.substr(half, 5)},
          {h9 + seconds{1}, kB.substr(half + 5) + kC}},
         {{h8, kA + kB, 2}, {h9, kC, 1}}},
        {"hours within a day make no cut",
         Period::kDay,
         {{h8, kA},
          {h9, kB},
          {hours{23} + minutes{59}, kC.substr(0, half)},
          {hours{24}, kC.substr(half) + kA}},
         {{hours{0}, kA + kB + kC, 3}, {hours{24}, kA, 1}}},
        {"not RTCM 3: cut at the first chunk of the hour",
         Period::kHour,
         {{h8 + minutes{30}, kText}, {h9, kText + kText}},
         {{h8, kText, 0}, {h9, kText + kText, 0}}},
        {"the clock steps back: a new file for the earlier hour",
         Period::kHour,
         {{h9 + seconds{2}, kA}, {h8 + minutes{59}, kB}},
         {{h9, kA, 1}, {h8, kB, 1}}},
    };
    // Each case gets a fresh sink and cutter. `all` gathers the bytes in feed order, so the final
    // joined == all check proves that no byte was lost, repeated or reordered across files.
    for (const auto& c : cases) {
        Sink sink;
        recording::RawCutter cutter(sink, c.period);
        std::string all;
        for (const auto& chunk : c.chunks) {
            cutter.Take(
                {reinterpret_cast<const std::uint8_t*>(chunk.bytes.data()), chunk.bytes.size()},
                kDay + chunk.at);
            all += chunk.bytes;
        }
        // Without Finish the last file would never get CloseFile, and its closed flag and epoch
        // count would fail the checks.
        cutter.Finish();
        ASSERT_EQ(sink.files.size(), c.files.size()) << c.what;
        std::string joined;
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const File& file = sink.files[i];
            EXPECT_TRUE(file.closed) << c.what;
            EXPECT_EQ(file.start, kDay + c.files[i].start) << c.what << " file " << i;
            EXPECT_EQ(file.bytes, c.files[i].bytes) << c.what << " file " << i;
            EXPECT_EQ(file.epochs, c.files[i].epochs) << c.what << " file " << i;
            // Only files with epochs are RTCM 3 streams; the kText files would count as all
            // foreign bytes.
            if (c.files[i].epochs > 0) {
                EXPECT_EQ(ForeignBytes(file.bytes), 0u) << c.what << " file " << i;
            }
            joined += file.bytes;
        }
        EXPECT_EQ(joined, all) << c.what;
    }
}

TEST(RawCutter, TickClosesASilentStreamsFileUnlessAFrameIsOpen) {
    Sink sink;
    recording::RawCutter cutter(sink, Period::kHour);
    const auto take = [&](const std::string& bytes, Clock::duration at) {
        cutter.Take({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, kDay + at);
    };
    const std::string station = tools::MakeStationFrame(1006, {7, 1, 2, 3, 1.5});
    // Five bytes of the station frame arrive before 09:00, so at the 09:00:01 tick a frame is
    // still incomplete.
    take(kA + station.substr(0, 5), hours{8} + minutes{59});
    cutter.OnTick(kDay + hours{9} + seconds{1});
    EXPECT_TRUE(cutter.FileOpen()) << "a frame is open across the hour";
    // The rest completes the frame, which stays in file 0; kB then opens file 1 for the 09:00
    // hour, giving two files.
    take(station.substr(5) + kB, hours{9} + seconds{2});
    ASSERT_EQ(sink.files.size(), 2u);
    EXPECT_EQ(sink.files[0].bytes, kA + station);

    // A tick inside the current hour keeps the file open. The 10:00 tick ends the hour with
    // nothing open mid-frame, so it closes file 1 without opening a new one, and the count stays
    // 2.
    cutter.OnTick(kDay + hours{9} + minutes{30});
    EXPECT_TRUE(cutter.FileOpen()) << "the hour is not over";
    cutter.OnTick(kDay + hours{10});
    EXPECT_FALSE(cutter.FileOpen());
    ASSERT_EQ(sink.files.size(), 2u);
    EXPECT_TRUE(sink.files[1].closed);
    EXPECT_EQ(sink.files[1].bytes, kB);
}

}  // namespace
