// The console's JSON on any bytes: the reader never crashes, what it reads is written back
// as text it reads as the same value, and any bytes written as a string give valid JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/JsonReader.h"
#include "web/JsonWriter.h"
#include "web/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::optional<web::JsonValue> read = web::ReadJson(input);
    if (read) {
        const std::string written = web::WriteJson(*read);
        const std::optional<web::JsonValue> again = web::ReadJson(written);
        if (!again || !(*again == *read) || web::WriteJson(*again) != written) std::abort();
    }

    const std::optional<web::JsonValue> string = web::ReadJson(web::JsonString(input));
    const std::string* text = string ? std::get_if<std::string>(&string->value) : nullptr;
    if (!text || !web::IsUtf8(*text)) std::abort();
    if (web::IsUtf8(input) && *text != input) std::abort();
    return 0;
}
