// Base64 of any bytes: four characters per three bytes, only the alphabet and padding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string encoded = common::Base64Encode(input);
    if (encoded.size() != (size + 2) / 3 * 4) std::abort();
    for (char c : encoded) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
        if (!ok) std::abort();
    }
    return 0;
}
