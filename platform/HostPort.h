#pragma once
// Addresses as a user types them: a host name, a dotted IPv4 address or an IPv6 address,
// bare (2001:db8::1) or bracketed ([2001:db8::1]), and "host:port" where a port may follow
// ([2001:db8::1]:2101). Pure functions.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct HostPort {
    std::string host;  // without brackets
    std::optional<unsigned> port;
};

// The host of an address field: surrounding blanks and the brackets of an IPv6 address go.
std::string HostOfField(std::string_view text);

// "host", "host:port", "2001:db8::1" (a bare IPv6 address has no port) or "[v6]:port".
// Empty optional for an empty host, unbalanced brackets or a port outside 1..65535.
std::optional<HostPort> ParseHostPort(std::string_view text);

// The host as it stands before ":port": an IPv6 address in brackets, anything else as it is.
std::string HostForPort(std::string_view host);

// A numeric IPv4 or IPv6 address (no name to look up).
bool IsNumericAddress(std::string_view host);

// How a status text names a peer before ":port": a numeric host as HostForPort gives it, a
// name reached at an address as "name[address]", a name alone when no address is known.
std::string NamedAddress(std::string_view host, std::string_view address);

}  // namespace platform
