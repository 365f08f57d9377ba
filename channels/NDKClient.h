#pragma once
// A TCP client for one input connection. Every call, and every hook, runs on the thread
// that owns it (the dialog's). ConnectTo waits for the connection (at most 10 s), SendBuffer
// until the bytes are handed to the network; the hooks report chunks and the end.
//
// Every way out of a connection calls OnConnectionClosed exactly once, after the socket is
// gone, so a hook that calls Disconnect again finds the client closed.
#include <memory>
#include <optional>
#include <string>

#include "channels/NDKMessage.h"
#include "platform/TlsSession.h"

namespace NDKSCOCK {

class CNDKClientSocket;

enum ClientCloseReason {
    ClosedLocally = 0,  // Disconnect, ConnectTo while connected, destruction
    ClosedByPeer = 1,
    SendFailed = 3,
    ReceiveFailed = 4,
};

class CNDKClient {
  public:
    CNDKClient();
    // Closes a connection that is still open, without a report: a derived class that wants
    // the report calls Disconnect in its own destructor.
    virtual ~CNDKClient();
    CNDKClient(const CNDKClient&) = delete;
    CNDKClient& operator=(const CNDKClient&) = delete;

    // Closes an open connection first (reported as ClosedLocally), then connects to a host
    // name or a numeric IPv4 or IPv6 address (bracketed or not), trying every address of a
    // name. A failed attempt reports nothing and leaves the client closed. With TLS set, the
    // connection is made over TLS to strHost (the handshake within the same 10 s); a failed
    // handshake is a failed attempt and GetTlsFailure() says why.
    BOOL ConnectTo(const std::string& strHost, unsigned int nPort);
    void SetTls(std::optional<platform::TlsOptions> tls) { m_tls = std::move(tls); }
    platform::TlsFailure GetTlsFailure() const { return m_tlsFailure; }
    // After a failed connect: its error (of the last address tried), 0 after a TLS failure.
    int GetConnectError() const { return m_connectError; }
    void Disconnect();
    // Sends the message's bytes; FALSE when closed, for a length outside 0..NDK_BUFFER_SIZE,
    // or when the send fails (the connection is then closed with SendFailed).
    BOOL SendBuffer(const CNDKMessage& message);
    BOOL IsConnected() const;
    // Stops reading from the connection until called with false (or the connection ends):
    // the data wait in it and TCP slows the sender down.
    void HoldReceive(bool hold);

  protected:
    // One received chunk; the message lives only for the call.
    virtual void OnDataReceived(CNDKMessage& message) = 0;
    // The connection has ended; the client is already closed.
    virtual void OnConnectionClosed(int nReason) = 0;

  private:
    friend class CNDKClientSocket;
    void HandleReceive(CNDKClientSocket& socket, int nErrorCode);
    void HandleClose(const CNDKClientSocket& socket);
    void CloseSocket(int nReason);

    std::unique_ptr<CNDKClientSocket> m_pClientSocket;
    std::optional<platform::TlsOptions> m_tls;
    platform::TlsFailure m_tlsFailure = platform::TlsFailure::kNone;
    int m_connectError = 0;
};

}  // namespace NDKSCOCK
