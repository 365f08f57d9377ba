#pragma once
// The uplink: the connection of the station to its output caster. It connects from a
// connect thread (one at a time), logs in to the mount point with a SOURCE request, streams
// every chunk it is handed through the connection's SendJob, retries while m_bAutoConnect is
// set, and reports each change of state as a status text (wParam: const char*, valid during
// the call) sent to m_hStatusWnd with m_nStatusMsg.
//
// Home thread: the thread whose event loop it was made on (the window thread); every member
// below is called and read there only. Its threads hold no pointer to it, so deleting it
// never waits for them. The status window's handler must not delete the uplink.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/WindowMessages.h"
#include "platform/EventLoop.h"
#include "uplink/AnswerLineReader.h"
#include "uplink/CStaticReferenceStation_Client_Wnd.h"
#include "uplink/CasterSocket.h"
#include "uplink/ConnectAttempt.h"
#include "uplink/SendJob.h"
#include "uplink/ServerInfo.h"
#include "uplink/UplinkProtocol.h"
#include "uplink/UplinkTimeouts.h"

class CStaticReferenceStation_Client {
  public:
    // Binds to the given loop, or to the calling thread's loop when none is given.
    explicit CStaticReferenceStation_Client(platform::EventLoop* loop = nullptr,
                                            UplinkTimeouts timeouts = {});
    ~CStaticReferenceStation_Client();
    CStaticReferenceStation_Client(const CStaticReferenceStation_Client&) = delete;
    CStaticReferenceStation_Client& operator=(const CStaticReferenceStation_Client&) = delete;

    void SetServerInfo(const ServerInfo& info) { m_ServerInfo = info; }
    // How the logins go (kAuto unless set); before Start.
    void SetProtocol(uplink::MainProtocol protocol);

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The clock of the corrections gate and of the backups (steady_clock unless set); set it
    // before the first attempt has ended.
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // Corrections before a login, for casters that ban a station that logs in and sends
    // nothing. With waitForRtcm an attempt waits until the input's last whole RTCM 3 frame
    // with a valid CRC is at most kRtcmRecent old (the chunk or tick that finds it so starts
    // it); with idleLogout above 0 the connection is closed once no frame has come for that
    // long, and the uplink then waits for data again. lastFrame tells when the last frame
    // came, on the uplink's clock; empty before the first. Without a gate nothing changes.
    struct CorrectionsGate {
        bool waitForRtcm = false;
        std::chrono::seconds idleLogout{0};
        std::function<std::optional<std::chrono::steady_clock::time_point>()> lastFrame;
    };
    static constexpr std::chrono::seconds kRtcmRecent{10};
    void SetCorrectionsGate(CorrectionsGate gate) { m_gate = std::move(gate); }

    // Backup casters (host and port; the rest as the first caster's), tried in turn: after
    // failoverAfter of failing to reach or log in to the caster in use the uplink moves to
    // the next one, says so, and tries it at the next tick. While on a backup it tries the
    // first caster again every returnAfter (closing the backup first: never two connections
    // at once) and goes back to the backup when the first still fails. After SetServerInfo.
    void SetBackups(const std::vector<ServerInfo>& backups,
                    std::chrono::seconds failoverAfter = std::chrono::seconds(120),
                    std::chrono::seconds returnAfter = std::chrono::seconds(600));
    // The caster in use: 0 for the first, then the backups in order.
    std::size_t CasterInUse() const { return m_current; }
    // Waiting for data (the corrections gate) before the next attempt.
    bool IsAwaitingData() const { return m_bAwaitingData; }

    // Enables reconnection, closes a live connection without a word and starts an attempt.
    // False only when no connect thread could be made; the reconnect checks try again.
    bool Start();
    // Starts a connect attempt unless one runs or the uplink is connected; false as Start.
    bool TryConnect();
    // Closes the connection (or the attempt's socket) and discards its unsent chunks. Says
    // nothing; any number of calls.
    void Close();
    // The dialog's 5-second tick: every eleventh one, an attempt when not connected.
    void OnReconnectTimer();
    // Queues a chunk (its first 10240 bytes) for the caster; dropped while not connected.
    // Under the second protocol version the chunk leaves in HTTP chunk framing.
    void SendData(const BYTE* data, int length);

    bool IsConnected() const { return m_bConnected != 0; }
    bool IsConnecting() const { return m_pConnectThread != nullptr; }
    // The caster answered the login of the live connection with success.
    bool LoginAccepted() const { return m_phase == LoginPhase::kAccepted; }
    std::size_t QueuedBytes() const;     // bytes of the connection not yet taken by the socket
    std::uint64_t DroppedBytes() const;  // bytes dropped on overflow over the uplink's life
    // The connection's queue is above its high-water mark: the input should wait (SendJob).
    bool IsCongested() const;

    // The notification window's handlers.
    void OnSocketNotify(WPARAM wParam, LPARAM lParam);
    void OnSendFailed(WPARAM wParam, LPARAM lParam);
    void OnDrained(WPARAM wParam);

    // The state the dialog knows by name; it writes m_bAutoConnect (Stop), m_hStatusWnd and
    // m_nStatusMsg, and only reads the rest.
    int m_nTickCount = 0;
    int m_bAutoConnect = 0;
    ServerInfo m_ServerInfo;
    int m_bConnected = 0;
    SOCKET m_hSocket = INVALID_SOCKET;
    HWND m_hStatusWnd = 0;
    UINT m_nStatusMsg = 0;
    // Called on the window thread when the live connection's queue, congested before, has
    // drained; may be empty. A connection that closes says nothing here: its status does.
    std::function<void()> m_onDrained;
    std::unique_ptr<CStaticReferenceStation_Client_Wnd> m_pSinkWnd;
    std::shared_ptr<uplink::ConnectAttempt> m_pConnectThread;  // the attempt while one runs
    std::shared_ptr<SendJob> m_pSendJob;                       // the connection's send path

  private:
    // Where the connected link stands with its login.
    enum class LoginPhase {
        kNone,       // not connected
        kAnswering,  // login sent, the caster's first answer line not yet complete
        kAccepted,   // the caster accepted the login; the rest it sends is discarded
    };

    // Close on an error path: what is queued is dropped at once.
    void Abort();
    void CloseConnection(bool drain);
    void OnConnectReport(SOCKET socket, LPARAM code);
    void OnConnected();
    void OnSocketEvents(unsigned events);
    void OnReadable();
    void OnPeerClosed();
    void OnAnswerLine(const std::string& line);
    void OnLoginCutOff();
    bool CanRetryWithStandardForm() const;
    void SendLoginRequest();
    // Queues bytes as they are to go on the wire; false when that closed the connection.
    bool QueueBytes(const char* data, std::size_t length);
    bool EnsureSendJob();
    void Notify(LPARAM code);
    void Report(const std::string& text);
    // address: the caster's address the connection reached, when it is known.
    std::string ConnectText(const char* outcome, const std::string& address = {}) const;
    // The failure line that names its reason.
    std::string FailedText(const std::string& reason) const;
    void AssertWindowThread() const;
    bool CorrectionsRecent() const;
    bool CorrectionsStopped() const;
    // After a failure to reach or log in to the caster in use.
    void OnCasterFailed();
    void UseCaster(std::size_t index);

    platform::EventLoop& m_loop;
    const UplinkTimeouts m_timeouts;

    // The link: its socket (kept across a failed name lookup), its watch and its login.
    std::shared_ptr<uplink::CasterSocket> m_pSocket;
    std::optional<platform::EventLoop::WatchId> m_watch;
    bool m_bConnectNotified = false;
    LoginPhase m_phase = LoginPhase::kNone;
    uplink::AnswerLineReader m_answer;
    uplink::LoginForm m_formInUse = uplink::LoginForm::kHttpStyle;
    int m_nPendingError = 0;  // a socket error the readiness check took before the read

    // Kept by this uplink across its connections.
    uplink::MainProtocol m_protocol = uplink::MainProtocol::kAuto;
    uplink::LoginForm m_loginForm = uplink::LoginForm::kHttpStyle;  // for the next login
    bool m_bFormAccepted = false;
    std::uint64_t m_nDroppedBytes = 0;  // of the connections already closed

    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    CorrectionsGate m_gate;
    bool m_bAwaitingData = false;
    std::chrono::steady_clock::time_point m_connectedAt{};  // of the current attempt
    std::vector<ServerInfo> m_casters;  // the first caster, then the backups; empty: none
    std::size_t m_current = 0;
    std::chrono::seconds m_failoverAfter{120};
    std::chrono::seconds m_returnAfter{600};
    std::optional<std::chrono::steady_clock::time_point> m_failingSince;
    std::chrono::steady_clock::time_point m_returnAt{};
    std::optional<std::size_t> m_returningFrom;  // trying the first caster from this backup
};
