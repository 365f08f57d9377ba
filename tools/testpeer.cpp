// stelvane-testpeer: the local peers of the demo and the benchmarks.
//   source --listen PORT | --connect HOST:PORT  [--hz N] [--bytes N] [--seconds N]
//          [--stream bursts|station]
//       sends valid RTCM 3 frames to whoever is connected: bursts of about N bytes (the
//       default), or once a second what a four-system base station sends.
//   caster --listen PORT [--mounts A,B,...] [--out FILE] [--seconds N]
//       takes sources on the mount points (default DEMO), each by a SOURCE login (answered
//       "ICY 200 OK") or a POST with a chunked stream (answered "HTTP/1.1 200 OK"), and
//       counts each mount point's bytes and whole valid frames; --out keeps the first one's.
// Everything stays on the machine: the peers bind and connect to loopback only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/ChunkedDecoder.h"
#include "tools/DemoStream.h"
#include "tools/Rtcm3Frames.h"

namespace {

using Clock = std::chrono::steady_clock;

std::map<std::string, std::string> ParseOptions(int argc, char** argv, int first) {
    std::map<std::string, std::string> options;
    for (int i = first; i < argc; ++i) {
        std::string key = argv[i];
        if (key.rfind("--", 0) != 0 || i + 1 >= argc) {
            std::fprintf(stderr, "stelvane-testpeer: unexpected argument '%s'\n", argv[i]);
            std::exit(2);
        }
        options[key.substr(2)] = argv[++i];
    }
    return options;
}

int Listen(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        std::perror("stelvane-testpeer: listen");
        std::exit(1);
    }
    return fd;
}

int Connect(const std::string& hostPort) {
    const auto colon = hostPort.rfind(':');
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(std::atoi(hostPort.c_str() + colon + 1)));
    if (::inet_pton(AF_INET, hostPort.substr(0, colon).c_str(), &addr.sin_addr) != 1) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool TimeUp(Clock::time_point end) {
    return end != Clock::time_point{} && Clock::now() >= end;
}

int RunSource(const std::map<std::string, std::string>& options) {
    const double hz = options.count("hz") ? std::atof(options.at("hz").c_str()) : 1.0;
    const std::size_t bytes = options.count("bytes") ? std::stoul(options.at("bytes")) : 3000;
    const int seconds = options.count("seconds") ? std::atoi(options.at("seconds").c_str()) : 0;
    const Clock::time_point end =
        seconds > 0 ? Clock::now() + std::chrono::seconds(seconds) : Clock::time_point{};
    const int listener =
        options.count("listen") ? Listen(std::atoi(options.at("listen").c_str())) : -1;
    const bool station = options.count("stream") && options.at("stream") == "station";
    if (options.count("stream") && !station && options.at("stream") != "bursts") {
        std::fprintf(stderr, "stelvane-testpeer source: --stream bursts or station\n");
        return 2;
    }
    const auto period =
        station
            ? Clock::duration(std::chrono::seconds(1))
            : std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
    std::uint32_t seed = 1;
    unsigned long long total = 0;
    while (!TimeUp(end)) {
        int fd = -1;
        if (listener >= 0) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 500) <= 0) continue;
            fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        } else {
            fd = Connect(options.at("connect"));
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                continue;
            }
        }
        if (station) {
            std::fprintf(stderr, "source: connected, sending a base station's stream\n");
        } else {
            std::fprintf(stderr, "source: connected, sending %zu bytes at %.1f Hz\n", bytes, hz);
        }
        auto next = Clock::now();
        long second = 0;
        while (!TimeUp(end)) {
            const std::string burst =
                station ? tools::MakeDemoStationSecond(std::chrono::system_clock::now(), second++)
                        : tools::MakeRtcm3Burst(bytes, seed++);
            if (!SendAll(fd, burst)) break;
            total += burst.size();
            next += period;
            std::this_thread::sleep_until(next);
        }
        ::close(fd);
        std::fprintf(stderr, "source: disconnected after %llu bytes in all\n", total);
    }
    return 0;
}

// Counts whole valid RTCM 3 frames in a stream that may arrive in any split.
class FrameCounter {
  public:
    void Feed(const char* data, std::size_t n) {
        m_pending.append(data, n);
        std::size_t pos = 0;
        while (m_pending.size() - pos >= 6) {
            if (static_cast<unsigned char>(m_pending[pos]) != 0xD3) {
                ++pos;
                ++m_skipped;
                continue;
            }
            const std::size_t length = ((static_cast<unsigned char>(m_pending[pos + 1]) & 3) << 8) |
                                       static_cast<unsigned char>(m_pending[pos + 2]);
            if (m_pending.size() - pos < length + 6) break;
            if (tools::IsValidRtcm3Frame(std::string_view(m_pending).substr(pos, length + 6))) {
                ++m_frames;
                pos += length + 6;
            } else {
                ++pos;
                ++m_skipped;
            }
        }
        m_pending.erase(0, pos);
    }
    unsigned long long Frames() const { return m_frames; }
    unsigned long long Skipped() const { return m_skipped; }

  private:
    std::string m_pending;
    unsigned long long m_frames = 0;
    unsigned long long m_skipped = 0;
};

// One source connected to the caster: its login, then its stream on one mount point.
struct SourceLink {
    int fd = -1;
    std::string head;
    bool loggedIn = false;
    bool chunked = false;  // a POST: the stream comes as HTTP chunks
    std::string mount;
    common::ChunkedDecoder decoder;
};

// The mount point of a login's first line: "SOURCE pass /MNT" or "POST /MNT HTTP/1.1".
std::string MountOf(const std::string& line) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) return "";
    const auto end = line.find(' ', slash);
    return line.substr(slash + 1, end == std::string::npos ? std::string::npos : end - slash - 1);
}

std::vector<std::string> SplitMounts(const std::string& list) {
    std::vector<std::string> mounts;
    std::size_t at = 0;
    while (at <= list.size()) {
        const auto comma = std::min(list.find(',', at), list.size());
        if (comma > at) mounts.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return mounts;
}

class DemoCaster {
  public:
    DemoCaster(std::vector<std::string> mounts, std::ofstream* out)
        : m_mounts(std::move(mounts)), m_out(out) {}

    void Accept(int listener) {
        SourceLink link;
        link.fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (link.fd >= 0) m_links.push_back(std::move(link));
    }

    void FillPoll(std::vector<pollfd>& fds) const {
        for (const SourceLink& link : m_links) fds.push_back({link.fd, POLLIN, 0});
    }

    // Reads what the sources sent; fds[i + first] belongs to the i-th link.
    void Serve(const std::vector<pollfd>& fds, std::size_t first) {
        const std::size_t count = m_links.size();
        for (std::size_t i = 0; i < count && first + i < fds.size(); ++i) {
            if (fds[first + i].revents) Read(m_links[i]);
        }
        for (auto it = m_links.begin(); it != m_links.end();) {
            if (it->fd >= 0) {
                ++it;
                continue;
            }
            it = m_links.erase(it);
        }
    }

    void Report() const {
        for (const auto& [mount, stats] : m_stats) {
            std::fprintf(stderr, "caster: %s: %llu bytes received, %llu valid RTCM 3 frames\n",
                         mount.c_str(), stats.bytes, stats.counter.Frames());
        }
    }

  private:
    struct MountStats {
        unsigned long long bytes = 0;
        FrameCounter counter;
    };

    void Read(SourceLink& link) {
        char buffer[65536];
        const ssize_t n = ::recv(link.fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            Drop(link);
            return;
        }
        if (link.loggedIn) {
            Take(link, std::string_view(buffer, static_cast<std::size_t>(n)));
            return;
        }
        link.head.append(buffer, static_cast<std::size_t>(n));
        const auto endOfHead = link.head.find("\r\n\r\n");
        if (endOfHead == std::string::npos) return;
        LogIn(link);
        if (!link.loggedIn) return;
        const std::string rest = link.head.substr(endOfHead + 4);
        Take(link, rest);
    }

    void LogIn(SourceLink& link) {
        const std::string line = link.head.substr(0, link.head.find('\r'));
        const bool post = line.rfind("POST ", 0) == 0;
        if (!post && line.rfind("SOURCE ", 0) != 0) {
            Drop(link);
            return;
        }
        const std::string mount = MountOf(line);
        const bool known = std::find(m_mounts.begin(), m_mounts.end(), mount) != m_mounts.end();
        const bool taken = std::any_of(m_links.begin(), m_links.end(), [&](const SourceLink& l) {
            return l.loggedIn && l.mount == mount;
        });
        if (!known || taken) {
            // As casters do: an unknown mount point and a second source are refused.
            SendAll(link.fd, post ? (known ? "HTTP/1.1 409 Conflict\r\n\r\n"
                                           : "HTTP/1.1 404 Not Found\r\n\r\n")
                                  : "ERROR - Bad Mountpoint\r\n");
            Drop(link);
            return;
        }
        SendAll(link.fd,
                post ? "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\n\r\n" : "ICY 200 OK\r\n");
        link.loggedIn = true;
        link.chunked = post;
        link.mount = mount;
        // The password stands before the mount point: print only the mount point.
        std::fprintf(stderr, "caster: source logged in to mount point '%s'%s\n", mount.c_str(),
                     post ? " (NTRIP 2.0)" : "");
    }

    void Take(SourceLink& link, std::string_view bytes) {
        std::string payload;
        if (link.chunked) {
            link.decoder.Feed(bytes, payload);
        } else {
            payload.assign(bytes);
        }
        MountStats& stats = m_stats[link.mount];
        stats.counter.Feed(payload.data(), payload.size());
        stats.bytes += payload.size();
        if (m_out && *m_out && link.mount == m_mounts.front()) {
            m_out->write(payload.data(), static_cast<std::streamsize>(payload.size()));
        }
    }

    void Drop(SourceLink& link) {
        if (link.loggedIn) {
            const MountStats& stats = m_stats[link.mount];
            std::fprintf(stderr,
                         "caster: source left %s; %llu bytes, %llu valid frames, %llu bytes "
                         "skipped\n",
                         link.mount.c_str(), stats.bytes, stats.counter.Frames(),
                         stats.counter.Skipped());
        }
        ::close(link.fd);
        link.fd = -1;
        link.loggedIn = false;
    }

    const std::vector<std::string> m_mounts;
    std::ofstream* m_out;
    std::vector<SourceLink> m_links;
    std::map<std::string, MountStats> m_stats;
};

int RunCaster(const std::map<std::string, std::string>& options) {
    const int listener = Listen(std::atoi(options.at("listen").c_str()));
    const int seconds = options.count("seconds") ? std::atoi(options.at("seconds").c_str()) : 0;
    const Clock::time_point end =
        seconds > 0 ? Clock::now() + std::chrono::seconds(seconds) : Clock::time_point{};
    std::ofstream out;
    if (options.count("out")) out.open(options.at("out"), std::ios::binary | std::ios::trunc);
    std::vector<std::string> mounts =
        SplitMounts(options.count("mounts") ? options.at("mounts") : "DEMO");
    if (mounts.empty()) mounts.push_back("DEMO");
    DemoCaster caster(std::move(mounts), options.count("out") ? &out : nullptr);
    auto lastReport = Clock::now();
    while (!TimeUp(end)) {
        std::vector<pollfd> fds = {{listener, POLLIN, 0}};
        caster.FillPoll(fds);
        if (::poll(fds.data(), fds.size(), 500) <= 0) continue;
        if (fds[0].revents) caster.Accept(listener);
        caster.Serve(fds, 1);
        if (Clock::now() - lastReport >= std::chrono::seconds(5)) {
            lastReport = Clock::now();
            caster.Report();
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "source") {
        const auto options = ParseOptions(argc, argv, 2);
        if (!options.count("listen") && !options.count("connect")) {
            std::fprintf(stderr,
                         "stelvane-testpeer source: --listen PORT or --connect HOST:PORT\n");
            return 2;
        }
        return RunSource(options);
    }
    if (mode == "caster") {
        const auto options = ParseOptions(argc, argv, 2);
        if (!options.count("listen")) {
            std::fprintf(stderr, "stelvane-testpeer caster: --listen PORT\n");
            return 2;
        }
        return RunCaster(options);
    }
    std::fprintf(stderr,
                 "usage: stelvane-testpeer source (--listen PORT | --connect HOST:PORT) [--hz N] "
                 "[--bytes N] [--seconds N] [--stream bursts|station]\n"
                 "       stelvane-testpeer caster --listen PORT [--mounts A,B,...] [--out FILE] "
                 "[--seconds N]\n");
    return 2;
}
