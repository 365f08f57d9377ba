#pragma once
// An IPv4 socket address (address and port) as a value. Name lookups go through
// getaddrinfo and block the calling thread for as long as the resolver takes.
#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>
#include <string>

namespace platform {

class SocketAddress {
  public:
    // Every local IPv4 address, on the given port.
    static SocketAddress Any(unsigned short port);
    // A dotted IPv4 address or a host name; a name takes its first IPv4 address.
    // Empty when the text does not resolve to an IPv4 address.
    static std::optional<SocketAddress> Resolve(const std::string& host, unsigned short port);
    // The address of a descriptor's peer or local end; empty when the call fails.
    static std::optional<SocketAddress> PeerOf(int fd);
    static std::optional<SocketAddress> LocalOf(int fd);

    std::string Dotted() const;
    unsigned short Port() const;

    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&m_addr); }
    socklen_t Size() const { return sizeof m_addr; }

  private:
    explicit SocketAddress(const sockaddr_in& addr) : m_addr(addr) {}
    sockaddr_in m_addr;
};

}  // namespace platform
