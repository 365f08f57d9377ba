#pragma once
// The texts of an upload in the HTTP/1.1 form casters of the second protocol version take:
// the POST request, the framing of the stream as HTTP chunks and the verdict on the answer.
// Pure functions beside the first version's (UplinkProtocol.h); any thread may call.
#include <cstddef>
#include <string>
#include <string_view>

#include "uplink/ServerInfo.h"

namespace uplink {

// The whole upload request, ready to be written in one piece: POST to the mount point with
// Host, the protocol version, Basic authorization, the agent and chunked transfer.
std::string BuildNtrip2UploadRequest(const ServerInfo& info);

// One HTTP chunk: the length in hexadecimal, CR LF, the bytes, CR LF. Empty bytes give an
// empty text (an empty chunk would end the stream).
std::string FrameChunk(std::string_view bytes);

// The last chunk, which ends the stream politely before the connection goes.
inline constexpr std::string_view kLastChunk = "0\r\n\r\n";

// Framing bytes of one chunk of at most 0xFFFF bytes: 4 hex digits and two line ends.
inline constexpr std::size_t kChunkFramingBytes = 8;

// Only a status line with the code 200 lets the upload go on; anything else refuses it.
bool IsNtrip2Accepted(std::string_view answerLine);

}  // namespace uplink
