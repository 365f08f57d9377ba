#pragma once
// Serves the web console for the main dialog while it is shown: the console's server answers
// on its own thread, and every answer that needs the station asks the dialog's window thread
// for it and waits, bounded (503 when the thread does not answer in time). New settings from
// the console are applied there too: the run stops, both files are saved, Start is pressed
// again through the supervisor.
//
// Made and destroyed on the window thread. From Close on, every request is answered 503
// "closing" at once and none reaches the dialog; destroying it (Close first, if not yet
// called) stops the server and waits for its thread.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "service/ConsoleReporter.h"
#include "service/MessageTap.h"
#include "service/StatusReader.h"

namespace app {
class CStelvaneDlg;
}

namespace web {
class HttpServer;
class WebConsole;
}  // namespace web

namespace service {

class Supervisor;

class WebConsoleHost {
  public:
    // How long a request waits for the window thread: for the station's state, and for
    // settings to be applied (a Start may wait up to 10 s for its connection).
    static constexpr std::chrono::milliseconds kReadBound{2000};
    static constexpr std::chrono::milliseconds kApplyBound{30000};

    // The console as <Web> of the dialog's extra settings says, or at listen instead when it
    // is not empty (--web). Null when the console is off, or when it may not or cannot
    // listen: why is then printed as a warning, and the relay runs without it. A password
    // still in the clear is first replaced by its hash in the file. With <Tls>1 it serves
    // HTTPS with <CertFile> and <KeyFile> (relative paths: in the settings' folder), read
    // and checked first, and its cookies are Secure.
    static std::unique_ptr<WebConsoleHost> Open(app::CStelvaneDlg& dlg, ConsoleReporter& reporter,
                                                Supervisor& supervisor, const std::string& listen);
    ~WebConsoleHost();
    WebConsoleHost(const WebConsoleHost&) = delete;

    // The station closes: requests waiting are released and later ones refused (503), and
    // the dialog is no longer watched, so the taps made before this host's may end.
    void Close();
    WebConsoleHost& operator=(const WebConsoleHost&) = delete;

    struct Bridge;  // what the server's thread shares with the window thread

  private:
    WebConsoleHost(app::CStelvaneDlg& dlg, ConsoleReporter& reporter, Supervisor& supervisor);

    bool Closing() const;  // any thread
    // On the window thread.
    std::string ApplySettings(const settings::StelvaneSettings& values,
                              const settings::ExtraSettings& extra);

    app::CStelvaneDlg& m_dlg;
    ConsoleReporter& m_reporter;
    Supervisor& m_supervisor;
    StatusReader m_reader;
    std::vector<std::unique_ptr<MessageTap>> m_taps;
    std::shared_ptr<Bridge> m_bridge;
    std::unique_ptr<web::WebConsole> m_console;  // the server's thread only
    std::unique_ptr<web::HttpServer> m_server;
};

}  // namespace service
