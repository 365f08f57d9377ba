#include "tests/i18n/ChineseText.h"

#include <sstream>

namespace i18ntest {

namespace {

// The code point of the UTF-8 sequence at text[i], advancing i past it.
char32_t Next(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + static_cast<std::size_t>(length) > text.size()) {
        i = text.size();
        return 0;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) c = (c << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3F);
    i += static_cast<std::size_t>(length);
    return c;
}

bool IsChinese(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x303F) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

}  // namespace

bool HasChinese(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (IsChinese(Next(text, i))) return true;
    }
    return false;
}

std::string ChineseLines(const std::string& text) {
    std::istringstream in(text);
    std::string line, found;
    while (std::getline(in, line)) {
        if (HasChinese(line)) found += line + "\n";
    }
    return found;
}

}  // namespace i18ntest
