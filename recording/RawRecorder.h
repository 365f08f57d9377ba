#pragma once
// RawRecorder: the input's bytes in raw files by the UTC hour or day, below
// <dir>/YYYY/DDD/, with the retention applied whenever a file is closed. The bytes are cut
// by a RawCutter and written by a FileWriter; at construction the .part files an earlier
// run left behind are closed and the retention runs once. Owned by one thread, which gives
// it the time of each chunk (UTC); the callbacks run on the writer thread.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>

#include "recording/FileWriter.h"
#include "recording/RawCutter.h"
#include "recording/Retention.h"

namespace recording {

struct RawRecorderOptions {
    std::filesystem::path dir;
    std::string name;  // the file names' <name>
    Period period = Period::kHour;
    RetentionLimits limits;
    std::size_t queueBytes = FileWriter::kDefaultQueueBytes;
};

class RawRecorder : private RawCutter::FileSink {
  public:
    RawRecorder(RawRecorderOptions options, FileWriter::Callbacks callbacks, Clock::time_point now);
    ~RawRecorder() override;

    void Take(std::span<const std::uint8_t> bytes, Clock::time_point now);
    void OnTick(Clock::time_point now);
    // Closes the open file; what is queued is still written. The next chunk opens a file.
    void Finish();
    // Waits until everything queued is on disk (tests, the end of a run).
    void Drain() { m_writer.Drain(); }

    // Every RTCM 3 frame of the stream, as the cut scans it.
    void SetFrameTap(std::function<void(std::span<const std::uint8_t>)> tap) {
        m_cutter.m_frameTap = std::move(tap);
    }

    std::uint64_t DroppedBytes() const { return m_writer.DroppedBytes(); }
    bool Failed() const { return m_writer.Failed(); }

  private:
    void OpenFile(Clock::time_point start) override;
    void WriteFile(std::span<const std::uint8_t> bytes) override;
    void CloseFile(std::uint64_t epochs) override;

    const RawRecorderOptions m_options;
    FileWriter m_writer;
    RawCutter m_cutter;
    Clock::time_point m_now;  // of the chunk or tick being handled
};

}  // namespace recording
