#include "service/ConsoleView.h"

#include <algorithm>

#include "app/StelvaneDlg.h"

namespace service {

namespace {

// Often enough that a restart comes close to its due time, never a busy loop.
std::chrono::milliseconds CheckPeriod(const RestartTimes& times) {
    using std::chrono::milliseconds;
    return std::clamp(times.initialDelay / 10, milliseconds(10), milliseconds(1000));
}

}  // namespace

ConsoleView::ConsoleView(app::CStelvaneDlg& dlg, ConsoleReporter& reporter,
                         const RestartTimes& times)
    : m_dlg(dlg),
      m_reporter(reporter),
      m_supervisor(dlg, reporter,
                   RestartPolicy(times.initialDelay, times.maxDelay, times.healthyRun),
                   CheckPeriod(times)) {}

ConsoleView::~ConsoleView() {
    m_dlg.m_staticUplinkStatus.SetObserver({});
}

void ConsoleView::Show(platform::CDialog&) {
    m_listPrinter = std::make_unique<ReceiveListPrinter>(m_dlg.m_listRecv, m_reporter);
    m_dlg.m_staticUplinkStatus.SetObserver([this] { StatusLabelChanged(); });
    if (!m_closing) m_supervisor.Begin();
}

void ConsoleView::Hide(platform::CDialog&) {
    m_supervisor.Stop();
    m_dlg.m_staticUplinkStatus.SetObserver({});
    m_listPrinter.reset();
}

void ConsoleView::Close() {
    if (m_closing) return;
    m_closing = true;
    m_supervisor.Stop();
    m_dlg.PostMessage(WM_CLOSE);
}

void ConsoleView::StatusLabelChanged() {
    // The observer also hears enabling; only a new text is news. A blank label (a new
    // uplink) is not printed, but lets the same text count as new afterwards.
    const std::string text = m_dlg.m_staticUplinkStatus.GetWindowText();
    if (text == m_lastStatus) return;
    m_lastStatus = text;
    if (!text.empty()) m_reporter.Report("uplink", text);
}

}  // namespace service
