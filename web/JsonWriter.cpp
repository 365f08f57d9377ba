/*
 * Builds compact JSON text call by call: each call appends to m_text, and BeforeValue decides from
 * m_hasMembers and m_afterKey whether a comma goes first. Open pushes a flag for the new object or
 * array and Close pops it, so calls must nest as the JSON does, and inside an object each value
 * must come after Key. Names and strings both pass through JsonString, which escapes byte by byte
 * and puts a replacement in place of each byte that starts no valid UTF-8 sequence.
 */
#include "web/JsonWriter.h"

#include <charconv>
#include <cmath>

#include "web/Utf8.h"

namespace web {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void AppendEscaped(std::string& out, char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[(c >> 4) & 0xF];
        out += kHex[c & 0xF];
        return;
    }
    out += c;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        // A length of 0 is taken as a byte that starts no valid sequence: that one byte is
        // replaced and skipped, and the next byte gets its own try.
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            out += kReplacement;
            ++at;
        } else if (length == 1) {
            AppendEscaped(out, text[at++]);
        } else {
            // Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so none needs escaping.
            out.append(text, at, length);
            at += length;
        }
    }
    out += '"';
    return out;
}

void JsonWriter::BeforeValue() {
    // A member's value follows its name's colon with no comma, and the flag is spent here;
    // otherwise each item after the first in a container gets one, so BeginObject, Key("a"),
    // Number(1), Key("b") gives {"a":1,"b":
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasMembers.empty()) {
        if (m_hasMembers.back()) m_text += ',';
        m_hasMembers.back() = true;
    }
}

JsonWriter& JsonWriter::Open(char bracket) {
    BeforeValue();
    m_text += bracket;
    m_hasMembers.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::Close(char bracket) {
    m_text += bracket;
    if (!m_hasMembers.empty()) m_hasMembers.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginObject() {
    return Open('{');
}

JsonWriter& JsonWriter::EndObject() {
    return Close('}');
}

JsonWriter& JsonWriter::BeginArray() {
    return Open('[');
}

JsonWriter& JsonWriter::EndArray() {
    return Close(']');
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    BeforeValue();
    m_text += JsonString(name);
    m_text += ':';
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
    BeforeValue();
    m_text += JsonString(text);
    return *this;
}

JsonWriter& JsonWriter::Number(std::int64_t value) {
    BeforeValue();
    m_text += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Number(double value) {
    // JSON has no NaN or infinity, so such a value is written as null.
    if (!std::isfinite(value)) return Null();
    BeforeValue();
    char buffer[32];
    // The shortest text that reads back as the same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_text.append(buffer, result.ptr);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    m_text += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    m_text += "null";
    return *this;
}

}  // namespace web
