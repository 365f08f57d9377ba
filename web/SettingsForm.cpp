/*
 * Turns the station settings and the extra settings into the JSON that the console's settings page
 * shows, and reads such a JSON body back over the current values. ReadSettingsForm copies the
 * current values and parses the body. ReadFields then lays each known member over that copy
 * through a Reader, and Check judges the merged values as a whole. After that, empty extra outputs
 * and unused local outputs are dropped. Every problem lands in one map keyed by the field's dotted
 * path, with a translated message that names the field by LabelOf. Passwords never leave as text;
 * the page gets only whether one is stored.
 */
#include "web/SettingsForm.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <span>

#include "alerts/CommandWords.h"
#include "platform/Text.h"
#include "platform/Translate.h"
#include "settings/ShapingFields.h"
#include "settings/UnusableValues.h"
#include "web/JsonReader.h"
#include "web/JsonWriter.h"
#include "web/ListenAddress.h"

namespace web {

namespace {

using settings::ExtraOutputSettings;
using settings::LocalOutputSettings;
using settings::ShapingFields;

// Each problem names its field by the field's label (the %s).
constexpr const char* kNotAPort = TrNoop("%s：不是端口号（1–65535）");
constexpr const char* kNotABaudRate = TrNoop("%s：不是波特率（正整数）");
constexpr const char* kNotAnInputMode = TrNoop("%s：不是输入方式（0–3）");
constexpr const char* kEmpty = TrNoop("%s：不能为空");
constexpr const char* kNotAHost = TrNoop("%s：不是主机名或 IP 地址");
constexpr const char* kNotAMountpoint = TrNoop("%s：只能含字母、数字和 - _ .");
constexpr const char* kControlCharacters = TrNoop("%s：不能含控制字符");
constexpr const char* kNotAVersion = TrNoop("%s：只能是 1 或 2");
constexpr const char* kNotAMainProtocol = TrNoop("%s：只能是 auto、ntrip1 或 ntrip2");
constexpr const char* kNotAnExtraProtocol = TrNoop("%s：只能是 ntrip1 或 ntrip2");
constexpr const char* kWrongType = TrNoop("%s：值的类型不对");
constexpr const char* kUnknown = TrNoop("%s：没有这个设置项");
// Used both for the extra outputs list and for the local outputs list, each refused as a whole
// when it is longer than its limit in ExtraSettings.
constexpr const char* kTooManyOutputs = TrNoop("%s：至多四个");
constexpr const char* kNotAlertSeconds = TrNoop("%s：只能是 1 到 604800 的整数（秒）");
constexpr const char* kOpenQuote = TrNoop("%s：引号不成对");
constexpr const char* kNotAWebAddress = TrNoop("%s：须以 http:// 或 https:// 开头");
constexpr const char* kNotAListenAddress =
    TrNoop("%s：不是 地址:端口（如 127.0.0.1:8421 或 [::1]:8421）");
constexpr const char* kListenNeedsPassword =
    TrNoop("%s：其他计算机可以连接这个地址，须先设置控制台密码");
constexpr const char* kNotALocalKind = TrNoop("%s：只能是 ntrip、tcp、udp 或 serial");
constexpr const char* kNotASerialTarget =
    TrNoop("%s：须是串口名（如 COM33）或设备路径（如 /dev/ttyUSB0）");
constexpr const char* kNotMaxClients = TrNoop("%s：只能是 1 到 10000 的整数");
constexpr const char* kSemicolon = TrNoop("%s：不能含分号");
constexpr const char* kColon = TrNoop("%s：不能含冒号");
// The first %s names the field, the second what already listens there.
constexpr const char* kListenTaken = TrNoop("%s：这个端口已由%s使用");
// The shaping fields' problems, with the limits the shaping reader keeps.
constexpr const char* kNotMessages = TrNoop("%s：只能是以空格或逗号分隔的消息编号（1–4095）");
constexpr const char* kNotAPosition =
    TrNoop("%s：须是 ECEF X Y Z（米），或纬度 经度 椭球高（度、度、米）");
constexpr const char* kNotAnAntennaHeight = TrNoop("%s：只能是 0 到 6.5535 的数（米）");
constexpr const char* kNotAnInterval = TrNoop("%s：只能是 1 到 3600 的整数（秒）");
constexpr const char* kTooLong = TrNoop("%s：至多 31 个字符");
constexpr const char* kNotASetupId = TrNoop("%s：只能是 0 到 255 的整数");
constexpr const char* kNotAStationId = TrNoop("%s：只能是 0 到 4095 的整数");

// A dotted path in the body and the untranslated text of its label; Tr is applied only when a
// message is built.
struct Label {
    std::string_view path;
    const char* text;
};

// Looked up by exact path in LabelOf. The groups have labels too, so a group sent as the wrong
// type is named. Each passwordSet path shares its password's label, so either member names the
// same field.
constexpr Label kLabels[] = {
    {"input", TrNoop("输入")},
    {"input.mode", TrNoop("输入方式")},
    {"input.serialPort", TrNoop("输入的串口")},
    {"input.baud", TrNoop("输入的波特率")},
    {"input.host", TrNoop("输入的地址")},
    {"input.port", TrNoop("输入的端口")},
    {"input.user", TrNoop("输入的用户")},
    {"input.password", TrNoop("输入的密码")},
    {"input.passwordSet", TrNoop("输入的密码")},
    {"input.mountpoint", TrNoop("输入的接入点")},
    {"output", TrNoop("主输出")},
    {"output.host", TrNoop("主输出的地址")},
    {"output.port", TrNoop("主输出的端口")},
    {"output.user", TrNoop("主输出的用户")},
    {"output.password", TrNoop("主输出的密码")},
    {"output.passwordSet", TrNoop("主输出的密码")},
    {"output.mountpoint", TrNoop("主输出的接入点")},
    {"display", TrNoop("显示")},
    {"display.showInput", TrNoop("输入显示")},
    {"display.hex", TrNoop("十六进制")},
    {"display.autoSave", TrNoop("自动保存")},
    {"inputOptions", TrNoop("输入 (仅NTRIP客户端模式)")},
    {"inputOptions.ntripVersion", TrNoop("输入的NTRIP版本")},
    {"inputOptions.tls", TrNoop("输入的TLS")},
    {"outputOptions", TrNoop("主输出")},
    {"outputOptions.protocol", TrNoop("主输出的协议")},
    {"outputOptions.tls", TrNoop("主输出的TLS")},
    {"caFile", TrNoop("CA证书文件")},
    {"outputs", TrNoop("其他输出")},
    {"web", TrNoop("网页控制台")},
    {"web.enabled", TrNoop("网页控制台的启用")},
    {"web.listen", TrNoop("网页控制台的监听地址")},
    {"web.user", TrNoop("网页控制台的用户")},
    {"web.password", TrNoop("网页控制台的密码")},
    {"web.passwordSet", TrNoop("网页控制台的密码")},
    {"web.tls", TrNoop("网页控制台的TLS")},
    {"web.certFile", TrNoop("网页控制台的证书文件")},
    {"web.keyFile", TrNoop("网页控制台的密钥文件")},
    {"alerts", TrNoop("告警")},
    {"alerts.after", TrNoop("告警的秒数")},
    {"alerts.command", TrNoop("告警命令")},
    {"alerts.webhook", TrNoop("告警Webhook")},
    {"localOutputs", TrNoop("本地输出")},
};

// The fields of an extra output; %d is its number as the window shows it (from 1).
constexpr Label kOutputLabels[] = {
    {"", TrNoop("输出 %d")},
    {"enabled", TrNoop("输出 %d 的启用")},
    {"host", TrNoop("输出 %d 的地址")},
    {"port", TrNoop("输出 %d 的端口")},
    {"user", TrNoop("输出 %d 的用户")},
    {"password", TrNoop("输出 %d 的密码")},
    {"passwordSet", TrNoop("输出 %d 的密码")},
    {"mountpoint", TrNoop("输出 %d 的接入点")},
    {"protocol", TrNoop("输出 %d 的协议")},
    {"tls", TrNoop("输出 %d 的TLS")},
};

// The fields of a local output; %d is its number (from 1).
constexpr Label kLocalOutputLabels[] = {
    {"", TrNoop("本地输出 %d")},
    {"enabled", TrNoop("本地输出 %d 的启用")},
    {"kind", TrNoop("本地输出 %d 的类型")},
    {"listen", TrNoop("本地输出 %d 的监听地址")},
    {"target", TrNoop("本地输出 %d 的目标")},
    {"mountpoint", TrNoop("本地输出 %d 的接入点")},
    {"identifier", TrNoop("本地输出 %d 的标识")},
    {"country", TrNoop("本地输出 %d 的国家")},
    {"user", TrNoop("本地输出 %d 的用户")},
    {"password", TrNoop("本地输出 %d 的密码")},
    {"passwordSet", TrNoop("本地输出 %d 的密码")},
    {"maxClients", TrNoop("本地输出 %d 的最多客户端")},
    {"baud", TrNoop("本地输出 %d 的波特率")},
    {"tls", TrNoop("本地输出 %d 的TLS")},
    {"certFile", TrNoop("本地输出 %d 的证书文件")},
    {"keyFile", TrNoop("本地输出 %d 的密钥文件")},
};

// The text fields of an output's shaping: their names in the JSON, the window's labels and
// what is wrong when the window's reading refuses them.
struct ShapingText {
    // The member's name in the shaping object; LabelOf matches it after a '.'.
    std::string_view name;
    // Pointer to the text member of ShapingFields. The read, the single-field check and the write
    // all go through it.
    std::string ShapingFields::*field;
    const char* label;
    // The message given when OptionsOf refuses this field set on its own over the defaults.
    const char* problem;
};

// Drives ReadShaping, WriteShaping and the shaping branch of LabelOf, and its order is the order
// of the written JSON keys. A new entry must also be added to the known-name list that ReadShaping
// passes to Group, or the page's member is refused as unknown.
constexpr ShapingText kShapingTexts[] = {
    {"messages", &ShapingFields::strMessages, settings::kMessagesLabel, kNotMessages},
    {"position", &ShapingFields::strPosition, settings::kPositionLabel, kNotAPosition},
    {"antennaHeight", &ShapingFields::strAntennaHeight, settings::kAntennaHeightLabel,
     kNotAnAntennaHeight},
    {"positionEvery", &ShapingFields::strPositionEvery, TrNoop("位置间隔(秒)"), kNotAnInterval},
    {"antenna", &ShapingFields::strAntenna, settings::kAntennaLabel, kTooLong},
    {"setupId", &ShapingFields::strSetupId, settings::kSetupIdLabel, kNotASetupId},
    {"antennaSerial", &ShapingFields::strAntennaSerial, TrNoop("天线序列号"), kTooLong},
    {"receiverType", &ShapingFields::strReceiverType, TrNoop("接收机类型"), kTooLong},
    {"firmware", &ShapingFields::strFirmware, TrNoop("固件版本"), kTooLong},
    {"receiverSerial", &ShapingFields::strReceiverSerial, TrNoop("接收机序列号"), kTooLong},
    {"descriptorEvery", &ShapingFields::strDescriptorEvery, TrNoop("天线间隔(秒)"), kNotAnInterval},
    {"stationId", &ShapingFields::strStationId, settings::kStationIdLabel, kNotAStationId},
};

struct ShapingFlag {
    std::string_view name;
    // Flags are ints holding 0 or 1; Reader::Flag writes them and WriteShaping turns them into
    // JSON bools.
    int ShapingFields::*field;
    const char* label;
};

constexpr ShapingFlag kShapingFlags[] = {
    {"send1008", &ShapingFields::bSend1008, TrNoop("同时发送1008")},
    {"msm4", &ShapingFields::bMsm4, TrNoop("MSM5/6/7转为MSM4")},
    {"dropOther", &ShapingFields::bDropOther, TrNoop("丢弃RTCM以外的数据")},
};

// The label of a field of a numbered group ("outputs.1.host" with prefix "outputs."), or
// empty when path is none of them.
std::string NumberedLabel(const std::string& path, std::string_view prefix,
                          std::span<const Label> labels) {
    // For example "outputs.1.host" leaves rest "1.host", so index is "1" and field is "host". The
    // result is the "host" label formatted with 2. For "outputs.1" there is no dot, field is ""
    // and the group's own label matches.
    if (!path.starts_with(prefix)) return {};
    const std::string rest = path.substr(prefix.size());
    const std::size_t dot = rest.find('.');
    const std::string index = rest.substr(0, dot);
    const std::string field = dot == std::string::npos ? "" : rest.substr(dot + 1);
    // At most two digits, which keeps std::stoi away from overflow and from non-numeric text. A
    // path such as "outputs.x.host" matches no label.
    const bool digits =
        !index.empty() && index.size() < 3 &&
        std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; });
    for (const Label& label : labels) {
        if (digits && label.path == field) {
            return platform::Format(platform::Tr(label.text), std::stoi(index) + 1);
        }
    }
    return {};
}

// The label of the field at path, in the program's language; the path itself for a field
// that does not exist.
std::string LabelOf(const std::string& path) {
    // Plain paths are found here first; numbered and shaping paths fall through to the branches
    // below.
    for (const Label& label : kLabels) {
        if (label.path == path) return platform::Tr(label.text);
    }
    // An output's shaping: "outputOptions.shaping", "outputs.0.shaping.position".
    constexpr std::string_view kShaping = ".shaping";
    if (const std::size_t at = path.find(kShaping); at != std::string::npos) {
        // Recursion gives the owner's label. A returned text equal to the owner path means the
        // owner is unknown, and then the whole path is returned.
        std::string owner = LabelOf(path.substr(0, at));
        if (owner == path.substr(0, at)) return path;
        // "输出 1 整形的位置", as "输出 1 的端口": a number stands apart.
        if (owner.back() >= '0' && owner.back() <= '9') owner += ' ';
        const std::string field = path.substr(at + kShaping.size());
        if (field.empty()) return platform::Format(platform::Tr("%s的整形"), owner.c_str());
        const char* label = nullptr;
        for (const ShapingText& text : kShapingTexts) {
            // No break; names in both tables are distinct, so at most one entry matches.
            if ("." + std::string(text.name) == field) label = text.label;
        }
        for (const ShapingFlag& flag : kShapingFlags) {
            if ("." + std::string(flag.name) == field) label = flag.label;
        }
        // An unknown shaping member, such as ".foo", is labelled by its raw path, as unknown
        // fields are everywhere.
        if (!label) return path;
        return platform::Format(platform::Tr("%s整形的%s"), owner.c_str(), platform::Tr(label));
    }
    // Numbered groups come last; an empty result means the path matched none of their fields.
    if (std::string label = NumberedLabel(path, "outputs.", kOutputLabels); !label.empty()) {
        return label;
    }
    if (std::string label = NumberedLabel(path, "localOutputs.", kLocalOutputLabels);
        !label.empty()) {
        return label;
    }
    return path;
}

// ASCII only, whatever the locale.
bool IsLetterOrDigit(unsigned char c) {
    // Plain byte comparisons, so bytes of UTF-8 text (0x80 and up) are never letters.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// What a mount point may hold: it goes into a request line unescaped.
bool IsMountpoint(std::string_view text) {
    // An empty text passes, so callers that need a mount point test for empty on their own.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return IsLetterOrDigit(c) || c == '-' || c == '_' || c == '.';
    });
}

// A host name (letters, digits, '-' and '_' in dot-separated labels) or an IPv4 or IPv6
// address.
bool IsHost(const std::string& text) {
    // inet_pton writes 4 bytes for AF_INET and 16 for AF_INET6, and in6_addr holds 16.
    in6_addr bytes{};  // large enough for either family
    if (::inet_pton(AF_INET, text.c_str(), &bytes) == 1 ||
        ::inet_pton(AF_INET6, text.c_str(), &bytes) == 1) {
        return true;
    }
    // 253 is the longest text allowed, and each dot-separated label may hold at most 63
    // characters.
    if (text.empty() || text.size() > 253) return false;
    std::size_t labelLength = 0;
    for (const unsigned char c : text) {
        if (c == '.') {
            // Refuses a leading dot or two dots in a row, as in "a..b".
            if (labelLength == 0) return false;
            labelLength = 0;
        } else if (IsLetterOrDigit(c) || c == '-' || c == '_') {
            if (++labelLength > 63) return false;
        } else {
            return false;
        }
    }
    // A trailing dot leaves labelLength at zero, so "host." is refused.
    return labelLength > 0;
}

bool HasControlCharacters(std::string_view text) {
    // The cast to unsigned char keeps bytes of 0x80 and up out of the test, so non-ASCII text is
    // accepted.
    return std::any_of(text.begin(), text.end(),
                       [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// The text as SettingsJson shows it: bytes that are not UTF-8 become U+FFFD.
std::string Shown(const std::string& text) {
    // Runs the text through the same JSON writing and reading the page gets. If that read fails,
    // the raw text is returned.
    const std::optional<JsonValue> read = ReadJson(JsonString(text));
    return read ? std::get<std::string>(read->value) : text;
}

// The mount point of the input's stored text: a source table's line without what follows
// the mount point, and nothing for the window's prompt.
std::string InputMountpoint(const std::string& stored) {
    // For example a stored "MP1/rest of the line" gives "MP1". A text whose part before '/' holds
    // other characters gives "", so the page shows an empty field.
    const std::string trimmed = platform::Trim(stored);
    const std::string mountpoint = trimmed.substr(0, trimmed.find('/'));
    return IsMountpoint(mountpoint) ? mountpoint : std::string();
}

void WritePassword(JsonWriter& json, const std::string& password) {
    // The stored password is always sent as "". Reader::Password keeps the stored one when ""
    // comes back, so resending the page unchanged never erases it.
    json.Key("password").String("").Key("passwordSet").Bool(!password.empty());
}

// Reads the body's fields over the current values, noting every field that is wrong.
class Reader {
  public:
    // Keyed by dotted path; Refuse and CheckListenersApart add to it through emplace.
    FieldErrors errors;

    void Refuse(const std::string& path, const char* problem) {
        // The problem is translated first, and the field's label fills its %s.
        errors.emplace(path, platform::Format(platform::Tr(problem), LabelOf(path).c_str()));
    }

    // The object at path, its members checked against the known names; null when absent
    // or not an object.
    const JsonValue* Group(const JsonValue* member, const std::string& path,
                           std::initializer_list<std::string_view> known) {
        // An absent group is no error; the null result makes every later read of its members a
        // no-op.
        if (!member) return nullptr;
        const auto* object = std::get_if<JsonValue::Object>(&member->value);
        if (!object) {
            Refuse(path, kWrongType);
            return nullptr;
        }
        // Unknown members are each refused, but the group is still returned so its known members
        // are read.
        for (const JsonMember& field : *object) {
            if (std::find(known.begin(), known.end(), field.name) == known.end()) {
                Refuse(Join(path, field.name), kUnknown);
            }
        }
        return member;
    }

    // A text field. A text sent back as it was shown keeps the stored text; any other is
    // trimmed. A whole number is taken as its digits where the file keeps a number as text.
    void Text(const JsonValue* group, const std::string& path, std::string_view name,
              std::string& out, bool numberToo = false) {
        // An absent member leaves out unchanged, so a body may send only the fields it changes.
        const JsonValue* member = group ? group->Find(name) : nullptr;
        if (!member) return;
        std::string text;
        if (const auto* string = std::get_if<std::string>(&member->value)) {
            text = *string;
        } else if (const auto* number = std::get_if<double>(&member->value);
                   numberToo && number && *number >= 0 && *number <= 1e9 &&
                   std::floor(*number) == *number) {
            text = std::to_string(static_cast<long>(*number));
        } else {
            Refuse(Join(path, name), kWrongType);
            return;
        }
        // On a refusal out keeps its value, so later checks judge the stored text.
        if (HasControlCharacters(text)) {
            Refuse(Join(path, name), kControlCharacters);
        } else if (text != Shown(out)) {
            out = platform::Trim(text);
        }
    }

    void Flag(const JsonValue* group, const std::string& path, std::string_view name, int& out) {
        const JsonValue* member = group ? group->Find(name) : nullptr;
        if (!member) return;
        // Only JSON true and false are accepted; 0 and 1 are refused as the wrong type.
        if (const bool* flag = std::get_if<bool>(&member->value)) {
            out = *flag ? 1 : 0;
        } else {
            Refuse(Join(path, name), kWrongType);
        }
    }

    // A whole number; problem when it is a number but not a whole one.
    void Whole(const JsonValue* group, const std::string& path, std::string_view name, int& out,
               const char* problem) {
        const JsonValue* member = group ? group->Find(name) : nullptr;
        if (!member) return;
        const double* number = std::get_if<double>(&member->value);
        if (!number) {
            Refuse(Join(path, name), kWrongType);
        } else if (std::floor(*number) != *number || std::fabs(*number) > 1e9) {
            Refuse(Join(path, name), problem);
        } else {
            out = static_cast<int>(*number);
        }
    }

    // An empty or absent password leaves it as it is; "passwordSet":false without one
    // removes it. Never trimmed.
    void Password(const JsonValue* group, const std::string& path, std::string& out) {
        if (!group) return;
        const JsonValue* typed = group->Find("password");
        const JsonValue* set = group->Find("passwordSet");
        // A password that is not a string is refused and does not count as sent, so passwordSet
        // may still clear it.
        const std::string* text = typed ? std::get_if<std::string>(&typed->value) : nullptr;
        if (typed && !text) Refuse(Join(path, "password"), kWrongType);
        if (set && !std::holds_alternative<bool>(set->value)) {
            Refuse(Join(path, "passwordSet"), kWrongType);
            // A passwordSet that is not a bool is refused and then ignored.
            set = nullptr;
        }
        // Order matters: for example {"password":"","passwordSet":true} keeps the stored password,
        // {"passwordSet":false} clears it, and {"password":"x","passwordSet":false} sets "x".
        if (text && HasControlCharacters(*text)) {
            Refuse(Join(path, "password"), kControlCharacters);
        } else if (text && !text->empty()) {
            out = *text;
        } else if (set && !std::get<bool>(set->value)) {
            out.clear();
        }
    }

    static std::string Join(const std::string& path, std::string_view name) {
        // The root's path is "", so root members such as "caFile" get no leading dot.
        return path.empty() ? std::string(name) : path + "." + std::string(name);
    }
};

bool IsEmptyOutput(const ExtraOutputSettings& output) {
    // Enabled, port, protocol, TLS and shaping are not looked at. Such a row is skipped by Check
    // and erased by ReadSettingsForm.
    return output.strHost.empty() && output.strUser.empty() && output.strPassword.empty() &&
           output.strMountpoint.empty();
}

// An output's shaping, read with the window's own reading of its fields; each field that
// reading refuses is named. Fields sent back as shown keep the stored options as they are.
void ReadShaping(Reader& reader, const JsonValue* member, const std::string& path,
                 rtcm::ShapingOptions& options) {
    const JsonValue* group =
        reader.Group(member, path,
                     {"messages", "position", "antennaHeight", "positionEvery", "antenna",
                      "setupId", "antennaSerial", "receiverType", "firmware", "receiverSerial",
                      "send1008", "descriptorEvery", "stationId", "msm4", "dropOther"});
    if (!group) return;
    // The text form of the stored options is what WriteShaping sent, so a member sent back
    // unchanged compares equal.
    const ShapingFields shown = settings::FieldsOf(options);
    ShapingFields typed = shown;
    // The error count before reading lets the code tell whether this group's own members added any
    // error.
    const std::size_t known = reader.errors.size();
    for (const ShapingText& text : kShapingTexts) {
        reader.Text(group, path, text.name, typed.*text.field, true);
    }
    for (const ShapingFlag& flag : kShapingFlags) {
        reader.Flag(group, path, flag.name, typed.*flag.field);
    }
    // Nothing changed, or a member had the wrong type or control characters: the stored options
    // stay as they are.
    if (typed == shown || reader.errors.size() != known) return;
    // Each field on its own, so that every one that cannot be used is named.
    const char* invalid = nullptr;
    for (const ShapingText& text : kShapingTexts) {
        // Each text is judged over the defaults, so a refusal names this field and not one the
        // others spoil. Flags are never judged this way.
        ShapingFields alone = settings::FieldsOf({});
        alone.*text.field = typed.*text.field;
        if (!settings::OptionsOf(alone, invalid)) {
            reader.Refuse(Reader::Join(path, text.name), text.problem);
        }
    }
    // One refused field leaves every option unchanged, even those that were valid.
    if (reader.errors.size() != known) return;
    // The stored options are replaced only when the whole typed set reads.
    if (const auto read = settings::OptionsOf(typed, invalid)) options = *read;
}

void ReadOutput(Reader& reader, const JsonValue& member, const std::string& path,
                ExtraOutputSettings& output) {
    // member may be any JSON value; one that is not an object is refused here, and the reads below
    // then do nothing.
    const JsonValue* group =
        reader.Group(&member, path,
                     {"enabled", "host", "port", "user", "password", "passwordSet", "mountpoint",
                      "protocol", "tls", "shaping"});
    reader.Flag(group, path, "enabled", output.bEnabled);
    reader.Text(group, path, "host", output.strHost);
    // The port is kept as text, and a JSON number is turned into its digits.
    reader.Text(group, path, "port", output.strPort, true);
    reader.Text(group, path, "user", output.strUser);
    reader.Password(group, path, output.strPassword);
    reader.Text(group, path, "mountpoint", output.strMountpoint);
    reader.Text(group, path, "protocol", output.strProtocol);
    reader.Flag(group, path, "tls", output.bTls);
    // The shaping path, such as "outputs.2.shaping", makes LabelOf name the shaping fields by the
    // output's number.
    ReadShaping(reader, group ? group->Find("shaping") : nullptr, path + ".shaping",
                output.shaping);
}

// A row of the page's local outputs without a kind is one not used: it is dropped.
bool IsUnusedLocalOutput(const LocalOutputSettings& local) {
    // Check skips such a row, and ReadSettingsForm erases it after the checks.
    return local.strKind.empty();
}

void ReadLocalOutput(Reader& reader, const JsonValue& member, const std::string& path,
                     LocalOutputSettings& local) {
    const JsonValue* group = reader.Group(
        &member, path,
        {"enabled", "kind", "listen", "target", "mountpoint", "identifier", "country", "user",
         "password", "passwordSet", "maxClients", "baud", "tls", "certFile", "keyFile", "shaping"});
    reader.Flag(group, path, "enabled", local.bEnabled);
    reader.Text(group, path, "kind", local.strKind);
    reader.Text(group, path, "listen", local.strListen);
    reader.Text(group, path, "target", local.strTarget);
    reader.Text(group, path, "mountpoint", local.strMountpoint);
    reader.Text(group, path, "identifier", local.strIdentifier);
    reader.Text(group, path, "country", local.strCountry);
    reader.Text(group, path, "user", local.strUser);
    reader.Password(group, path, local.strPassword);
    // Ranges are judged in CheckLocalOutput; here only a number that is not whole gets the problem
    // message.
    reader.Whole(group, path, "maxClients", local.nMaxClients, kNotMaxClients);
    reader.Whole(group, path, "baud", local.nBaud, kNotABaudRate);
    reader.Flag(group, path, "tls", local.bTls);
    reader.Text(group, path, "certFile", local.strCertFile);
    reader.Text(group, path, "keyFile", local.strKeyFile);
    ReadShaping(reader, group ? group->Find("shaping") : nullptr, path + ".shaping", local.shaping);
}

// The fields read from the body; the checks of the whole follow in Check.
void ReadFields(Reader& reader, const JsonValue& root, SettingsForm& values) {
    settings::StelvaneSettings& station = values.station;
    settings::ExtraSettings& extra = values.extra;
    // Only the unknown root members are refused here; the result is not needed, since the root is
    // already known to be an object.
    reader.Group(&root, "",
                 {"input", "output", "display", "inputOptions", "outputOptions", "caFile",
                  "outputs", "web", "alerts", "localOutputs"});

    const JsonValue* input = reader.Group(root.Find("input"), "input",
                                          {"mode", "serialPort", "baud", "host", "port", "user",
                                           "password", "passwordSet", "mountpoint"});
    // Only wholeness is judged here; the allowed modes come from FindUnusableValues in Check.
    reader.Whole(input, "input", "mode", station.nCommType, kNotAnInputMode);
    reader.Text(input, "input", "serialPort", station.strComPort);
    reader.Text(input, "input", "baud", station.strComBaud, true);
    reader.Text(input, "input", "host", station.strNetworkIP);
    reader.Text(input, "input", "port", station.strNetworkPort, true);
    reader.Text(input, "input", "user", station.strNetworkUser);
    reader.Password(input, "input", station.strNetworkPassword);
    // The window's stored text stays unless another mount point is given.
    std::string mountpoint = InputMountpoint(station.strNetworkMountPoint);
    reader.Text(input, "input", "mountpoint", mountpoint);
    if (mountpoint != InputMountpoint(station.strNetworkMountPoint)) {
        station.strNetworkMountPoint = mountpoint;
        // Sending "" stores "" without a refusal here, since an empty text passes IsMountpoint;
        // Check refuses it for input mode 3.
        if (!IsMountpoint(mountpoint)) reader.Refuse("input.mountpoint", kNotAMountpoint);
    }

    const JsonValue* output =
        reader.Group(root.Find("output"), "output",
                     {"host", "port", "user", "password", "passwordSet", "mountpoint"});
    reader.Text(output, "output", "host", station.strOutputServerIP);
    reader.Text(output, "output", "port", station.strOutputServerPort, true);
    reader.Text(output, "output", "user", station.strOutputServerUser);
    reader.Password(output, "output", station.strOutputServerPassword);
    reader.Text(output, "output", "mountpoint", station.strOutputServerMountpoint);

    const JsonValue* display =
        reader.Group(root.Find("display"), "display", {"showInput", "hex", "autoSave"});
    reader.Flag(display, "display", "showInput", station.bDisplay);
    reader.Flag(display, "display", "hex", station.bHex);
    reader.Flag(display, "display", "autoSave", station.bAutoSave);

    const JsonValue* inputOptions =
        reader.Group(root.Find("inputOptions"), "inputOptions", {"ntripVersion", "tls"});
    reader.Whole(inputOptions, "inputOptions", "ntripVersion", extra.nInputNtripVersion,
                 kNotAVersion);
    reader.Flag(inputOptions, "inputOptions", "tls", extra.bInputTls);
    const JsonValue* outputOptions =
        reader.Group(root.Find("outputOptions"), "outputOptions", {"protocol", "tls", "shaping"});
    reader.Text(outputOptions, "outputOptions", "protocol", extra.strMainProtocol);
    reader.Flag(outputOptions, "outputOptions", "tls", extra.bMainTls);
    ReadShaping(reader, outputOptions ? outputOptions->Find("shaping") : nullptr,
                "outputOptions.shaping", extra.mainShaping);
    // caFile sits at the root, so the root stands in as its group.
    reader.Text(&root, "", "caFile", extra.strCaFile);

    if (const JsonValue* outputs = root.Find("outputs")) {
        const auto* list = std::get_if<JsonValue::Array>(&outputs->value);
        if (!list) {
            reader.Refuse("outputs", kWrongType);
        } else if (list->size() > settings::ExtraSettings::kMaxOutputs) {
            reader.Refuse("outputs", kTooManyOutputs);
        } else {
            std::vector<ExtraOutputSettings> read;
            for (std::size_t i = 0; i < list->size(); ++i) {
                // Row i starts from the stored output i, so members it omits keep their values.
                // Rows past the stored ones start from defaults, and a shorter list drops the
                // trailing outputs.
                read.push_back(i < extra.outputs.size() ? extra.outputs[i] : ExtraOutputSettings{});
                // Paths count from 0, as the body does; the labels show them from 1.
                ReadOutput(reader, (*list)[i], "outputs." + std::to_string(i), read.back());
            }
            extra.outputs = std::move(read);
        }
    }

    const JsonValue* web = reader.Group(
        root.Find("web"), "web",
        {"enabled", "listen", "user", "password", "passwordSet", "tls", "certFile", "keyFile"});
    reader.Flag(web, "web", "enabled", extra.web.bEnabled);
    reader.Text(web, "web", "listen", extra.web.strListen);
    reader.Text(web, "web", "user", extra.web.strUser);
    reader.Password(web, "web", extra.web.strPassword);
    reader.Flag(web, "web", "tls", extra.web.bTls);
    reader.Text(web, "web", "certFile", extra.web.strCertFile);
    reader.Text(web, "web", "keyFile", extra.web.strKeyFile);

    const JsonValue* alerts =
        reader.Group(root.Find("alerts"), "alerts", {"after", "command", "webhook"});
    reader.Whole(alerts, "alerts", "after", extra.alerts.nAfterSeconds, kNotAlertSeconds);
    reader.Text(alerts, "alerts", "command", extra.alerts.strCommand);
    reader.Text(alerts, "alerts", "webhook", extra.alerts.strWebhook);

    if (const JsonValue* locals = root.Find("localOutputs")) {
        const auto* list = std::get_if<JsonValue::Array>(&locals->value);
        if (!list) {
            reader.Refuse("localOutputs", kWrongType);
        } else if (list->size() > settings::ExtraSettings::kMaxLocalOutputs) {
            reader.Refuse("localOutputs", kTooManyOutputs);
        } else {
            std::vector<LocalOutputSettings> read;
            for (std::size_t i = 0; i < list->size(); ++i) {
                // Same rebuilding by index as for the extra outputs, so local output i keeps its
                // stored fields and its shaping.
                read.push_back(i < extra.localOutputs.size() ? extra.localOutputs[i]
                                                             : LocalOutputSettings{});
                ReadLocalOutput(reader, (*list)[i], "localOutputs." + std::to_string(i),
                                read.back());
            }
            extra.localOutputs = std::move(read);
        }
    }
}

// A serial port as the input names them (COM1 to COM254) or a device path.
bool IsSerialTarget(const std::string& text) {
    // A device path only needs something after the slash; "/" alone is refused.
    if (text.starts_with('/')) return text.size() > 1;
    // A "COM" name has one to three digits after COM.
    if (!text.starts_with("COM") || text.size() < 4 || text.size() > 6) return false;
    const std::string number = text.substr(3);
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int port = std::stoi(number);
    // For example "COM33" is accepted, while "COM0", "COM07" and "COM255" are refused. std::stoi
    // is safe here, since at least one digit and at most three are present.
    return number[0] != '0' && port >= 1 && port <= 254;
}

// Whether two listening addresses would take the same port: the same family, and the same
// address or one that stands for every address (an IPv6 one may be bound beside an IPv4 one).
bool SamePort(const ListenAddress& a, const ListenAddress& b) {
    const auto any = [](const ListenAddress& l) {
        // The addresses are compared as the text that ParseListenAddress gives, not as binary
        // addresses.
        return l.address == "0.0.0.0" || l.address == "::";
    };
    return a.port == b.port && a.ipv6 == b.ipv6 && (a.address == b.address || any(a) || any(b));
}

// An enabled local output that listens where the console or an earlier one already does
// could not start.
void CheckListenersApart(Reader& reader, const SettingsForm& values) {
    std::vector<std::pair<std::string, ListenAddress>> taken;  // the owner's path, the address
    const settings::WebSettings& web = values.extra.web;
    // A disabled console takes no port, so local outputs may use its address.
    if (web.bEnabled) {
        if (const auto listen = ParseListenAddress(web.strListen))
            taken.emplace_back("web", *listen);
    }
    const auto& locals = values.extra.localOutputs;
    for (std::size_t i = 0; i < locals.size(); ++i) {
        const LocalOutputSettings& local = locals[i];
        // Only enabled ntrip and tcp outputs listen; udp and serial outputs send and take no port
        // here.
        if (!local.bEnabled || (local.strKind != "ntrip" && local.strKind != "tcp")) continue;
        const auto listen = ParseListenAddress(local.strListen);
        if (!listen) continue;  // refused already
        const std::string path = "localOutputs." + std::to_string(i);
        // Each listener is compared only with the console and earlier outputs, so the later of a
        // clashing pair is refused. It gets one message, for its first clash.
        for (const auto& [owner, address] : taken) {
            if (SamePort(*listen, address)) {
                std::string other = LabelOf(owner);
                // A label ending in a number gets a space, as in LabelOf, before the second %s is
                // filled.
                if (other.back() >= '0' && other.back() <= '9') other += ' ';
                reader.errors.emplace(
                    path + ".listen",
                    platform::Format(platform::Tr(kListenTaken), LabelOf(path + ".listen").c_str(),
                                     other.c_str()));
                break;
            }
        }
        // A clashing listener is still added, so a third output on the same port is refused too.
        taken.emplace_back(path, *listen);
    }
}

// A local output: what its kind uses (the address it listens on or sends to, the caster's
// texts that go into its source table and its login), its limits and TLS files.
void CheckLocalOutput(Reader& reader, const std::string& path, const LocalOutputSettings& local) {
    const std::string& kind = local.strKind;
    const bool ntrip = kind == "ntrip";
    const bool listens = ntrip || kind == "tcp";
    // An unknown kind, such as "ftp", gets only this message; none of the kind's own checks run.
    if (!listens && kind != "udp" && kind != "serial") {
        reader.Refuse(path + ".kind", kNotALocalKind);
        return;
    }
    if (listens && !ParseListenAddress(local.strListen)) {
        reader.Refuse(path + ".listen", kNotAListenAddress);
    }
    // udp and serial outputs need a target. A udp target is an address and port, like a listen
    // address, and a serial target must pass IsSerialTarget.
    if (!listens && local.strTarget.empty()) {
        reader.Refuse(path + ".target", kEmpty);
    } else if (kind == "udp" && !ParseListenAddress(local.strTarget)) {
        reader.Refuse(path + ".target", kNotAListenAddress);
    } else if (kind == "serial" && !IsSerialTarget(local.strTarget)) {
        reader.Refuse(path + ".target", kNotASerialTarget);
    }
    if (ntrip) {
        if (!IsMountpoint(local.strMountpoint)) {
            reader.Refuse(path + ".mountpoint", kNotAMountpoint);
        }
        // Both go into the source table's STR line, whose fields ';' separates.
        if (local.strIdentifier.find(';') != std::string::npos) {
            reader.Refuse(path + ".identifier", kSemicolon);
        }
        if (local.strCountry.find(';') != std::string::npos) {
            reader.Refuse(path + ".country", kSemicolon);
        }
        // A Basic login's user ends at its first ':'.
        if (local.strUser.find(':') != std::string::npos) reader.Refuse(path + ".user", kColon);
    }
    // Judged for every kind, so a udp or serial row must also keep maxClients between 1 and 10000.
    if (local.nMaxClients < 1 || local.nMaxClients > 10000) {
        reader.Refuse(path + ".maxClients", kNotMaxClients);
    }
    // The baud rate matters only to a serial output.
    if (kind == "serial" && local.nBaud <= 0) reader.Refuse(path + ".baud", kNotABaudRate);
    // Certificate and key files are needed only where this output listens with TLS.
    if (listens && local.bTls && local.strCertFile.empty()) {
        reader.Refuse(path + ".certFile", kEmpty);
    }
    if (listens && local.bTls && local.strKeyFile.empty()) {
        reader.Refuse(path + ".keyFile", kEmpty);
    }
}

// The caster a host and port name: a usable host, a port, and a mount point when one is
// needed.
void CheckCaster(Reader& reader, const std::string& path, const std::string& host,
                 const std::string& port, const std::string& mountpoint, bool mountpointNeeded) {
    // An empty host is not refused here; the callers decide when a host is needed.
    if (!host.empty() && !IsHost(host)) reader.Refuse(path + ".host", kNotAHost);
    // The port is judged even when the host is empty.
    if (!settings::IsPortText(port)) reader.Refuse(path + ".port", kNotAPort);
    if (!IsMountpoint(mountpoint)) reader.Refuse(path + ".mountpoint", kNotAMountpoint);
    // An empty mount point passes the test above, so it is refused only when the caster needs one.
    if (mountpointNeeded && mountpoint.empty()) reader.Refuse(path + ".mountpoint", kEmpty);
}

// The values as a whole: what each input mode uses, the casters that are named, the
// console's address. A field already refused keeps its first message.
void Check(Reader& reader, const SettingsForm& values) {
    const settings::StelvaneSettings& station = values.station;
    const settings::ExtraSettings& extra = values.extra;

    // The same judgement the window's file gets at load, for the values it has in common.
    settings::StoredTexts stored = {
        {"CommType", std::to_string(station.nCommType)},
        {"COM_Baud", station.strComBaud},
        {"Network_Port", station.strNetworkPort},
        {"Output_Server_IP", station.strOutputServerIP},
        {"Output_Server_Port", station.strOutputServerPort},
    };
    for (const settings::UnusableValue& value : settings::FindUnusableValues(station, stored)) {
        if (value.element == "CommType") reader.Refuse("input.mode", kNotAnInputMode);
        if (value.element == "COM_Baud") reader.Refuse("input.baud", kNotABaudRate);
        if (value.element == "Network_Port") reader.Refuse("input.port", kNotAPort);
        if (value.element == "Output_Server_IP") reader.Refuse("output.host", kEmpty);
        if (value.element == "Output_Server_Port") reader.Refuse("output.port", kNotAPort);
    }
    // Mode 0 reads a serial port, so it needs one named.
    if (station.nCommType == 0 && station.strComPort.empty()) {
        reader.Refuse("input.serialPort", kEmpty);
    }
    if (station.nCommType == 2 || station.nCommType == 3) {
        // For an empty host both checks refuse, but the field keeps the first message, kEmpty.
        if (station.strNetworkIP.empty()) reader.Refuse("input.host", kEmpty);
        if (!IsHost(station.strNetworkIP)) reader.Refuse("input.host", kNotAHost);
    }
    // Mode 3 needs a mount point. It is judged by what the page shows, so a stored line whose
    // first part is not a mount point also counts as empty.
    if (station.nCommType == 3 && InputMountpoint(station.strNetworkMountPoint).empty()) {
        reader.Refuse("input.mountpoint", kEmpty);
    }
    // The main output is judged only when a host or mount point is given; a judged one always
    // needs a mount point.
    if (!station.strOutputServerIP.empty() || !station.strOutputServerMountpoint.empty()) {
        CheckCaster(reader, "output", station.strOutputServerIP, station.strOutputServerPort,
                    station.strOutputServerMountpoint, true);
    }

    if (extra.nInputNtripVersion != 1 && extra.nInputNtripVersion != 2) {
        reader.Refuse("inputOptions.ntripVersion", kNotAVersion);
    }
    const std::string& main = extra.strMainProtocol;
    if (main != "auto" && main != "ntrip1" && main != "ntrip2") {
        reader.Refuse("outputOptions.protocol", kNotAMainProtocol);
    }
    for (std::size_t i = 0; i < extra.outputs.size(); ++i) {
        const ExtraOutputSettings& output = extra.outputs[i];
        // The index is taken before empty rows are erased, so paths match the body's rows.
        const std::string path = "outputs." + std::to_string(i);
        if (IsEmptyOutput(output)) continue;  // dropped
        if (output.strProtocol != "ntrip1" && output.strProtocol != "ntrip2") {
            reader.Refuse(path + ".protocol", kNotAnExtraProtocol);
        }
        // Without a host the output stays off, as in the window.
        if (!output.strHost.empty()) {
            // A mount point is required only when the output is enabled.
            CheckCaster(reader, path, output.strHost, output.strPort, output.strMountpoint,
                        output.bEnabled != 0);
        } else if (!IsMountpoint(output.strMountpoint)) {
            reader.Refuse(path + ".mountpoint", kNotAMountpoint);
        }
    }

    const settings::WebSettings& web = extra.web;
    // The listen address is judged even when the console is disabled.
    const std::optional<ListenAddress> listen = ParseListenAddress(web.strListen);
    if (!listen) {
        reader.Refuse("web.listen", kNotAListenAddress);
    } else if (!listen->IsLoopback() && web.strPassword.empty()) {
        reader.Refuse("web.listen", kListenNeedsPassword);
    }
    if (web.bEnabled && web.strUser.empty()) reader.Refuse("web.user", kEmpty);
    // The TLS files are required whenever TLS is on, even when the console is disabled.
    if (web.bTls && web.strCertFile.empty()) reader.Refuse("web.certFile", kEmpty);
    if (web.bTls && web.strKeyFile.empty()) reader.Refuse("web.keyFile", kEmpty);

    const settings::AlertSettings& alert = extra.alerts;
    // Stops the build if the limit changes while the message still says 604800.
    static_assert(settings::AlertSettings::kMaxAfterSeconds == 604800, "kNotAlertSeconds says so");
    if (alert.nAfterSeconds < 1 ||
        alert.nAfterSeconds > settings::AlertSettings::kMaxAfterSeconds) {
        reader.Refuse("alerts.after", kNotAlertSeconds);
    }
    // A command that alerts::SplitCommandWords cannot split is refused with the unpaired-quote
    // message.
    if (!alerts::SplitCommandWords(alert.strCommand)) reader.Refuse("alerts.command", kOpenQuote);
    const std::string& webhook = alert.strWebhook;
    if (!webhook.empty() && !webhook.starts_with("http://") && !webhook.starts_with("https://")) {
        reader.Refuse("alerts.webhook", kNotAWebAddress);
    }

    for (std::size_t i = 0; i < extra.localOutputs.size(); ++i) {
        const LocalOutputSettings& local = extra.localOutputs[i];
        if (IsUnusedLocalOutput(local)) continue;  // dropped
        CheckLocalOutput(reader, "localOutputs." + std::to_string(i), local);
    }
    // Runs after the per-output checks, so a listen address refused as unparsable keeps that
    // message and is skipped here.
    CheckListenersApart(reader, values);
}

void WriteShaping(JsonWriter& json, const rtcm::ShapingOptions& options) {
    // Shaping goes out as the text form of its fields, the same form ReadShaping compares against
    // when it reads the page's values back.
    const ShapingFields fields = settings::FieldsOf(options);
    json.Key("shaping").BeginObject();
    for (const ShapingText& text : kShapingTexts) {
        // Text members go out as JSON strings and flags as bools, in the order of the tables.
        json.Key(text.name).String(fields.*text.field);
    }
    for (const ShapingFlag& flag : kShapingFlags) {
        json.Key(flag.name).Bool(fields.*flag.field != 0);
    }
    json.EndObject();
}

}  // namespace

// The member names and nesting here must match what ReadFields accepts, so a page that sends this
// text back unchanged changes no field.
std::string SettingsJson(const SettingsForm& values) {
    const settings::StelvaneSettings& station = values.station;
    const settings::ExtraSettings& extra = values.extra;
    JsonWriter json;
    json.BeginObject();
    json.Key("input").BeginObject();
    // The mode goes out as a number because Reader::Whole accepts only numbers for it.
    json.Key("mode").Number(static_cast<std::int64_t>(station.nCommType));
    json.Key("serialPort").String(station.strComPort);
    // Baud rate and port go out as strings; Reader::Text, with its number flag, takes back either
    // a string or a number.
    json.Key("baud").String(station.strComBaud);
    json.Key("host").String(station.strNetworkIP);
    json.Key("port").String(station.strNetworkPort);
    json.Key("user").String(station.strNetworkUser);
    WritePassword(json, station.strNetworkPassword);
    // Only the mount point part of the stored line is shown; ReadFields keeps the rest unless
    // another mount point comes back.
    json.Key("mountpoint").String(InputMountpoint(station.strNetworkMountPoint));
    json.EndObject();

    json.Key("output").BeginObject();
    json.Key("host").String(station.strOutputServerIP);
    json.Key("port").String(station.strOutputServerPort);
    json.Key("user").String(station.strOutputServerUser);
    WritePassword(json, station.strOutputServerPassword);
    json.Key("mountpoint").String(station.strOutputServerMountpoint);
    json.EndObject();

    json.Key("display").BeginObject();
    json.Key("showInput").Bool(station.bDisplay != 0);
    json.Key("hex").Bool(station.bHex != 0);
    json.Key("autoSave").Bool(station.bAutoSave != 0);
    json.EndObject();

    json.Key("inputOptions").BeginObject();
    json.Key("ntripVersion").Number(static_cast<std::int64_t>(extra.nInputNtripVersion));
    json.Key("tls").Bool(extra.bInputTls != 0);
    json.EndObject();
    json.Key("outputOptions").BeginObject();
    json.Key("protocol").String(extra.strMainProtocol);
    json.Key("tls").Bool(extra.bMainTls != 0);
    WriteShaping(json, extra.mainShaping);
    json.EndObject();
    json.Key("caFile").String(extra.strCaFile);

    json.Key("outputs").BeginArray();
    // Every stored output is written, in stored order, so row i of the page is output i when read
    // back.
    for (const ExtraOutputSettings& output : extra.outputs) {
        json.BeginObject();
        json.Key("enabled").Bool(output.bEnabled != 0);
        json.Key("host").String(output.strHost);
        json.Key("port").String(output.strPort);
        json.Key("user").String(output.strUser);
        WritePassword(json, output.strPassword);
        json.Key("mountpoint").String(output.strMountpoint);
        json.Key("protocol").String(output.strProtocol);
        json.Key("tls").Bool(output.bTls != 0);
        WriteShaping(json, output.shaping);
        json.EndObject();
    }
    json.EndArray();

    const settings::WebSettings& web = extra.web;
    json.Key("web").BeginObject();
    json.Key("enabled").Bool(web.bEnabled != 0);
    json.Key("listen").String(web.strListen);
    json.Key("user").String(web.strUser);
    WritePassword(json, web.strPassword);
    json.Key("tls").Bool(web.bTls != 0);
    json.Key("certFile").String(web.strCertFile);
    json.Key("keyFile").String(web.strKeyFile);
    json.EndObject();

    json.Key("alerts").BeginObject();
    json.Key("after").Number(static_cast<std::int64_t>(extra.alerts.nAfterSeconds));
    json.Key("command").String(extra.alerts.strCommand);
    json.Key("webhook").String(extra.alerts.strWebhook);
    json.EndObject();

    json.Key("localOutputs").BeginArray();
    for (const LocalOutputSettings& local : extra.localOutputs) {
        json.BeginObject();
        json.Key("enabled").Bool(local.bEnabled != 0);
        json.Key("kind").String(local.strKind);
        json.Key("listen").String(local.strListen);
        json.Key("target").String(local.strTarget);
        json.Key("mountpoint").String(local.strMountpoint);
        json.Key("identifier").String(local.strIdentifier);
        json.Key("country").String(local.strCountry);
        json.Key("user").String(local.strUser);
        WritePassword(json, local.strPassword);
        // maxClients and baud go out as numbers, matching Reader::Whole on the way back.
        json.Key("maxClients").Number(static_cast<std::int64_t>(local.nMaxClients));
        json.Key("baud").Number(static_cast<std::int64_t>(local.nBaud));
        json.Key("tls").Bool(local.bTls != 0);
        json.Key("certFile").String(local.strCertFile);
        json.Key("keyFile").String(local.strKeyFile);
        WriteShaping(json, local.shaping);
        json.EndObject();
    }
    json.EndArray();
    return json.EndObject().Text();
}

// The result always holds complete values. A body that is not a JSON object leaves json false, the
// values as current and no errors.
SettingsFormRead ReadSettingsForm(std::string_view body, const SettingsForm& current) {
    SettingsFormRead read;
    read.values = current;
    const std::optional<JsonValue> root = ReadJson(body);
    if (!root || !std::holds_alternative<JsonValue::Object>(root->value)) return read;
    read.json = true;
    Reader reader;
    ReadFields(reader, *root, read.values);
    // Check judges the merged values, so a stored value that was already unusable is refused even
    // when the body did not send it.
    Check(reader, read.values);
    // The rows are erased only after Check, so error paths keep the body's row numbers.
    std::erase_if(read.values.extra.outputs, IsEmptyOutput);
    std::erase_if(read.values.extra.localOutputs, IsUnusedLocalOutput);
    read.errors = std::move(reader.errors);
    return read;
}

// The body is {"errors":{path:message}}, with members in the order the error map keeps.
std::string FieldErrorsJson(const FieldErrors& errors) {
    JsonWriter json;
    json.BeginObject().Key("errors").BeginObject();
    // Each path is a key, and its message is the text Refuse or CheckListenersApart built for it.
    for (const auto& [path, message] : errors) json.Key(path).String(message);
    return json.EndObject().EndObject().Text();
}

}  // namespace web
