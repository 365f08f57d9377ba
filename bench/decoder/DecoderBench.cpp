// Throughput of the stream decoder on a station's stream of MSM7 frames: GPS, GLONASS,
// Galileo and BeiDou epochs of 10 to 12 satellites on 2 or 3 signals, as a busy station
// sends them, fed in chunks of the size the relay reads.
#include <benchmark/benchmark.h>

#include <string>

#include "rtcm/FrameScanner.h"
#include "rtcm/StreamMonitor.h"
#include "tools/Rtcm3Messages.h"

namespace {

std::string Msm7Stream(std::size_t bytes) {
    std::string stream;
    std::uint32_t epoch = 0;
    while (stream.size() < bytes) {
        for (int number : {1077, 1087, 1097, 1127}) {
            tools::MsmValues v;
            v.messageNumber = number;
            v.stationId = 2001;
            v.epochMs = epoch;
            v.seed = epoch + static_cast<std::uint32_t>(number);
            for (int s = 1; s <= (number == 1087 ? 10 : 12); ++s) v.satellites.push_back(s * 2);
            v.signalIds = number == 1127 ? std::vector<int>{2, 8, 14} : std::vector<int>{2, 15};
            if (number == 1077) v.signalIds.push_back(22);
            stream += tools::MakeMsmFrame(v);
        }
        epoch += 1000;
    }
    return stream;
}

// What the relay benchmark sends: frames of one message number with a few hundred bytes of
// payload each, which the monitor counts but does not decode further.
std::string OpaqueFrameStream(std::size_t bytes) {
    std::string stream;
    for (std::uint32_t seed = 1; stream.size() < bytes; ++seed) {
        tools::BitWriter w;
        w.Put(4090, 12);
        while (w.Bytes().size() < 494) w.Put(seed * 2654435761u, 32);
        stream += tools::FrameRtcm3(w.Bytes());
    }
    return stream;
}

void FeedInChunks(benchmark::State& state, const std::string& stream, auto&& feed) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());
    const auto chunk = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        for (std::size_t pos = 0; pos < stream.size(); pos += chunk) {
            feed(std::span<const std::uint8_t>(bytes + pos, std::min(chunk, stream.size() - pos)));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(stream.size()));
}

// Everything the stream view shows: framing, CRC, the headers, rates and the plot.
void BM_StreamMonitorMsm7(benchmark::State& state) {
    rtcm::StreamMonitor monitor;
    rtcm::TimePoint now{};
    FeedInChunks(state, Msm7Stream(4 << 20), [&](std::span<const std::uint8_t> chunk) {
        now += std::chrono::milliseconds(1);
        monitor.Feed(chunk, now);
    });
    benchmark::DoNotOptimize(monitor.Counters().frames);
}
BENCHMARK(BM_StreamMonitorMsm7)->Arg(1460)->Arg(65536);

// The framing and CRC alone.
void BM_FrameScannerMsm7(benchmark::State& state) {
    struct Count : rtcm::FrameScanner::Sink {
        std::size_t frames = 0;
        void OnFrame(std::span<const std::uint8_t>) override { ++frames; }
    } sink;
    rtcm::FrameScanner scanner(sink);
    FeedInChunks(state, Msm7Stream(4 << 20),
                 [&](std::span<const std::uint8_t> chunk) { scanner.Feed(chunk); });
    benchmark::DoNotOptimize(sink.frames);
}
BENCHMARK(BM_FrameScannerMsm7)->Arg(1460)->Arg(65536);

// The relay benchmark's stream in the relay's read size (8096 bytes).
void BM_StreamMonitorOpaqueFrames(benchmark::State& state) {
    rtcm::StreamMonitor monitor;
    rtcm::TimePoint now{};
    FeedInChunks(state, OpaqueFrameStream(4 << 20), [&](std::span<const std::uint8_t> chunk) {
        now += std::chrono::milliseconds(1);
        monitor.Feed(chunk, now);
    });
    benchmark::DoNotOptimize(monitor.Counters().frames);
}
BENCHMARK(BM_StreamMonitorOpaqueFrames)->Arg(8096);

}  // namespace

BENCHMARK_MAIN();
