#pragma once
// A bounded byte queue between the thread that drains a serial device and the thread that
// hands its bytes on. It stands in for the large input queue a serial driver keeps, so bytes
// keep leaving the device's small kernel buffer while the consumer waits for the window.
// Thread-safe: one producer and one consumer on any threads. Nothing is ever overwritten;
// the producer takes only the room there is.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace platform {

class SerialInputQueue {
  public:
    explicit SerialInputQueue(std::size_t capacity);
    SerialInputQueue(const SerialInputQueue&) = delete;
    SerialInputQueue& operator=(const SerialInputQueue&) = delete;

    std::size_t Capacity() const { return m_capacity; }
    std::size_t Size() const;

    // Producer: appends what fits and returns how many bytes were taken (0 once closed).
    std::size_t Push(const unsigned char* data, std::size_t count);
    // Producer: blocks until there is room (returns it) or the queue is closed (returns 0).
    std::size_t WaitForRoom();

    // Consumer: takes up to max bytes in arrival order; 0 when empty.
    std::size_t Read(unsigned char* buffer, std::size_t max);
    // Consumer: blocks until bytes are waiting (true) or the queue is closed and empty (false).
    bool WaitForData();

    // No more input: wakes both sides. Bytes already queued can still be read.
    void Close();
    bool IsClosed() const;

  private:
    const std::size_t m_capacity;
    std::unique_ptr<unsigned char[]> m_buffer;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_head = 0;  // index of the oldest byte
    std::size_t m_size = 0;
    bool m_closed = false;
};

}  // namespace platform
