// A caster's answer after the login, in any chunk split: the reader yields at most one line
// of at most 256 bytes, the verdict is total, and a refusal's text is printable, at most 80
// characters and never holds the password.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "uplink/AnswerLineReader.h"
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
    if (line->size() > uplink::AnswerLineReader::kMaxLineBytes) std::abort();

    ServerInfo info;
    info.strServerIP = "127.0.0.1";
    info.strUser = "user";
    info.strPassword = "Secret99";
    info.strMountpoint = "MP";
    (void)uplink::ClassifyAnswerLine(*line);
    const std::string detail = uplink::RefusalDetail(*line, info);
    if (detail.size() > 80) std::abort();
    for (char c : detail) {
        if (c < 0x20 || c > 0x7E) std::abort();
    }
    if (detail.find("Secret99") != std::string::npos) std::abort();
    return 0;
}
