#include "app/NtripClientRequest.h"

#include "common/Base64.h"
#include "platform/Text.h"

namespace app {

NtripRequestKind ChooseNtripRequestKind(bool sourceTableFetchPending, int selection,
                                        std::string_view mountPointText) {
    const bool tableAsked =
        sourceTableFetchPending || selection <= 0 || platform::Trim(mountPointText).empty();
    return tableAsked ? NtripRequestKind::kSourceTable : NtripRequestKind::kStream;
}

std::string MountPointOfText(std::string_view mountPointText) {
    const std::string trimmed = platform::Trim(mountPointText);
    return trimmed.substr(0, trimmed.find('/'));
}

std::optional<std::string> BuildNtripClientRequest(NtripRequestKind kind,
                                                   std::string_view mountPointText,
                                                   std::string_view user,
                                                   std::string_view password) {
    std::string credentials;
    credentials.append(user).append(":").append(password);

    std::string request = "GET /";
    if (kind == NtripRequestKind::kStream) request += MountPointOfText(mountPointText);
    request += " HTTP/1.1\r\n";
    request += "User-Agent: NTRIP GNSS Varnholt/1.4.11\r\n";
    request += "Accept: */*\r\n";
    request += "Connection: close\r\n";
    request += "Authorization: Basic " + common::Base64Encode(credentials) + "\r\n\r\n";

    if (request.size() > kMaxNtripRequestBytes) return std::nullopt;
    return request;
}

std::string MountPointEntryText(const StreamDetails& stream) {
    return stream.Mountpoint + "/" + stream.Format + "/" + stream.NavSystem + "/" + stream.Network;
}

}  // namespace app
