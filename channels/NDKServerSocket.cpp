#include "channels/NDKServerSocket.h"

#include "channels/NDKServer.h"

namespace NDKSCOCK {

// Each handler may destroy this object through the server; none touches it afterwards.

void CNDKServerSocket::OnReceive(int nErrorCode) {
    if (m_pServer != nullptr) m_pServer->ProcessReceive(*this, nErrorCode);
}

void CNDKServerSocket::OnAccept(int nErrorCode) {
    if (m_pServer != nullptr) m_pServer->ProcessAccept(nErrorCode);
}

void CNDKServerSocket::OnClose(int /*nErrorCode*/) {
    if (m_pServer != nullptr) m_pServer->ProcessClose(*this);
}

}  // namespace NDKSCOCK
