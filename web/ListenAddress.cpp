/*
 * Parses and judges the console's Listen text: ParseListenAddress splits off the port, strips IPv6
 * brackets and checks the address with inet_pton; IsLoopback says whether only this computer can
 * connect; ListenRefusal turns both into a log line, or an empty string.
 */
#include "web/ListenAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

namespace web {

namespace {

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // The whole text must be the number: an empty text, 0, 65536 and "84x" are all refused.
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value == 0 ||
        value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

bool ListenAddress::IsLoopback() const {
    if (!ipv6) {
        in_addr v4{};
        return ::inet_pton(AF_INET, address.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1) return false;
    // Byte 12 of an IPv4-mapped address is the IPv4 address's first octet, as in ::ffff:127.0.0.1.
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
    // The last colon, since an IPv6 address holds its own: "[::1]:8421" gives host "[::1]" and
    // port 8421, while "::1:8421" without brackets leaves host "::1", which is then read as IPv4
    // and refused.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint16_t> port = ParsePort(text.substr(colon + 1));
    std::string_view host = text.substr(0, colon);
    if (!port) return std::nullopt;

    ListenAddress listen;
    listen.port = *port;
    listen.ipv6 = host.starts_with('[');
    if (listen.ipv6) {
        if (host.size() < 2 || !host.ends_with(']')) return std::nullopt;
        host = host.substr(1, host.size() - 2);
    }
    listen.address = std::string(host);
    in6_addr bytes{};  // large enough for either family
    if (::inet_pton(listen.ipv6 ? AF_INET6 : AF_INET, listen.address.c_str(), &bytes) != 1) {
        return std::nullopt;
    }
    return listen;
}

std::string ListenRefusal(std::string_view text, bool passwordSet) {
    const std::string quoted = "\"" + std::string(text) + "\"";
    const std::optional<ListenAddress> listen = ParseListenAddress(text);
    if (!listen) {
        return "web console off: Listen " + quoted +
               " is not ADDRESS:PORT (such as 127.0.0.1:8421 or [::1]:8421)";
    }
    if (!listen->IsLoopback() && !passwordSet) {
        return "web console off: Listen " + quoted +
               " is reachable from other computers, and no console password is set";
    }
    return {};
}

}  // namespace web
