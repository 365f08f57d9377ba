/*
 * Connects a RawCutter to a FileWriter: the cutter's open, write and close calls become jobs on
 * the writer, and retention runs on the writer thread after each close.
 */
#include "recording/RawRecorder.h"

#include <utility>

namespace recording {

RawRecorder::RawRecorder(RawRecorderOptions options, FileWriter::Callbacks callbacks,
                         Clock::time_point now)
    : m_options(std::move(options)),
      m_writer(callbacks, m_options.queueBytes),
      m_cutter(*this, m_options.period),
      m_now(now) {
    // The first queued job, so recovery and retention finish before any file the cutter opens; the
    // lambda holds copies, not the recorder.
    m_writer.Run([dir = m_options.dir, limits = m_options.limits, closed = callbacks.closed, now] {
        for (const ClosedFile& file : RecoverPartFiles(dir)) {
            if (closed) closed(file);
        }
        ApplyRetention(dir, now, limits);
    });
}

RawRecorder::~RawRecorder() {
    // Queues the close of the open file before the writer, a member, is destroyed.
    m_cutter.Finish();
}

void RawRecorder::Take(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    m_now = now;
    m_cutter.Take(bytes, now);
}

void RawRecorder::OnTick(Clock::time_point now) {
    m_now = now;
    m_cutter.OnTick(now);
}

void RawRecorder::Finish() {
    m_cutter.Finish();
}

void RawRecorder::OpenFile(Clock::time_point start) {
    m_writer.Open(m_options.dir / RawFileName(m_options.name, start, m_options.period));
}

void RawRecorder::WriteFile(std::span<const std::uint8_t> bytes) {
    m_writer.Write(bytes);
}

void RawRecorder::CloseFile(std::uint64_t epochs) {
    m_writer.Close(epochs);
    // Queued after the close, so the new file already has its final name; `now` is the time of the
    // last Take or OnTick.
    m_writer.Run([dir = m_options.dir, limits = m_options.limits, now = m_now] {
        ApplyRetention(dir, now, limits);
    });
}

}  // namespace recording
