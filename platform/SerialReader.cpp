#include "platform/SerialReader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace platform {

namespace {
// Large enough that a burst already waiting on the line enters the queue in one piece.
constexpr std::size_t kReadSize = 64 * 1024;
}  // namespace

std::unique_ptr<SerialReader> SerialReader::Start(int fd, std::shared_ptr<SerialInputQueue> queue) {
    UniqueFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop.Valid()) return nullptr;
    std::unique_ptr<SerialReader> reader(new SerialReader(fd, std::move(queue), std::move(stop)));
    try {
        reader->m_thread = std::thread([r = reader.get()] { r->Run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return reader;
}

SerialReader::SerialReader(int fd, std::shared_ptr<SerialInputQueue> queue, UniqueFd stop)
    : m_fd(fd), m_queue(std::move(queue)), m_stop(std::move(stop)) {}

SerialReader::~SerialReader() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_stop.Get(), &one, sizeof one);
    m_queue->Close();
    if (m_thread.joinable()) m_thread.join();
}

void SerialReader::Run() {
    for (;;) {
        const std::size_t room = m_queue->WaitForRoom();
        if (room == 0) break;
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            m_lost = true;
            break;
        }
        if (fds[1].revents != 0) break;
        if (fds[0].revents == 0) continue;
        if (!ReadOnce(room, fds[0].revents)) {
            m_lost = true;
            break;
        }
    }
    m_queue->Close();
}

bool SerialReader::ReadOnce(std::size_t room, short revents) {
    if (revents & POLLNVAL) return false;
    unsigned char buffer[kReadSize];
    const ssize_t n = ::read(m_fd, buffer, std::min(room, sizeof buffer));
    if (n > 0) {
        m_queue->Push(buffer, static_cast<std::size_t>(n));
        return true;
    }
    // A tty read of 0 in raw mode is a hang-up. EAGAIN after a bare POLLIN is a spurious wake-up;
    // with POLLHUP or POLLERR it would repeat forever, so the device counts as gone.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return (revents & (POLLHUP | POLLERR)) == 0;
    return false;
}

}  // namespace platform
