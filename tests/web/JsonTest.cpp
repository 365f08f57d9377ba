// The console's JSON: strings escaped so that any bytes give valid JSON, and the strict
// reader for request bodies, each checked against the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/JsonReader.h"
#include "web/JsonWriter.h"

namespace {

using web::JsonValue;

// Each text must escape to the given JSON, and that JSON must read back as a string, which shows
// writer output is always acceptable to the strict reader.
TEST(Json, StringsAreEscapedAndAlwaysUtf8) {
    struct Case {
        const char* name;
        std::string text;
        std::string json;
    };
    // Invalid UTF-8 becomes U+FFFD (EF BF BD), one per offending byte: the two-byte overlong form
    // gives two, the three-byte surrogate three. The string with a NUL is built with an explicit
    // length of 3.
    const std::vector<Case> cases = {
        {"plain", "MNT_01", "\"MNT_01\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"short escapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {"other control bytes", std::string("\x01\x1f\0", 3), "\"\\u0001\\u001f\\u0000\""},
        {"DEL and slash as they are", "\x7f/", "\"\x7f/\""},
        {"UTF-8 kept", "基准站 ✓ \xF0\x9F\x9B\xB0", "\"基准站 ✓ \xF0\x9F\x9B\xB0\""},
        {"a stray byte", "a\xFFz", "\"a\xEF\xBF\xBDz\""},
        {"an overlong form", "\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"a surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"past U+10FFFF", "\xF4\x90\x80\x80",
         "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"the last code point", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
        {"a cut sequence at the end", "x\xE5\x9F", "\"x\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(web::JsonString(c.text), c.json);
        const std::optional<JsonValue> read = web::ReadJson(c.json);
        ASSERT_TRUE(read) << "valid JSON";
        EXPECT_TRUE(std::holds_alternative<std::string>(read->value));
    }
}

TEST(Json, WriterPlacesCommasAndKeys) {
    web::JsonWriter json;
    // Each call returns the writer, so calls chain. Commas go between siblings, and a value
    // follows its key after a colon.
    json.BeginObject().Key("a").Number(std::int64_t{-3}).Key("b").BeginArray();
    json.Bool(true).Null().Number(0.25).BeginObject().EndObject().BeginArray().EndArray();
    // 1.0 / 0.0 is infinity, which JSON cannot express, so it is written as null.
    json.EndArray().Key("c").Number(1.0 / 0.0).EndObject();
    EXPECT_EQ(json.Text(), "{\"a\":-3,\"b\":[true,null,0.25,{},[]],\"c\":null}");
}

TEST(Json, ReaderTakesValidTextAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool valid;
    };
    // kMaxJsonDepth nested arrays is the most accepted; one more level is refused.
    const std::string deep(web::kMaxJsonDepth, '[');
    const std::string tooDeep = deep + "[";
    const std::vector<Case> cases = {
        {" {\"a\": [1, -0.5e+2, true, false, null, \"\\u00e9\\ud83d\\ude00\"]} ", true},
        {"\"\\/\"", true},
        {"0", true},
        {"", false},
        {"{", false},
        {"[1,]", false},
        {"{\"a\":1,}", false},
        {"{\"a\":1,\"a\":2}", false},  // a name twice
        {"01", false},
        {"1.", false},
        {"+1", false},
        {".5", false},
        {"1e400", false},  // not a finite double
        {"tru", false},
        {"\"raw\ttab\"", false},
        {"\"\\x\"", false},
        {"\"\\ud800\"", false},  // a lone surrogate
        {"\"\\udc00\\ud800\"", false},
        {"\"\xFF\"", false},
        {"1 2", false},
        {"{\"a\" 1}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(web::ReadJson(c.text).has_value(), c.valid);
    }
    // The same closing count as opening, so the only fault is the depth.
    EXPECT_FALSE(web::ReadJson(tooDeep + std::string(tooDeep.size(), ']')));
    EXPECT_TRUE(web::ReadJson(deep + std::string(deep.size(), ']')));
}

TEST(Json, WhatIsReadIsWrittenBackTheSame) {
    const std::string text =
        "{\"s\":\"\\u00e9\\ud83d\\ude00 \\\"q\\\"\",\"n\":[1.5,-2,1e+21,0],\"o\":{\"t\":true,"
        "\"z\":null}}";
    const std::optional<JsonValue> read = web::ReadJson(text);
    ASSERT_TRUE(read);
    const JsonValue* s = read->Find("s");
    ASSERT_TRUE(s);
    EXPECT_EQ(std::get<std::string>(s->value), "é😀 \"q\"");
    const std::string written = web::WriteJson(*read);
    EXPECT_EQ(written,
              "{\"s\":\"é😀 \\\"q\\\"\",\"n\":[1.5,-2,1e+21,0],\"o\":{\"t\":true,\"z\":null}}");
    // Reading the written text gives a value equal to the first read.
    EXPECT_EQ(web::ReadJson(written), read);
}

}  // namespace
