#pragma once
// StreamMonitor: everything the stream view and the service's summary show about an input
// stream: its frames and their rates, the station, the satellites per system, and the
// stream's health. Feed it every chunk with the time it arrived; read it at any time.
// Memory is bounded: fixed buffers, at most one entry per message number (4096).
// Not thread-safe: one thread feeds and reads it.
#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "rtcm/ByteRateHistory.h"
#include "rtcm/FrameScanner.h"
#include "rtcm/MessageRate.h"
#include "rtcm/Messages.h"

namespace rtcm {

// The satellites of one system in the latest observation epoch.
struct GnssObservation {
    int messageNumber = 0;
    EpochTime epoch;
    int satellites = 0;
    int signalCount = 0;
    std::uint64_t satelliteMask = 0;  // MSM: union over the messages of the epoch
    std::uint32_t signalMask = 0;
    TimePoint last{};
};

struct GnssEphemerides {
    std::uint64_t messages = 0;
    std::bitset<64> satellites;  // satellite numbers seen, 1..64 at bit n-1
};

// Known once the first descriptor or position message arrives; empty strings otherwise.
struct StationInfo {
    std::optional<StationPosition> position;
    std::optional<Geodetic> geodetic;
    int stationId = -1;  // from the latest message carrying one, -1 before
    std::string antenna;
    int antennaSetupId = 0;
    std::string antennaSerial;
    std::string receiverType;
    std::string firmware;
    std::string receiverSerial;
};

enum class StreamKind { kUndecided, kRtcm3, kNotRtcm3 };

struct StreamHealth {
    StreamKind kind = StreamKind::kUndecided;
    std::uint64_t totalBytes = 0;
    std::uint64_t silences = 0;  // gaps of at least kSilence, ended or going on
    Milliseconds longestSilence{0};
    Milliseconds currentSilence{0};  // 0 unless the stream is silent now
};

class StreamMonitor : private FrameScanner::Sink {
  public:
    // A gap without any byte at least this long counts as a silence.
    static constexpr Milliseconds kSilence{5000};
    // A stream with no valid frame in this many first bytes is not RTCM 3 (until a frame
    // comes: a source may change what it sends).
    static constexpr std::uint64_t kVerdictBytes = 8192;

    StreamMonitor() = default;
    StreamMonitor(const StreamMonitor&) = delete;
    StreamMonitor& operator=(const StreamMonitor&) = delete;

    void Feed(std::span<const std::uint8_t> bytes, TimePoint now);
    // Forgets everything (a new run).
    void Reset();

    const ScanCounters& Counters() const { return m_scanner.Counters(); }
    const std::map<int, MessageRate>& Messages() const { return m_messages; }
    const StationInfo& Station() const { return m_station; }
    const std::array<std::optional<GnssObservation>, kGnssCount>& Observations() const {
        return m_observations;
    }
    const std::array<GnssEphemerides, kGnssCount>& Ephemerides() const { return m_ephemerides; }
    bool HasGlonassBiases() const { return m_messages.count(1230) != 0; }
    StreamHealth Health(TimePoint now) const;
    const ByteRateHistory& ByteRates() const { return m_byteRates; }
    // Whether anything has been fed since construction or Reset.
    bool Started() const { return m_started; }
    // When the last whole frame with a valid CRC came; empty before the first.
    std::optional<TimePoint> LastFrame() const { return m_lastFrame; }

  private:
    void OnFrame(std::span<const std::uint8_t> payload) override;
    void OnObservation(const ObservationHeader& header);

    FrameScanner m_scanner{*this};
    std::map<int, MessageRate> m_messages;
    StationInfo m_station;
    std::array<std::optional<GnssObservation>, kGnssCount> m_observations{};
    std::array<GnssEphemerides, kGnssCount> m_ephemerides{};
    ByteRateHistory m_byteRates;
    TimePoint m_now{};  // time of the chunk being scanned
    TimePoint m_lastByte{};
    std::optional<TimePoint> m_lastFrame;
    bool m_started = false;
    std::uint64_t m_totalBytes = 0;
    std::uint64_t m_silences = 0;
    Milliseconds m_longestSilence{0};
};

}  // namespace rtcm
