#include "platform/SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>
#include <memory>

namespace platform {

SocketAddress SocketAddress::Any(unsigned short port) {
    SocketAddress result;
    auto& addr = reinterpret_cast<sockaddr_in&>(result.m_addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    return result;
}

SocketAddress SocketAddress::AnyIpv6(unsigned short port) {
    SocketAddress result;
    auto& addr = reinterpret_cast<sockaddr_in6&>(result.m_addr);
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_any;
    addr.sin6_port = htons(port);
    return result;
}

std::optional<SocketAddress> SocketAddress::From(const sockaddr* addr, socklen_t size) {
    if (addr == nullptr) return std::nullopt;
    const socklen_t needed = addr->sa_family == AF_INET    ? sizeof(sockaddr_in)
                             : addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6)
                                                           : 0;
    if (needed == 0 || size < needed) return std::nullopt;
    SocketAddress result;
    std::memcpy(&result.m_addr, addr, needed);
    return result;
}

std::optional<SocketAddress> SocketAddress::Resolve(const std::string& host, unsigned short port) {
    if (host.empty()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (auto address = From(entry->ai_addr, entry->ai_addrlen)) {
            address->SetPort(port);
            return address;
        }
    }
    return std::nullopt;
}

namespace {

template <typename Call>
std::optional<SocketAddress> QueryName(int fd, Call call) {
    sockaddr_storage addr{};
    socklen_t size = sizeof addr;
    if (call(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) return std::nullopt;
    return SocketAddress::From(reinterpret_cast<const sockaddr*>(&addr), size);
}

}  // namespace

std::optional<SocketAddress> SocketAddress::PeerOf(int fd) {
    return QueryName(fd, ::getpeername);
}

std::optional<SocketAddress> SocketAddress::LocalOf(int fd) {
    return QueryName(fd, ::getsockname);
}

std::string SocketAddress::Dotted() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (m_addr.ss_family == AF_INET6) {
        const auto& addr = reinterpret_cast<const sockaddr_in6&>(m_addr);
        if (IN6_IS_ADDR_V4MAPPED(&addr.sin6_addr)) {
            ::inet_ntop(AF_INET, &addr.sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            ::inet_ntop(AF_INET6, &addr.sin6_addr, text, sizeof text);
        }
        return text;
    }
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(m_addr).sin_addr, text, sizeof text);
    return text;
}

unsigned short SocketAddress::Port() const {
    if (m_addr.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(m_addr).sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in&>(m_addr).sin_port);
}

void SocketAddress::SetPort(unsigned short port) {
    if (m_addr.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6&>(m_addr).sin6_port = htons(port);
    } else {
        reinterpret_cast<sockaddr_in&>(m_addr).sin_port = htons(port);
    }
}

socklen_t SocketAddress::Size() const {
    return m_addr.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

}  // namespace platform
