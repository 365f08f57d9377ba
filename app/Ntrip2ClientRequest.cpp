#include "app/Ntrip2ClientRequest.h"

#include "common/Base64.h"
#include "platform/HostPort.h"

namespace app {

std::optional<std::string> BuildNtrip2ClientRequest(NtripRequestKind kind,
                                                    std::string_view mountPointText,
                                                    std::string_view user,
                                                    std::string_view password,
                                                    std::string_view host, int port, bool tls) {
    std::string credentials;
    credentials.append(user).append(":").append(password);
    std::string hostField = platform::HostForPort(platform::HostOfField(host));
    if (port != (tls ? 443 : 80)) hostField += ":" + std::to_string(port);

    std::string request = "GET /";
    if (kind == NtripRequestKind::kStream) request += MountPointOfText(mountPointText);
    request += " HTTP/1.1\r\n";
    request += "Host: " + hostField + "\r\n";
    request += "Ntrip-Version: Ntrip/2.0\r\n";
    request += "User-Agent: NTRIP GNSS Varnholt/1.4.11\r\n";
    request += "Authorization: Basic " + common::Base64Encode(credentials) + "\r\n";
    request += "Connection: close\r\n\r\n";

    if (request.size() > kMaxNtripRequestBytes) return std::nullopt;
    return request;
}

}  // namespace app
