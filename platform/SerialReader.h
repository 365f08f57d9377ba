#pragma once
// Drains a serial device into a SerialInputQueue on a thread of its own, so that no byte is
// lost in the device's small kernel buffer while the consumer of the queue is busy.
// Owned and destroyed by the port's owner thread; the destructor stops and joins the thread,
// which only ever waits on the device, its stop signal or room in the queue, so that is quick.
// When the device hangs up or fails (a USB receiver unplugged, a pseudo-terminal's far end
// closed), the thread marks the device lost, closes the queue and ends: a vanished device
// costs no CPU. The queue is closed as well when the reader stops.
#include <atomic>
#include <memory>
#include <thread>

#include "platform/SerialInputQueue.h"
#include "platform/UniqueFd.h"

namespace platform {

class SerialReader {
  public:
    // Starts draining fd (which must stay open until the reader is destroyed). Null when the
    // stop signal or the thread cannot be created.
    static std::unique_ptr<SerialReader> Start(int fd, std::shared_ptr<SerialInputQueue> queue);
    ~SerialReader();
    SerialReader(const SerialReader&) = delete;
    SerialReader& operator=(const SerialReader&) = delete;

    // The device hung up or failed; nothing more will be read from it.
    bool DeviceLost() const { return m_lost; }

  private:
    SerialReader(int fd, std::shared_ptr<SerialInputQueue> queue, UniqueFd stop);
    void Run();
    // Reads what the queue has room for; false when the device is gone.
    bool ReadOnce(std::size_t room, short revents);

    const int m_fd;
    const std::shared_ptr<SerialInputQueue> m_queue;
    UniqueFd m_stop;  // eventfd that wakes the thread out of poll
    std::atomic<bool> m_lost{false};
    std::thread m_thread;
};

}  // namespace platform
