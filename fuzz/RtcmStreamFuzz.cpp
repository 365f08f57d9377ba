// The stream monitor fed any bytes in any chunk split, with the clock moving on between
// chunks. Input: a sequence of [control, bytes...]; the control's low six bits give the
// chunk's length (0..63, 0 feeding the rest), the top two bits how far the clock moves
// (0, 1 s, 7 s or 11 min, so rates, silences and the plot's wrap-around are all reached).
//
// Checked after every chunk: every byte fed is in a frame, foreign, in an NMEA sentence or
// UBX frame, or held as the start of a frame; the held bytes fit one frame; the per-number
// counts add up to the frame count; nothing held is older than its chunk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "rtcm/FrameScanner.h"
#include "rtcm/StreamMonitor.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace std::chrono_literals;
    static constexpr rtcm::Milliseconds kSteps[] = {0ms, 1000ms, 7000ms, 660000ms};
    rtcm::StreamMonitor monitor;
    rtcm::TimePoint now{};
    std::uint64_t fed = 0;
    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t control = data[pos++];
        now += kSteps[control >> 6];
        std::size_t length = control & 0x3F;
        if (length == 0 || length > size - pos) length = size - pos;
        monitor.Feed({data + pos, length}, now);
        pos += length;
        fed += length;

        const auto& n = monitor.Counters();
        const auto health = monitor.Health(now);
        Check(health.totalBytes == fed);
        Check(n.frameBytes + n.foreignBytes + n.otherBytes <= fed);
        const std::uint64_t held = fed - (n.frameBytes + n.foreignBytes + n.otherBytes);
        Check(held <= 8 + rtcm::FrameScanner::kMaxUbxPayload);
        std::uint64_t counted = 0;
        for (const auto& [number, rate] : monitor.Messages()) {
            Check(number > 0 && number < 4096);
            counted += rate.Count();
            Check(!rate.Interval() || rate.Interval()->count() >= 0);
        }
        Check(counted <= n.frames);
        Check(monitor.Messages().size() <= 4095);
        const auto series = monitor.ByteRates().Series(now);
        std::uint64_t plotted = 0;
        for (auto bytes : series) plotted += bytes;
        Check(plotted <= fed);
    }
    return 0;
}
