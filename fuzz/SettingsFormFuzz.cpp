// The Settings page's body on any bytes: the reader never crashes, settings it takes read
// back the same from their own JSON, no password is ever written out, and refusals are JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/JsonReader.h"
#include "web/SettingsForm.h"

namespace {

web::SettingsForm Current() {
    web::SettingsForm s;
    s.station.nCommType = 3;
    s.station.strNetworkIP = "caster.example.net";
    s.station.strNetworkPort = "2101";
    s.station.strNetworkPassword = "in-secret";
    s.station.strNetworkMountPoint = "IN1/RTCM 3.2/GPS/EUREF";
    s.station.strOutputServerIP = "10.0.0.2";
    s.station.strOutputServerPort = "2101";
    s.station.strOutputServerPassword = "out-secret";
    s.station.strOutputServerMountpoint = "OUT1";
    s.extra.outputs = {{1, "::1", "2102", "bob", "bob-secret", "MNT2", "ntrip2", 1}};
    s.extra.web.strPassword = "$argon2id$v=19$m=65536,t=2,p=1$x$y";
    return s;
}

// Every "password" member of the value, at any depth, is empty.
bool PasswordsEmpty(const web::JsonValue& value) {
    if (const auto* array = std::get_if<web::JsonValue::Array>(&value.value)) {
        for (const web::JsonValue& item : *array) {
            if (!PasswordsEmpty(item)) return false;
        }
    }
    if (const auto* object = std::get_if<web::JsonValue::Object>(&value.value)) {
        for (const web::JsonMember& member : *object) {
            if (member.name == "password" && member.value != web::JsonValue{std::string()}) {
                return false;
            }
            if (!PasswordsEmpty(member.value)) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const web::SettingsForm current = Current();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const web::SettingsFormRead read = web::ReadSettingsForm(input, current);
    if (!read.json) {
        if (!read.errors.empty() || !(read.values == current)) std::abort();
        return 0;
    }
    if (!read.Usable()) {
        for (const auto& [path, message] : read.errors) {
            if (message.empty()) std::abort();
        }
        if (!web::ReadJson(web::FieldErrorsJson(read.errors))) std::abort();
        return 0;
    }
    const std::string json = web::SettingsJson(read.values);
    const std::optional<web::JsonValue> shown = web::ReadJson(json);
    if (!shown || !PasswordsEmpty(*shown)) std::abort();
    const web::SettingsFormRead again = web::ReadSettingsForm(json, read.values);
    if (!again.Usable() || !(again.values == read.values)) std::abort();
    return 0;
}
