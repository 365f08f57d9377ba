#pragma once
// A socket of CNDKServer: the listening socket or one user's connection. Forwards its
// notifications to the server; lives and is called on the server's thread. Its owner
// (the server or the user manager) closes it by destroying it.
#include "platform/AsyncSocket.h"

namespace NDKSCOCK {

class CNDKServer;

class CNDKServerSocket : public platform::AsyncSocket {
  public:
    explicit CNDKServerSocket(CNDKServer* pServer) : m_pServer(pServer) {}

    CNDKServer* m_pServer;  // not owned; null stops the forwarding

  protected:
    void OnReceive(int nErrorCode) override;
    void OnAccept(int nErrorCode) override;
    void OnClose(int nErrorCode) override;
};

}  // namespace NDKSCOCK
