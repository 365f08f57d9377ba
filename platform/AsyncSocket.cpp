#include "platform/AsyncSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/Connector.h"
#include "platform/DeliveryBatch.h"
#include "platform/LinkLimits.h"
#include "platform/SocketAddress.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

bool IsInterrupted(int error) {
    return error == EINTR;
}

bool IsOutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

bool IsOutOfMemory(int error) {
    return error == ENOBUFS || error == ENOMEM;
}

int OpenSpareDescriptor() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

int PendingError(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

}  // namespace

AsyncSocket::~AsyncSocket() {
    Close();
}

bool AsyncSocket::IsWouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

bool AsyncSocket::Fail(int error) {
    m_lastError = error;
    return false;
}

int AsyncSocket::FailCount(int error) {
    m_lastError = error;
    return -1;
}

bool AsyncSocket::Create(unsigned port) {
    if (IsOpen()) return Fail(EISCONN);
    if (port > 65535) return Fail(EINVAL);
    m_loop = EventLoop::Current();
    if (m_loop == nullptr) return Fail(EINVAL);  // nobody could deliver the notifications
    // IPv6 with IPV6_V6ONLY off takes IPv4 peers too, so a listener serves both families;
    // a system without IPv6 gets the IPv4 socket of old.
    bool ipv6 = true;
    m_fd.Reset(::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!m_fd.Valid() && errno == EAFNOSUPPORT) {
        ipv6 = false;
        m_fd.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    }
    if (!m_fd.Valid()) return Fail(errno);
    if (ipv6) {
        const int off = 0;
        ::setsockopt(m_fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    // A restarted server must get its port back while its old connections linger in
    // TIME_WAIT; accepted connections inherit the option, so it is set on every socket.
    const int on = 1;
    ::setsockopt(m_fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A peer that vanished without a word ends its connection like one that closed.
    ApplyKeepAlive(m_fd.Get(), LinkLimits{});
    if (port != 0) {
        const auto bindPort = static_cast<unsigned short>(port);
        const SocketAddress any =
            ipv6 ? SocketAddress::AnyIpv6(bindPort) : SocketAddress::Any(bindPort);
        if (::bind(m_fd.Get(), any.Get(), any.Size()) != 0) {
            const int error = errno;
            Close();
            return Fail(error);
        }
    }
    return true;
}

bool AsyncSocket::Listen(int backlog) {
    assert(m_loop == nullptr || m_loop->IsInLoopThread());
    if (!IsOpen()) return Fail(EBADF);
    if (::listen(m_fd.Get(), backlog) != 0) return Fail(errno);
    m_spareFd.Reset(OpenSpareDescriptor());
    m_listening = true;
    StartWatching();
    return true;
}

bool AsyncSocket::Connect(const std::string& host, unsigned port) {
    assert(m_loop == nullptr || m_loop->IsInLoopThread());
    if (!IsOpen()) return Fail(EBADF);
    if (port == 0 || port > 65535) return Fail(EINVAL);
    ConnectResult result =
        ConnectToHost(host, static_cast<unsigned short>(port), kWaitLimit,
                      /*cancelFd=*/-1, [](int fd) { ApplyKeepAlive(fd, LinkLimits{}); });
    if (result.status != ConnectStatus::kConnected) return Fail(result.error);
    // The connection, of whichever family reached the peer, replaces the unconnected socket.
    m_fd.Reset(result.fd.Release());
    StartWatching();
    return true;
}

bool AsyncSocket::Accept(AsyncSocket& connected) {
    assert(m_loop == nullptr || m_loop->IsInLoopThread());
    if (!m_listening) return Fail(EINVAL);
    if (connected.IsOpen()) return Fail(EISCONN);
    for (;;) {
        const int fd = ::accept4(m_fd.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            connected.m_fd.Reset(fd);
            ApplyKeepAlive(fd, LinkLimits{});
            connected.m_loop = m_loop;
            connected.StartWatching();
            return true;
        }
        const int error = errno;
        if (IsInterrupted(error)) continue;
        if (IsOutOfDescriptors(error)) ShedPendingConnection();
        if (IsOutOfMemory(error)) PauseAccepting();
        if (!IsWouldBlock(error)) return Fail(error);
        if (!WaitFor(POLLIN, kWaitLimit)) return false;
    }
}

int AsyncSocket::Receive(void* buffer, int length) {
    assert(m_loop == nullptr || m_loop->IsInLoopThread());
    if (!IsOpen()) return FailCount(EBADF);
    if (length < 0) return FailCount(EINVAL);
    auto* out = static_cast<unsigned char*>(buffer);
    const auto wanted = static_cast<std::size_t>(length);
    if (Buffered() == 0 && m_readError != 0) return FailCount(std::exchange(m_readError, 0));
    if (!m_inReceive || wanted == 0) {
        if (Buffered() > 0) return static_cast<int>(TakeAhead(out, wanted));
        // Outside the handler: straight from the socket.
        for (;;) {
            const ssize_t n = ReadSome(buffer, wanted);
            if (n >= 0) return static_cast<int>(n);
            if (!IsInterrupted(errno)) return FailCount(errno);
        }
    }
    std::size_t got = TakeAhead(out, wanted);
    // An empty buffer is filled with what the socket holds. So is one that ran out inside this
    // piece after a read that filled it: more is likely waiting, and pieces stay whole.
    while (got < wanted && (got == 0 || (m_aheadFull && m_readsThisWake < kReadsPerWake))) {
        const int error = FillAhead();
        if (error != 0) {
            if (got == 0) return FailCount(error);
            // Told at the next read, after the bytes before it.
            if (!IsWouldBlock(error)) m_readError = error;
            break;
        }
        got += TakeAhead(out + got, wanted - got);
    }
    // Bytes already read, or decrypted by TLS, count as more waiting: no readiness shows them.
    m_readFilled = got == wanted || HasBacklog();
    return static_cast<int>(got);
}

std::size_t AsyncSocket::TakeAhead(unsigned char* out, std::size_t length) {
    const std::size_t n = std::min(Buffered(), length);
    if (n == 0) return 0;
    std::memcpy(out, m_ahead.get() + m_aheadBegin, n);
    m_aheadBegin += n;
    return n;
}

int AsyncSocket::FillAhead() {
    if (!m_ahead) m_ahead = std::make_unique_for_overwrite<unsigned char[]>(kReadAhead);
    for (;;) {
        const ssize_t n = ReadSome(m_ahead.get(), kReadAhead);
        ++m_readsThisWake;
        if (n > 0) {
            m_aheadBegin = 0;
            m_aheadEnd = static_cast<std::size_t>(n);
            m_aheadFull = m_aheadEnd == kReadAhead;
            return 0;
        }
        if (n == 0) {
            // The handler hears of the end as its own notification, after it has returned.
            m_endOfStream = true;
            return EWOULDBLOCK;
        }
        if (!IsInterrupted(errno)) return errno;
    }
}

ssize_t AsyncSocket::ReadSome(void* buffer, std::size_t length) {
    return m_tls ? m_tls->Receive(buffer, length) : ::recv(m_fd.Get(), buffer, length, 0);
}

bool AsyncSocket::StartTls(const std::string& host, const TlsOptions& options,
                           std::chrono::milliseconds limit) {
    assert(m_loop == nullptr || m_loop->IsInLoopThread());
    if (!IsOpen()) return Fail(EBADF);
    auto session = TlsSession::Create(m_fd.Get(), host, options, &m_tlsFailure);
    if (session) m_tlsFailure = session->Handshake(std::max(limit, std::chrono::milliseconds(1)));
    if (m_tlsFailure != TlsFailure::kNone) return Fail(ECONNREFUSED);
    m_tls = std::move(session);
    return true;
}

int AsyncSocket::Send(const void* data, int length) {
    assert(m_loop == nullptr || m_loop->IsInLoopThread());
    if (!IsOpen()) return FailCount(EBADF);
    if (length < 0) return FailCount(EINVAL);
    const auto* bytes = static_cast<const unsigned char*>(data);
    int sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL: a peer that has gone makes this send fail instead of killing the process.
        const auto size = static_cast<size_t>(length - sent);
        const ssize_t n = m_tls ? m_tls->Send(bytes + sent, size)
                                : ::send(m_fd.Get(), bytes + sent, size, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
        } else if (n < 0 && IsInterrupted(errno)) {
            continue;
        } else if (n < 0 && IsWouldBlock(errno)) {
            if (!WaitFor(POLLOUT, kWaitLimit)) return -1;
        } else {
            return FailCount(n < 0 ? errno : EIO);
        }
    }
    return sent;
}

bool AsyncSocket::ShutdownSend() {
    if (!IsOpen()) return Fail(EBADF);
    if (::shutdown(m_fd.Get(), SHUT_WR) != 0) return Fail(errno);
    return true;
}

void AsyncSocket::Close() {
    StopWatching();
    if (m_acceptResume != 0) {
        m_loop->RemoveTimer(m_acceptResume);
        m_acceptResume = 0;
    }
    m_spareFd.Reset();
    m_tls.reset();  // before its descriptor goes
    m_fd.Reset();
    m_listening = false;
    m_readFilled = false;
    m_endOfStream = false;
    m_receiveHeld = false;
    m_ahead.reset();
    m_aheadBegin = m_aheadEnd = 0;
    m_aheadFull = false;
    m_readError = 0;
    m_tlsFailure = TlsFailure::kNone;
}

void AsyncSocket::HoldReceive(bool hold) {
    assert(m_loop == nullptr || m_loop->IsInLoopThread());
    if (hold == m_receiveHeld || !IsOpen() || m_listening) return;
    m_receiveHeld = hold;
    // Inside the handler the dispatch itself re-watches (or not) when the handler returns.
    if (m_inReceive) return;
    if (hold) {
        StopWatching();
    } else {
        StartWatching();
        ResumeBacklog();
    }
}

std::string AsyncSocket::GetPeerAddress() const {
    if (!IsOpen()) return {};
    const auto peer = SocketAddress::PeerOf(m_fd.Get());
    return peer ? peer->Dotted() : std::string();
}

unsigned AsyncSocket::GetLocalPort() const {
    if (!IsOpen()) return 0;
    const auto local = SocketAddress::LocalOf(m_fd.Get());
    return local ? local->Port() : 0;
}

bool AsyncSocket::WaitFor(short events, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Fail(ETIMEDOUT);
        pollfd p{m_fd.Get(), events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n > 0) return true;  // ready, or an error that the next call reports
        if (n < 0 && !IsInterrupted(errno)) return Fail(errno);
    }
}

void AsyncSocket::StartWatching() {
    StopWatching();
    m_watch = m_loop->Watch(m_fd.Get(), EventLoop::kReadable,
                            [this](unsigned events) { OnEvents(events); });
}

void AsyncSocket::StopWatching() {
    if (m_watch == 0) return;
    m_loop->Unwatch(m_watch);
    m_watch = 0;
}

void AsyncSocket::ShedPendingConnection() {
    if (!m_spareFd.Valid()) {
        // Given up earlier and not yet back: pause instead.
        m_spareFd.Reset(OpenSpareDescriptor());
        PauseAccepting();
        return;
    }
    m_spareFd.Reset();
    UniqueFd shed(::accept4(m_fd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    shed.Reset();
    m_spareFd.Reset(OpenSpareDescriptor());
}

void AsyncSocket::PauseAccepting() {
    if (m_acceptResume != 0) return;
    try {
        m_acceptResume = m_loop->AddTimer(kAcceptPause, [this] {
            m_loop->RemoveTimer(m_acceptResume);
            m_acceptResume = 0;
            if (m_listening && IsOpen() && m_watch == 0) StartWatching();
        });
    } catch (const std::exception&) {
        return;  // no timer either: keep listening, the next notification tries again
    }
    StopWatching();
}

void AsyncSocket::OnEvents(unsigned events) {
    if (m_listening) {
        OnAccept((events & EventLoop::kError) ? PendingError(m_fd.Get()) : 0);
        return;
    }
    if (m_inReceive) {
        // A nested loop inside the handler: the level-triggered watch would wake it for the
        // same bytes again and again. Unwatched until the handler returns.
        StopWatching();
        return;
    }
    if (events & (EventLoop::kHangUp | EventLoop::kError)) {
        DispatchAfterHangUp();
    } else {
        DispatchReceive(kReadsPerWake);
    }
}

void AsyncSocket::DispatchAfterHangUp() {
    // The data before a close or an error is delivered first: a peek tells which is next.
    // Needed only once the peer has closed, so the data path itself makes no peek.
    if (Buffered() > 0 || m_readError != 0) {
        DispatchReceive(1);
        return;
    }
    unsigned char next = 0;
    const ssize_t n = ::recv(m_fd.Get(), &next, 1, MSG_PEEK);
    if (n > 0) {
        DispatchReceive(1);
    } else if (n == 0) {
        DispatchClose(0);
    } else if (!IsWouldBlock(errno) && !IsInterrupted(errno)) {
        DispatchClose(errno);
    }
}

void AsyncSocket::DispatchReceive(int rounds) {
    const std::weak_ptr<int> alive = m_alive;
    {
        // What the handlers forward from these reads may leave as one write, before a close
        // that follows them is reported.
        const DeliveryBatch batch;
        m_inReceive = true;
        m_readsThisWake = 0;
        for (;;) {
            m_readFilled = false;
            OnReceive(0);
            if (alive.expired()) return;
            if (!IsOpen() || m_endOfStream || !m_readFilled || m_receiveHeld) break;
            // What was read is handed on in full; only further reads of the socket are bounded.
            if (Buffered() == 0 && m_readsThisWake >= rounds) break;
        }
        m_inReceive = false;
    }
    if (alive.expired()) return;
    if (!IsOpen()) return;
    if (m_endOfStream) {
        m_endOfStream = false;
        DispatchClose(0);
        return;
    }
    if (m_receiveHeld) {
        StopWatching();
        return;
    }
    if (m_watch == 0) StartWatching();
    ResumeBacklog();
}

bool AsyncSocket::HasBacklog() const {
    return Buffered() > 0 || (m_tls && m_tls->HasPendingData());
}

void AsyncSocket::ResumeBacklog() {
    // Bytes read ahead, or decrypted, and left after this wake: the socket may have nothing
    // more to announce, so the next notification is posted rather than awaited.
    if (!HasBacklog()) return;
    m_loop->Post([this, alive = std::weak_ptr<int>(m_alive)] {
        // Taken meanwhile by a notification of the socket's own, or closed.
        if (alive.expired() || !IsOpen() || m_inReceive || m_receiveHeld || !HasBacklog()) {
            return;
        }
        DispatchReceive(kReadsPerWake);
    });
}

void AsyncSocket::DispatchClose(int error) {
    StopWatching();  // the close is reported once
    OnClose(error);
}

}  // namespace platform
