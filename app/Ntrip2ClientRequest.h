#pragma once
// The request input mode 3 sends in the HTTP/1.1 protocol version of NTRIP: the source table
// ("GET /") or one mount point's stream. Pure; any thread.
#include <optional>
#include <string>
#include <string_view>

#include "app/NtripClientRequest.h"

namespace app {

// Host is the caster's name or address as the user typed it; the port goes into the Host
// field unless it is the scheme's default (80 in the clear, 443 over TLS). Nothing when the
// request would exceed kMaxNtripRequestBytes.
std::optional<std::string> BuildNtrip2ClientRequest(NtripRequestKind kind,
                                                    std::string_view mountPointText,
                                                    std::string_view user,
                                                    std::string_view password,
                                                    std::string_view host, int port, bool tls);

}  // namespace app
