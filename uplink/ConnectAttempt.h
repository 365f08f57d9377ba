#pragma once
// One connect attempt, run on the connect thread: look the caster's name up afresh and
// connect to one of its addresses (the program's connect routine) within the time limit, and report
// the outcome to the notification window with one SendMessage of WM_UPLINK_SOCKET (wParam: the
// socket, lParam: UPLINK_CONNECTED, UPLINK_CONNECT_FAILED, UPLINK_LOOKUP_FAILED or
// UPLINK_TLS_FAILED). It holds copies and shared references only, never its uplink, so the uplink
// may be deleted while it runs.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/WindowMessages.h"
#include "uplink/CasterSocket.h"

namespace uplink {

class ConnectAttempt {
  public:
    // With tls set, the handshake follows the connect within the same time limit.
    ConnectAttempt(std::shared_ptr<CasterSocket> socket, std::string host, int port, HWND sinkWnd,
                   std::chrono::milliseconds timeout,
                   std::optional<platform::TlsOptions> tls = std::nullopt);

    // The connect thread's whole work; ends with exactly one report.
    void Run();

  private:
    LPARAM Attempt();

    const std::shared_ptr<CasterSocket> m_socket;
    const std::string m_host;
    const int m_port;
    const HWND m_sinkWnd;
    const std::chrono::milliseconds m_timeout;
    const std::optional<platform::TlsOptions> m_tls;
};

}  // namespace uplink
