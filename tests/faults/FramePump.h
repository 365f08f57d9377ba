#pragma once
// Feeds the sequenced frames into a descriptor from a timer of the test's loop, a few per
// tick, never blocking: what the descriptor cannot take now waits for the next tick. Test
// thread only. The descriptor is the test's; the pump only writes to it.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/EventLoop.h"

namespace faulttest {

class FramePump {
  public:
    FramePump(platform::EventLoop& loop, std::chrono::milliseconds period, int framesPerTick);
    ~FramePump();
    FramePump(const FramePump&) = delete;
    FramePump& operator=(const FramePump&) = delete;

    // Starts writing into fd (non-blocking). A frame cut short by a detach is not resumed;
    // a write that fails for good detaches the pump and sets WriteFailed.
    void Attach(int fd);
    void Detach();

    std::uint32_t NextSeq() const { return m_nextSeq; }
    std::uint64_t BytesWritten() const { return m_bytes; }
    bool WriteFailed() const { return m_failed; }

  private:
    void Tick();
    ssize_t Write(const std::string& bytes) const;

    platform::EventLoop& m_loop;
    platform::EventLoop::TimerId m_timer = 0;
    const int m_framesPerTick;
    int m_fd = -1;
    std::string m_pending;  // the rest of the frame being written
    std::uint32_t m_nextSeq = 0;
    std::uint64_t m_bytes = 0;
    bool m_failed = false;
};

}  // namespace faulttest
