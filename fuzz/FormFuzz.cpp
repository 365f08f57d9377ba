// Form bodies on any bytes: the parser never crashes, and the fields it reads, encoded as a
// browser would, read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/FormData.h"
#include "web/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::optional<web::FormFields> fields = web::ParseForm(input);
    if (!fields) return 0;
    for (const auto& [name, value] : *fields) {
        if (name.empty() || !web::IsUtf8(name) || !web::IsUtf8(value)) std::abort();
    }
    if (web::ParseForm(web::EncodeForm(*fields)) != fields) std::abort();
    return 0;
}
