#pragma once
// An IPv4 or IPv6 socket address (address and port) as a value. Name lookups go through
// getaddrinfo and block the calling thread for as long as the resolver takes.
#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>
#include <string>

namespace platform {

class SocketAddress {
  public:
    // Every local address on the given port: IPv4 only, or IPv6 (a socket with IPV6_V6ONLY
    // off takes IPv4 peers on it too).
    static SocketAddress Any(unsigned short port);
    static SocketAddress AnyIpv6(unsigned short port);
    // The first address of a numeric IPv4 or IPv6 address or a host name, in the resolver's
    // order. Empty when the text does not resolve.
    static std::optional<SocketAddress> Resolve(const std::string& host, unsigned short port);
    // The address of a descriptor's peer or local end; empty when the call fails.
    static std::optional<SocketAddress> PeerOf(int fd);
    static std::optional<SocketAddress> LocalOf(int fd);
    // An IPv4 or IPv6 address as getaddrinfo returns it; empty for another family.
    static std::optional<SocketAddress> From(const sockaddr* addr, socklen_t size);

    // The numeric address: dotted IPv4, or IPv6 without brackets. An IPv4 peer that reached
    // an IPv6 socket (::ffff:a.b.c.d) reads as its dotted IPv4 address.
    std::string Dotted() const;
    unsigned short Port() const;
    int Family() const { return m_addr.ss_family; }
    void SetPort(unsigned short port);

    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&m_addr); }
    socklen_t Size() const;

  private:
    SocketAddress() = default;
    sockaddr_storage m_addr{};
};

}  // namespace platform
