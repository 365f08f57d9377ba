#include "platform/SerialInputQueue.h"

#include <algorithm>
#include <cstring>

namespace platform {

SerialInputQueue::SerialInputQueue(std::size_t capacity)
    : m_capacity(capacity), m_buffer(std::make_unique_for_overwrite<unsigned char[]>(capacity)) {}

std::size_t SerialInputQueue::Size() const {
    std::lock_guard lock(m_mutex);
    return m_size;
}

std::size_t SerialInputQueue::Push(const unsigned char* data, std::size_t count) {
    std::size_t taken = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return 0;
        taken = std::min(count, m_capacity - m_size);
        std::size_t tail = (m_head + m_size) % m_capacity;
        const std::size_t first = std::min(taken, m_capacity - tail);
        std::memcpy(m_buffer.get() + tail, data, first);
        std::memcpy(m_buffer.get(), data + first, taken - first);
        m_size += taken;
    }
    if (taken > 0) m_changed.notify_all();
    return taken;
}

std::size_t SerialInputQueue::WaitForRoom() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_closed || m_size < m_capacity; });
    return m_closed ? 0 : m_capacity - m_size;
}

std::size_t SerialInputQueue::Read(unsigned char* buffer, std::size_t max) {
    std::size_t taken = 0;
    {
        std::lock_guard lock(m_mutex);
        taken = std::min(max, m_size);
        const std::size_t first = std::min(taken, m_capacity - m_head);
        std::memcpy(buffer, m_buffer.get() + m_head, first);
        std::memcpy(buffer + first, m_buffer.get(), taken - first);
        m_head = (m_head + taken) % m_capacity;
        m_size -= taken;
        // Emptied, it starts again at the front: a reader that keeps up then touches only the
        // first pages of the buffer, rather than all of it as the ring goes round.
        if (m_size == 0) m_head = 0;
    }
    if (taken > 0) m_changed.notify_all();
    return taken;
}

bool SerialInputQueue::WaitForData() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_closed || m_size > 0; });
    return m_size > 0;
}

void SerialInputQueue::Close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
}

bool SerialInputQueue::IsClosed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

}  // namespace platform
