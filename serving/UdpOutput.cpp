/*
 * Sends the output's stream as UDP datagrams over one connected, non-blocking socket. Send passes
 * each chunk to DatagramPacker, which regroups the bytes into datagrams of at most kMaxDatagram
 * bytes. The packer holds back any RTCM 3 frame that the chunk cut off until a later chunk
 * completes it. Each datagram then goes out with one send, and a failed send is only counted.
 * OnTick turns those counts into at most one line a minute. Start must succeed before Send does
 * anything, and Stop drops both the socket and any held bytes.
 */
#include "serving/UdpOutput.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "serving/StreamServer.h"

namespace serving {

namespace {
constexpr std::uint8_t kPreamble = 0xd3;
constexpr std::size_t kFrameOverhead = 6;  // header and CRC
}  // namespace

std::vector<std::string> DatagramPacker::Add(std::span<const std::uint8_t> chunk) {
    // Held bytes come first, so a frame cut at the end of the last chunk is read whole now.
    std::string bytes = std::move(m_held);
    m_held.clear();
    bytes.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    std::vector<std::string> datagrams;
    std::string current;
    // Appends a piece to the datagram being built, first closing that datagram when the piece
    // would take it past kMaxDatagram; a piece is never split here, so a frame stays in one
    // datagram.
    const auto put = [&](std::string_view piece) {
        if (current.size() + piece.size() > kMaxDatagram) {
            datagrams.push_back(std::move(current));
            current.clear();
        }
        current += piece;
    };
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const auto byte = static_cast<std::uint8_t>(bytes[pos]);
        // A frame start is the preamble followed by a byte whose six high bits are zero; that
        // byte's low two bits and the next byte give a 10-bit payload length. For example, d3 00
        // 13 gives length 19 and a 25-byte frame with header and CRC.
        if (byte == kPreamble && pos + 1 < bytes.size() &&
            (static_cast<std::uint8_t>(bytes[pos + 1]) & 0xfc) == 0) {
            // With fewer than three header bytes, everything from pos on is held until more
            // arrive.
            if (pos + 3 > bytes.size()) break;
            const std::size_t length = ((static_cast<std::uint8_t>(bytes[pos + 1]) & 3u) << 8) |
                                       static_cast<std::uint8_t>(bytes[pos + 2]);
            const std::size_t frame = length + kFrameOverhead;
            if (pos + frame > bytes.size()) break;  // the rest comes with the next chunk
            put(std::string_view(bytes).substr(pos, frame));
            pos += frame;
            continue;
        }
        // A preamble as the very last byte cannot be judged yet, so it is held too.
        if (byte == kPreamble && pos + 1 == bytes.size()) break;
        // Bytes outside frames go as they come, cut only by the size limit.
        std::size_t end = bytes.find(static_cast<char>(kPreamble), pos + 1);
        // Searching from pos + 1 lets a preamble that failed the frame test go out as plain data
        // instead of being tested again without end.
        if (end == std::string::npos) end = bytes.size();
        for (std::size_t at = pos; at < end;) {
            const std::size_t room = kMaxDatagram - current.size();
            // When the datagram is exactly full, room is 0; taking a full kMaxDatagram then makes
            // put close it and start the next one.
            const std::size_t take = std::min(room == 0 ? kMaxDatagram : room, end - at);
            put(std::string_view(bytes).substr(at, take));
            at += take;
        }
        pos = end;
    }
    // Whatever a break left from pos on is held; after a full pass pos equals the size and nothing
    // is held.
    m_held = bytes.substr(pos);
    // The last, partly filled datagram goes out now rather than waiting, so datagrams are often
    // smaller than the limit.
    if (!current.empty()) datagrams.push_back(std::move(current));
    return datagrams;
}

UdpOutput::UdpOutput(std::string name, std::string target)
    : LocalOutput(std::move(name)), m_target(std::move(target)) {}

bool UdpOutput::Start() {
    // Stopping first means a restart drops the old socket and any held frame bytes.
    Stop();
    const auto endpoint = ParseEndpoint(m_target);
    // Port 0 is refused, since a datagram needs a real destination port.
    if (!endpoint || endpoint->port == 0) {
        Say("cannot send to " + m_target + ": not ADDRESS:PORT");
        return false;
    }
    sockaddr_storage addr{};
    socklen_t size = 0;
    // An address holding a colon is taken as the IPv6 form; inet_pton's result is not looked at,
    // as ParseEndpoint already rejected malformed text.
    if (endpoint->address.find(':') != std::string::npos) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(addr);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(endpoint->port);
        inet_pton(AF_INET6, endpoint->address.c_str(), &v6.sin6_addr);
        size = sizeof v6;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(addr);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(endpoint->port);
        inet_pton(AF_INET, endpoint->address.c_str(), &v4.sin_addr);
        size = sizeof v4;
    }
    platform::UniqueFd fd(::socket(addr.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int on = 1;
    // A broadcast address needs leave to send; a unicast one does not mind it.
    if (fd.Valid()) setsockopt(fd.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Connected: the kernel checks the address once, and each datagram is one send.
    if (!fd.Valid() || ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), size) != 0) {
        Say("cannot send to " + m_target + ": " + std::strerror(errno));
        return false;
    }
    m_fd = std::move(fd);
    Say("sending to " + m_target);
    return true;
}

void UdpOutput::Stop() {
    m_fd.Reset();
    m_packer = {};
}

void UdpOutput::Send(std::span<const std::uint8_t> chunk, Clock::time_point /*now*/) {
    // Before a successful Start, or after Stop, chunks are discarded without being packed.
    if (!m_fd.Valid()) return;
    for (const auto& datagram : m_packer.Add(chunk)) {
        // A receiver that is not there yet (ECONNREFUSED) or a full socket loses this one.
        if (::send(m_fd.Get(), datagram.data(), datagram.size(), MSG_DONTWAIT) < 0) ++m_dropped;
    }
}

void UdpOutput::OnTick(Clock::time_point now) {
    // Losses are said once a minute while they go on.
    if (m_dropped == m_droppedSaid || now - m_lastSaid < std::chrono::minutes(1)) return;
    // m_lastSaid starts at the clock's epoch, so the first losses are reported on the first tick
    // after them; later ones wait at least a minute.
    Say(std::to_string(m_dropped - m_droppedSaid) + " datagrams not sent");
    m_droppedSaid = m_dropped;
    m_lastSaid = now;
}

}  // namespace serving
