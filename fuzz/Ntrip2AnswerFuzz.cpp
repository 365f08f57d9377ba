// A caster's answer to an upload of the second protocol version, in any chunk split: the
// verdict accepts only a status line with the code 200, and the refusal text shown is
// printable, at most 80 characters, and holds neither the password nor the credentials.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "uplink/AnswerLineReader.h"
#include "uplink/Ntrip2Protocol.h"
#include "uplink/UplinkProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 32;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    uplink::AnswerLineReader reader;
    std::optional<std::string> line;
    for (std::size_t pos = 0; pos < bytes.size() && !line; pos += chunk) {
        line = reader.Feed(bytes.substr(pos, chunk));
    }
    if (!line) line = reader.TakePartial();
    if (!line) return 0;

    if (uplink::IsNtrip2Accepted(*line)) {
        // Accepted: an HTTP status line whose code is 200, blanks around it aside.
        const std::size_t first = line->find_first_not_of(" \t\r\n\v\f");
        const std::string head = line->substr(first, 5);
        const std::size_t space = line->find(' ', first);
        if (head.size() != 5 || (head[0] | 0x20) != 'h' || head[4] != '/' ||
            space == std::string::npos || line->compare(space + 1, 3, "200") != 0) {
            std::abort();
        }
    }
    ServerInfo info;
    info.strServerIP = "127.0.0.1";
    info.nServerPort = 2101;
    info.strUser = "user";
    info.strPassword = "Secret99";
    info.strMountpoint = "MP";
    const std::string detail = uplink::RefusalDetail(*line, info);
    if (detail.size() > 80) std::abort();
    for (const char c : detail) {
        if (c < 0x20 || c > 0x7E) std::abort();
    }
    if (detail.find("Secret99") != std::string::npos) std::abort();
    if (detail.find("dXNlcjpTZWNyZXQ5OQ==") != std::string::npos) std::abort();  // user:Secret99
    return 0;
}
