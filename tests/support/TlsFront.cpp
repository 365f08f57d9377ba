#include "tests/support/TlsFront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace testsupport {

namespace {

struct ContextDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Every wait of a connection is bounded, so a test fails instead of hanging.
void BoundWaits(int fd) {
    const timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

TlsFront::TlsFront(const CertificateFiles& server, int targetPort)
    : m_certificate(server.certificate),
      m_key(server.key),
      m_targetPort(targetPort),
      m_listen(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // OpenSSL writes with write(): a client that has gone must fail a write, not end the
    // test process (the program ignores SIGPIPE from its start for the same reason).
    ::signal(SIGPIPE, SIG_IGN);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (!m_listen.Valid() || !m_wake.Valid() ||
        ::bind(m_listen.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen.Get(), 8) != 0 ||
        ::getsockname(m_listen.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("TLS front: listen");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
}

TlsFront::~TlsFront() {
    m_stop = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake.Get(), &one, sizeof one);
    m_thread.join();
    std::lock_guard lock(m_mutex);
    for (std::thread& connection : m_connections) connection.join();
}

void TlsFront::Run() {
    while (!m_stop) {
        pollfd fds[2] = {{m_listen.Get(), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0 || fds[1].revents != 0) continue;
        platform::UniqueFd client(::accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.Valid()) continue;
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, fd = std::make_shared<platform::UniqueFd>(
                                              std::move(client))] { Serve(std::move(*fd)); });
    }
}

void TlsFront::Serve(platform::UniqueFd client) {
    BoundWaits(client.Get());
    std::unique_ptr<SSL_CTX, ContextDeleter> context(SSL_CTX_new(TLS_server_method()));
    if (!context || SSL_CTX_use_certificate_chain_file(context.get(), m_certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context.get(), m_key.c_str(), SSL_FILETYPE_PEM) != 1) {
        ++m_failed;  // counted as a failed handshake: the test sees it
        return;
    }
    std::unique_ptr<SSL, SslDeleter> ssl(SSL_new(context.get()));
    SSL_set_fd(ssl.get(), client.Get());
    if (SSL_accept(ssl.get()) != 1) {
        ERR_clear_error();
        ++m_failed;
        return;
    }
    ++m_handshakes;
    platform::UniqueFd target(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = Loopback(m_targetPort);
    if (::connect(target.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return;
    }
    BoundWaits(target.Get());
    char buffer[16384];
    while (!m_stop) {
        if (SSL_pending(ssl.get()) == 0) {
            pollfd fds[2] = {{client.Get(), POLLIN, 0}, {target.Get(), POLLIN, 0}};
            if (::poll(fds, 2, 100) <= 0) continue;
            if (fds[1].revents != 0) {
                const ssize_t n = ::recv(target.Get(), buffer, sizeof buffer, 0);
                if (n <= 0 || SSL_write(ssl.get(), buffer, static_cast<int>(n)) <= 0) break;
            }
            if (fds[0].revents == 0) continue;
        }
        const int n = SSL_read(ssl.get(), buffer, sizeof buffer);
        if (n <= 0) {
            const int error = SSL_get_error(ssl.get(), n);
            if (error == SSL_ERROR_WANT_READ) continue;
            break;
        }
        if (!SendAll(target.Get(), buffer, static_cast<std::size_t>(n))) break;
    }
    ERR_clear_error();
    SSL_shutdown(ssl.get());
}

}  // namespace testsupport
