/*
 * Wraps the TLS module's client and server sessions in TlsSession: module status and failure codes
 * become IoResult and TlsFailure, and Handles owns the module session and destroys it with the
 * TlsSession. Create loads the module and makes a client session, and TlsServer::Accept makes a
 * server one; both go through Adopt. Handshake drives the client handshake with poll until a
 * deadline or a cancel descriptor, while AcceptStep runs one server step for the caller's own
 * loop. Every public call takes m_mutex, and Receive and Send restate Read and Write as recv() and
 * send() results with errno.
 */
#include "platform/TlsSession.h"

#include <poll.h>

#include <cerrno>

#include "platform/TlsModuleLoader.h"
#include "platform/Translate.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The module's failure codes and results in the session's own terms.
TlsFailure FromModule(int failure) {
    switch (failure) {
        case STELVANE_TLS_FAIL_NONE:
            return TlsFailure::kNone;
        case STELVANE_TLS_FAIL_EXPIRED:
            return TlsFailure::kExpired;
        case STELVANE_TLS_FAIL_WRONG_HOST:
            return TlsFailure::kWrongHost;
        case STELVANE_TLS_FAIL_UNKNOWN_ISSUER:
            return TlsFailure::kUnknownIssuer;
        case STELVANE_TLS_FAIL_CA_FILE:
            return TlsFailure::kCaFile;
        default:
            // Any code not listed, including a new one, reads as a failed handshake.
            return TlsFailure::kHandshake;
    }
}

TlsSession::IoResult FromModule(int status, std::size_t done) {
    switch (status) {
        case STELVANE_TLS_OK:
            return {TlsSession::IoResult::kOk, done};
        case STELVANE_TLS_WANT_READ:
        case STELVANE_TLS_WANT_WRITE:
            // Both wants collapse into kWouldBlock, so the caller must wait for either readiness.
            return {TlsSession::IoResult::kWouldBlock};
        case STELVANE_TLS_CLOSED:
            return {TlsSession::IoResult::kClosed};
        default:
            return {TlsSession::IoResult::kError};
    }
}

// Waits until fd is ready for events or cancelFd is readable; false on timeout/cancel/error.
enum class WaitOutcome { kReady, kTimedOut, kCancelled };
// The deadline is absolute, so each pass waits only for what is left. With a 5000 ms timeout and
// an EINTR after 1200 ms, the next poll gets about 3800 ms.
WaitOutcome WaitReady(int fd, short events, int cancelFd, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast truncates, so less than a millisecond left counts as timed out.
        if (left.count() <= 0) return WaitOutcome::kTimedOut;
        pollfd fds[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
        // With cancelFd at -1 only the first entry is polled, and fds[1] is never read.
        const int n = ::poll(fds, cancelFd >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (n < 0) {
            if (errno == EINTR) continue;
            // A poll error other than EINTR is reported as a cancel.
            return WaitOutcome::kCancelled;
        }
        // Cancel is checked before readiness, so it wins when both arrive together. Any event on
        // fds[0], POLLERR or POLLHUP included, counts as ready, so the next connect call reports
        // the error.
        if (cancelFd >= 0 && fds[1].revents != 0) return WaitOutcome::kCancelled;
        if (fds[0].revents != 0) return WaitOutcome::kReady;
    }
}

}  // namespace

// Both callers of Adopt pass a loaded module and a non-null session. fd is kept only for polling
// and is never closed here.
struct TlsSession::Handles {
    const TlsModule* module = nullptr;
    stelvane_tls* session = nullptr;
    int fd = -1;

    Handles(const TlsModule* m, stelvane_tls* s, int f) : module(m), session(s), fd(f) {}
    ~Handles() { module->destroy(session); }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
};

std::string TlsFailureText(TlsFailure failure) {
    switch (failure) {
        case TlsFailure::kNone:
            return "";
        case TlsFailure::kExpired:
            return Tr("TLS证书已过期或尚未生效");
        case TlsFailure::kWrongHost:
            return Tr("TLS证书与主机名不符");
        case TlsFailure::kUnknownIssuer:
            return Tr("TLS证书的颁发机构不受信任");
        case TlsFailure::kHandshake:
            return Tr("TLS握手失败");
        case TlsFailure::kCaFile:
            return Tr("无法读取CA证书文件");
        case TlsFailure::kTimedOut:
            return Tr("TLS握手超时");
        case TlsFailure::kCancelled:
            return Tr("TLS握手被取消");
        case TlsFailure::kModule: {
            // The loader's own words say which file or library is missing.
            const std::string& reason = TlsModuleError();
            // An empty reason gives the bare text; otherwise the reason follows it in parentheses.
            return reason.empty() ? Tr("TLS模块无法加载")
                                  : std::string(Tr("TLS模块无法加载")) + " (" + reason + ")";
        }
    }
    // Reached only by a value outside the enum.
    return Tr("TLS握手失败");
}

std::unique_ptr<TlsSession> TlsSession::Create(int fd, const std::string& host,
                                               const TlsOptions& options, TlsFailure* failure) {
    *failure = TlsFailure::kNone;
    const TlsModule* module = LoadTlsModule();
    if (module == nullptr) {
        *failure = TlsFailure::kModule;
        return nullptr;
    }
    int moduleFailure = STELVANE_TLS_FAIL_NONE;
    stelvane_tls* session =
        module->create(fd, host.c_str(), options.caFile.c_str(), &moduleFailure);
    if (session == nullptr) {
        *failure = FromModule(moduleFailure);
        // A null session always returns with a reason, even when the module reported none.
        if (*failure == TlsFailure::kNone) *failure = TlsFailure::kHandshake;
        return nullptr;
    }
    // From here the TlsSession owns the module session, but not fd.
    return Adopt(module, session, fd);
}

std::unique_ptr<TlsSession> TlsSession::Adopt(const TlsModule* module, stelvane_tls* session,
                                              int fd) {
    return std::unique_ptr<TlsSession>(
        new TlsSession(std::make_unique<Handles>(module, session, fd)));
}

TlsSession::TlsSession(std::unique_ptr<Handles> handles) : m_handles(std::move(handles)) {}

TlsSession::~TlsSession() = default;

TlsFailure TlsSession::VerifyFailure() const {
    // Asks the module for the certificate check's result. A chain that passed maps to kHandshake.
    return FromModule(m_handles->module->verifyFailure(m_handles->session));
}

TlsFailure TlsSession::Handshake(std::chrono::milliseconds timeout, int cancelFd) {
    // The lock is held through every wait, so a Read or Write from another thread blocks until the
    // handshake ends.
    std::lock_guard lock(m_mutex);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        short events = 0;
        // Each connect call resumes the handshake where the last one stopped.
        switch (m_handles->module->connect(m_handles->session)) {
            case STELVANE_TLS_OK:
                return TlsFailure::kNone;
            case STELVANE_TLS_WANT_READ:
                events = POLLIN;
                break;
            case STELVANE_TLS_WANT_WRITE:
                events = POLLOUT;
                break;
            default:
                // Any other status ends the handshake, and the certificate check decides which
                // failure is reported.
                return VerifyFailure();
        }
        switch (WaitReady(m_handles->fd, events, cancelFd, deadline)) {
            case WaitOutcome::kReady:
                break;
            case WaitOutcome::kTimedOut:
                return TlsFailure::kTimedOut;
            case WaitOutcome::kCancelled:
                return TlsFailure::kCancelled;
        }
    }
}

// On kWantRead or kWantWrite the caller waits for that readiness on the fd and calls again.
// kFailed is final.
TlsSession::AcceptStatus TlsSession::AcceptStep() {
    std::lock_guard lock(m_mutex);
    switch (m_handles->module->accept(m_handles->session)) {
        case STELVANE_TLS_OK:
            return AcceptStatus::kDone;
        case STELVANE_TLS_WANT_READ:
            return AcceptStatus::kWantRead;
        case STELVANE_TLS_WANT_WRITE:
            return AcceptStatus::kWantWrite;
        default:
            return AcceptStatus::kFailed;
    }
}

TlsSession::IoResult TlsSession::Read(void* buffer, std::size_t length) {
    std::lock_guard lock(m_mutex);
    std::size_t done = 0;
    const int status = m_handles->module->read(m_handles->session, buffer, length, &done);
    return FromModule(status, done);
}

ssize_t TlsSession::Receive(void* buffer, std::size_t length) {
    const IoResult result = Read(buffer, length);
    switch (result.status) {
        case IoResult::kOk:
            // Receive and Send read the status of the result produced by Read or Write, each of
            // which took the lock.
            return static_cast<ssize_t>(result.bytes);
        case IoResult::kClosed:
            return 0;
        case IoResult::kWouldBlock:
            errno = EAGAIN;
            return -1;
        case IoResult::kError:
            break;
    }
    errno = ECONNRESET;
    return -1;
}

ssize_t TlsSession::Send(const void* data, std::size_t length) {
    const IoResult result = Write(data, length);
    switch (result.status) {
        case IoResult::kOk:
            return static_cast<ssize_t>(result.bytes);
        case IoResult::kClosed:
            errno = EPIPE;  // the caster ended the stream: nothing more can be sent
            return -1;
        case IoResult::kWouldBlock:
            errno = EAGAIN;
            return -1;
        case IoResult::kError:
            break;
    }
    errno = ECONNRESET;
    return -1;
}

TlsSession::IoResult TlsSession::Write(const void* data, std::size_t length) {
    std::lock_guard lock(m_mutex);
    // Zero bytes succeed without reaching the module.
    if (length == 0) return {IoResult::kOk, 0};
    std::size_t done = 0;
    // Partial writes are enabled in the module, so done may be below length, and the caller
    // resends from data plus done.
    const int status = m_handles->module->write(m_handles->session, data, length, &done);
    return FromModule(status, done);
}

bool TlsSession::HasPendingData() {
    std::lock_guard lock(m_mutex);
    // Bytes already decrypted here wake no poll on fd, so a reader keeps reading while this is
    // true.
    return m_handles->module->pending(m_handles->session) != 0;
}

void TlsSession::Shutdown() {
    std::lock_guard lock(m_mutex);
    // One try only. The descriptor stays open for its owner to close.
    m_handles->module->shutdown(m_handles->session);
}

}  // namespace platform
