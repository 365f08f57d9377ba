#pragma once
// The socket of a CNDKClient connection: forwards its read and close notifications to
// the client. Owned by the client; lives and is called on the client's thread.
#include "platform/AsyncSocket.h"

namespace NDKSCOCK {

class CNDKClient;

class CNDKClientSocket : public platform::AsyncSocket {
  public:
    explicit CNDKClientSocket(CNDKClient* pClient) : m_pClient(pClient) {}

    CNDKClient* m_pClient;  // not owned; null stops the forwarding

  protected:
    void OnReceive(int nErrorCode) override;
    void OnClose(int nErrorCode) override;
};

}  // namespace NDKSCOCK
