#include "platform/TlsSession.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include <cerrno>

#include "platform/Translate.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

struct ContextDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

bool IsIpAddress(const std::string& host) {
    in_addr v4{};
    in6_addr v6{};
    return ::inet_pton(AF_INET, host.c_str(), &v4) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

std::unique_ptr<SSL_CTX, ContextDeleter> MakeContext(const TlsOptions& options,
                                                     TlsFailure* failure) {
    std::unique_ptr<SSL_CTX, ContextDeleter> context(SSL_CTX_new(TLS_client_method()));
    if (!context) {
        *failure = TlsFailure::kHandshake;
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    // The system's store always counts; a private caster's CA comes on top of it, so one CA
    // file serves every connection, public casters included.
    SSL_CTX_set_default_verify_paths(context.get());
    if (!options.caFile.empty() &&
        SSL_CTX_load_verify_locations(context.get(), options.caFile.c_str(), nullptr) != 1) {
        ERR_clear_error();
        *failure = TlsFailure::kCaFile;
        return nullptr;
    }
    // Casters often close TCP without the close alert; the stream has still ended there.
    SSL_CTX_set_options(context.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Partial writes let a non-blocking sender move on with what the socket took.
    SSL_CTX_set_mode(context.get(),
                     SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return context;
}

// Waits until fd is ready for events or cancelFd is readable; false on timeout/cancel/error.
enum class WaitOutcome { kReady, kTimedOut, kCancelled };
WaitOutcome WaitReady(int fd, short events, int cancelFd, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return WaitOutcome::kTimedOut;
        pollfd fds[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
        const int n = ::poll(fds, cancelFd >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return WaitOutcome::kCancelled;
        }
        if (cancelFd >= 0 && fds[1].revents != 0) return WaitOutcome::kCancelled;
        if (fds[0].revents != 0) return WaitOutcome::kReady;
    }
}

}  // namespace

struct TlsSession::Handles {
    std::unique_ptr<SSL_CTX, ContextDeleter> context;
    std::unique_ptr<SSL, SslDeleter> ssl;
    int fd = -1;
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
    }
    return Tr("TLS握手失败");
}

std::unique_ptr<TlsSession> TlsSession::Create(int fd, const std::string& host,
                                               const TlsOptions& options, TlsFailure* failure) {
    *failure = TlsFailure::kNone;
    auto handles = std::make_unique<Handles>();
    handles->fd = fd;
    handles->context = MakeContext(options, failure);
    if (!handles->context) return nullptr;
    handles->ssl.reset(SSL_new(handles->context.get()));
    SSL* ssl = handles->ssl.get();
    bool ok = ssl != nullptr && SSL_set_fd(ssl, fd) == 1;
    if (ok && IsIpAddress(host)) {
        ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    } else if (ok) {
        // SNI is for names only; the certificate must carry the same name.
        ok = SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 &&
             SSL_set1_host(ssl, host.c_str()) == 1;
    }
    if (!ok) {
        ERR_clear_error();
        *failure = TlsFailure::kHandshake;
        return nullptr;
    }
    return std::unique_ptr<TlsSession>(new TlsSession(std::move(handles)));
}

TlsSession::TlsSession(std::unique_ptr<Handles> handles) : m_handles(std::move(handles)) {}

TlsSession::~TlsSession() = default;

TlsFailure TlsSession::VerifyFailure() const {
    switch (SSL_get_verify_result(m_handles->ssl.get())) {
        case X509_V_OK:
            return TlsFailure::kHandshake;
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return TlsFailure::kExpired;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return TlsFailure::kWrongHost;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED:
            return TlsFailure::kUnknownIssuer;
        default:
            return TlsFailure::kHandshake;
    }
}

TlsFailure TlsSession::Handshake(std::chrono::milliseconds timeout, int cancelFd) {
    std::lock_guard lock(m_mutex);
    const auto deadline = Clock::now() + timeout;
    SSL* ssl = m_handles->ssl.get();
    for (;;) {
        const int result = SSL_connect(ssl);
        if (result == 1) return TlsFailure::kNone;
        const int error = SSL_get_error(ssl, result);
        short events = 0;
        if (error == SSL_ERROR_WANT_READ) events = POLLIN;
        if (error == SSL_ERROR_WANT_WRITE) events = POLLOUT;
        if (events == 0) {
            const TlsFailure failure = VerifyFailure();
            ERR_clear_error();
            return failure;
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

TlsSession::IoResult TlsSession::Read(void* buffer, std::size_t length) {
    std::lock_guard lock(m_mutex);
    std::size_t done = 0;
    SSL* ssl = m_handles->ssl.get();
    const int result = SSL_read_ex(ssl, buffer, length, &done);
    return result == 1 ? IoResult{IoResult::kOk, done} : Failed(result);
}

// Why the last call on the session failed, with OpenSSL's error queue emptied for the next.
TlsSession::IoResult TlsSession::Failed(int result) {
    const int error = SSL_get_error(m_handles->ssl.get(), result);
    ERR_clear_error();
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
        return {IoResult::kWouldBlock};
    if (error == SSL_ERROR_ZERO_RETURN) return {IoResult::kClosed};
    return {IoResult::kError};
}

ssize_t TlsSession::Receive(void* buffer, std::size_t length) {
    const IoResult result = Read(buffer, length);
    switch (result.status) {
        case IoResult::kOk:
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
    if (length == 0) return {IoResult::kOk, 0};
    std::size_t done = 0;
    SSL* ssl = m_handles->ssl.get();
    const int result = SSL_write_ex(ssl, data, length, &done);
    return result == 1 ? IoResult{IoResult::kOk, done} : Failed(result);
}

bool TlsSession::HasPendingData() {
    std::lock_guard lock(m_mutex);
    return SSL_pending(m_handles->ssl.get()) > 0;
}

void TlsSession::Shutdown() {
    std::lock_guard lock(m_mutex);
    // One try: a socket that cannot take the alert now is closed without it.
    SSL_shutdown(m_handles->ssl.get());
    ERR_clear_error();
}

}  // namespace platform
