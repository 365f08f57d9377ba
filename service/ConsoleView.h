#pragma once
// The service's stand-in for the main dialog's window: instead of drawing the dialog it
// reports it. While shown it prints every new event line of the receive list, every uplink
// status text, every extra output's text tagged with its name and what the alerts did,
// presses Start, and keeps the run going through the Supervisor. When the console is on,
// it serves the web console while shown.
// Created by ConsoleSkin for the main dialog; window thread only.
#include <memory>
#include <string>

#include "controls/DialogView.h"
#include "platform/MessageTarget.h"
#include "service/ConsoleReporter.h"
#include "service/ReceiveListPrinter.h"
#include "service/ServiceOptions.h"
#include "service/Supervisor.h"
#include "service/WebConsoleHost.h"

namespace app {
class CStelvaneDlg;
}

namespace service {

class ConsoleView final : public platform::DialogView {
  public:
    // webListen: where the web console listens for this run whatever the settings say; empty:
    // as they say.
    ConsoleView(app::CStelvaneDlg& dlg, ConsoleReporter& reporter, const RestartTimes& times,
                std::string webListen = {});
    ~ConsoleView() override;

    void Show(platform::CDialog& dialog) override;
    void Hide(platform::CDialog& dialog) override;

    // Takes the window's close path (WM_CLOSE), as the close box would; restarts end here.
    // Once only: a second request while closing changes nothing.
    void Close();

  private:
    void StartPrintingStatus();
    void StopPrintingStatus();

    app::CStelvaneDlg& m_dlg;
    ConsoleReporter& m_reporter;
    Supervisor m_supervisor;
    std::unique_ptr<ReceiveListPrinter> m_listPrinter;
    platform::MessageTarget::Handler m_statusHandler;  // the dialog's own, while tapped
    std::string m_webListen;
    // Made after the supervisor's and the status taps, so it goes (or closes) before them.
    std::unique_ptr<WebConsoleHost> m_web;
    bool m_closing = false;
};

}  // namespace service
