#pragma once
// Where the console listens: the Listen text of StelvaneExtra.cfg, ADDRESS:PORT with a
// numeric IPv4 address or a bracketed IPv6 one ("127.0.0.1:8421", "[::1]:8421"). Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace web {

struct ListenAddress {
    bool ipv6 = false;
    std::string address;  // without brackets, as written
    std::uint16_t port = 0;

    // 127.0.0.0/8, ::1 or an IPv4-mapped 127.x address: only this computer can connect.
    bool IsLoopback() const;
};

// Empty optional when text is not ADDRESS:PORT with a port from 1 to 65535 (host names
// are not taken: what is bound must be what the file says).
std::optional<ListenAddress> ParseListenAddress(std::string_view text);

// Why the console must stay off for this Listen text, as one line for the service's log;
// empty when it may listen there. An address other computers reach needs a password.
std::string ListenRefusal(std::string_view text, bool passwordSet);

}  // namespace web
