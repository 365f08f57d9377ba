#pragma once
// SerialOutput: the stream written to a serial port, for a radio modem that carries it to
// rovers in the field. The line takes bytes at its own pace; when it is slower than the
// stream, the oldest waiting RTCM 3 frames are dropped whole (a frame partly written is
// always finished), counted, and said once a minute while it lasts. A port that goes away
// (a USB adapter pulled) is tried again every tick and reopened when it comes back, with a
// line each time. Writes never wait: the port is watched for room on the thread's loop.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>

#include "platform/EventLoop.h"
#include "platform/SerialDevice.h"
#include "serving/FrameStarts.h"
#include "serving/LocalOutput.h"

namespace serving {

// Cuts a stream that starts at a frame start into pieces that may be dropped on their own:
// whole RTCM 3 frames, and runs of other bytes of at most kMaxRun. Pure.
class FrameSplitter {
  public:
    static constexpr std::size_t kMaxRun = 1024;

    // The pieces this chunk completes; the start of a frame the chunk cut waits.
    std::deque<std::string> Add(std::span<const std::uint8_t> chunk);

  private:
    std::string m_held;
};

class SerialOutput final : public LocalOutput {
  public:
    // What waits may never be less than this, so a frame of the largest size always fits.
    static constexpr std::size_t kMinQueue = 2048;

    // port: a port name as the input shows them (COM33) or a device path.
    SerialOutput(std::string name, std::string port, int baud);
    ~SerialOutput() override;

    bool Start() override;
    void Stop() override;
    void Send(std::span<const std::uint8_t> chunk, Clock::time_point now) override;
    void OnTick(Clock::time_point now) override;
    std::size_t ClientCount() const override { return m_device ? 1 : 0; }

    std::uint64_t DroppedFrames() const { return m_droppedFrames; }
    std::uint64_t DroppedBytes() const { return m_droppedBytes; }
    // Bytes handed over and not yet taken by the line.
    std::size_t Waiting() const { return m_queued; }
    // The bytes allowed to wait: about one second of the line, at least kMinQueue.
    std::size_t QueueLimit() const;

    // The device of a port name (COM33 through the port table); another text is a path.
    static std::string DevicePathOf(const std::string& port);

  private:
    bool Open();
    void Lose(const std::string& why);
    void Flush();
    void WatchForRoom(bool want);

    std::string m_port;
    int m_baud;
    platform::EventLoop* m_loop = nullptr;
    std::unique_ptr<platform::SerialDevice> m_device;
    platform::EventLoop::WatchId m_watch = 0;
    bool m_watchingRoom = false;
    bool m_started = false;
    bool m_lost = false;

    FrameStarts m_starts;
    bool m_joined = false;
    FrameSplitter m_splitter;
    std::deque<std::string> m_queue;
    std::size_t m_queued = 0;     // bytes waiting, the written part of the front excluded
    std::size_t m_frontSent = 0;  // bytes of the front piece already written

    std::uint64_t m_droppedFrames = 0;
    std::uint64_t m_droppedBytes = 0;
    std::uint64_t m_droppedSaid = 0;
    std::uint64_t m_droppedBytesSaid = 0;
    Clock::time_point m_lastSaid{};
};

}  // namespace serving
