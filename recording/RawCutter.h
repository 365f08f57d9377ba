#pragma once
// RawCutter: divides the input's bytes among raw files, one per UTC hour or day. A file is
// cut when a chunk arrives in another period than the open file's; in an RTCM 3 stream the
// cut waits for the frame that is open across it to end, so each file decodes on its own.
// A stream without RTCM 3 frames is cut at the first chunk of the new period. The cutter
// does no I/O: it tells its FileSink what to do. Not thread-safe: one thread feeds it.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "recording/RecordingPeriod.h"
#include "rtcm/FrameScanner.h"

namespace recording {

class RawCutter : private rtcm::FrameScanner::Sink {
  public:
    class FileSink {
      public:
        virtual ~FileSink() = default;
        // A new file for the period starting at `start`.
        virtual void OpenFile(Clock::time_point start) = 0;
        virtual void WriteFile(std::span<const std::uint8_t> bytes) = 0;
        // The open file is complete; `epochs` observation epochs ended in it.
        virtual void CloseFile(std::uint64_t epochs) = 0;
    };

    RawCutter(FileSink& sink, Period period) : m_sink(sink), m_period(period) {}

    // One chunk of the input, arrived at `now` (UTC).
    void Take(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // Closes the open file when its period is over by `now` and no frame is open across
    // the cut (a silent stream still gets its files closed on time).
    void OnTick(Clock::time_point now);
    // Closes the open file (Stop); the next chunk opens a new one.
    void Finish();

    bool FileOpen() const { return m_open.has_value(); }
    // Every frame the cut scans, handed on (the RINEX recorder reads them from here, so the
    // stream is scanned once for both).
    std::function<void(std::span<const std::uint8_t> payload)> m_frameTap;

  private:
    void OnFrame(std::span<const std::uint8_t> payload) override;
    std::uint64_t SettledBytes() const;

    FileSink& m_sink;
    Period m_period;
    rtcm::FrameScanner m_scanner{*this};
    std::optional<Clock::time_point> m_open;  // the period of the open file
    std::optional<Clock::time_point> m_due;   // a cut into this period waits for a frame end
    std::uint64_t m_epochs = 0;               // ended in the open file
    // While a chunk is scanned: where it starts in the stream, the first frame end in it
    // (a place the cut may fall), and the epochs that end before and after that place.
    std::uint64_t m_chunkStart = 0;
    std::optional<std::uint64_t> m_firstFrameEnd;
    std::uint64_t m_epochsBefore = 0;
    std::uint64_t m_epochsAfter = 0;
};

}  // namespace recording
