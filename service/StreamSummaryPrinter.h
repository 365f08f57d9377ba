#pragma once
// Prints the stream summary of the main dialog's stream monitor when StreamSummaryTiming
// says: for a new set of message numbers or a new position once their intervals are known,
// when an interval changes, and every period while data comes. A period of zero prints
// nothing. Looks each time the dialog has decoded input chunks, and sets a timer only for a
// line that falls due after the last of them; lives on the dialog's window thread and reads
// the dialog only there.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/EventLoop.h"
#include "rtcm/StreamMonitor.h"
#include "service/ConsoleReporter.h"
#include "service/StreamSummaryTiming.h"

namespace app {
class CStelvaneDlg;
}

namespace service {

class StreamSummaryPrinter {
  public:
    StreamSummaryPrinter(app::CStelvaneDlg& dlg, ConsoleReporter& reporter,
                         std::chrono::milliseconds period);
    ~StreamSummaryPrinter();
    StreamSummaryPrinter(const StreamSummaryPrinter&) = delete;
    StreamSummaryPrinter& operator=(const StreamSummaryPrinter&) = delete;

  private:
    using Shape = StreamSummaryTiming::Shape;
    static Shape ShapeOf(const rtcm::StreamMonitor& monitor);
    void Check();
    void StopDueTimer();

    app::CStelvaneDlg& m_dlg;
    ConsoleReporter& m_reporter;
    std::chrono::milliseconds m_period;
    platform::EventLoop::TimerId m_dueTimer = 0;
    rtcm::TimePoint m_dueAt{};  // of m_dueTimer
    StreamSummaryTiming m_timing;
};

}  // namespace service
