#pragma once
// The send path of one connection: an ordered queue of whole chunks, bounded at 1 MiB, and
// one sender thread that writes each chunk completely, in order, before it takes the next.
// While nothing is queued or in flight, Enqueue writes what the socket takes at once itself
// and queues only the rest, so a caster that keeps up costs no thread hand-over per chunk.
//
// The window thread makes the job, queues chunks and cancels it; it never waits for a send.
// The sender thread holds a reference to the job (and so to the socket) until it ends, so a
// job discarded by its uplink stays valid under it. A send that fails, or that makes no
// progress for the stall time, marks the job failed and reports WM_UPLINK_SENDFAIL
// (wParam = hSocket, lParam = 1) to hSinkWnd; a cancelled job ends without a report.
//
// Chunks handed over while a delivery batch is open on the window thread (the reads of one
// input notification, platform/DeliveryBatch) and nothing is queued are held, and written
// together in one send when the batch closes; what the socket does not take is queued as
// the whole chunks it was. Outside a batch every chunk is written at once, as above.
//
// Flow control: once the queue holds more than kHighWaterBytes the job is congested, and the
// input should stop being read; when the sender has drained it to kLowWaterBytes it reports
// WM_UPLINK_DRAINED (wParam = hSocket) to hSinkWnd, once per congestion.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "common/WindowMessages.h"
#include "uplink/CasterSocket.h"

class SendJob : public std::enable_shared_from_this<SendJob> {
  public:
    static constexpr std::size_t kMaxChunkBytes = 10240;  // longer chunks are cut here
    static constexpr std::size_t kMaxQueuedBytes = std::size_t{1} << 20;
    // Far enough below the bound that the reads of one notification never reach it, and far
    // enough above the low mark that a held input is not woken for every chunk.
    static constexpr std::size_t kHighWaterBytes = 256 * 1024;
    static constexpr std::size_t kLowWaterBytes = 64 * 1024;
    // A batch holds at most this much: the reads of one notification, with room to spare.
    static constexpr std::size_t kMaxHeldBytes = 64 * 1024;

    SendJob(std::shared_ptr<uplink::CasterSocket> socket, HWND sinkWnd,
            std::chrono::milliseconds stallTimeout);
    SendJob(const SendJob&) = delete;
    SendJob& operator=(const SendJob&) = delete;

    // Window thread: starts the sender thread; false when none could be made.
    bool Start();

    // Window thread: queues the first kMaxChunkBytes bytes of the chunk as one whole. When they
    // do not fit, the oldest chunks whose sending has not begun are dropped whole. Returns
    // true when this chunk began an overflow episode (which lasts until the queue has drained
    // below half), so that the caller tells the user once per episode.
    bool Enqueue(const BYTE* data, std::size_t length);

    // Any thread: the sender ends without a report; the chunks left are discarded.
    void Cancel();

    // Window thread: takes no more chunks; the sender writes what is queued, then ends and
    // lets the socket go. Past `limit` the rest is dropped. Nothing is reported, a failed
    // write included: the connection is already closed for the uplink. False when the job
    // has failed or was cancelled (then Cancel() is what is left to do).
    bool Finish(std::chrono::milliseconds limit);

    bool Failed() const { return bFailed; }
    // Window thread: above the high-water mark, and not yet reported drained.
    bool Congested() const;
    std::size_t QueuedBytes() const;     // queued plus in flight
    std::uint64_t DroppedBytes() const;  // dropped on overflow, over the job's life

    const SOCKET hSocket;  // the connection's socket, as the failure report names it
    const HWND hSinkWnd;   // the uplink's notification window

  private:
    enum class WriteResult { kWritten, kCancelled, kFailed };

    void SenderLoop();
    // Window thread, at the batch's close: writes the held chunks at once, queues the rest.
    void WriteHeld();
    // With m_mutex held: the held chunks, minus the first `written` bytes, into the queue.
    void QueueHeld(std::size_t written);
    // Window thread, m_mutex held, nothing queued: what the socket takes without waiting.
    std::size_t WriteNow(const BYTE* data, std::size_t length);
    WriteResult WriteWhole(const std::vector<BYTE>& chunk);
    void EndOverflowWhenDrained();  // with m_mutex held
    bool Finishing() const;
    std::chrono::steady_clock::time_point FinishBy() const;

    const std::shared_ptr<uplink::CasterSocket> m_socket;
    const std::chrono::milliseconds m_stallTimeout;
    std::atomic<bool> bFailed{false};

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::vector<BYTE>> m_unsent;  // oldest first
    std::size_t m_queuedBytes = 0;           // m_unsent plus the chunk in flight
    std::uint64_t m_droppedBytes = 0;
    bool m_overflow = false;
    bool m_congested = false;
    std::vector<BYTE> m_held;             // the batch's chunks, back to back
    std::vector<std::size_t> m_heldEnds;  // where each held chunk ends in m_held
    bool m_frontStarted = false;          // m_unsent's first chunk is the tail of one already begun
    bool m_cancelled = false;
    bool m_finishing = false;
    std::chrono::steady_clock::time_point m_finishBy{};
};
