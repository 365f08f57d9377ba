/*
 * Reads and writes the Stelvane settings file as XML, driven by one table of groups and fields
 * that maps each element name to a StelvaneSettings member through a pointer to member. Reading
 * walks the table under HEAD and Tolvisk and converts each element found by its form: number, text
 * or password. It passes the non-password texts to FindUnusableValues. Saving builds a new
 * document in the table's order, after loading the old file's stored passwords so an unchanged
 * password can keep its stored text. A password that cannot be protected ends the save before
 * anything is written.
 */
#include "settings/StelvaneSettings.h"

#include <array>
#include <map>
#include <optional>
#include <span>
#include <variant>

#include "platform/Text.h"
#include "platform/Translate.h"
#include "settings/PasswordProtection.h"
#include "settings/UnusableValues.h"
#include "settings/XmlDocument.h"

namespace settings {

namespace {

using S = StelvaneSettings;

// Number fields hold ints. Text and Password fields both hold strings, and Password ones go
// through ProtectPassword and UnprotectPassword.
enum class Form { Number, Text, Password };

struct Field {
    const char* name;
    Form form;
    // Must agree with form: Number uses an int member and the other forms string members.
    // StoredValue and ApplyStoredValue pick the conversion by the variant and use form only to
    // choose password handling.
    std::variant<int S::*, std::string S::*> member;
};

// Refers to the static constexpr arrays below, which outlive every use.
struct Group {
    const char* name;
    std::span<const Field> fields;
};

// The file's layout, in the order the elements are written and must be read.
constexpr std::array kInputFields = {
    Field{"CommType", Form::Number, &S::nCommType},
    Field{"COM_Port", Form::Text, &S::strComPort},
    Field{"COM_Baud", Form::Text, &S::strComBaud},
    Field{"Network_IP", Form::Text, &S::strNetworkIP},
    Field{"Network_Port", Form::Text, &S::strNetworkPort},
    Field{"Network_User", Form::Text, &S::strNetworkUser},
    Field{"Network_Password", Form::Password, &S::strNetworkPassword},
    Field{"Network_MountPoint", Form::Text, &S::strNetworkMountPoint},
};
constexpr std::array kOutputFields = {
    Field{"Output_Server_IP", Form::Text, &S::strOutputServerIP},
    Field{"Output_Server_Port", Form::Text, &S::strOutputServerPort},
    Field{"Output_Server_User", Form::Text, &S::strOutputServerUser},
    Field{"Output_Server_Password", Form::Password, &S::strOutputServerPassword},
    Field{"Output_Server_Mountpoint", Form::Text, &S::strOutputServerMountpoint},
};
// Flags are stored as the text to_string writes and read back with AtoI.
constexpr std::array kOptionFields = {
    Field{"Display", Form::Number, &S::bDisplay},
    Field{"HEX", Form::Number, &S::bHex},
    Field{"AutoSave", Form::Number, &S::bAutoSave},
};
// Groups are looked up in this order on read and added in this order on save.
constexpr std::array kGroups = {
    Group{"Input", kInputFields},
    Group{"Output", kOutputFields},
    Group{"Option", kOptionFields},
};

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
// Written into <Ver> on every save; reading does not depend on it.
constexpr const char* kVersion = "1.0.1.1";

// The element text for a field; empty optional when a password cannot be protected.
// previous is the field's text in the file so far.
std::optional<std::string> StoredValue(const Field& field, const S& values,
                                       const std::string& previous) {
    // Numbers go through to_string. Passwords go through ProtectPassword along with their previous
    // stored text; its result is empty when the password cannot be protected. Other texts are
    // copied as they are.
    if (const auto* number = std::get_if<int S::*>(&field.member)) {
        return std::to_string(values.*(*number));
    }
    const std::string& text = values.*std::get<std::string S::*>(field.member);
    return field.form == Form::Password ? ProtectPassword(text, previous) : text;
}

// The stored text of every password field of the file at path (empty when it has none).
std::map<const Field*, std::string> StoredPasswords(const std::string& path) {
    // Any failure to open or find the root gives an empty map, and every password is then
    // protected afresh. A field whose element is absent gets no entry, so StoredValue receives an
    // empty previous text.
    std::map<const Field*, std::string> stored;
    XmlDocument document;
    if (!document.Load(path) || !document.FindElement("HEAD") || !document.Enter() ||
        !document.FindElement("Tolvisk") || !document.Enter()) {
        return stored;
    }
    for (const Group& group : kGroups) {
        if (!document.FindElement(group.name)) continue;
        for (const Field& field : group.fields) {
            if (document.FindChildElement(field.name) && field.form == Form::Password) {
                stored[&field] = document.ChildText();
            }
        }
    }
    return stored;
}

void ApplyStoredValue(const Field& field, const std::string& stored, S& values) {
    if (const auto* number = std::get_if<int S::*>(&field.member)) {
        values.*(*number) = platform::AtoI(stored);
        return;
    }
    std::string& text = values.*std::get<std::string S::*>(field.member);
    // Passwords are unprotected as they are applied, so values only ever hold plain text.
    text = field.form == Form::Password ? UnprotectPassword(stored) : stored;
}

}  // namespace

SettingsLoad ReadSettingsFile(const std::string& path, StelvaneSettings& values) {
    SettingsLoad load;
    XmlDocument document;
    // Load fills load.error on failure; only a missing file maps to kMissing.
    if (!document.Load(path, load.error)) {
        load.state =
            load.error.missing ? SettingsFileState::kMissing : SettingsFileState::kUnreadable;
        return load;
    }
    // Set before the root checks so each early return below reports kUnreadable; it becomes
    // kLoaded only after every group is read.
    load.state = SettingsFileState::kUnreadable;
    if (!document.FindElement("HEAD") || !document.Enter() || !document.FindElement("Tolvisk") ||
        !document.Enter()) {
        load.error.reason = platform::Tr("不是本程序的设置文件（缺少HEAD或Tolvisk元素）");
        return load;
    }
    document.FindElement("Ver");  // any version reads the same way

    // Keyed by element name and holding only non-password texts, so protected password text never
    // reaches FindUnusableValues.
    StoredTexts stored;
    for (const Group& group : kGroups) {
        if (!document.FindElement(group.name)) continue;
        for (const Field& field : group.fields) {
            // A missing group or element leaves the field as the caller filled it.
            if (!document.FindChildElement(field.name)) continue;
            const std::string text = document.ChildText();
            ApplyStoredValue(field, text, values);
            if (field.form != Form::Password) stored[field.name] = text;
        }
    }
    load.state = SettingsFileState::kLoaded;
    load.unusable = FindUnusableValues(values, stored);
    return load;
}

bool LoadSettingsFile(const std::string& path, StelvaneSettings& values) {
    return ReadSettingsFile(path, values).state == SettingsFileState::kLoaded;
}

bool SaveSettingsFile(const std::string& path, const StelvaneSettings& values) {
    XmlDocument document;
    if (!document.StartDocument(kDeclaration)) return false;
    // The same nesting ReadSettingsFile looks for: HEAD, then Tolvisk, then Ver, then the groups.
    document.AddElement("HEAD");
    document.Enter();
    document.AddElement("Tolvisk");
    document.Enter();
    document.AddElement("Ver", kVersion);

    // A password that did not change keeps its protected text, so that unchanged settings
    // give the file's bytes again and are not written at all.
    const std::map<const Field*, std::string> previous = StoredPasswords(path);
    for (const Group& group : kGroups) {
        document.AddElement(group.name);
        for (const Field& field : group.fields) {
            // Keyed by the address of each Field. Both maps walk the same static kGroups entries,
            // so the addresses match.
            const auto it = previous.find(&field);
            const std::optional<std::string> stored =
                StoredValue(field, values, it == previous.end() ? std::string() : it->second);
            if (!stored) return false;  // never write a password in the clear instead
            document.AddChildElement(field.name, *stored);
        }
    }
    return document.Save(path);
}

}  // namespace settings
