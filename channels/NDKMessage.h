#pragma once
// The raw byte buffer the network channels receive into and send from: no framing, the
// bytes are the stream's bytes. A plain value; any thread may use its own copy.
#include <functional>

#include "common/WindowMessages.h"

namespace NDKSCOCK {

inline constexpr int NDK_BUFFER_SIZE = 8096;

class CNDKMessage {
  public:
    CNDKMessage() = default;
    CNDKMessage(const CNDKMessage&) = default;
    CNDKMessage& operator=(const CNDKMessage&) = default;
    virtual ~CNDKMessage() = default;

    // Filled by the receive step or the sender; only the first m_nLength bytes count.
    BYTE m_byData[NDK_BUFFER_SIZE];
    int m_nLength = 0;
};

// Hands 'send' the bytes as consecutive messages of at most NDK_BUFFER_SIZE bytes, in
// order, while it returns true (one empty message for nLength 0). Returns false without
// calling 'send' when the arguments do not describe a byte range.
bool ForEachPiece(const BYTE* pData, int nLength,
                  const std::function<bool(const CNDKMessage&)>& send);

}  // namespace NDKSCOCK
