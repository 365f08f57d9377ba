#include "platform/SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <memory>

namespace platform {

SocketAddress SocketAddress::Any(unsigned short port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    return SocketAddress(addr);
}

std::optional<SocketAddress> SocketAddress::Resolve(const std::string& host, unsigned short port) {
    if (host.empty()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    sockaddr_in addr = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    addr.sin_port = htons(port);
    return SocketAddress(addr);
}

namespace {

template <typename Call>
std::optional<sockaddr_in> QueryName(int fd, Call call) {
    sockaddr_in addr{};
    socklen_t size = sizeof addr;
    if (call(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0 || addr.sin_family != AF_INET) {
        return std::nullopt;
    }
    return addr;
}

}  // namespace

std::optional<SocketAddress> SocketAddress::PeerOf(int fd) {
    if (auto addr = QueryName(fd, ::getpeername)) return SocketAddress(*addr);
    return std::nullopt;
}

std::optional<SocketAddress> SocketAddress::LocalOf(int fd) {
    if (auto addr = QueryName(fd, ::getsockname)) return SocketAddress(*addr);
    return std::nullopt;
}

std::string SocketAddress::Dotted() const {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &m_addr.sin_addr, text, sizeof text);
    return text;
}

unsigned short SocketAddress::Port() const {
    return ntohs(m_addr.sin_port);
}

}  // namespace platform
