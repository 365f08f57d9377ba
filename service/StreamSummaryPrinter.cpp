#include "service/StreamSummaryPrinter.h"

#include <algorithm>
#include <cmath>

#include "app/StelvaneDlg.h"
#include "app/StreamTexts.h"

namespace service {

StreamSummaryPrinter::StreamSummaryPrinter(app::CStelvaneDlg& dlg, ConsoleReporter& reporter,
                                           std::chrono::milliseconds period)
    : m_dlg(dlg), m_reporter(reporter), m_period(period) {
    if (m_period.count() <= 0) return;
    m_lastLine = m_dlg.m_streamClock();
    m_dlg.m_streamDecoding.OnDecoded([this] { Check(); });
}

StreamSummaryPrinter::~StreamSummaryPrinter() {
    if (m_period.count() > 0) m_dlg.m_streamDecoding.OnDecoded(nullptr);
    StopDueTimer();
}

void StreamSummaryPrinter::StopDueTimer() {
    if (m_dueTimer == 0) return;
    m_dlg.Loop().RemoveTimer(m_dueTimer);
    m_dueTimer = 0;
}

StreamSummaryPrinter::Shape StreamSummaryPrinter::ShapeOf(const rtcm::StreamMonitor& monitor) {
    Shape shape;
    for (const auto& entry : monitor.Messages()) shape.numbers.push_back(entry.first);
    if (const auto& position = monitor.Station().position) {
        shape.x = std::llround(position->ecef.x * 1e4);
        shape.y = std::llround(position->ecef.y * 1e4);
        shape.z = std::llround(position->ecef.z * 1e4);
        shape.stationId = position->stationId;
    }
    return shape;
}

void StreamSummaryPrinter::Check() {
    const rtcm::StreamMonitor& monitor = m_dlg.StreamMonitor();
    const rtcm::TimePoint now = m_dlg.m_streamClock();
    const std::uint64_t bytes = monitor.Health(now).totalBytes;
    Shape shape = ShapeOf(monitor);
    const bool changed = shape != m_printed && !shape.numbers.empty();
    // The periodic line only while data comes: a silent input says so through its events.
    const bool fresh = bytes != m_bytesAtLastLine;
    const bool due = now - m_lastLine >= m_period && fresh;
    if (!changed && !due) {
        // Data came before the period was over: its line is due at the period's end even
        // if no chunk comes then.
        if (fresh && m_dueTimer == 0) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(m_lastLine + m_period - now);
            m_dueTimer =
                m_dlg.Loop().AddTimer(std::max(left, std::chrono::milliseconds(1)), [this] {
                    StopDueTimer();
                    Check();
                });
        }
        return;
    }
    StopDueTimer();
    m_reporter.Report("stream", app::StreamSummaryLine(monitor, now));
    m_printed = std::move(shape);
    m_lastLine = now;
    m_bytesAtLastLine = bytes;
}

}  // namespace service
