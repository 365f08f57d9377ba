#pragma once
// Builds JSON text value by value; commas and quoting are its business. Strings are escaped
// as RFC 8259 asks, and bytes that are not UTF-8 become U+FFFD, so any text (an event line
// with stream bytes in it) gives valid JSON. One thread at a time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace web {

class JsonWriter {
  public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The name of the next member; inside an object, every value follows one.
    JsonWriter& Key(std::string_view name);
    JsonWriter& String(std::string_view text);
    JsonWriter& Number(std::int64_t value);
    JsonWriter& Number(double value);  // null when not finite
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    const std::string& Text() const { return m_text; }

  private:
    void BeforeValue();
    JsonWriter& Open(char bracket);
    JsonWriter& Close(char bracket);

    std::string m_text;
    std::vector<bool> m_hasMembers;  // one per open object or array
    bool m_afterKey = false;
};

// text as a JSON string, quotes included.
std::string JsonString(std::string_view text);

}  // namespace web
