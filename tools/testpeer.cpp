// stelvane-testpeer: the local peers of the demo and the benchmarks.
//   source --listen PORT | --connect HOST:PORT  [--hz N] [--bytes N] [--seconds N]
//          [--stream bursts|station]
//       sends valid RTCM 3 frames to whoever is connected: bursts of about N bytes (the
//       default), or once a second what a four-system base station sends.
//   caster --listen PORT [--out FILE] [--seconds N]
//       accepts a SOURCE login, answers "ICY 200 OK", counts bytes and whole valid frames.
// Everything stays on the machine: the peers bind and connect to loopback only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>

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

int RunCaster(const std::map<std::string, std::string>& options) {
    const int listener = Listen(std::atoi(options.at("listen").c_str()));
    const int seconds = options.count("seconds") ? std::atoi(options.at("seconds").c_str()) : 0;
    const Clock::time_point end =
        seconds > 0 ? Clock::now() + std::chrono::seconds(seconds) : Clock::time_point{};
    std::ofstream out;
    if (options.count("out")) out.open(options.at("out"), std::ios::binary | std::ios::trunc);
    unsigned long long total = 0;
    FrameCounter counter;
    auto lastReport = Clock::now();
    while (!TimeUp(end)) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 500) <= 0) continue;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        std::string request;
        char buffer[65536];
        bool loggedIn = false;
        while (!TimeUp(end)) {
            pollfd c{fd, POLLIN, 0};
            if (::poll(&c, 1, 500) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            if (!loggedIn) {
                request.append(buffer, static_cast<std::size_t>(n));
                const auto endOfHead = request.find("\r\n\r\n");
                if (endOfHead == std::string::npos) continue;
                if (request.rfind("SOURCE ", 0) != 0) break;
                SendAll(fd, "ICY 200 OK\r\n");
                loggedIn = true;
                // The password stands before the mount point: print only the mount point.
                const std::string line = request.substr(0, request.find('\r'));
                const auto slash = line.find(" /");
                const std::string mount =
                    slash == std::string::npos
                        ? ""
                        : line.substr(slash + 2, line.find(' ', slash + 2) - slash - 2);
                std::fprintf(stderr, "caster: source logged in to mount point '%s'\n",
                             mount.c_str());
                const std::string rest = request.substr(endOfHead + 4);
                counter.Feed(rest.data(), rest.size());
                total += rest.size();
                if (out) out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
                continue;
            }
            counter.Feed(buffer, static_cast<std::size_t>(n));
            total += static_cast<unsigned long long>(n);
            if (out) out.write(buffer, n);
            if (Clock::now() - lastReport >= std::chrono::seconds(5)) {
                lastReport = Clock::now();
                std::fprintf(stderr, "caster: %llu bytes received, %llu valid RTCM 3 frames\n",
                             total, counter.Frames());
            }
        }
        ::close(fd);
        std::fprintf(stderr,
                     "caster: source left; %llu bytes, %llu valid frames, %llu bytes skipped\n",
                     total, counter.Frames(), counter.Skipped());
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
                 "       stelvane-testpeer caster --listen PORT [--out FILE] [--seconds N]\n");
    return 2;
}
