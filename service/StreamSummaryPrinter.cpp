#include "service/StreamSummaryPrinter.h"

#include <cmath>

#include "app/StelvaneDlg.h"
#include "app/StreamTexts.h"

namespace service {

StreamSummaryPrinter::StreamSummaryPrinter(app::CStelvaneDlg& dlg, ConsoleReporter& reporter,
                                           std::chrono::milliseconds period,
                                           std::chrono::milliseconds checkPeriod)
    : m_dlg(dlg), m_reporter(reporter), m_period(period) {
    if (m_period.count() <= 0) return;
    m_lastLine = m_dlg.m_streamClock();
    m_timer = m_dlg.Loop().AddTimer(checkPeriod, [this] { Check(); });
}

StreamSummaryPrinter::~StreamSummaryPrinter() {
    if (m_timer != 0) m_dlg.Loop().RemoveTimer(m_timer);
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
    const rtcm::StreamMonitor& monitor = m_dlg.m_streamMonitor;
    const rtcm::TimePoint now = m_dlg.m_streamClock();
    const std::uint64_t bytes = monitor.Health(now).totalBytes;
    Shape shape = ShapeOf(monitor);
    const bool changed = shape != m_printed && !shape.numbers.empty();
    // The periodic line only while data comes: a silent input says so through its events.
    const bool due = now - m_lastLine >= m_period && bytes != m_bytesAtLastLine;
    if (!changed && !due) return;
    m_reporter.Report("stream", app::StreamSummaryLine(monitor, now));
    m_printed = std::move(shape);
    m_lastLine = now;
    m_bytesAtLastLine = bytes;
}

}  // namespace service
