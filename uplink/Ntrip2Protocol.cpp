#include "uplink/Ntrip2Protocol.h"

#include <optional>

#include "common/Base64.h"
#include "platform/HostPort.h"
#include "platform/Text.h"
#include "uplink/UplinkProtocol.h"

namespace uplink {

namespace {

constexpr int kDefaultHttpPort = 80;

// HTTP/1.1 names the port in Host unless it is the default one.
std::string HostField(const ServerInfo& info) {
    const std::string host = platform::HostForPort(platform::HostOfField(info.strServerIP));
    if (info.nServerPort == kDefaultHttpPort) return host;
    return host + ":" + std::to_string(info.nServerPort);
}

}  // namespace

std::string BuildNtrip2UploadRequest(const ServerInfo& info) {
    return "POST /" + info.strMountpoint + " HTTP/1.1\r\n" + "Host: " + HostField(info) + "\r\n" +
           "Ntrip-Version: Ntrip/2.0\r\n" + "Authorization: Basic " +
           common::Base64Encode(info.strUser + ":" + info.strPassword) + "\r\n" +
           "User-Agent: NTRIP Pelmora/2.0\r\n" + "Connection: close\r\n" +
           "Transfer-Encoding: chunked\r\n\r\n";
}

std::string FrameChunk(std::string_view bytes) {
    if (bytes.empty()) return {};
    std::string framed = platform::Format("%zX\r\n", bytes.size());
    framed.append(bytes);
    framed += "\r\n";
    return framed;
}

bool IsNtrip2Accepted(std::string_view answerLine) {
    return HttpStatusCode(platform::Trim(answerLine)) == 200;
}

}  // namespace uplink
