/*
 * Validates UTF-8 one sequence at a time. Utf8SequenceLength reads a lead byte, narrows the
 * allowed range of the second byte for leads that could start overlong, surrogate or out-of-range
 * forms, and checks the remaining continuation bytes. IsUtf8 walks the text by the lengths it
 * returns.
 */
#include "web/Utf8.h"

namespace web {

namespace {

bool InRange(std::string_view text, std::size_t at, unsigned char low, unsigned char high) {
    // Running past the end counts as a bad byte, so a sequence cut short returns 0 instead of
    // reading beyond text.
    if (at >= text.size()) return false;
    const auto c = static_cast<unsigned char>(text[at]);
    return c >= low && c <= high;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    // The second byte's range depends on the lead (RFC 3629, section 4); later ones do not.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 followed by 80..9F would encode below U+0800 in three bytes, and ED followed by
        // A0..BF would encode a surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 followed by 80..8F would be overlong, and F4 followed by 90 or more would go past
        // U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Covers C0, C1, F5..FF and a stray continuation byte 80..BF in lead position.
        return 0;
    }
    if (!InRange(text, at + 1, low, high)) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!InRange(text, at + i, 0x80, 0xBF)) return 0;
    }
    return length;
}

bool IsUtf8(std::string_view text) {
    // Empty text is valid; a 0 length stops the walk, since it would otherwise never advance.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

}  // namespace web
