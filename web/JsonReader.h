#pragma once
// Reads a JSON text (RFC 8259) from a request body into a tree. Strict: one value and only
// white space around it, strings of valid UTF-8 without raw control characters, no
// duplicate names, at most kMaxJsonDepth levels of nesting. Pure; any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace web {

inline constexpr std::size_t kMaxJsonDepth = 32;

struct JsonMember;

struct JsonValue {
    using Array = std::vector<JsonValue>;
    using Object = std::vector<JsonMember>;  // in the text's order

    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value;

    // The member of that name when this is an object that has it; null otherwise.
    const JsonValue* Find(std::string_view name) const;

    friend bool operator==(const JsonValue&, const JsonValue&) = default;
};

struct JsonMember {
    std::string name;
    JsonValue value;

    friend bool operator==(const JsonMember&, const JsonMember&) = default;
};

// The value, or an empty optional when text is not exactly one JSON value.
std::optional<JsonValue> ReadJson(std::string_view text);

// The value as compact JSON text, which ReadJson reads back as the same value.
std::string WriteJson(const JsonValue& value);

}  // namespace web
