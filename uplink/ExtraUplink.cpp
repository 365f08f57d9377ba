#include "uplink/ExtraUplink.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <exception>
#include <optional>
#include <string_view>

#include "platform/Connector.h"
#include "platform/HostPort.h"
#include "platform/Text.h"
#include "platform/Translate.h"
#include "uplink/CStaticReferenceStation_Client_Wnd.h"
#include "uplink/Ntrip2Protocol.h"
#include "uplink/UplinkProtocol.h"
#include "uplink/WorkerThread.h"

namespace uplink {

namespace {

constexpr std::size_t kReadBytes = 4096;

SOCKET SocketOf(WPARAM wParam) {
    return static_cast<SOCKET>(static_cast<std::intptr_t>(wParam));
}

}  // namespace

ExtraUplink::ExtraUplink(platform::EventLoop& loop, ServerInfo info, UploadProtocol protocol,
                         UplinkTimeouts timeouts, Clock clock)
    : m_loop(loop),
      m_info(std::move(info)),
      m_protocol(protocol),
      m_timeouts(timeouts),
      m_clock(std::move(clock)),
      m_notify(std::make_unique<platform::MessageTarget>(&loop)) {
    m_notify->OnMessage(WM_UPLINK_SOCKET, [this](WPARAM w, LPARAM l) {
        OnSocketNotify(w, l);
        return LRESULT{0};
    });
    m_notify->OnMessage(WM_UPLINK_SENDFAIL, [this](WPARAM w, LPARAM l) {
        if (l == 1) OnSendFailed(w);
        return LRESULT{0};
    });
}

ExtraUplink::~ExtraUplink() {
    AssertHomeThread();
    m_sink = nullptr;
    CloseConnection(/*drain=*/true);
    // A worker still reporting to the gone target is released with 0.
    m_notify.reset();
}

void ExtraUplink::AssertHomeThread() const {
    assert(m_loop.IsInLoopThread() && "an extra output is used on its home thread only");
}

std::string ExtraUplink::Name() const {
    return platform::Format(
        "%s@%s:%d", m_info.strMountpoint.c_str(),
        platform::HostForPort(platform::HostOfField(m_info.strServerIP)).c_str(),
        m_info.nServerPort);
}

// ---- Run control

void ExtraUplink::Start() {
    AssertHomeThread();
    if (m_state != State::kStopped) return;
    m_logins = 0;
    // A caster that refused keeps its wait across runs: a restart must not hammer it.
    if (m_lastFailure == Failure::kRefused && m_clock() < m_retryAt) {
        m_state = State::kWaiting;
        return;
    }
    m_state = State::kAwaitingData;
}

void ExtraUplink::Stop() {
    AssertHomeThread();
    CloseConnection(/*drain=*/true);
    m_state = State::kStopped;
}

void ExtraUplink::OnTick() {
    AssertHomeThread();
    if (m_state == State::kWaiting && m_clock() >= m_retryAt) {
        if (CorrectionsRecent()) {
            Connect();
        } else {
            m_state = State::kAwaitingData;
        }
        return;
    }
    // A frame may be known only after its chunk was handed on: the tick looks again.
    if (m_state == State::kAwaitingData && m_gate.waitForRtcm && CorrectionsRecent()) {
        Connect();
        return;
    }
    if (m_state == State::kConnected && m_current != 0 && m_clock() >= m_returnAt) {
        CloseConnection(/*drain=*/true);
        m_returningFrom = m_current;
        UseTarget(0);
        Connect();
        return;
    }
    const bool linked = m_state == State::kConnecting || m_state == State::kLoggingIn ||
                        m_state == State::kConnected;
    if (linked && CorrectionsStopped()) {
        CloseConnection(/*drain=*/true);
        Report(platform::Format(platform::Tr("参考站%s断开连接!"), m_info.strMountpoint.c_str()));
        m_state = State::kAwaitingData;
    }
}

void ExtraUplink::SetBackups(std::vector<Target> backups, std::chrono::seconds failoverAfter,
                             std::chrono::seconds returnAfter) {
    AssertHomeThread();
    const Target first = m_targets.empty() ? Target{m_info, m_protocol} : m_targets.front();
    m_targets = {first};
    m_targets.insert(m_targets.end(), backups.begin(), backups.end());
    m_failoverAfter = failoverAfter;
    m_returnAfter = returnAfter;
    UseTarget(0);
}

void ExtraUplink::UseTarget(std::size_t index) {
    m_current = index;
    m_info = m_targets[index].info;
    m_protocol = m_targets[index].protocol;
}

// After a failure: true when the output has moved to another caster, to be tried at once.
bool ExtraUplink::FailOver() {
    if (m_targets.size() < 2) return false;
    const auto now = m_clock();
    if (m_returningFrom) {
        // The first caster still fails: back to the backup that worked.
        UseTarget(*m_returningFrom);
        m_returningFrom.reset();
        m_returnAt = now + m_returnAfter;
    } else {
        if (!m_failingSince) m_failingSince = now;
        if (now - *m_failingSince < m_failoverAfter) return false;
        UseTarget((m_current + 1) % m_targets.size());
    }
    m_failingSince.reset();
    m_refusedWait = kRetryWait;
    Report(platform::Format(
        platform::Tr("参考站%s改用NtripCaster服务器(%s:%d)!"), m_info.strMountpoint.c_str(),
        platform::HostForPort(platform::HostOfField(m_info.strServerIP)).c_str(),
        m_info.nServerPort));
    return true;
}

bool ExtraUplink::CorrectionsRecent() const {
    if (!m_gate.waitForRtcm) return true;
    const auto last = m_gate.lastFrame ? m_gate.lastFrame() : std::nullopt;
    return last && m_clock() - *last <= kRtcmRecent;
}

bool ExtraUplink::CorrectionsStopped() const {
    if (m_gate.idleLogout.count() <= 0) return false;
    auto since = m_connectedAt;
    if (const auto last = m_gate.lastFrame ? m_gate.lastFrame() : std::nullopt) {
        since = std::max(since, *last);
    }
    return m_clock() - since >= m_gate.idleLogout;
}

void ExtraUplink::Send(const BYTE* data, std::size_t length) {
    AssertHomeThread();
    if (!data) return;
    if (m_state == State::kAwaitingData) {
        // This chunk is missed; the caster gets the stream once logged in.
        if (CorrectionsRecent()) Connect();
        return;
    }
    if (length == 0) return;
    if (m_state != State::kConnected) return;
    if (m_job && m_job->Failed()) {
        OnSendFailed(static_cast<WPARAM>(m_job->hSocket));
        return;
    }
    EnqueueStream(data, length);
}

// ---- Connection and login

void ExtraUplink::Connect() {
    m_socket = CasterSocket::Create(m_timeouts.link);
    if (!m_socket) {
        Report(ConnectText(TrNoop("失败")));
        WaitAfter(Failure::kUnreachable);
        return;
    }
    std::optional<platform::TlsOptions> tls;
    if (m_info.bTls) tls = platform::TlsOptions{m_info.strCaFile};
    auto attempt =
        std::make_shared<ConnectAttempt>(m_socket, m_info.strServerIP, m_info.nServerPort,
                                         m_notify->GetSafeHwnd(), m_timeouts.connect, tls);
    if (!WorkerThread::Start([attempt] { attempt->Run(); })) {
        CloseConnection(/*drain=*/false);
        Report(ConnectText(TrNoop("失败")));
        WaitAfter(Failure::kUnreachable);
        return;
    }
    m_state = State::kConnecting;
    m_connectedAt = m_clock();
}

void ExtraUplink::OnSocketNotify(WPARAM wParam, LPARAM code) {
    // Reports of a socket already given up (Stop, a new attempt) are dropped here.
    if (!m_socket || SocketOf(wParam) != m_socket->Handle() || m_state != State::kConnecting) {
        return;
    }
    if (code == UPLINK_CONNECTED) {
        OnConnected();
        return;
    }
    // A TLS failure, and an address that cannot be used at all, say why; a refusal or
    // silence does not.
    const std::string reason = code == UPLINK_TLS_FAILED
                                   ? platform::TlsFailureText(m_socket->TlsFailure())
                                   : platform::UnusableAddressText(m_socket->ConnectError());
    const std::string text =
        !reason.empty()
            ? platform::Format(
                  platform::Tr("参考站%s连接NtripCaster服务器(%s:%d)失败: %s!"),
                  m_info.strMountpoint.c_str(),
                  platform::HostForPort(platform::HostOfField(m_info.strServerIP)).c_str(),
                  m_info.nServerPort, reason.c_str())
            : ConnectText(TrNoop("失败"));
    CloseConnection(/*drain=*/false);
    Report(text);
    WaitAfter(Failure::kUnreachable);
}

void ExtraUplink::OnConnected() {
    try {
        m_watch = m_loop.Watch(m_socket->Handle(), platform::EventLoop::kReadable,
                               [this](unsigned) { OnReadable(); });
    } catch (const std::exception&) {
        CloseConnection(/*drain=*/false);
        Report(ConnectText(TrNoop("失败")));
        WaitAfter(Failure::kUnreachable);
        return;
    }
    m_state = State::kLoggingIn;
    m_answer = {};
    Report(ConnectText(TrNoop("成功"), PeerAddressOf(m_socket->Handle())));
    Enqueue(m_protocol == UploadProtocol::kNtrip2
                ? BuildNtrip2UploadRequest(m_info)
                : BuildLoginRequest(m_info, LoginForm::kStandard));
}

void ExtraUplink::OnReadable() {
    char buffer[kReadBytes];
    ssize_t n = 0;
    // TLS may hold decrypted bytes beyond one read that no readiness of the socket announces.
    do {
        n = m_socket->Receive(buffer, sizeof buffer);
        // Only the first answer line means anything; the rest of the answer is discarded.
        if (n > 0 && m_state == State::kLoggingIn) {
            if (auto line = m_answer.Feed(std::string_view(buffer, static_cast<std::size_t>(n)))) {
                OnAnswerLine(*line);
                if (!m_socket) return;  // refused: closed and told already
            }
        }
    } while (n > 0 && m_socket->HasPendingData());
    if (n > 0) return;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // The caster closed or the link broke.
    const std::string lost =
        platform::Format(platform::Tr("参考站%s断开连接!"), m_info.strMountpoint.c_str());
    if (m_state != State::kLoggingIn) {
        OnCutOff(lost, Failure::kLost);
        return;
    }
    if (auto partial = m_answer.TakePartial()) {
        OnAnswerLine(*partial);
        if (m_state != State::kConnected) return;  // refused and told
        OnCutOff(lost, Failure::kLost);
        return;
    }
    // Closed before any answer: casters do this to a login they will not take.
    OnCutOff(lost, Failure::kRefused);
}

void ExtraUplink::OnAnswerLine(const std::string& line) {
    const bool accepted = m_protocol == UploadProtocol::kNtrip2
                              ? IsNtrip2Accepted(line)
                              : ClassifyAnswerLine(line) == AnswerVerdict::kAccepted;
    if (accepted) {
        m_state = State::kConnected;
        ++m_logins;
        m_lastFailure = Failure::kNone;
        m_refusedWait = kRetryWait;  // the login stands: the next refusal starts afresh
        m_failingSince.reset();
        m_returningFrom.reset();
        if (m_current != 0) m_returnAt = m_clock() + m_returnAfter;
        Report(platform::Format(platform::Tr("参考站%s登录NtripCaster服务器成功!"),
                                m_info.strMountpoint.c_str()));
        return;
    }
    OnCutOff(platform::Format(platform::Tr("参考站%s登录NtripCaster服务器被拒绝: %s!"),
                              m_info.strMountpoint.c_str(), RefusalDetail(line, m_info).c_str()),
             Failure::kRefused);
}

void ExtraUplink::OnSendFailed(WPARAM wParam) {
    if (!m_job || SocketOf(wParam) != m_job->hSocket) return;  // an earlier connection's
    OnCutOff(
        platform::Format(platform::Tr("发送失败，断开参考站%s到NtripCaster服务器(%s:%d)的连接!"),
                         m_info.strMountpoint.c_str(),
                         platform::HostForPort(platform::HostOfField(m_info.strServerIP)).c_str(),
                         m_info.nServerPort),
        Failure::kLost);
}

void ExtraUplink::OnCutOff(const std::string& text, Failure failure) {
    CloseConnection(/*drain=*/false);
    Report(text);
    WaitAfter(failure);
}

void ExtraUplink::WaitAfter(Failure failure) {
    m_lastFailure = failure;
    m_state = State::kWaiting;
    if ((failure == Failure::kUnreachable || failure == Failure::kRefused) && FailOver()) {
        m_retryAt = m_clock();
        return;
    }
    if (failure != Failure::kRefused) {
        m_retryAt = m_clock() + kRetryWait;
        return;
    }
    // Casters ban a source that keeps logging in after a refusal.
    m_retryAt = m_clock() + m_refusedWait;
    m_refusedWait =
        std::min<std::chrono::steady_clock::duration>(m_refusedWait * 2, kLongestRefusedWait);
}

// ---- Data path

void ExtraUplink::EnqueueStream(const BYTE* data, std::size_t length) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    if (m_protocol == UploadProtocol::kNtrip1) {
        // Pieces the queue takes whole: nothing of a long chunk is cut off.
        for (std::size_t at = 0; at < length; at += SendJob::kMaxChunkBytes) {
            const std::size_t n = std::min(SendJob::kMaxChunkBytes, length - at);
            m_streamQueued += n;
            Enqueue(std::string(bytes + at, n));
        }
        return;
    }
    // Each queued piece is a whole HTTP chunk, so dropping whole pieces keeps the framing.
    constexpr std::size_t kPayload = SendJob::kMaxChunkBytes - kChunkFramingBytes;
    for (std::size_t at = 0; at < length; at += kPayload) {
        const std::string framed = FrameChunk({bytes + at, std::min(kPayload, length - at)});
        m_streamQueued += framed.size();
        Enqueue(framed);
    }
}

void ExtraUplink::Enqueue(const std::string& bytes) {
    if (!m_socket || !EnsureSendJob()) return;  // a failure closed the link meanwhile
    if (m_job->Enqueue(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size())) {
        Report(platform::Format(platform::Tr("参考站%s发送缓冲区已满，丢弃数据!"),
                                m_info.strMountpoint.c_str()));
    }
}

bool ExtraUplink::EnsureSendJob() {
    if (m_job) return true;
    auto job = std::make_shared<SendJob>(m_socket, m_notify->GetSafeHwnd(), m_timeouts.sendStall);
    if (!job->Start()) {
        // Without a sender nothing would ever leave: as a failed send.
        m_job = std::move(job);
        OnSendFailed(static_cast<WPARAM>(m_job->hSocket));
        return false;
    }
    m_job = std::move(job);
    return true;
}

void ExtraUplink::CloseConnection(bool drain) {
    if (m_watch) {
        m_loop.Unwatch(*m_watch);
        m_watch.reset();
    }
    if (m_job) {
        const bool loggedIn = m_state == State::kConnected;
        if (drain && loggedIn && m_protocol == UploadProtocol::kNtrip2) {
            Enqueue(std::string(kLastChunk));  // the stream ends politely
        }
        const std::uint64_t dropped = m_job->DroppedBytes();
        const std::uint64_t queued = m_job->QueuedBytes();
        const bool draining = drain && loggedIn && m_job->Finish(m_timeouts.drain);
        if (!draining) m_job->Cancel();
        // Queued bytes that may still leave count as sent; those cancelled as dropped.
        const std::uint64_t lost = draining ? dropped : dropped + queued;
        m_sentBefore += m_streamQueued > lost ? m_streamQueued - lost : 0;
        m_droppedBefore += std::min(lost, m_streamQueued);
        m_job.reset();
        if (draining) m_socket.reset();  // the sender lets the socket go when it is done
    }
    m_streamQueued = 0;
    if (m_socket) {
        m_socket->Cancel();
        m_socket.reset();
    }
}

ExtraUplink::Status ExtraUplink::GetStatus() const {
    Status status;
    status.state = m_state;
    status.lastFailure = m_lastFailure;
    if (m_state == State::kWaiting) {
        status.retryIn = std::max(m_retryAt - m_clock(), std::chrono::steady_clock::duration{});
    }
    status.sentBytes = m_sentBefore;
    status.droppedBytes = m_droppedBefore;
    if (m_job) {
        const std::uint64_t pending = m_job->QueuedBytes() + m_job->DroppedBytes();
        status.sentBytes += m_streamQueued > pending ? m_streamQueued - pending : 0;
        status.droppedBytes += m_job->DroppedBytes();
    }
    status.lastText = m_lastText;
    return status;
}

// ---- Status texts

std::string ExtraUplink::ConnectText(const char* outcome, const std::string& address) const {
    const std::string peer =
        platform::NamedAddress(platform::HostOfField(m_info.strServerIP), address);
    return platform::Format(platform::Tr("参考站%s连接NtripCaster服务器(%s:%d)%s!"),
                            m_info.strMountpoint.c_str(), peer.c_str(), m_info.nServerPort,
                            platform::Tr(outcome));
}

void ExtraUplink::Report(const std::string& text) {
    m_lastText = text;
    if (m_sink) m_sink(text);
}

}  // namespace uplink
