/*
 * Connects a TCP socket to a host name or address and reports how the attempt ended. Addresses
 * come from a resolver installed for tests, or else from getaddrinfo. They are reordered so the
 * two families alternate, then tried by staggered non-blocking connects. A new attempt starts when
 * none is pending, when the last one has been silent for kAttemptDelay, or at once after one
 * fails. Every pending attempt and an optional cancel descriptor are polled together until one
 * connects, all fail, the deadline passes or cancellation arrives. UnusableAddressText turns a few
 * connect errors into translated messages.
 */
#include "platform/Connector.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/Translate.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex& ResolverMutex() {
    static std::mutex mutex;
    return mutex;
}

Resolver& TestResolver() {
    static Resolver resolver;
    return resolver;
}

std::vector<SocketAddress> SystemResolve(const std::string& host, unsigned short port) {
    std::vector<SocketAddress> addresses;
    // An empty host gives no addresses, which ConnectToHost reports as kLookupFailed.
    if (host.empty()) return addresses;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return addresses;
    }
    // The list is freed on every return after this point.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // Entries SocketAddress::From cannot convert are skipped. The port is set on each entry
        // because getaddrinfo was given no service.
        if (auto address = SocketAddress::From(entry->ai_addr, entry->ai_addrlen)) {
            address->SetPort(port);
            addresses.push_back(*address);
        }
    }
    return addresses;
}

int PendingError(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

struct Attempt {
    UniqueFd fd;
    std::size_t index;
};

}  // namespace

std::vector<SocketAddress> ResolveAll(const std::string& host, unsigned short port) {
    Resolver resolver;
    {
        const std::lock_guard lock(ResolverMutex());
        // The resolver is copied under the lock and called after it is released. A concurrent
        // SetResolverForTests then cannot change a lookup already under way.
        resolver = TestResolver();
    }
    return resolver ? resolver(host, port) : SystemResolve(host, port);
}

void SetResolverForTests(Resolver resolver) {
    const std::lock_guard lock(ResolverMutex());
    TestResolver() = std::move(resolver);
}

// The first address's family leads, and the order within each family is kept. For example, [A4,
// B4, C6] becomes [A4, C6, B4].
std::vector<SocketAddress> InterleaveFamilies(const std::vector<SocketAddress>& addresses) {
    if (addresses.empty()) return {};
    const int first = addresses.front().Family();
    std::vector<SocketAddress> preferred;
    std::vector<SocketAddress> other;
    for (const SocketAddress& address : addresses) {
        (address.Family() == first ? preferred : other).push_back(address);
    }
    std::vector<SocketAddress> ordered;
    ordered.reserve(addresses.size());
    for (std::size_t i = 0; i < preferred.size() || i < other.size(); ++i) {
        if (i < preferred.size()) ordered.push_back(preferred[i]);
        if (i < other.size()) ordered.push_back(other[i]);
    }
    return ordered;
}

std::string UnusableAddressText(int error) {
    switch (error) {
        case EAFNOSUPPORT:
            return Tr("本机不支持该地址类型");
        case ENETUNREACH:
            return Tr("网络不可达");
        case EHOSTUNREACH:
            return Tr("主机不可达");
        case EADDRNOTAVAIL:
            return Tr("本机没有可用的地址");
        case EINVAL:
            return Tr("该地址不能用于连接");
        default:
            return "";
    }
}

ConnectResult ConnectToHost(const std::string& host, unsigned short port,
                            std::chrono::milliseconds limit, int cancelFd,
                            const std::function<void(int fd)>& prepare) {
    const auto deadline = Clock::now() + limit;
    ConnectResult result;
    const std::vector<SocketAddress> addresses = InterleaveFamilies(ResolveAll(host, port));
    if (addresses.empty()) {
        result.status = ConnectStatus::kLookupFailed;
        result.error = EHOSTUNREACH;
        return result;
    }
    const auto connected = [&](UniqueFd fd, std::size_t index) {
        result.status = ConnectStatus::kConnected;
        result.fd = std::move(fd);
        result.address = addresses[index];
        result.error = 0;
        return std::move(result);
    };
    std::vector<Attempt> pending;
    std::size_t next = 0;
    auto nextStart = Clock::now();
    // Overwritten by each failed socket, connect or SO_ERROR, so the last failure is the one
    // reported.
    int lastError = ECONNREFUSED;
    for (;;) {
        // Start the next address when nothing is on its way or the last one keeps silent.
        while (next < addresses.size() && (pending.empty() || Clock::now() >= nextStart) &&
               Clock::now() < deadline) {
            const std::size_t index = next++;
            const SocketAddress& address = addresses[index];
            UniqueFd fd(::socket(address.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                 IPPROTO_TCP));
            if (!fd.Valid()) {
                lastError = errno;  // a family this computer cannot use: the next address
                continue;
            }
            if (prepare) prepare(fd.Get());
            // A connect that completes at once returns without polling.
            if (::connect(fd.Get(), address.Get(), address.Size()) == 0) {
                return connected(std::move(fd), index);
            }
            // EINTR on a non-blocking connect leaves the connection going on, so it is polled like
            // EINPROGRESS.
            if (errno != EINPROGRESS && errno != EINTR) {
                lastError = errno;
                continue;
            }
            pending.push_back({std::move(fd), index});
            nextStart = Clock::now() + kAttemptDelay;
            // Only one attempt starts per pass; the poll below then waits up to kAttemptDelay
            // before the next.
            break;
        }
        const auto now = Clock::now();
        if (pending.empty() && (next >= addresses.size() || now >= deadline)) {
            // With nothing pending, the result is a timeout only if addresses were left unstarted;
            // otherwise the last error is reported.
            result.status = now >= deadline && next < addresses.size() ? ConnectStatus::kTimedOut
                                                                       : ConnectStatus::kFailed;
            result.error = result.status == ConnectStatus::kTimedOut ? ETIMEDOUT : lastError;
            return result;
        }
        if (now >= deadline) {
            result.status = ConnectStatus::kTimedOut;
            result.error = ETIMEDOUT;
            return result;
        }
        auto wake = deadline;
        if (next < addresses.size() && nextStart < wake) wake = nextStart;
        // Rounding up keeps a wait of less than 1 ms from becoming a zero-timeout spin. For
        // example, 0.4 ms left becomes 1 ms.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now);
        std::vector<pollfd> fds;
        for (const Attempt& attempt : pending) fds.push_back({attempt.fd.Get(), POLLOUT, 0});
        // The cancel entry goes last, so fds[i] matches pending[i] for every attempt.
        fds.push_back({cancelFd, POLLIN, 0});  // a negative descriptor is left alone by poll
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
        if (n < 0) {
            if (errno == EINTR) continue;
            result.status = ConnectStatus::kFailed;
            result.error = errno;
            return result;
        }
        // Any event on the cancel descriptor ends the attempt, even while a connect is in flight.
        if (fds.back().revents != 0) {
            result.status = ConnectStatus::kCancelled;
            result.error = ECANCELED;
            return result;
        }
        bool failed = false;
        // Walking backwards lets erase remove an entry without shifting those not yet visited.
        for (std::size_t i = pending.size(); i-- > 0;) {
            if (fds[i].revents == 0) continue;
            // Writability alone does not mean success; SO_ERROR tells a completed connect (0) from
            // a refused or failed one.
            const int error = PendingError(pending[i].fd.Get());
            if (error == 0) return connected(std::move(pending[i].fd), pending[i].index);
            lastError = error;
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
            failed = true;
        }
        // An address that refused gives its turn to the next one at once.
        if (failed) nextStart = Clock::now();
    }
}

}  // namespace platform
