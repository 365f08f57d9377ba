// The clients of the local output benchmark: --clients TCP clients of 127.0.0.1:--port, read
// by one epoll loop. Each parses the harness's stamped frames (message 4090, 1000 B: the
// sequence number, the CLOCK_MONOTONIC time the source sent its chunk and whether it is
// measured), checks their bytes and order, and keeps the latency of each measured frame:
// the time its last byte was read minus the stamp.
//
// Protocol with local.py: "ready" on standard output once every client has connected; a
// line (or the end) on standard input once the source has sent its last chunk, after which
// the clients read for at most --linger seconds more, or until every client has --expected
// measured frames. Then one line per client and one for all of them:
//   client MEASURED DAMAGED MISORDERED P50 P99 MAX
//   all COUNT P50 P99 MAX
// in milliseconds (nan without a frame).
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kFrameBytes = 1000;
constexpr std::size_t kPayloadBytes = kFrameBytes - 6;
constexpr std::size_t kStampBytes = 2 + 4 + 8 + 1;

std::int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::uint32_t Crc24q(const unsigned char* data, std::size_t size) {
    static const auto table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t crc = i << 16;
            for (int k = 0; k < 8; ++k) {
                crc <<= 1;
                if (crc & 0x1000000) crc ^= 0x1864CFB;
            }
            t[i] = crc & 0xFFFFFF;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc = ((crc << 8) & 0xFFFFFF) ^ table[(crc >> 16) ^ data[i]];
    }
    return crc;
}

std::uint64_t BigEndian(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
    return value;
}

struct Client {
    int fd = -1;
    bool closed = false;
    std::string pending;
    bool started = false;
    std::uint32_t lastSequence = 0;
    std::uint64_t measured = 0, damaged = 0, misordered = 0;
    std::vector<double> latencies;  // ms

    void Parse(std::int64_t now) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(pending.data());
        std::size_t pos = 0;
        for (;;) {
            const std::size_t start = pending.find('\xd3', pos);
            if (start == std::string::npos) {
                pos = pending.size();
                break;
            }
            if (start > pos && started) ++damaged;  // bytes between frames
            if (pending.size() - start < kFrameBytes) {
                pos = start;
                break;
            }
            const unsigned char* frame = bytes + start;
            pos = start + kFrameBytes;
            const unsigned char* body = frame + 3;
            const bool ours =
                frame[1] == (kPayloadBytes >> 8) && frame[2] == (kPayloadBytes & 0xFF) &&
                body[0] == 0xFF && body[1] == 0xA0 &&
                Crc24q(frame, kFrameBytes - 3) == BigEndian(frame + kFrameBytes - 3, 3);
            if (!ours) {
                ++damaged;
                continue;
            }
            const auto sequence = static_cast<std::uint32_t>(BigEndian(body + 2, 4));
            const auto sentNs = static_cast<std::int64_t>(BigEndian(body + 6, 8));
            if (started && sequence != lastSequence + 1) ++misordered;
            started = true;
            lastSequence = sequence;
            if (body[kStampBytes - 1]) {
                ++measured;
                latencies.push_back(double(now - sentNs) / 1e6);
            }
        }
        pending.erase(0, pos);
    }
};

// As the harness computes it: the value at rank round(p% of n), 1-based.
double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return std::nan("");
    const long n = long(sorted.size());
    const long index = std::min(n - 1, std::max(0L, std::lround(p / 100.0 * double(n)) - 1));
    return sorted[std::size_t(index)];
}

const char* Arg(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int port = std::atoi(Arg(argc, argv, "--port", "0"));
    const int count = std::atoi(Arg(argc, argv, "--clients", "1"));
    const std::uint64_t expected = std::strtoull(Arg(argc, argv, "--expected", "0"), nullptr, 10);
    const double gapMs = std::atof(Arg(argc, argv, "--gap-ms", "5"));
    const double lingerS = std::atof(Arg(argc, argv, "--linger", "10"));
    if (port <= 0 || count <= 0) {
        std::fprintf(stderr,
                     "usage: %s --port P --clients N --expected E [--gap-ms G] [--linger S]\n",
                     argv[0]);
        return 2;
    }
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    std::vector<Client> clients(static_cast<std::size_t>(count));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // One after the other, a gap apart: a crowd connecting at once overflows the server's
    // backlog and leaves some half-open.
    for (std::size_t i = 0; i < clients.size(); ++i) {
        Client& client = clients[i];
        client.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // At most 1 s each: a server that never accepts (its backlog full) must not hold the
        // run for the kernel's minutes of retries.
        if (connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            pollfd wait{client.fd, POLLOUT, 0};
            int error = errno;
            socklen_t size = sizeof error;
            if (error != EINPROGRESS || poll(&wait, 1, 1000) != 1 ||
                getsockopt(client.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
                client.closed = true;
                continue;
            }
        }
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = i;
        epoll_ctl(epoll, EPOLL_CTL_ADD, client.fd, &event);
        if (gapMs > 0) {
            const timespec gap{0, long(gapMs * 1e6)};
            nanosleep(&gap, nullptr);
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    epoll_event input{};
    input.events = EPOLLIN;
    input.data.u64 = ~std::uint64_t(0);
    epoll_ctl(epoll, EPOLL_CTL_ADD, STDIN_FILENO, &input);

    std::int64_t end = 0;  // set once the source is done
    std::vector<char> buffer(1 << 18);
    std::vector<epoll_event> events(256);
    for (;;) {
        if (end != 0) {
            if (NowNs() > end) break;
            bool all = true;
            for (const Client& c : clients) all = all && (c.closed || c.measured >= expected);
            if (all) break;
        }
        const int n = epoll_wait(epoll, events.data(), int(events.size()), 100);
        for (int k = 0; k < n; ++k) {
            if (events[k].data.u64 == ~std::uint64_t(0)) {
                char line[64];
                (void)!read(STDIN_FILENO, line, sizeof line);
                epoll_ctl(epoll, EPOLL_CTL_DEL, STDIN_FILENO, nullptr);
                end = NowNs() + std::int64_t(lingerS * 1e9);
                continue;
            }
            Client& client = clients[events[k].data.u64];
            const ssize_t got = recv(client.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got <= 0) {
                client.closed = true;
                epoll_ctl(epoll, EPOLL_CTL_DEL, client.fd, nullptr);
                continue;
            }
            const std::int64_t now = NowNs();
            client.pending.append(buffer.data(), std::size_t(got));
            client.Parse(now);
        }
    }
    std::vector<double> every;
    for (Client& c : clients) {
        std::sort(c.latencies.begin(), c.latencies.end());
        std::printf("client %llu %llu %llu %.3f %.3f %.3f\n", (unsigned long long)c.measured,
                    (unsigned long long)c.damaged, (unsigned long long)c.misordered,
                    Percentile(c.latencies, 50), Percentile(c.latencies, 99),
                    c.latencies.empty() ? std::nan("") : c.latencies.back());
        every.insert(every.end(), c.latencies.begin(), c.latencies.end());
        close(c.fd);
    }
    std::sort(every.begin(), every.end());
    std::printf("all %zu %.3f %.3f %.3f\n", every.size(), Percentile(every, 50),
                Percentile(every, 99), every.empty() ? std::nan("") : every.back());
    return 0;
}
