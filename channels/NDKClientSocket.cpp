#include "channels/NDKClientSocket.h"

#include "channels/NDKClient.h"

namespace NDKSCOCK {

void CNDKClientSocket::OnReceive(int nErrorCode) {
    // The client may destroy this object inside the call; nothing is touched afterwards.
    if (m_pClient != nullptr) m_pClient->HandleReceive(*this, nErrorCode);
}

void CNDKClientSocket::OnClose(int /*nErrorCode*/) {
    if (m_pClient != nullptr) m_pClient->HandleClose(*this);
}

}  // namespace NDKSCOCK
