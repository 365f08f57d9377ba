#pragma once
// A TCP socket (IPv6 and IPv4) whose notifications (data to read, a connection to accept, the
// connection closed) arrive on its home thread through that thread's EventLoop.
//
// Home thread: the thread whose loop was current at Create(); every call comes from it.
// The waiting calls (Connect, Accept, Send) wait on this one socket with poll and let no
// other event run meanwhile; each wait is bounded by kWaitLimit. A failure returns
// false / -1 and leaves the reason in GetLastError() (an errno value).
//
// Notification rules the channels rely on:
// - OnReceive comes while unread bytes are waiting; it does not come again until the
//   handler has returned, even if the handler runs a nested loop. When a read in the
//   handler filled its buffer, OnReceive comes again at once; that read may then find
//   nothing (would-block).
// - The socket itself is read kReadAhead bytes at a time, and the handler's reads are served
//   from what one such read brought: one system call per notification however small the
//   handler's buffer. A notification makes at most kReadsPerWake such reads, then the loop's
//   other work has its turn.
// - A read in OnReceive never returns the end of the stream: it reports would-block, and
//   OnClose(0) follows when the handler has returned.
// - A peer's orderly close comes as OnClose(0) once every byte before it has been read;
//   a reset or another socket error comes as OnClose(error). OnClose comes once.
// - A handler may destroy its own socket; the layer touches nothing of it afterwards.
// - HoldReceive(true) stops the notifications (and the reads) until HoldReceive(false): the
//   bytes wait in the socket, so TCP slows the peer down. A close that comes meanwhile is
//   reported after the bytes before it, once the hold is lifted.
// - Every socket made or accepted here has the keep-alive of LinkLimits, so a peer that
//   vanished without a word comes as OnClose(ETIMEDOUT) once its probes go unanswered.
// - A listener short of descriptors closes the pending connection at once (its peer hears a
//   close) rather than leave it waiting: it would keep the listener readable, and the loop
//   would wake for it without end. Short of memory, it stops listening for kAcceptPause.
#include <chrono>
#include <memory>
#include <string>

#include "platform/EventLoop.h"
#include "platform/TlsSession.h"
#include "platform/UniqueFd.h"

namespace platform {

class AsyncSocket {
  public:
    static constexpr std::chrono::milliseconds kWaitLimit{10000};
    static constexpr std::chrono::milliseconds kAcceptPause{250};
    // Reads of the socket per notification while each fills the read-ahead buffer.
    static constexpr int kReadsPerWake = 4;
    static constexpr std::size_t kReadAhead = 64 * 1024;

    AsyncSocket() = default;
    virtual ~AsyncSocket();
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

    // A new socket on the calling thread's loop; a non-zero port binds it to that port
    // on every local address, IPv6 and IPv4 (for a listener). Fails when the thread has no loop.
    bool Create(unsigned port = 0);
    // Starts listening; OnAccept then reports each pending connection.
    bool Listen(int backlog);
    // Connects to a numeric IPv4 or IPv6 address or a host name, waiting at most kWaitLimit
    // in all: every address of the name is tried (the program's connect routine).
    bool Connect(const std::string& host, unsigned port);
    // Takes one pending connection into 'connected' (which must not be open).
    bool Accept(AsyncSocket& connected);
    // Once connected: TLS to host over the connection, waiting at most limit (what is left of
    // the caller's connect time). From then on Receive and Send carry every byte through TLS;
    // there is no way back to plain TCP. False when the handshake failed: GetTlsFailure() says
    // why; the caller closes.
    bool StartTls(const std::string& host, const TlsOptions& options,
                  std::chrono::milliseconds limit = kWaitLimit);
    TlsFailure GetTlsFailure() const { return m_tlsFailure; }

    // One read of at most 'length' bytes without waiting: the count, 0 at the end of the
    // stream, or -1 (GetLastError() tells a read that would block by IsWouldBlock).
    int Receive(void* buffer, int length);
    // Sends every byte, waiting while the peer cannot take more: 'length', or -1 when the
    // send fails or makes no progress for kWaitLimit.
    int Send(const void* data, int length);
    // Ends the sending direction; the peer reads the end of the stream.
    bool ShutdownSend();
    void Close();
    // Holds back OnReceive (see above); may be called from the handler itself. Close lifts it.
    void HoldReceive(bool hold);
    bool IsReceiveHeld() const { return m_receiveHeld; }

    bool IsOpen() const { return m_fd.Valid(); }
    int GetSocketHandle() const { return m_fd.Get(); }
    int GetLastError() const { return m_lastError; }
    static bool IsWouldBlock(int error);
    // The peer's numeric address (an IPv4 peer of an IPv6 socket as dotted IPv4), or an
    // empty text.
    std::string GetPeerAddress() const;
    // The bound local port, or 0.
    unsigned GetLocalPort() const;

  protected:
    virtual void OnReceive(int /*error*/) {}
    virtual void OnAccept(int /*error*/) {}
    virtual void OnClose(int /*error*/) {}

  private:
    bool Fail(int error);
    int FailCount(int error);
    bool WaitFor(short events, std::chrono::milliseconds limit);
    void StartWatching();
    void StopWatching();
    void ShedPendingConnection();
    void PauseAccepting();
    void OnEvents(unsigned events);
    void DispatchAfterHangUp();
    void DispatchReceive(int rounds);
    void DispatchClose(int error);
    ssize_t ReadSome(void* buffer, std::size_t length);
    // Bytes read from the socket and not yet taken by the handler.
    std::size_t Buffered() const { return m_aheadEnd - m_aheadBegin; }
    std::size_t TakeAhead(unsigned char* out, std::size_t length);
    // One read of the socket into the read-ahead buffer: 0, or the error (EWOULDBLOCK at the
    // end of the stream, which is then reported as the close).
    int FillAhead();
    bool HasBacklog() const;
    void ResumeBacklog();

    UniqueFd m_fd;
    EventLoop* m_loop = nullptr;
    EventLoop::WatchId m_watch = 0;
    UniqueFd m_spareFd;                     // a listener's reserve, given up to shed a connection
    EventLoop::TimerId m_acceptResume = 0;  // while a listener pauses
    bool m_listening = false;
    int m_lastError = 0;
    bool m_inReceive = false;    // OnReceive runs: a nested loop must not enter it again
    bool m_readFilled = false;   // the handler's last read filled its buffer: more may wait
    bool m_endOfStream = false;  // a read in OnReceive met the peer's close
    bool m_receiveHeld = false;  // HoldReceive: unwatched until lifted
    int m_readsThisWake = 0;     // reads of the socket in this notification
    std::unique_ptr<unsigned char[]> m_ahead;  // kReadAhead bytes, made at the first read
    std::size_t m_aheadBegin = 0;
    std::size_t m_aheadEnd = 0;
    bool m_aheadFull = false;           // the last read filled it: more may wait in the socket
    int m_readError = 0;                // met by a read whose bytes before it are still handed on
    std::unique_ptr<TlsSession> m_tls;  // set by StartTls: every byte goes through it
    TlsFailure m_tlsFailure = TlsFailure::kNone;
    // Expires with the object, so that a dispatch can tell its handler destroyed it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace platform
