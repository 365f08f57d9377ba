#pragma once
// UTF-8 checks for the console's text: what goes out as JSON and what comes in from a form.
#include <cstddef>
#include <string_view>

namespace web {

// The length of the well-formed UTF-8 sequence starting at text[at] (1 to 4), or 0 when
// the bytes there are not one (overlong forms, surrogates and code points past U+10FFFF
// included). at must be inside text.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

bool IsUtf8(std::string_view text);

}  // namespace web
