#include "rtcm/Shaper.h"

#include <algorithm>
#include <cstring>

#include "rtcm/Crc24q.h"
#include "rtcm/Gnss.h"
#include "rtcm/Messages.h"
#include "rtcm/Msm4Writer.h"
#include "rtcm/StationId.h"
#include "rtcm/StationWriters.h"

namespace rtcm {

namespace {

constexpr std::uint8_t kPreamble = 0xD3;

}  // namespace

Shaper::Shaper(const ShapingOptions& options) : m_options(options) {
    for (int number : options.messages) {
        if (number >= 0 && number < static_cast<int>(m_wanted.size())) m_wanted.set(number);
    }
    m_descriptors.antenna = options.antenna;
    m_descriptors.antennaSetupId = options.antennaSetupId;
    m_descriptors.antennaSerial = options.antennaSerial;
    m_descriptors.receiverType = options.receiverType;
    m_descriptors.firmware = options.firmware;
    m_descriptors.receiverSerial = options.receiverSerial;
}

void Shaper::Reset() {
    m_pendingSize = 0;
    m_streamId.reset();
    m_nextPosition.reset();
    m_nextDescriptors.reset();
}

void Shaper::Shape(std::span<const std::uint8_t> chunk, TimePoint now, std::string& out) {
    // As in FrameScanner: held bytes are topped up from the chunk and shaped in the buffer
    // until the unsettled rest lies wholly in the chunk, which is then shaped in place.
    while (m_pendingSize > 0 && !chunk.empty()) {
        const std::size_t held = m_pendingSize;
        const std::size_t take = std::min(chunk.size(), m_pending.size() - held);
        std::memcpy(m_pending.data() + held, chunk.data(), take);
        m_pendingSize += take;
        const std::size_t settled = Scan({m_pending.data(), m_pendingSize}, out);
        if (settled >= held) {
            m_pendingSize = 0;
            chunk = chunk.subspan(settled - held);
            break;
        }
        std::memmove(m_pending.data(), m_pending.data() + settled, m_pendingSize - settled);
        m_pendingSize -= settled;
        chunk = chunk.subspan(take);
    }
    if (m_pendingSize == 0) {
        const std::size_t settled = Scan(chunk, out);
        // Scan leaves at most one incomplete frame, which always fits.
        const std::size_t rest = chunk.size() - settled;
        std::memcpy(m_pending.data(), chunk.data() + settled, rest);
        m_pendingSize = rest;
    }
    // After the chunk's frames, so that the first chunk has shown the stream's station ID.
    Inject(now, out);
}

std::size_t Shaper::Scan(std::span<const std::uint8_t> bytes, std::string& out) {
    const auto* data = bytes.data();
    std::size_t pos = 0;
    std::size_t run = 0;  // start of the bytes that go out as they came
    const auto flush = [&](std::size_t end) {
        if (end > run) out.append(reinterpret_cast<const char*>(data + run), end - run);
    };
    while (pos < bytes.size()) {
        if (data[pos] != kPreamble) {
            const void* found = std::memchr(data + pos, kPreamble, bytes.size() - pos);
            const std::size_t next =
                found ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data)
                      : bytes.size();
            if (m_options.dropOther) {
                flush(pos);
                run = next;
            }
            pos = next;
            continue;
        }
        std::size_t size = 0;
        const Verdict verdict = TryFrame(bytes.subspan(pos), size);
        if (verdict == Verdict::kIncomplete) break;
        if (verdict == Verdict::kReject) {
            if (m_options.dropOther) {
                flush(pos);
                run = pos + 1;
            }
            ++pos;
            continue;
        }
        std::size_t rewritten = 0;
        const Fate fate = Judge(bytes.subspan(pos, size), rewritten);
        if (fate != Fate::kPass) {
            flush(pos);
            if (fate == Fate::kRewritten) Append(rewritten, out);
            run = pos + size;
        }
        pos += size;
    }
    flush(pos);
    return pos;
}

Shaper::Verdict Shaper::TryFrame(std::span<const std::uint8_t> bytes, std::size_t& size) {
    if (bytes.size() < 2) return Verdict::kIncomplete;
    if (bytes[1] & 0xFC) return Verdict::kReject;
    if (bytes.size() < 3) return Verdict::kIncomplete;
    const std::size_t length = (static_cast<std::size_t>(bytes[1] & 0x03) << 8) | bytes[2];
    if (bytes.size() < length + 6) return Verdict::kIncomplete;
    const std::uint32_t expected = (static_cast<std::uint32_t>(bytes[length + 3]) << 16) |
                                   (static_cast<std::uint32_t>(bytes[length + 4]) << 8) |
                                   bytes[length + 5];
    if (Crc24q(bytes.data(), length + 3) != expected) return Verdict::kReject;
    size = length + 6;
    return Verdict::kFrame;
}

Shaper::Fate Shaper::Judge(std::span<const std::uint8_t> frame, std::size_t& rewrittenSize) {
    const auto payload = frame.subspan(kFrameHeader, frame.size() - 6);
    const int number = MessageNumber(payload);
    const auto ownId = StationIdOf(payload);
    if (ownId) m_streamId = ownId;
    if (m_options.setPosition && (number == 1005 || number == 1006)) return Fate::kDrop;
    if (m_options.setDescriptors && (number == 1007 || number == 1008 || number == 1033)) {
        return Fate::kDrop;
    }
    const int kind = MsmKind(number);
    const bool toMsm4 = m_options.msm4 && kind >= 5;
    // A listed number keeps its frames; with MSM4 asked for, so does the MSM4 it becomes.
    if (!m_options.messages.empty() && !m_wanted.test(static_cast<std::size_t>(number)) &&
        !(toMsm4 && m_wanted.test(static_cast<std::size_t>(number - kind + 4)))) {
        return Fate::kDrop;
    }
    if (toMsm4) {
        rewrittenSize = WriteMsm4(payload, m_options.stationId, m_frame);
        return rewrittenSize ? Fate::kRewritten : Fate::kDrop;
    }
    if (m_options.stationId && ownId && *ownId != *m_options.stationId) {
        std::memcpy(m_frame.data(), frame.data(), frame.size() - 3);
        SetStationId({m_frame.data() + kFrameHeader, payload.size()}, *m_options.stationId);
        rewrittenSize = SealFrame(m_frame, payload.size());
        return Fate::kRewritten;
    }
    return Fate::kPass;
}

bool Shaper::Due(std::optional<TimePoint>& next, TimePoint now, int seconds) {
    const auto every = std::chrono::seconds(std::max(seconds, 1));
    // Chunks of a once-a-second stream arrive with some jitter: half a second early still
    // counts, so that every tenth second is every tenth chunk, not now and then the eleventh.
    constexpr auto kEarly = std::chrono::milliseconds(500);
    if (next && now + kEarly < *next) return false;
    // On schedule from the last time, unless the stream paused for longer than a period.
    next = next && now - *next < every ? *next + every : now + every;
    return true;
}

void Shaper::Inject(TimePoint now, std::string& out) {
    const std::optional<int> id = m_options.stationId ? m_options.stationId : m_streamId;
    if (!id) return;  // the stream has not yet shown its station ID
    if (m_options.setPosition && Due(m_nextPosition, now, m_options.positionEvery)) {
        StationPosition station;
        station.messageNumber = m_options.antennaHeight == 0 ? 1005 : 1006;
        station.stationId = *id;
        station.ecef = m_options.position;
        station.antennaHeight = m_options.antennaHeight;
        Append(WriteStationPosition(station, m_frame), out);
    }
    if (m_options.setDescriptors && Due(m_nextDescriptors, now, m_options.descriptorEvery)) {
        m_descriptors.stationId = *id;
        for (int number : {1033, 1008}) {
            if (number == 1008 && !m_options.send1008) continue;
            m_descriptors.messageNumber = number;
            Append(WriteDescriptors(m_descriptors, m_frame), out);
        }
    }
}

void Shaper::Append(std::size_t frameSize, std::string& out) {
    out.append(reinterpret_cast<const char*>(m_frame.data()), frameSize);
}

}  // namespace rtcm
