#include "tests/faults/FramePump.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tests/faults/SequencedFrames.h"

namespace faulttest {

FramePump::FramePump(platform::EventLoop& loop, std::chrono::milliseconds period, int framesPerTick)
    : m_loop(loop), m_framesPerTick(framesPerTick) {
    m_timer = m_loop.AddTimer(period, [this] { Tick(); });
}

FramePump::~FramePump() {
    m_loop.RemoveTimer(m_timer);
}

void FramePump::Attach(int fd) {
    m_fd = fd;
    m_failed = false;
}

void FramePump::Detach() {
    m_fd = -1;
    m_pending.clear();
}

ssize_t FramePump::Write(const std::string& bytes) const {
    // MSG_NOSIGNAL: a peer that closed fails the write instead of ending the test process.
    const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0 || errno != ENOTSOCK) return n;
    return ::write(m_fd, bytes.data(), bytes.size());  // a terminal
}

void FramePump::Tick() {
    for (int i = 0; m_fd >= 0 && i < m_framesPerTick;) {
        if (m_pending.empty()) {
            m_pending = SequencedFrame(m_nextSeq++);
            ++i;
        }
        const ssize_t n = Write(m_pending);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) return;
            m_failed = true;  // the peer has gone: nothing more goes to it
            Detach();
            return;
        }
        m_bytes += static_cast<std::uint64_t>(n);
        m_pending.erase(0, static_cast<std::size_t>(n));
        if (!m_pending.empty()) return;  // full for now
    }
}

}  // namespace faulttest
