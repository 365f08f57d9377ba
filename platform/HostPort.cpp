/*
 * Parses and formats host and port text: blanks and tabs around it are trimmed, ports must lie
 * between 1 and 65535, and IPv6 addresses are put in brackets whenever a port may follow them.
 */
#include "platform/HostPort.h"

#include <arpa/inet.h>

#include <charconv>

namespace platform {

namespace {

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// from_chars takes digits only, with no sign or spaces; "080" gives 80, and "70000" parses but
// fails the range check.
std::optional<unsigned> ParsePort(std::string_view text) {
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

}  // namespace

std::string HostOfField(std::string_view text) {
    text = Trim(text);
    // Only a pair of brackets at both ends is removed: "[::1]" gives "::1".
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    return std::string(text);
}

std::optional<HostPort> ParseHostPort(std::string_view text) {
    text = Trim(text);
    HostPort result;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // close == 1 is "[]", a host with nothing in it.
        if (close == std::string_view::npos || close == 1) return std::nullopt;
        result.host = std::string(text.substr(1, close - 1));
        const std::string_view rest = text.substr(close + 1);
        if (rest.empty()) return result;
        if (rest.front() != ':') return std::nullopt;
        result.port = ParsePort(rest.substr(1));
        if (!result.port) return std::nullopt;
        return result;
    }
    // A bracket anywhere but at the start, as in "a]b", is rejected.
    if (text.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    const auto colon = text.find(':');
    // Example: "fe80::1" becomes the whole host with no port, while "relay:7300" has one colon and
    // splits into host and port.
    if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos) {
        // Two colons or more: an IPv6 address, which takes a port only in brackets.
        result.host = std::string(text);
        return result;
    }
    result.host = std::string(text.substr(0, colon));
    // Text such as ":80" has no host and is rejected.
    if (result.host.empty()) return std::nullopt;
    if (colon == std::string_view::npos) return result;
    result.port = ParsePort(text.substr(colon + 1));
    if (!result.port) return std::nullopt;
    return result;
}

std::string HostForPort(std::string_view host) {
    // Any colon marks an IPv6 address, so "::1" becomes "[::1]".
    if (host.find(':') == std::string_view::npos) return std::string(host);
    return "[" + std::string(host) + "]";
}

bool IsNumericAddress(std::string_view host) {
    const std::string text(host);
    in6_addr v6{};
    in_addr v4{};
    return ::inet_pton(AF_INET6, text.c_str(), &v6) == 1 ||
           ::inet_pton(AF_INET, text.c_str(), &v4) == 1;
}

std::string NamedAddress(std::string_view host, std::string_view address) {
    if (address.empty() || IsNumericAddress(host)) return HostForPort(host);
    return std::string(host) + "[" + std::string(address) + "]";
}

}  // namespace platform
