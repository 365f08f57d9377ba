#pragma once
// RFC 4648 Base64 (standard alphabet, '=' padding, no line breaks).
#include <string>
#include <string_view>

namespace common {

std::string Base64Encode(std::string_view bytes);

}  // namespace common
