// Form bodies as browsers send them: decoding, and what makes a form unusable.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "web/FormData.h"

namespace {

using web::FormFields;

// Each case pairs a raw body with what ParseForm must return: the fields, or nullopt when the
// whole body is refused. One bad pair refuses the entire body; it is not skipped. Escapes take
// upper- or lower-case hex, and '+' becomes a space.
TEST(FormData, ParsesWhatBrowsersSendAndRefusesTheRest) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<FormFields> fields;
    };
    const std::vector<Case> cases = {
        {"empty", "", FormFields{}},
        {"two fields", "user=admin&password=pw", FormFields{{"user", "admin"}, {"password", "pw"}}},
        {"plus and escapes", "m=MNT+01%2B%26%3d%25", FormFields{{"m", "MNT 01+&=%"}}},
        {"UTF-8 escaped", "s=%E5%9F%BA%e5%87%86", FormFields{{"s", "基准"}}},
        {"no '=', empty value, empty pairs", "a&b=&&", FormFields{{"a", ""}, {"b", ""}}},
        {"'=' inside a value", "a=x=y", FormFields{{"a", "x=y"}}},
        {"a cut escape", "a=%4", std::nullopt},
        {"a bad hex digit", "a=%G1", std::nullopt},
        {"an empty name", "=x", std::nullopt},
        {"a name twice", "a=1&a=2", std::nullopt},
        {"not UTF-8", "a=%FF", std::nullopt},
        {"an overlong form", "a=%C0%AF", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(web::ParseForm(c.body), c.fields);
    }
}

// The expected body starts with "empty", which is listed last here, so EncodeForm does not keep
// the listed order. '+', '&', '=', '%' and UTF-8 bytes become %XX escapes, and a space becomes
// '+'.
TEST(FormData, EncodedFieldsReadBack) {
    const FormFields fields = {
        {"host name", "caster.example.net"}, {"pw", "a&b=c+d%e 基"}, {"empty", ""}};
    const std::string body = web::EncodeForm(fields);
    EXPECT_EQ(body, "empty=&host+name=caster.example.net&pw=a%26b%3Dc%2Bd%25e+%E5%9F%BA");
    EXPECT_EQ(web::ParseForm(body), fields);
}

}  // namespace
