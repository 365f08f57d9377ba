#pragma once
// The one connect routine of every outgoing TCP connection: the name is looked up at each
// call (never remembered between attempts), and every address it has, IPv6 and IPv4, is
// tried within the one time limit. Addresses go in the resolver's order with the two
// families taking turns; a new attempt starts when the one before has failed or has had
// kAttemptDelay without an answer, and the first connection made wins ("Happy Eyeballs").
// Blocks the calling thread; any thread may call it.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/SocketAddress.h"
#include "platform/UniqueFd.h"

namespace platform {

inline constexpr std::chrono::milliseconds kAttemptDelay{250};

enum class ConnectStatus { kConnected, kLookupFailed, kFailed, kTimedOut, kCancelled };

struct ConnectResult {
    ConnectStatus status = ConnectStatus::kFailed;
    UniqueFd fd;                           // kConnected: the connection, non-blocking
    std::optional<SocketAddress> address;  // kConnected: the address it reached
    int error = 0;                         // otherwise: the errno of the last address tried
};

// Every address of host (a name or a numeric IPv4 or IPv6 address) in the resolver's order,
// on port; empty when it does not resolve.
using Resolver =
    std::function<std::vector<SocketAddress>(const std::string& host, unsigned short port)>;
std::vector<SocketAddress> ResolveAll(const std::string& host, unsigned short port);
// Tests: every later lookup asks this instead of the system; an empty one gives it back.
void SetResolverForTests(Resolver resolver);

// The reason an address cannot be used at all, from the error of a failed connect (a family
// this computer lacks, no route to it, an address no connection can go to), for the failure
// line; empty for every other failure (refused, silent), whose line names no reason.
std::string UnusableAddressText(int error);

// The order of the attempts: the families take turns, starting with the resolver's first
// address; within a family the resolver's order stays. Pure.
std::vector<SocketAddress> InterleaveFamilies(const std::vector<SocketAddress>& addresses);

// Connects to host:port within limit. prepare (optional) gets each new socket before its
// connect, for options. A readable cancelFd (>= 0) ends the wait at once with kCancelled.
ConnectResult ConnectToHost(const std::string& host, unsigned short port,
                            std::chrono::milliseconds limit, int cancelFd = -1,
                            const std::function<void(int fd)>& prepare = {});

}  // namespace platform
