#include "uplink/SendJob.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "platform/DeliveryBatch.h"
#include "platform/MessageTarget.h"
#include "uplink/WorkerThread.h"

SendJob::SendJob(std::shared_ptr<uplink::CasterSocket> socket, HWND sinkWnd,
                 std::chrono::milliseconds stallTimeout)
    : hSocket(socket->Handle()),
      hSinkWnd(sinkWnd),
      m_socket(std::move(socket)),
      m_stallTimeout(stallTimeout) {}

bool SendJob::Start() {
    return uplink::WorkerThread::Start([self = shared_from_this()] { self->SenderLoop(); });
}

bool SendJob::Enqueue(const BYTE* data, std::size_t length) {
    const std::size_t n = std::min(length, kMaxChunkBytes);
    if (n == 0) return false;
    bool began = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled || m_finishing) return false;
        std::size_t written = 0;
        if (m_queuedBytes == 0 && !bFailed && platform::DeliveryBatch::Open() &&
            m_held.size() + n <= kMaxHeldBytes) {
            if (m_held.empty()) {
                platform::DeliveryBatch::AtClose([weak = weak_from_this()] {
                    if (const auto self = weak.lock()) self->WriteHeld();
                });
            }
            m_held.insert(m_held.end(), data, data + n);
            m_heldEnds.push_back(m_held.size());
            return false;
        }
        if (!m_held.empty()) QueueHeld(0);  // too much for one batch: order comes first
        if (m_queuedBytes == 0 && !bFailed) {
            written = WriteNow(data, n);
            if (written == n) return false;
        }
        // The tail of a chunk whose start has gone out must follow it, whatever else goes.
        const std::size_t keep = m_frontStarted ? 1 : 0;
        while (m_queuedBytes + (n - written) > kMaxQueuedBytes && m_unsent.size() > keep) {
            // Corrections go stale fast: the newest data win, and only whole chunks go.
            const auto oldest = m_unsent.begin() + static_cast<std::ptrdiff_t>(keep);
            m_queuedBytes -= oldest->size();
            m_droppedBytes += oldest->size();
            m_unsent.erase(oldest);
            if (!m_overflow) began = m_overflow = true;
        }
        m_unsent.emplace_back(data + written, data + n);
        m_queuedBytes += n - written;
        if (m_queuedBytes > kHighWaterBytes) m_congested = true;
        if (written > 0) m_frontStarted = true;
        EndOverflowWhenDrained();
    }
    m_wake.notify_one();
    return began;
}

void SendJob::WriteHeld() {
    {
        std::lock_guard lock(m_mutex);
        if (m_held.empty() || m_cancelled || m_finishing) return;  // already dealt with
        const std::size_t written =
            (m_queuedBytes == 0 && !bFailed) ? WriteNow(m_held.data(), m_held.size()) : 0;
        const bool allWritten = written == m_held.size();
        QueueHeld(written);
        if (allWritten) return;
    }
    m_wake.notify_one();
}

void SendJob::QueueHeld(std::size_t written) {
    std::size_t start = 0;
    for (const std::size_t end : m_heldEnds) {
        if (end > written) {
            const std::size_t from = std::max(start, written);
            m_unsent.emplace_back(m_held.begin() + static_cast<std::ptrdiff_t>(from),
                                  m_held.begin() + static_cast<std::ptrdiff_t>(end));
            m_queuedBytes += end - from;
            if (from > start) m_frontStarted = true;
        }
        start = end;
    }
    m_held.clear();
    m_heldEnds.clear();
    if (m_queuedBytes > kHighWaterBytes) m_congested = true;
}

// With nothing queued or in flight the socket is the window thread's to write: the caster
// nearly always takes the chunk at once, and the sender thread need not be woken for it.
std::size_t SendJob::WriteNow(const BYTE* data, std::size_t length) {
    while (true) {
        const ssize_t n = m_socket->Send(data, length);
        if (n >= 0) return static_cast<std::size_t>(n);
        // A full socket is the sender's to wait on; a failed one the sender's to report.
        if (errno != EINTR) return 0;
    }
}

bool SendJob::Finish(std::chrono::milliseconds limit) {
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled || bFailed) return false;
        if (!m_held.empty()) QueueHeld(0);  // held chunks go out before the end
        m_finishing = true;
        m_finishBy = std::chrono::steady_clock::now() + limit;
    }
    m_wake.notify_one();
    return true;
}

void SendJob::Cancel() {
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_unsent.clear();
        m_held.clear();
        m_heldEnds.clear();
    }
    m_wake.notify_one();
    m_socket->Cancel();
}

std::size_t SendJob::QueuedBytes() const {
    std::lock_guard lock(m_mutex);
    return m_queuedBytes + m_held.size();
}

bool SendJob::Congested() const {
    std::lock_guard lock(m_mutex);
    return m_congested;
}

std::uint64_t SendJob::DroppedBytes() const {
    std::lock_guard lock(m_mutex);
    return m_droppedBytes;
}

bool SendJob::Finishing() const {
    std::lock_guard lock(m_mutex);
    return m_finishing;
}

std::chrono::steady_clock::time_point SendJob::FinishBy() const {
    std::lock_guard lock(m_mutex);
    return m_finishBy;
}

void SendJob::EndOverflowWhenDrained() {
    if (m_overflow && m_queuedBytes < kMaxQueuedBytes / 2) m_overflow = false;
}

void SendJob::SenderLoop() {
    for (;;) {
        std::vector<BYTE> chunk;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_cancelled || m_finishing || !m_unsent.empty(); });
            if (m_cancelled) return;
            if (m_unsent.empty()) return;  // finishing, and everything has gone out
            // Taken out of the queue: a chunk whose sending has begun is never dropped.
            chunk = std::move(m_unsent.front());
            m_unsent.pop_front();
            m_frontStarted = false;
        }
        const WriteResult result = WriteWhole(chunk);
        if (result == WriteResult::kCancelled) return;
        if (result == WriteResult::kFailed) {
            bFailed = true;
            if (Finishing()) return;  // the uplink has closed this connection already
            platform::SendMessage(hSinkWnd, WM_UPLINK_SENDFAIL, static_cast<WPARAM>(hSocket), 1);
            return;
        }
        bool drained = false;
        {
            std::lock_guard lock(m_mutex);
            m_queuedBytes -= chunk.size();
            EndOverflowWhenDrained();
            if (m_congested && m_queuedBytes <= kLowWaterBytes && !m_cancelled) {
                m_congested = false;
                drained = true;
            }
        }
        if (drained) {
            platform::SendMessage(hSinkWnd, WM_UPLINK_DRAINED, static_cast<WPARAM>(hSocket), 0);
        }
    }
}

SendJob::WriteResult SendJob::WriteWhole(const std::vector<BYTE>& chunk) {
    using Clock = std::chrono::steady_clock;
    std::size_t written = 0;
    auto lastProgress = Clock::now();
    while (written < chunk.size()) {
        const ssize_t n = m_socket->Send(chunk.data() + written, chunk.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            lastProgress = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (m_socket->Cancelled()) return WriteResult::kCancelled;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return WriteResult::kFailed;
        const auto left = m_stallTimeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                               Clock::now() - lastProgress);
        if (left.count() <= 0) return WriteResult::kFailed;  // the caster stopped reading
        // Waits are short so that a Finish() arriving meanwhile is seen within its limit.
        std::chrono::milliseconds wait = std::min(left, std::chrono::milliseconds(250));
        if (Finishing()) {
            const auto finishLeft =
                std::chrono::duration_cast<std::chrono::milliseconds>(FinishBy() - Clock::now());
            if (finishLeft.count() <= 0) return WriteResult::kCancelled;  // out of time
            wait = std::min(wait, finishLeft);
        }
        switch (m_socket->WaitWritable(wait)) {
            case uplink::CasterSocket::WaitResult::kCancelled:
                return WriteResult::kCancelled;
            case uplink::CasterSocket::WaitResult::kFailed:
                return WriteResult::kFailed;
            case uplink::CasterSocket::WaitResult::kReady:
            case uplink::CasterSocket::WaitResult::kTimedOut:
                break;  // try again; the stall clock decides
        }
    }
    return WriteResult::kWritten;
}
