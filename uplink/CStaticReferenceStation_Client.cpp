#include "uplink/CStaticReferenceStation_Client.h"

#include <sys/socket.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <exception>
#include <utility>

#include "platform/Connector.h"
#include "platform/HostPort.h"
#include "platform/MessageTarget.h"
#include "platform/Text.h"
#include "platform/Translate.h"
#include "uplink/Ntrip2Protocol.h"
#include "uplink/WorkerThread.h"

using uplink::AnswerVerdict;
using uplink::LoginForm;

namespace {

constexpr std::size_t kReadBytes = 10240;

SOCKET SocketOf(WPARAM wParam) {
    return static_cast<SOCKET>(static_cast<std::intptr_t>(wParam));
}
WPARAM ToWParam(SOCKET socket) {
    return static_cast<WPARAM>(static_cast<std::intptr_t>(socket));
}

}  // namespace

CStaticReferenceStation_Client::CStaticReferenceStation_Client(platform::EventLoop* loop,
                                                               UplinkTimeouts timeouts)
    : m_pSinkWnd(std::make_unique<CStaticReferenceStation_Client_Wnd>(loop)),
      m_loop(m_pSinkWnd->Loop()),
      m_timeouts(timeouts) {
    m_pSinkWnd->m_pOwner = this;
}

CStaticReferenceStation_Client::~CStaticReferenceStation_Client() {
    AssertWindowThread();
    Close();
    m_pSinkWnd->m_pOwner = nullptr;
    // Threads still inside a report to the window are released with 0 and end by themselves.
    m_pSinkWnd.reset();
}

void CStaticReferenceStation_Client::AssertWindowThread() const {
    assert(m_loop.IsInLoopThread() && "the uplink is used on its window thread only");
}

void CStaticReferenceStation_Client::SetProtocol(uplink::MainProtocol protocol) {
    AssertWindowThread();
    m_protocol = protocol;
    // The first protocol version alone means its standard form from the first login on.
    m_loginForm =
        protocol == uplink::MainProtocol::kNtrip1 ? LoginForm::kStandard : LoginForm::kHttpStyle;
}

bool CStaticReferenceStation_Client::Start() {
    AssertWindowThread();
    m_bAutoConnect = 1;
    if (m_bConnected) Close();
    return TryConnect();
}

bool CStaticReferenceStation_Client::TryConnect() {
    AssertWindowThread();
    if (m_pConnectThread || m_bConnected) return true;
    if (!CorrectionsRecent()) {
        m_bAwaitingData = true;  // the chunk or tick that brings a frame starts the attempt
        return true;
    }
    m_bAwaitingData = false;
    m_connectedAt = m_clock();
    if (!m_pSocket) {
        m_pSocket = uplink::CasterSocket::Create(m_timeouts.link);
        if (!m_pSocket) {
            // As an attempt that could not even make its socket: the failure text.
            OnSocketNotify(ToWParam(INVALID_SOCKET), uplink::UPLINK_CONNECT_FAILED);
            return true;
        }
        m_hSocket = m_pSocket->Handle();
    }
    std::optional<platform::TlsOptions> tls;
    if (m_ServerInfo.bTls) tls = platform::TlsOptions{m_ServerInfo.strCaFile};
    auto attempt = std::make_shared<uplink::ConnectAttempt>(
        m_pSocket, m_ServerInfo.strServerIP, m_ServerInfo.nServerPort, m_pSinkWnd->GetSafeHwnd(),
        m_timeouts.connect, tls);
    if (!uplink::WorkerThread::Start([attempt] { attempt->Run(); })) return false;
    m_pConnectThread = std::move(attempt);
    return true;
}

void CStaticReferenceStation_Client::Close() {
    CloseConnection(/*drain=*/true);
}

void CStaticReferenceStation_Client::Abort() {
    CloseConnection(/*drain=*/false);
}

void CStaticReferenceStation_Client::CloseConnection(bool drain) {
    AssertWindowThread();
    const bool loggedIn = m_phase != LoginPhase::kNone;
    m_bConnected = 0;
    m_phase = LoginPhase::kNone;
    if (m_watch) {
        m_loop.Unwatch(*m_watch);
        m_watch.reset();
    }
    bool draining = false;
    if (m_pSendJob) {
        if (drain && loggedIn && m_protocol == uplink::MainProtocol::kNtrip2 &&
            !m_pSendJob->Failed()) {
            // The chunked body ends politely before the connection goes.
            m_pSendJob->Enqueue(reinterpret_cast<const BYTE*>(uplink::kLastChunk.data()),
                                uplink::kLastChunk.size());
        }
        m_nDroppedBytes += m_pSendJob->DroppedBytes();
        // Chunks already handed over still reach a caster that takes them: the sender
        // finishes the queue (bounded) and then lets the socket go. Nothing waits for it.
        draining = drain && loggedIn && m_pSendJob->Finish(m_timeouts.drain);
        if (!draining) m_pSendJob->Cancel();
        m_pSendJob.reset();
    }
    if (m_pSocket) {
        // Ends a connect or a send waiting on it; the last holder closes the descriptor.
        if (!draining) m_pSocket->Cancel();
        m_pSocket.reset();
    }
    m_hSocket = INVALID_SOCKET;
}

void CStaticReferenceStation_Client::OnReconnectTimer() {
    AssertWindowThread();
    if (!m_bAutoConnect) return;
    if (m_bAwaitingData) {
        // A frame may be known only after its chunk was handed on: the tick looks again.
        if (m_gate.waitForRtcm && CorrectionsRecent()) {
            m_nTickCount = 0;
            TryConnect();
        }
        return;
    }
    if (m_bConnected && CorrectionsStopped()) {
        Close();
        m_bAwaitingData = true;
        Report(platform::Format(platform::Tr("参考站%s断开连接!"),
                                m_ServerInfo.strMountpoint.c_str()));
        return;
    }
    if (m_phase == LoginPhase::kAccepted && m_current != 0 && m_clock() >= m_returnAt) {
        Close();
        m_returningFrom = m_current;
        UseCaster(0);
        m_nTickCount = 0;
        TryConnect();
        return;
    }
    if (++m_nTickCount > 10) {
        m_nTickCount = 0;
        if (!m_bConnected) TryConnect();
    }
}

std::size_t CStaticReferenceStation_Client::QueuedBytes() const {
    return m_pSendJob ? m_pSendJob->QueuedBytes() : 0;
}

bool CStaticReferenceStation_Client::IsCongested() const {
    return m_pSendJob && m_pSendJob->Congested();
}

void CStaticReferenceStation_Client::OnDrained(WPARAM wParam) {
    AssertWindowThread();
    // A note of an earlier connection: its queue is gone with it.
    if (m_hSocket == INVALID_SOCKET || SocketOf(wParam) != m_hSocket) return;
    if (m_onDrained) m_onDrained();
}

std::uint64_t CStaticReferenceStation_Client::DroppedBytes() const {
    return m_nDroppedBytes + (m_pSendJob ? m_pSendJob->DroppedBytes() : 0);
}

// ---- Data path

void CStaticReferenceStation_Client::SendData(const BYTE* data, int length) {
    AssertWindowThread();
    if (!m_bConnected) {
        // This chunk is missed; the caster gets the stream once logged in.
        if (m_bAwaitingData && m_bAutoConnect && data && length > 0 && CorrectionsRecent()) {
            m_nTickCount = 0;
            TryConnect();
        }
        return;
    }
    if (!data || length <= 0) return;
    const auto* bytes = reinterpret_cast<const char*>(data);
    const std::size_t taken = std::min(static_cast<std::size_t>(length), SendJob::kMaxChunkBytes);
    if (m_protocol != uplink::MainProtocol::kNtrip2) {
        QueueBytes(bytes, taken);
        return;
    }
    // Each queued piece is a whole HTTP chunk, so dropping whole pieces keeps the framing.
    constexpr std::size_t kPayload = SendJob::kMaxChunkBytes - uplink::kChunkFramingBytes;
    for (std::size_t at = 0; at < taken; at += kPayload) {
        const std::string framed = uplink::FrameChunk({bytes + at, std::min(kPayload, taken - at)});
        if (!QueueBytes(framed.data(), framed.size())) return;
    }
}

bool CStaticReferenceStation_Client::QueueBytes(const char* data, std::size_t length) {
    if (!m_bConnected) return false;
    if (m_pSendJob && m_pSendJob->Failed()) {
        OnSendFailed(ToWParam(m_hSocket), 1);
        return false;
    }
    if (!EnsureSendJob()) return false;
    if (m_pSendJob->Enqueue(reinterpret_cast<const BYTE*>(data), length)) {
        Report(platform::Format(platform::Tr("参考站%s发送缓冲区已满，丢弃数据!"),
                                m_ServerInfo.strMountpoint.c_str()));
    }
    return true;
}

bool CStaticReferenceStation_Client::EnsureSendJob() {
    if (m_pSendJob) return true;
    auto job =
        std::make_shared<SendJob>(m_pSocket, m_pSinkWnd->GetSafeHwnd(), m_timeouts.sendStall);
    if (!job->Start()) {
        // Without a sender nothing would ever leave: treat it as a failed send, so the
        // connection is closed, the user told, and the next check tries again.
        OnSendFailed(ToWParam(m_hSocket), 1);
        return false;
    }
    m_pSendJob = std::move(job);
    return true;
}

void CStaticReferenceStation_Client::OnSendFailed(WPARAM wParam, LPARAM lParam) {
    AssertWindowThread();
    if (lParam != 1) return;
    // A report of an earlier connection, or a second one of the same failure.
    if (m_hSocket == INVALID_SOCKET || SocketOf(wParam) != m_hSocket) return;
    Abort();
    Report(platform::Format(
        platform::Tr("发送失败，断开参考站%s到NtripCaster服务器(%s:%d)的连接!"),
        m_ServerInfo.strMountpoint.c_str(),
        platform::HostForPort(platform::HostOfField(m_ServerInfo.strServerIP)).c_str(),
        m_ServerInfo.nServerPort));
}

// ---- Connection and login

void CStaticReferenceStation_Client::OnSocketNotify(WPARAM wParam, LPARAM lParam) {
    AssertWindowThread();
    const SOCKET socket = SocketOf(wParam);
    if (lParam == uplink::UPLINK_CONNECTED || lParam == uplink::UPLINK_CONNECT_FAILED ||
        lParam == uplink::UPLINK_LOOKUP_FAILED || lParam == uplink::UPLINK_TLS_FAILED) {
        OnConnectReport(socket, lParam);
        return;
    }
    if (m_hSocket == INVALID_SOCKET || socket != m_hSocket) return;  // an earlier socket's
    switch (lParam) {
        case uplink::FD_READ:
            OnReadable();
            break;
        case uplink::FD_CONNECT:
            m_bConnected = 1;
            Report(platform::Format(platform::Tr("参考站%s连接成功!"),
                                    m_ServerInfo.strMountpoint.c_str()));
            break;
        case uplink::FD_CLOSE:
            OnPeerClosed();
            break;
        default:
            break;
    }
}

void CStaticReferenceStation_Client::OnConnectReport(SOCKET socket, LPARAM code) {
    m_pConnectThread.reset();  // the attempt has ended; the next check may start another
    if (m_hSocket == INVALID_SOCKET) {
        // Closed under the attempt (Stop), or no socket could be made: it failed, unless it
        // never got past the name, which is never reported.
        if (code != uplink::UPLINK_LOOKUP_FAILED) {
            Abort();
            Report(ConnectText(TrNoop("失败")));
        }
        return;
    }
    if (socket != m_hSocket) return;
    if (code == uplink::UPLINK_LOOKUP_FAILED) {
        OnCasterFailed();  // the socket waits for the next attempt
        return;
    }
    if (code == uplink::UPLINK_CONNECT_FAILED) {
        // An address that cannot be used at all says why; a refusal or silence does not.
        const std::string reason = platform::UnusableAddressText(m_pSocket->ConnectError());
        Abort();
        Report(reason.empty() ? ConnectText(TrNoop("失败")) : FailedText(reason));
        OnCasterFailed();
        return;
    }
    if (code == uplink::UPLINK_TLS_FAILED) {
        const std::string reason = platform::TlsFailureText(m_pSocket->TlsFailure());
        Abort();
        Report(FailedText(reason));
        OnCasterFailed();
        return;
    }
    OnConnected();
}

void CStaticReferenceStation_Client::OnConnected() {
    try {
        // Writable first stands for "connected" (FD_CONNECT), then only reads are watched.
        m_watch =
            m_loop.Watch(m_hSocket, platform::EventLoop::kReadable | platform::EventLoop::kWritable,
                         [this](unsigned events) { OnSocketEvents(events); });
    } catch (const std::exception&) {
        Abort();
        Report(ConnectText(TrNoop("失败")));
        return;
    }
    m_bConnected = 1;
    m_bConnectNotified = false;
    m_phase = LoginPhase::kAnswering;
    m_answer = {};
    m_nPendingError = 0;
    m_formInUse = m_loginForm;
    SendLoginRequest();
    Report(ConnectText(TrNoop("成功"), uplink::PeerAddressOf(m_hSocket)));
}

void CStaticReferenceStation_Client::SendLoginRequest() {
    const std::string request = m_protocol == uplink::MainProtocol::kNtrip2
                                    ? uplink::BuildNtrip2UploadRequest(m_ServerInfo)
                                    : uplink::BuildLoginRequest(m_ServerInfo, m_formInUse);
    QueueBytes(request.data(), request.size());
}

// The socket's event source: turns readiness into the notification codes, through the
// notification window like every other report.
void CStaticReferenceStation_Client::OnSocketEvents(unsigned events) {
    const SOCKET socket = m_hSocket;
    if (!m_bConnectNotified && (events & platform::EventLoop::kWritable)) {
        m_bConnectNotified = true;
        m_loop.ModifyWatch(*m_watch, platform::EventLoop::kReadable);
        Notify(uplink::FD_CONNECT);
        if (socket != m_hSocket) return;
    }
    if (!(events & (platform::EventLoop::kReadable | platform::EventLoop::kError))) return;
    char probe = 0;
    const ssize_t n = ::recv(socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) {
        Notify(uplink::FD_CLOSE);  // everything before the close has been read
    } else if (n > 0) {
        Notify(uplink::FD_READ);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        // The peek has taken the socket's error (a reset, or a dead link's timeout); the
        // read must still see it, or the failure would pass for an orderly close.
        m_nPendingError = errno;
        Notify(uplink::FD_READ);
    }
}

void CStaticReferenceStation_Client::Notify(LPARAM code) {
    platform::SendMessage(m_pSinkWnd->GetSafeHwnd(), WM_UPLINK_SOCKET, ToWParam(m_hSocket), code);
}

void CStaticReferenceStation_Client::OnReadable() {
    char buffer[kReadBytes];
    ssize_t n = 0;
    // TLS may hold decrypted bytes beyond one read that no readiness of the socket announces.
    do {
        n = m_pSocket->Receive(buffer, sizeof buffer);
        // Only the first answer line means anything; everything else is discarded.
        if (n > 0 && m_phase == LoginPhase::kAnswering) {
            const SOCKET socket = m_hSocket;
            if (auto line = m_answer.Feed(std::string_view(buffer, static_cast<std::size_t>(n)))) {
                OnAnswerLine(*line);
                if (socket != m_hSocket || !m_pSocket) return;  // refused: closed already
            }
        }
    } while (n > 0 && m_pSocket->HasPendingData());
    if (n > 0) return;
    const int error = n < 0 ? errno : std::exchange(m_nPendingError, 0);
    if (error == 0 || error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return;
    if (m_phase == LoginPhase::kAnswering && !m_answer.ReceivedAny()) {
        OnLoginCutOff();  // reset before a single byte: the login's form was refused
        return;
    }
    Abort();
    Report(platform::Format(platform::Tr("读取错误,参考站%s断开连接!"),
                            m_ServerInfo.strMountpoint.c_str()));
}

void CStaticReferenceStation_Client::OnPeerClosed() {
    if (m_phase == LoginPhase::kAnswering) {
        if (auto partial = m_answer.TakePartial()) {
            OnAnswerLine(*partial);
            if (!m_bConnected) return;  // refused: closed and told already
        } else if (!m_answer.ReceivedAny()) {
            OnLoginCutOff();
            return;
        }
    }
    Abort();
    Report(platform::Format(platform::Tr("参考站%s断开连接!"), m_ServerInfo.strMountpoint.c_str()));
}

void CStaticReferenceStation_Client::OnAnswerLine(const std::string& line) {
    const AnswerVerdict verdict = m_protocol != uplink::MainProtocol::kNtrip2
                                      ? uplink::ClassifyAnswerLine(line)
                                  : uplink::IsNtrip2Accepted(line) ? AnswerVerdict::kAccepted
                                                                   : AnswerVerdict::kRefused;
    if (verdict == AnswerVerdict::kAccepted) {
        m_phase = LoginPhase::kAccepted;
        m_bFormAccepted = true;
        m_failingSince.reset();
        m_returningFrom.reset();
        if (m_current != 0) m_returnAt = m_clock() + m_returnAfter;
        return;
    }
    if (verdict == AnswerVerdict::kFormRefused && CanRetryWithStandardForm()) {
        m_loginForm = LoginForm::kStandard;
        Abort();
        TryConnect();
        return;
    }
    Abort();
    Report(platform::Format(platform::Tr("参考站%s登录NtripCaster服务器被拒绝: %s!"),
                            m_ServerInfo.strMountpoint.c_str(),
                            uplink::RefusalDetail(line, m_ServerInfo).c_str()));
    OnCasterFailed();
}

// The caster ended the connection before answering the login with a single byte.
void CStaticReferenceStation_Client::OnLoginCutOff() {
    if (CanRetryWithStandardForm()) {
        m_loginForm = LoginForm::kStandard;
        Abort();
        TryConnect();
        return;
    }
    Abort();
    Report(platform::Format(platform::Tr("参考站%s断开连接!"), m_ServerInfo.strMountpoint.c_str()));
    OnCasterFailed();
}

// Casters that do not take the first form's words accept the standard form; the switch
// happens once per uplink, so a caster never sees more than one immediate second login.
bool CStaticReferenceStation_Client::CanRetryWithStandardForm() const {
    return m_protocol == uplink::MainProtocol::kAuto && m_bAutoConnect && !m_bFormAccepted &&
           m_formInUse == LoginForm::kHttpStyle;
}

// ---- Corrections gate and backup casters

void CStaticReferenceStation_Client::SetBackups(const std::vector<ServerInfo>& backups,
                                                std::chrono::seconds failoverAfter,
                                                std::chrono::seconds returnAfter) {
    AssertWindowThread();
    const ServerInfo first = m_casters.empty() ? m_ServerInfo : m_casters.front();
    m_casters.clear();
    if (!backups.empty()) {
        m_casters.push_back(first);
        m_casters.insert(m_casters.end(), backups.begin(), backups.end());
    }
    m_failoverAfter = failoverAfter;
    m_returnAfter = returnAfter;
    m_current = 0;
    m_ServerInfo = first;
}

void CStaticReferenceStation_Client::UseCaster(std::size_t index) {
    m_current = index;
    m_ServerInfo = m_casters[index];
}

void CStaticReferenceStation_Client::OnCasterFailed() {
    if (m_casters.size() < 2 || !m_bAutoConnect) return;
    const auto now = m_clock();
    if (m_returningFrom) {
        // The first caster still fails: back to the backup that worked.
        UseCaster(*m_returningFrom);
        m_returningFrom.reset();
        m_returnAt = now + m_returnAfter;
    } else {
        if (!m_failingSince) m_failingSince = now;
        if (now - *m_failingSince < m_failoverAfter) return;
        UseCaster((m_current + 1) % m_casters.size());
    }
    m_failingSince.reset();
    m_nTickCount = 10;  // the next tick tries the caster now in use
    Report(platform::Format(
        platform::Tr("参考站%s改用NtripCaster服务器(%s:%d)!"), m_ServerInfo.strMountpoint.c_str(),
        platform::HostForPort(platform::HostOfField(m_ServerInfo.strServerIP)).c_str(),
        m_ServerInfo.nServerPort));
}

bool CStaticReferenceStation_Client::CorrectionsRecent() const {
    if (!m_gate.waitForRtcm) return true;
    const auto last = m_gate.lastFrame ? m_gate.lastFrame() : std::nullopt;
    return last && m_clock() - *last <= kRtcmRecent;
}

bool CStaticReferenceStation_Client::CorrectionsStopped() const {
    if (m_gate.idleLogout.count() <= 0) return false;
    auto since = m_connectedAt;
    if (const auto last = m_gate.lastFrame ? m_gate.lastFrame() : std::nullopt) {
        since = std::max(since, *last);
    }
    return m_clock() - since >= m_gate.idleLogout;
}

// ---- Status texts

std::string CStaticReferenceStation_Client::ConnectText(const char* outcome,
                                                        const std::string& address) const {
    const std::string peer =
        platform::NamedAddress(platform::HostOfField(m_ServerInfo.strServerIP), address);
    return platform::Format(platform::Tr("参考站%s连接NtripCaster服务器(%s:%d)%s!"),
                            m_ServerInfo.strMountpoint.c_str(), peer.c_str(),
                            m_ServerInfo.nServerPort, platform::Tr(outcome));
}

std::string CStaticReferenceStation_Client::FailedText(const std::string& reason) const {
    return platform::Format(
        platform::Tr("参考站%s连接NtripCaster服务器(%s:%d)失败: %s!"),
        m_ServerInfo.strMountpoint.c_str(),
        platform::HostForPort(platform::HostOfField(m_ServerInfo.strServerIP)).c_str(),
        m_ServerInfo.nServerPort, reason.c_str());
}

void CStaticReferenceStation_Client::Report(const std::string& text) {
    platform::SendMessage(m_hStatusWnd, m_nStatusMsg, reinterpret_cast<WPARAM>(text.c_str()), 0);
}
