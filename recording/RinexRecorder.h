#pragma once
// RinexRecorder: daily (or hourly) RINEX observation files of the stream, and navigation
// files of the same periods beside them (when the stream carries ephemerides), below
// <dir>/YYYY/DDD/ and named the long way. The epochs decide the cut: a file holds the
// epochs of its GPS day or hour. While a file gathers, its epochs go to a body file; when
// it is closed, the writer thread puts the header (first and last epoch, interval, types)
// before them, compressing when asked. Owned by one thread, which gives each chunk with
// the system clock's time (UTC), used only to place the messages' times in their week.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "recording/FileWriter.h"
#include "recording/RecordingPeriod.h"
#include "recording/RinexFileName.h"
#include "recording/RinexNavigationWriter.h"
#include "recording/RinexObservationWriter.h"
#include "rtcm/FrameScanner.h"

namespace recording {

struct RinexRecorderOptions {
    std::filesystem::path dir;
    Period period = Period::kDay;
    RinexStationName name;
    RinexHeaderSettings header;
    bool gzip = false;
    std::size_t queueBytes = FileWriter::kDefaultQueueBytes;
};

class RinexRecorder : private rtcm::FrameScanner::Sink {
  public:
    RinexRecorder(RinexRecorderOptions options, FileWriter::Callbacks callbacks);
    ~RinexRecorder() override;

    void Take(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // One frame's payload, for an owner that scans the stream itself (instead of Take).
    void TakeFrame(std::span<const std::uint8_t> payload, Clock::time_point now);
    // Writes the epoch still gathering and closes the file (the run ends).
    void Finish(Clock::time_point now);
    void Drain() {
        m_writer.Drain();
        m_navigationWriter.Drain();
    }

    std::uint64_t DroppedBytes() const {
        return m_writer.DroppedBytes() + m_navigationWriter.DroppedBytes();
    }
    bool Failed() const { return m_writer.Failed() || m_navigationWriter.Failed(); }

  private:
    void OnFrame(std::span<const std::uint8_t> payload) override;
    void OnEpoch(std::int64_t gpsMs);
    void CloseFile();

    const RinexRecorderOptions m_options;
    FileWriter m_writer;
    RinexObservationWriter m_rinex;
    // The navigation file's own writer thread; it opens and closes with the observations.
    FileWriter m_navigationWriter;
    RinexNavigationWriter m_navigation;
    bool m_navigationOpen = false;
    rtcm::FrameScanner m_scanner{*this};
    Clock::time_point m_now{};
    std::optional<std::int64_t> m_fileStart;  // GPS ms of the open file's period
};

}  // namespace recording
