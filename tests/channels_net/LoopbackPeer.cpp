#include "tests/channels_net/LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <utility>

namespace nettest {

namespace {

sockaddr_in Loopback(unsigned port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<unsigned short>(port));
    return addr;
}

// 127.0.0.1:port or [::1]:port, with its length.
std::pair<sockaddr_storage, socklen_t> LoopbackOf(bool ipv6, unsigned port) {
    sockaddr_storage storage{};
    if (!ipv6) {
        reinterpret_cast<sockaddr_in&>(storage) = Loopback(port);
        return {storage, sizeof(sockaddr_in)};
    }
    auto& addr = reinterpret_cast<sockaddr_in6&>(storage);
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    addr.sin6_port = htons(static_cast<unsigned short>(port));
    return {storage, sizeof(sockaddr_in6)};
}

bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

// Time to the deadline, never negative: a zero timeout still looks once.
std::chrono::milliseconds Left(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

unsigned LocalPort(int fd) {
    sockaddr_storage addr{};
    socklen_t size = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
    // The port stands at the same place in both families' addresses.
    return ntohs(reinterpret_cast<sockaddr_in&>(addr).sin_port);
}

}  // namespace

RawPeer RawPeer::Connect(unsigned port, bool ipv6) {
    platform::UniqueFd fd(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto [addr, size] = LoopbackOf(ipv6, port);
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), size) != 0) {
        fd.Reset();
    }
    return RawPeer(fd.Release());
}

bool RawPeer::SendAll(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(Fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::string RawPeer::Read(size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < count) {
        if (!WaitReadable(Fd(), Left(deadline))) break;
        const ssize_t n = ::recv(Fd(), buffer, std::min(sizeof buffer, count - bytes.size()), 0);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

bool RawPeer::WaitClosed(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        if (!WaitReadable(Fd(), Left(deadline))) return false;
        if (::recv(Fd(), buffer, sizeof buffer, 0) <= 0) return true;
    }
}

bool RawPeer::HasData() const {
    return WaitReadable(Fd(), std::chrono::milliseconds(0));
}

void RawPeer::Reset() {
    const linger hard{1, 0};
    ::setsockopt(Fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    m_fd.Reset();
}

RawListener::RawListener(bool ipv6)
    : m_fd(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const auto [addr, size] = LoopbackOf(ipv6, 0);
    ::bind(m_fd.Get(), reinterpret_cast<const sockaddr*>(&addr), size);
    ::listen(m_fd.Get(), 8);
    m_port = LocalPort(m_fd.Get());
}

bool RawListener::HasPending() const {
    return WaitReadable(m_fd.Get(), std::chrono::milliseconds(0));
}

std::optional<RawPeer> RawListener::Accept(std::chrono::milliseconds timeout) {
    if (!WaitReadable(m_fd.Get(), timeout)) return std::nullopt;
    const int fd = ::accept4(m_fd.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return RawPeer(fd);
}

unsigned UnusedPort() {
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in addr = Loopback(0);
    ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    return LocalPort(fd.Get());
}

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // A step of 7 through 251 values: the pattern does not repeat at the 256 or 8096 mark.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7) % 251);
    return bytes;
}

}  // namespace nettest
