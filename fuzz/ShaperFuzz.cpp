// A shaper with every option on fed any bytes in any chunk split, the clock moving on
// between chunks. Input: a sequence of [control, bytes...]; the control's low six bits give
// the chunk's length (0..63, 0 feeding the rest), the top two bits how far the clock moves
// (0, 1 s, 7 s or 11 min).
//
// Checked after every chunk: what went out is nothing but whole RTCM 3 frames with a valid
// CRC (bytes between frames are left out); the held bytes fit one frame; what went out is
// no more than the bytes fed, plus three injected frames per chunk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtcm/Crc24q.h"
#include "rtcm/FrameWriter.h"
#include "rtcm/Shaper.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

rtcm::ShapingOptions EveryOption() {
    rtcm::ShapingOptions o;
    o.messages = {1004, 1012, 1074, 1077, 1084, 1094, 1124, 1127, 1230, 1019, 1006};
    o.setPosition = true;
    o.position = {-2148744.3971, 4426641.2028, 4044655.8569};
    o.antennaHeight = 1.5;
    o.positionEvery = 10;
    o.setDescriptors = true;
    o.antenna = "TRM59800.00     SCIS";
    o.antennaSerial = "5000118376";
    o.receiverType = "SEPT POLARX5";
    o.firmware = "5.4.0";
    o.receiverSerial = "3056123";
    o.send1008 = true;
    o.descriptorEvery = 7;
    o.stationId = 2001;
    o.msm4 = true;
    o.dropOther = true;
    return o;
}

void CheckFrames(const std::string& out) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(out.data());
    std::size_t pos = 0;
    while (pos < out.size()) {
        Check(out.size() - pos >= 6 && bytes[pos] == 0xD3 && (bytes[pos + 1] & 0xFC) == 0);
        const std::size_t length = (static_cast<std::size_t>(bytes[pos + 1]) << 8) | bytes[pos + 2];
        Check(pos + length + 6 <= out.size());
        const std::uint32_t crc = (std::uint32_t{bytes[pos + length + 3]} << 16) |
                                  (std::uint32_t{bytes[pos + length + 4]} << 8) |
                                  bytes[pos + length + 5];
        Check(rtcm::Crc24q(bytes + pos, length + 3) == crc);
        pos += length + 6;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace std::chrono_literals;
    static constexpr std::chrono::milliseconds kSteps[] = {0ms, 1000ms, 7000ms, 660000ms};
    static const rtcm::ShapingOptions kOptions = EveryOption();
    rtcm::Shaper shaper(kOptions);
    rtcm::TimePoint now{};
    std::string out;
    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t control = data[pos++];
        now += kSteps[control >> 6];
        std::size_t length = control & 0x3F;
        if (length == 0 || length > size - pos) length = size - pos;
        const std::size_t heldBefore = shaper.PendingBytes();
        out.clear();
        shaper.Shape({data + pos, length}, now, out);
        pos += length;
        CheckFrames(out);
        Check(shaper.PendingBytes() <= rtcm::kMaxFrame);
        Check(out.size() <= heldBefore + length + 3 * rtcm::kMaxFrame);
    }
    return 0;
}
