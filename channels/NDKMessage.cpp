/*
 * Cuts a byte range into CNDKMessage pieces of at most NDK_BUFFER_SIZE and hands them to a
 * callback in order, stopping when the callback returns false.
 */
#include "channels/NDKMessage.h"

#include <algorithm>
#include <cstring>

namespace NDKSCOCK {

bool ForEachPiece(const BYTE* pData, int nLength,
                  const std::function<bool(const CNDKMessage&)>& send) {
    if (nLength < 0 || (pData == nullptr && nLength > 0)) return false;
    CNDKMessage message;
    int offset = 0;
    // do-while, so that a length of 0 still sends one empty message.
    do {
        // For 20000 bytes the pieces are 8096, 8096 and 3808.
        const int piece = std::min(nLength - offset, NDK_BUFFER_SIZE);
        if (piece > 0) std::memcpy(message.m_byData, pData + offset, static_cast<size_t>(piece));
        message.m_nLength = piece;
        offset += piece;
        if (!send(message)) break;
    } while (offset < nLength);
    // Also true when the callback stopped early; the callback itself records that failure.
    return true;
}

}  // namespace NDKSCOCK
