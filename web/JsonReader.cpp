#include "web/JsonReader.h"

#include <charconv>
#include <cmath>

#include "web/JsonWriter.h"
#include "web/Utf8.h"

namespace web {

namespace {

// A recursive descent over the text; every Parse* leaves m_at after what it read.
class Parser {
  public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::optional<JsonValue> Document() {
        std::optional<JsonValue> value = Value(0);
        SkipSpace();
        if (!value || m_at != m_text.size()) return std::nullopt;
        return value;
    }

  private:
    std::optional<JsonValue> Value(std::size_t depth) {
        SkipSpace();
        if (m_at >= m_text.size()) return std::nullopt;
        switch (m_text[m_at]) {
            case '{':
                return depth < kMaxJsonDepth ? ObjectValue(depth + 1) : std::nullopt;
            case '[':
                return depth < kMaxJsonDepth ? ArrayValue(depth + 1) : std::nullopt;
            case '"': {
                std::optional<std::string> text = StringText();
                if (!text) return std::nullopt;
                return JsonValue{std::move(*text)};
            }
            case 't':
                return Literal("true", JsonValue{true});
            case 'f':
                return Literal("false", JsonValue{false});
            case 'n':
                return Literal("null", JsonValue{nullptr});
            default:
                return NumberValue();
        }
    }

    std::optional<JsonValue> ObjectValue(std::size_t depth) {
        ++m_at;  // '{'
        JsonValue::Object members;
        SkipSpace();
        if (Take('}')) return JsonValue{std::move(members)};
        do {
            SkipSpace();
            std::optional<std::string> name = StringText();
            SkipSpace();
            if (!name || !Take(':')) return std::nullopt;
            for (const JsonMember& member : members) {
                if (member.name == *name) return std::nullopt;
            }
            std::optional<JsonValue> value = Value(depth);
            if (!value) return std::nullopt;
            members.push_back({std::move(*name), std::move(*value)});
            SkipSpace();
        } while (Take(','));
        if (!Take('}')) return std::nullopt;
        return JsonValue{std::move(members)};
    }

    std::optional<JsonValue> ArrayValue(std::size_t depth) {
        ++m_at;  // '['
        JsonValue::Array items;
        SkipSpace();
        if (Take(']')) return JsonValue{std::move(items)};
        do {
            std::optional<JsonValue> value = Value(depth);
            if (!value) return std::nullopt;
            items.push_back(std::move(*value));
            SkipSpace();
        } while (Take(','));
        if (!Take(']')) return std::nullopt;
        return JsonValue{std::move(items)};
    }

    std::optional<JsonValue> Literal(std::string_view word, JsonValue value) {
        if (m_text.substr(m_at, word.size()) != word) return std::nullopt;
        m_at += word.size();
        return value;
    }

    // The grammar is checked here; from_chars alone would take "01", "1." or "+1".
    std::optional<JsonValue> NumberValue() {
        const std::size_t start = m_at;
        Take('-');
        if (Take('0')) {
        } else if (!Digits()) {
            return std::nullopt;
        }
        if (Take('.') && !Digits()) return std::nullopt;
        if (Take('e') || Take('E')) {
            if (!Take('+')) Take('-');
            if (!Digits()) return std::nullopt;
        }
        double number = 0;
        const char* first = m_text.data() + start;
        const auto result = std::from_chars(first, m_text.data() + m_at, number);
        if (result.ec != std::errc() || !std::isfinite(number)) return std::nullopt;
        return JsonValue{number};
    }

    std::optional<std::string> StringText() {
        if (!Take('"')) return std::nullopt;
        std::string text;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '"') {
                ++m_at;
                return text;
            }
            if (c == '\\') {
                ++m_at;
                if (!Escape(text)) return std::nullopt;
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            const std::size_t length = Utf8SequenceLength(m_text, m_at);
            if (length == 0) return std::nullopt;
            text.append(m_text, m_at, length);
            m_at += length;
        }
        return std::nullopt;
    }

    bool Escape(std::string& text) {
        if (m_at >= m_text.size()) return false;
        const char c = m_text[m_at++];
        switch (c) {
            case '"':
                text += '"';
                return true;
            case '\\':
                text += '\\';
                return true;
            case '/':
                text += '/';
                return true;
            case 'b':
                text += '\b';
                return true;
            case 'f':
                text += '\f';
                return true;
            case 'n':
                text += '\n';
                return true;
            case 'r':
                text += '\r';
                return true;
            case 't':
                text += '\t';
                return true;
            case 'u':
                return CodePoint(text);
            default:
                return false;
        }
    }

    // \uXXXX, a surrogate pair as two of them; a lone surrogate is refused.
    bool CodePoint(std::string& text) {
        std::optional<char32_t> unit = Hex4();
        if (!unit) return false;
        char32_t point = *unit;
        if (point >= 0xDC00 && point <= 0xDFFF) return false;
        if (point >= 0xD800 && point <= 0xDBFF) {
            if (!Take('\\') || !Take('u')) return false;
            const std::optional<char32_t> low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
            point = 0x10000 + ((point - 0xD800) << 10) + (*low - 0xDC00);
        }
        AppendUtf8(text, point);
        return true;
    }

    std::optional<char32_t> Hex4() {
        if (m_text.size() - m_at < 4) return std::nullopt;
        char32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            unit <<= 4;
            if (c >= '0' && c <= '9') {
                unit |= static_cast<char32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                unit |= static_cast<char32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                unit |= static_cast<char32_t>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return unit;
    }

    static void AppendUtf8(std::string& text, char32_t point) {
        if (point < 0x80) {
            text += static_cast<char>(point);
        } else if (point < 0x800) {
            text += static_cast<char>(0xC0 | (point >> 6));
            text += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            text += static_cast<char>(0xE0 | (point >> 12));
            text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (point >> 18));
            text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (point & 0x3F));
        }
    }

    bool Digits() {
        const std::size_t start = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') ++m_at;
        return m_at > start;
    }

    bool Take(char c) {
        if (m_at >= m_text.size() || m_text[m_at] != c) return false;
        ++m_at;
        return true;
    }

    void SkipSpace() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' ||
                                        m_text[m_at] == '\n' || m_text[m_at] == '\r')) {
            ++m_at;
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

void Write(JsonWriter& writer, const JsonValue& value);

struct WriteAlternative {
    JsonWriter& writer;
    void operator()(std::nullptr_t) const { writer.Null(); }
    void operator()(bool b) const { writer.Bool(b); }
    void operator()(double d) const { writer.Number(d); }
    void operator()(const std::string& s) const { writer.String(s); }
    void operator()(const JsonValue::Array& items) const {
        writer.BeginArray();
        for (const JsonValue& item : items) Write(writer, item);
        writer.EndArray();
    }
    void operator()(const JsonValue::Object& members) const {
        writer.BeginObject();
        for (const JsonMember& member : members) {
            writer.Key(member.name);
            Write(writer, member.value);
        }
        writer.EndObject();
    }
};

void Write(JsonWriter& writer, const JsonValue& value) {
    std::visit(WriteAlternative{writer}, value.value);
}

}  // namespace

const JsonValue* JsonValue::Find(std::string_view name) const {
    const auto* members = std::get_if<Object>(&value);
    if (!members) return nullptr;
    for (const JsonMember& member : *members) {
        if (member.name == name) return &member.value;
    }
    return nullptr;
}

std::optional<JsonValue> ReadJson(std::string_view text) {
    return Parser(text).Document();
}

std::string WriteJson(const JsonValue& value) {
    JsonWriter writer;
    Write(writer, value);
    return writer.Text();
}

}  // namespace web
