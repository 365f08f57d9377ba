#pragma once
// UdpOutput: the stream as datagrams to one address (a broadcast or multicast address works:
// the socket may broadcast, and multicast stays on the local network). Each datagram holds
// at most kMaxDatagram bytes and, in an RTCM 3 stream, whole frames only: the end of a frame
// that a chunk cuts waits for the next chunk. Nothing waits for the network: a datagram the
// socket cannot take now is dropped and counted.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "serving/LocalOutput.h"

namespace serving {

// Cuts a stream into datagrams; pure.
class DatagramPacker {
  public:
    static constexpr std::size_t kMaxDatagram = 1400;

    // The datagrams this chunk completes.
    std::vector<std::string> Add(std::span<const std::uint8_t> chunk);

  private:
    std::string m_held;  // the start of a frame the chunk cut (at most one frame)
};

class UdpOutput final : public LocalOutput {
  public:
    // target: ADDRESS:PORT, IPv4 or a bracketed IPv6 address.
    UdpOutput(std::string name, std::string target);

    bool Start() override;
    void Stop() override;
    void Send(std::span<const std::uint8_t> chunk, Clock::time_point now) override;
    void OnTick(Clock::time_point now) override;
    std::size_t ClientCount() const override { return 0; }

    std::uint64_t DroppedDatagrams() const { return m_dropped; }

  private:
    std::string m_target;
    platform::UniqueFd m_fd;
    DatagramPacker m_packer;
    std::uint64_t m_dropped = 0;
    std::uint64_t m_droppedSaid = 0;
    Clock::time_point m_lastSaid{};
};

}  // namespace serving
