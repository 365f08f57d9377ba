// Datagrams of whole frames within the size limit, and the stream over loopback UDP to an
// IPv4 and an IPv6 receiver, byte-exact.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "serving/UdpOutput.h"
#include "tools/Rtcm3Messages.h"

namespace {

using serving::DatagramPacker;

std::span<const std::uint8_t> Bytes(const std::string& s) {
    // Views the string's bytes without copying, so the span is only valid while s lives; each
    // caller uses it within the same full expression.
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string Frame(std::size_t payload) {
    // Builds an RTCM 3 frame around payload bytes of 0x05. Its size is the payload plus 6 (3
    // header bytes and 3 CRC bytes), so Frame(94) is 100 bytes and Frame(1023), the largest 10-bit
    // length, is 1029.
    return tools::FrameRtcm3(std::string(payload, '\x05'));
}

// The frame sizes of a datagram made of whole frames; empty when it is not.
std::vector<std::size_t> FramesOf(const std::string& datagram) {
    std::vector<std::size_t> sizes;
    for (std::size_t pos = 0; pos < datagram.size();) {
        // A frame must start with 0xd3 and have its whole 3-byte header inside the datagram, or
        // the datagram does not count as whole frames.
        if (pos + 3 > datagram.size() || static_cast<std::uint8_t>(datagram[pos]) != 0xd3)
            return {};
        // The length is the low 2 bits of the second byte and the 8 bits of the third, plus 6 for
        // header and CRC. For example, bytes d3 00 5e give 0x5e + 6 = 100.
        const std::size_t size = (((static_cast<std::uint8_t>(datagram[pos + 1]) & 3u) << 8) |
                                  static_cast<std::uint8_t>(datagram[pos + 2])) +
                                 6;
        // A frame that runs past the end means the datagram was cut inside a frame, which also
        // yields an empty result.
        if (pos + size > datagram.size()) return {};
        sizes.push_back(size);
        pos += size;
    }
    return sizes;
}

TEST(DatagramPacker, CutsAtFramesWithinTheLimit) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::vector<std::size_t>> frames;  // per datagram, over all chunks
    };
    // These cases hold for a limit of at least 1200 bytes, since two 600-byte frames share one
    // datagram, and below 1800, since three do not.
    const std::string f100 = Frame(94), f600 = Frame(594), f1029 = Frame(1023);
    const Case cases[] = {
        {"small frames share a datagram", {f100 + f100 + f100}, {{100, 100, 100}}},
        {"a frame that does not fit starts the next", {f600 + f600 + f600}, {{600, 600}, {600}}},
        {"the largest frame alone", {f1029 + f1029}, {{1029}, {1029}}},
        {"a frame cut by the chunk waits for its end",
         {f100 + f600.substr(0, 10), f600.substr(10)},
         {{100}, {600}}},
        {"a cut inside the header", {f100.substr(0, 2), f100.substr(2)}, {{100}}},
    };
    for (const Case& c : cases) {
        // A fresh packer for each case, so bytes held from one case never reach the next.
        DatagramPacker packer;
        std::vector<std::vector<std::size_t>> frames;
        for (const auto& chunk : c.chunks) {
            // Add returns only the datagrams that this chunk completes. A frame cut by the chunk's
            // end stays in the packer until the next chunk brings its rest, even when the cut
            // falls inside the 3-byte header.
            for (const auto& datagram : packer.Add(Bytes(chunk))) {
                EXPECT_LE(datagram.size(), DatagramPacker::kMaxDatagram) << c.name;
                frames.push_back(FramesOf(datagram));
            }
        }
        EXPECT_EQ(frames, c.frames) << c.name;
    }
}

TEST(DatagramPacker, BytesOutsideFramesGoInPiecesOfTheLimit) {
    DatagramPacker packer;
    const std::string raw(3000, 'x');
    // Bytes without a frame header are not held back waiting for a frame end. They are sent in
    // order in pieces no larger than the limit.
    const auto datagrams = packer.Add(Bytes(raw));
    std::string joined;
    for (const auto& d : datagrams) {
        EXPECT_LE(d.size(), DatagramPacker::kMaxDatagram);
        joined += d;
    }
    EXPECT_EQ(joined, raw);
    // Splitting 3000 bytes into exactly three pieces needs a limit of 1000 to 1499. Together with
    // the frame cases, this pins the limit to 1200–1499.
    EXPECT_EQ(datagrams.size(), 3u);
}

TEST(UdpOutput, ReceiversGetTheStreamByteExact) {
    std::string stream;
    // The % binds before + 20, so payloads run from 20 to 919 bytes; for example, i = 150 gives
    // 1050 % 900 + 20 = 170.
    for (int i = 0; i < 200; ++i) stream += Frame(static_cast<std::size_t>(20 + i * 7 % 900));
    for (const bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
        platform::UniqueFd receiver(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0));
        const int big = 4 * 1024 * 1024;
        // 4 MiB of receive buffer, so the kernel does not drop datagrams that queue up while the
        // whole stream is sent before any is read.
        setsockopt(receiver.Get(), SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        // The port is left at zero so bind picks a free one, which getsockname then writes back
        // into addr.
        sockaddr_storage addr{};
        socklen_t size = ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        if (ipv6) {
            reinterpret_cast<sockaddr_in6&>(addr).sin6_family = AF_INET6;
            reinterpret_cast<sockaddr_in6&>(addr).sin6_addr = in6addr_loopback;
        } else {
            reinterpret_cast<sockaddr_in&>(addr).sin_family = AF_INET;
            reinterpret_cast<sockaddr_in&>(addr).sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        ASSERT_EQ(::bind(receiver.Get(), reinterpret_cast<sockaddr*>(&addr), size), 0);
        ASSERT_EQ(::getsockname(receiver.Get(), reinterpret_cast<sockaddr*>(&addr), &size), 0);
        const auto port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(addr).sin6_port
                                     : reinterpret_cast<sockaddr_in&>(addr).sin_port);
        serving::UdpOutput output("udp", (ipv6 ? "[::1]:" : "127.0.0.1:") + std::to_string(port));
        ASSERT_TRUE(output.Start());
        // 333-byte chunks cut most frames, so every datagram that still arrives as whole frames
        // shows that the packer held the cut part back.
        for (std::size_t pos = 0; pos < stream.size(); pos += 333) {
            // Paced like a stream, so that the receiver's buffer is never the question.
            output.Send(Bytes(stream.substr(pos, 333)), serving::Clock::now());
        }
        std::string received;
        char buffer[2048];
        pollfd p{receiver.Get(), POLLIN, 0};
        // Reads until the whole stream has arrived or two seconds pass without a datagram. The
        // 2048-byte buffer holds any datagram within the limit.
        while (received.size() < stream.size() && ::poll(&p, 1, 2000) == 1) {
            const ssize_t n = ::recv(receiver.Get(), buffer, sizeof buffer, 0);
            ASSERT_GT(n, 0);
            const std::string datagram(buffer, static_cast<std::size_t>(n));
            EXPECT_FALSE(FramesOf(datagram).empty()) << "whole frames only";
            received += datagram;
        }
        // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch is reported without printing both
        // streams.
        EXPECT_TRUE(received == stream);
        // The sender also counts no datagram as dropped.
        EXPECT_EQ(output.DroppedDatagrams(), 0u);
    }
}

}  // namespace
