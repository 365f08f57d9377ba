#include "platform/LinkLimits.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace platform {

namespace {

void SetOption(int fd, int level, int name, int value) {
    // A socket that refuses an option keeps the system's default timing; the link still
    // works, so there is nothing a user could act on.
    ::setsockopt(fd, level, name, &value, sizeof value);
}

}  // namespace

void ApplyKeepAlive(int fd, const LinkLimits& limits) {
    SetOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(limits.keepAliveIdle.count()));
    SetOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(limits.keepAliveInterval.count()));
    SetOption(fd, IPPROTO_TCP, TCP_KEEPCNT, limits.keepAliveCount);
}

void ApplyLinkLimits(int fd, const LinkLimits& limits) {
    ApplyKeepAlive(fd, limits);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limits.userTimeout);
    SetOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(ms.count()));
}

}  // namespace platform
