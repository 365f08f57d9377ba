// CPU per MB of what an output does with each chunk, side by side: an output without shaping
// (the pass-through the relay has always had) and one shaped with a message list, MSM4 and
// the station's position, on a station's MSM7 stream fed in the chunks the relay reads. The
// stream monitor, which the relay runs on every chunk anyway, is measured beside them as the
// yardstick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/OutputShaping.h"
#include "rtcm/StreamMonitor.h"
#include "tools/Rtcm3Messages.h"

namespace {

// GPS, GLONASS, Galileo and BeiDou MSM7 epochs of 10 to 12 satellites on 2 or 3 signals, with
// the station's 1006 every ten epochs.
std::string StationStream(std::size_t bytes) {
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
        if (epoch % 10000 == 0) stream += tools::MakeStationFrame(1006, {2001, 1, 2, 3, 0.1});
        epoch += 1000;
    }
    return stream;
}

const std::string& Stream() {
    static const std::string stream = StationStream(4 << 20);
    return stream;
}

rtcm::ShapingOptions Shaped() {
    rtcm::ShapingOptions o;
    o.messages = {1006, 1074, 1084, 1094, 1124};
    o.msm4 = true;
    o.setPosition = true;
    o.position = {-2148744.3971, 4426641.2028, 4044655.8569};
    o.antennaHeight = 1.5;
    return o;
}

// Chunks of state.range(0) bytes, the clock moving 10 ms a chunk.
void Feed(benchmark::State& state, auto&& take) {
    const std::string& stream = Stream();
    const auto* bytes = reinterpret_cast<const BYTE*>(stream.data());
    const auto chunk = static_cast<std::size_t>(state.range(0));
    auto now = std::chrono::steady_clock::time_point{};
    std::size_t out = 0;
    for (auto _ : state) {
        for (std::size_t pos = 0; pos < stream.size(); pos += chunk) {
            now += std::chrono::milliseconds(10);
            out += take(bytes + pos, std::min(chunk, stream.size() - pos), now);
        }
    }
    benchmark::DoNotOptimize(out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(stream.size()));
}

void BM_OutputUnshaped(benchmark::State& state) {
    app::OutputShaping shaping;
    shaping.Configure({});
    Feed(state, [&](const BYTE* data, std::size_t size, auto now) {
        return shaping.Apply(data, size, now).size();
    });
}
BENCHMARK(BM_OutputUnshaped)->Arg(8096)->Arg(1460);

void BM_OutputShapedMessagesMsm4Position(benchmark::State& state) {
    app::OutputShaping shaping;
    shaping.Configure(Shaped());
    Feed(state, [&](const BYTE* data, std::size_t size, auto now) {
        return shaping.Apply(data, size, now).size();
    });
}
BENCHMARK(BM_OutputShapedMessagesMsm4Position)->Arg(8096)->Arg(1460);

// Only the frames checked and passed on (a message list that keeps them all): the framing's
// share of the shaped figure.
void BM_OutputShapedFramingOnly(benchmark::State& state) {
    app::OutputShaping shaping;
    rtcm::ShapingOptions o;
    o.messages = {1006, 1077, 1087, 1097, 1127};
    shaping.Configure(o);
    Feed(state, [&](const BYTE* data, std::size_t size, auto now) {
        return shaping.Apply(data, size, now).size();
    });
}
BENCHMARK(BM_OutputShapedFramingOnly)->Arg(8096);

void BM_StreamMonitorYardstick(benchmark::State& state) {
    rtcm::StreamMonitor monitor;
    Feed(state, [&](const BYTE* data, std::size_t size, auto now) {
        monitor.Feed({data, size}, now);
        return std::size_t{1};
    });
}
BENCHMARK(BM_StreamMonitorYardstick)->Arg(8096);

}  // namespace

BENCHMARK_MAIN();
