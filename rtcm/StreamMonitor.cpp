/*
 * Tracks an input stream as bytes arrive. Feed counts bytes, silences and byte rates, then passes
 * the chunk to the frame scanner, whose OnFrame callback sorts each valid frame into per-message
 * rates, station details, per-system observation epochs or ephemeris tallies. m_now carries the
 * chunk's arrival time into those callbacks. Health combines the stored counters with any silence
 * still going on at the time asked.
 */
#include "rtcm/StreamMonitor.h"

#include <algorithm>
#include <bit>

namespace rtcm {

namespace {

std::size_t IndexOf(Gnss gnss) {
    return static_cast<std::size_t>(gnss);
}

std::optional<std::uint32_t> EpochKey(const EpochTime& epoch) {
    // GLONASS epochs add their day so that the same time of day on another day keys differently:
    // day 2 at 3600000 ms keys as 176400000.
    return epoch.milliseconds + (epoch.glonassDay ? *epoch.glonassDay * 86400000u : 0u);
}

}  // namespace

void StreamMonitor::Reset() {
    m_scanner.Reset();
    m_lastFrame.reset();
    m_messages.clear();
    m_station = {};
    m_observations = {};
    m_ephemerides = {};
    m_byteRates.Clear();
    m_started = false;
    m_totalBytes = 0;
    m_silences = 0;
    m_longestSilence = Milliseconds{0};
}

void StreamMonitor::Feed(std::span<const std::uint8_t> bytes, TimePoint now) {
    // An empty chunk returns early, so it neither ends a silence nor restarts its clock.
    if (bytes.empty()) return;
    if (m_started) {
        const auto gap = std::chrono::duration_cast<Milliseconds>(now - m_lastByte);
        // A gap of at least 5 s since the previous chunk counts as one ended silence; the first
        // chunk has no gap to measure.
        if (gap >= kSilence) {
            ++m_silences;
            m_longestSilence = std::max(m_longestSilence, gap);
        }
    }
    m_started = true;
    m_lastByte = now;
    // Set before the scan because OnFrame stamps frames with it.
    m_now = now;
    m_byteRates.Add(now, bytes.size());
    m_scanner.Feed(bytes);
    m_totalBytes += bytes.size();
}

StreamHealth StreamMonitor::Health(TimePoint now) const {
    StreamHealth health;
    health.totalBytes = m_totalBytes;
    // Any valid frame makes the stream RTCM 3, even after 8192 other bytes; without one, it stays
    // undecided until 8192 bytes have come.
    if (Counters().frames > 0) {
        health.kind = StreamKind::kRtcm3;
    } else if (m_totalBytes >= kVerdictBytes) {
        health.kind = StreamKind::kNotRtcm3;
    }
    health.silences = m_silences;
    health.longestSilence = m_longestSilence;
    if (m_started) {
        const auto gap = std::chrono::duration_cast<Milliseconds>(now - m_lastByte);
        // An ongoing silence is added to the returned copy only; Feed counts it once when the next
        // chunk ends it. A last byte 7 s ago gives currentSilence 7000 ms.
        if (gap >= kSilence) {
            health.currentSilence = gap;
            ++health.silences;
            health.longestSilence = std::max(health.longestSilence, gap);
        }
    }
    return health;
}

void StreamMonitor::OnFrame(std::span<const std::uint8_t> payload) {
    m_lastFrame = m_now;  // an empty frame is a valid frame too: the source is alive
    const int number = MessageNumber(payload);
    if (number == 0) return;  // an empty frame, sent by some receivers to keep a link busy
    std::optional<std::uint32_t> epoch;
    if (const auto header = DecodeObservationHeader(payload)) {
        epoch = EpochKey(header->epoch);
        OnObservation(*header);
    } else if (const auto position = DecodeStationPosition(payload)) {
        m_station.position = *position;
        m_station.geodetic = ToGeodetic(position->ecef);
        m_station.stationId = position->stationId;
    } else if (const auto d = DecodeDescriptors(payload)) {
        m_station.stationId = d->stationId;
        m_station.antenna = d->antenna;
        m_station.antennaSetupId = d->antennaSetupId;
        if (number != 1007) m_station.antennaSerial = d->antennaSerial;
        if (number == 1033) {
            m_station.receiverType = d->receiverType;
            m_station.firmware = d->firmware;
            m_station.receiverSerial = d->receiverSerial;
        }
    } else if (const auto eph = DecodeEphemeris(payload)) {
        auto& entry = m_ephemerides[IndexOf(eph->gnss)];
        ++entry.messages;
        if (eph->satellite >= 1 && eph->satellite <= 64) entry.satellites.set(eph->satellite - 1);
    }
    // The +6 is the frame's 3-byte header and 3-byte CRC.
    m_messages[number].Add(m_now, payload.size() + 6, epoch);
}

void StreamMonitor::OnObservation(const ObservationHeader& header) {
    auto& slot = m_observations[IndexOf(header.gnss)];
    // MSM messages of one epoch (the multiple-message bit) add up; any other starts anew.
    const bool sameEpoch = slot && slot->messageNumber == header.messageNumber &&
                           EpochKey(slot->epoch) == EpochKey(header.epoch) &&
                           header.satelliteMask != 0;
    // A zero satellite mask never continues an epoch, and a new epoch clears the previous epoch's
    // masks.
    if (!sameEpoch) slot = GnssObservation{};
    slot->messageNumber = header.messageNumber;
    slot->epoch = header.epoch;
    slot->last = m_now;
    if (MsmKind(header.messageNumber) != 0) {
        // Masks 0b0011 then 0b0100 in one epoch give 0b0111, three satellites.
        slot->satelliteMask |= header.satelliteMask;
        slot->signalMask |= header.signalMask;
        slot->satellites = std::popcount(slot->satelliteMask);
        slot->signalCount = std::popcount(slot->signalMask);
    } else {
        slot->satellites = header.satellites;
        slot->signalCount = header.signalCount;
    }
}

}  // namespace rtcm
