// The Settings page's JSON and the reading of a submitted body: every field shown but no
// password, a body applied over the current settings, each bad field refused by name.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "rtcm/Geodetic.h"
#include "web/SettingsForm.h"

namespace {

using web::SettingsForm;

// These are every password Station() stores: the input, the main output, the first extra output,
// the web console and the first local output. The show test checks that none of them appears in
// the JSON.
constexpr const char* kSecrets[] = {"in-secret", "out-secret", "bob-secret", "$argon2id$v=19$x",
                                    "rover-secret"};

// A local output as the file has it; the fields past the password take their defaults.
settings::LocalOutputSettings Local(int enabled, const char* kind, const char* listen,
                                    const char* target, const char* mountpoint,
                                    const char* user = "", const char* password = "") {
    // Fields this helper leaves unset, such as baud, maximum clients, TLS and shaping, keep their
    // defaults. The JSON test shows those defaults as 115200 and 32.
    settings::LocalOutputSettings local;
    local.bEnabled = enabled;
    local.strKind = kind;
    local.strListen = listen;
    local.strTarget = target;
    local.strMountpoint = mountpoint;
    local.strUser = user;
    local.strPassword = password;
    return local;
}

// The position the window stores for 30.5283°N 114.3566°E 41.2 m: ECEF to the 0.1 mm that
// 1005/1006 carry.
rtcm::Ecef Wuhan() {
    // ToEcef takes latitude and longitude in degrees and height in metres. Rounding each
    // coordinate to 1e-4 m matches what a position read from the page stores, so the expected and
    // the read forms compare equal.
    const rtcm::Ecef p = rtcm::ToEcef({30.5283, 114.3566, 41.2});
    return {std::round(p.x * 1e4) / 1e4, std::round(p.y * 1e4) / 1e4, std::round(p.z * 1e4) / 1e4};
}

// What the page shows of an output without shaping.
constexpr const char* kNoShaping =
    "\"shaping\":{\"messages\":\"\",\"position\":\"\",\"antennaHeight\":\"0.0000\","
    "\"positionEvery\":\"10\",\"antenna\":\"\",\"setupId\":\"0\",\"antennaSerial\":\"\","
    "\"receiverType\":\"\",\"firmware\":\"\",\"receiverSerial\":\"\","
    "\"descriptorEvery\":\"10\",\"stationId\":\"\",\"send1008\":false,\"msm4\":false,"
    "\"dropOther\":false}";

// A station taking a caster's stream in and sending it to its own caster and two more.
SettingsForm Station() {
    SettingsForm s;
    // The fields are positional. Mode 3 shows as "mode":3, and the last three ints become
    // showInput true, hex false and autoSave true. The input mount point is a whole source-table
    // line; the page shows only "IN1", its part before the '/', yet a read of the unchanged page
    // keeps the whole line.
    s.station = {3,
                 "/dev/ttyUSB0",
                 "115200",
                 "caster.example.net",
                 "2101",
                 "in",
                 kSecrets[0],
                 "IN1/RTCM 3.2/GPS+GLO/EUREF",  // the source table's line the window keeps
                 "10.0.0.2",
                 "2101",
                 "out",
                 kSecrets[1],
                 "OUT1",
                 1,
                 0,
                 1};
    s.extra.nInputNtripVersion = 2;
    s.extra.bInputTls = 1;
    s.extra.strMainProtocol = "ntrip2";
    s.extra.strCaFile = "/etc/ssl/ca.pem";
    // Each row is enabled, host, port, user, password, mount point, protocol and TLS. The second
    // row has no password, so the page shows passwordSet false for it.
    s.extra.outputs = {{1, "caster2.example.net", "2102", "bob", kSecrets[2], "MNT2", "ntrip1", 0},
                       {0, "::1", "2101", "", "", "MNT3", "ntrip2", 1}};
    // The console listens on every interface. That is accepted only while a console password is
    // set, and one refusal case below relies on this.
    s.extra.web = {1, "0.0.0.0:8421", "admin", kSecrets[3], 0, "", ""};
    s.extra.mainShaping.messages = {1006, 1077};
    s.extra.mainShaping.setPosition = true;
    // The page shows these as three numbers joined by spaces, with four decimals each.
    s.extra.mainShaping.position = {-2148744.3971, 4426641.2028, 4044655.8569};
    s.extra.mainShaping.msm4 = true;
    s.extra.localOutputs = {Local(1, "ntrip", "[::]:2102", "", "BASE", "rover", kSecrets[4]),
                            Local(0, "serial", "0.0.0.0:2102", "COM33", "")};
    // Local leaves the baud at its default of 115200, so 19200 is set afterwards.
    s.extra.localOutputs[1].nBaud = 19200;
    return s;
}

TEST(SettingsForm, ShowsEveryFieldButNoPassword) {
    // The expected string fixes the member order and each value's JSON type. Ports and the input
    // baud are strings, while a local output's baud is a number. Each password is shown as "", and
    // passwordSet tells whether one is stored. Alerts show their default "after" of 120.
    const std::string json = web::SettingsJson(Station());
    EXPECT_EQ(json,
              "{\"input\":{\"mode\":3,\"serialPort\":\"/dev/ttyUSB0\",\"baud\":\"115200\","
              "\"host\":\"caster.example.net\",\"port\":\"2101\",\"user\":\"in\","
              "\"password\":\"\",\"passwordSet\":true,\"mountpoint\":\"IN1\"},"
              "\"output\":{\"host\":\"10.0.0.2\",\"port\":\"2101\",\"user\":\"out\","
              "\"password\":\"\",\"passwordSet\":true,\"mountpoint\":\"OUT1\"},"
              "\"display\":{\"showInput\":true,\"hex\":false,\"autoSave\":true},"
              "\"inputOptions\":{\"ntripVersion\":2,\"tls\":true},"
              "\"outputOptions\":{\"protocol\":\"ntrip2\",\"tls\":false,"
              "\"shaping\":{\"messages\":\"1006 1077\","
              "\"position\":\"-2148744.3971 4426641.2028 4044655.8569\","
              "\"antennaHeight\":\"0.0000\",\"positionEvery\":\"10\",\"antenna\":\"\","
              "\"setupId\":\"0\",\"antennaSerial\":\"\",\"receiverType\":\"\","
              "\"firmware\":\"\",\"receiverSerial\":\"\",\"descriptorEvery\":\"10\","
              "\"stationId\":\"\",\"send1008\":false,\"msm4\":true,"
              "\"dropOther\":false}},"
              "\"caFile\":\"/etc/ssl/ca.pem\",\"outputs\":["
              "{\"enabled\":true,\"host\":\"caster2.example.net\",\"port\":\"2102\","
              "\"user\":\"bob\",\"password\":\"\",\"passwordSet\":true,\"mountpoint\":\"MNT2\","
              "\"protocol\":\"ntrip1\",\"tls\":false," +
                  std::string(kNoShaping) +
                  "},"
                  "{\"enabled\":false,\"host\":\"::1\",\"port\":\"2101\",\"user\":\"\","
                  "\"password\":\"\",\"passwordSet\":false,\"mountpoint\":\"MNT3\","
                  "\"protocol\":\"ntrip2\",\"tls\":true," +
                  kNoShaping +
                  "}],"
                  "\"web\":{\"enabled\":true,\"listen\":\"0.0.0.0:8421\",\"user\":\"admin\","
                  "\"password\":\"\",\"passwordSet\":true,\"tls\":false,\"certFile\":\"\","
                  "\"keyFile\":\"\"},"
                  "\"alerts\":{\"after\":120,\"command\":\"\",\"webhook\":\"\"},"
                  "\"localOutputs\":[{\"enabled\":true,\"kind\":\"ntrip\","
                  "\"listen\":\"[::]:2102\",\"target\":\"\",\"mountpoint\":\"BASE\","
                  "\"identifier\":\"\",\"country\":\"\",\"user\":\"rover\","
                  "\"password\":\"\",\"passwordSet\":true,\"maxClients\":32,"
                  "\"baud\":115200,\"tls\":false,\"certFile\":\"\",\"keyFile\":\"\"," +
                  kNoShaping +
                  "},"
                  "{\"enabled\":false,\"kind\":\"serial\",\"listen\":\"0.0.0.0:2102\","
                  "\"target\":\"COM33\",\"mountpoint\":\"\",\"identifier\":\"\","
                  "\"country\":\"\",\"user\":\"\",\"password\":\"\","
                  "\"passwordSet\":false,\"maxClients\":32,\"baud\":19200,\"tls\":false,"
                  "\"certFile\":\"\",\"keyFile\":\"\"," +
                  kNoShaping + "}]}");
    // Each secret, including the stored hash text, must be absent from the whole JSON, not only
    // from the password fields.
    for (const char* secret : kSecrets) EXPECT_EQ(json.find(secret), std::string::npos);
}

// The round trip takes the form to the page's JSON and reads it back over the same form. It must
// give the form back unchanged, even for values the page shows in part or that would be refused if
// typed.
TEST(SettingsForm, WhatItShowsReadsBackAsTheStoredSettings) {
    struct Case {
        const char* name;
        std::function<void(SettingsForm&)> change;
    };
    const std::vector<Case> cases = {
        {"a station", [](SettingsForm&) {}},
        {"the window's mount-point prompt",
         [](SettingsForm& s) {
             // The prompt text would fail the mount point rules if typed. Sent back unchanged, it
             // must be kept as stored and not refused.
             s.station.nCommType = 2;
             s.station.strNetworkMountPoint = "选择接入点或更新列表";
         }},
        {"a user name that is not UTF-8",
         [](SettingsForm& s) { s.station.strNetworkUser = "\xB0\xA1"; }},
        {"a serial input", [](SettingsForm& s) { s.station.nCommType = 0; }},
        {"no main output, no extra ones",
         [](SettingsForm& s) {
             // An empty host together with an empty mount point means no main output. The refusal
             // cases below show that either one emptied alone is refused.
             s.station.strOutputServerIP = s.station.strOutputServerMountpoint = "";
             s.extra.outputs.clear();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsForm current = Station();
        c.change(current);
        const web::SettingsFormRead read =
            web::ReadSettingsForm(web::SettingsJson(current), current);
        EXPECT_TRUE(read.Usable()) << web::FieldErrorsJson(read.errors);
        // The comparison uses ==, so every stored field, shown on the page or not, must match.
        EXPECT_TRUE(read.values == current);
    }
}

TEST(SettingsForm, AppliesTheGivenFieldsOverTheCurrentOnes) {
    struct Case {
        const char* name;
        std::string body;
        std::function<void(SettingsForm&)> expected;
    };
    // Each body is read over Station(), and the fields a body leaves out keep the station's
    // values. Text values are trimmed of outer spaces. Empty position and messages with msm4 false
    // reset the main shaping to its defaults.
    const std::vector<Case> cases = {
        {"nothing", "{}", [](SettingsForm&) {}},
        {"the main output's mount point", R"({"output":{"mountpoint":" NEW2 "}})",
         [](SettingsForm& s) { s.station.strOutputServerMountpoint = "NEW2"; }},
        {"another input mount point", R"({"input":{"mountpoint":"IN2"}})",
         [](SettingsForm& s) { s.station.strNetworkMountPoint = "IN2"; }},
        {"ports and the baud rate as numbers", R"({"input":{"port":2102,"baud":9600}})",
         [](SettingsForm& s) {
             // Numbers given in JSON for a port or a baud are stored as their decimal text.
             s.station.strNetworkPort = "2102";
             s.station.strComBaud = "9600";
         }},
        {"a serial input, network fields left as they are",
         R"({"input":{"mode":0,"serialPort":"/dev/ttyS1","host":"","port":"x"}})",
         [](SettingsForm& s) {
             // With mode 0, the network host and port are not checked. An empty host and the port
             // "x" are stored as given.
             s.station.nCommType = 0;
             s.station.strComPort = "/dev/ttyS1";
             s.station.strNetworkIP = "";
             s.station.strNetworkPort = "x";  // not used by a serial input
         }},
        {"check boxes and options",
         R"({"display":{"hex":true,"autoSave":false},"inputOptions":{"ntripVersion":1},)"
         R"("outputOptions":{"protocol":"auto","tls":true},"caFile":""})",
         [](SettingsForm& s) {
             // The check boxes are stored as 1 and 0. The main output accepts protocol "auto",
             // though the extra outputs refuse it.
             s.station.bHex = 1;
             s.station.bAutoSave = 0;
             s.extra.nInputNtripVersion = 1;
             s.extra.strMainProtocol = "auto";
             s.extra.bMainTls = 1;
             s.extra.strCaFile = "";
         }},
        {"the main output off", R"({"output":{"host":"","mountpoint":"","port":""}})",
         [](SettingsForm& s) {
             // With host, mount point and port all empty, the main output is off and no field is
             // refused as empty.
             s.station.strOutputServerIP = s.station.strOutputServerMountpoint = "";
             s.station.strOutputServerPort = "";
         }},
        {"an empty row dropped, a new one added",
         R"({"outputs":[{"host":"","user":"","mountpoint":"","passwordSet":false},{},)"
         R"({"host":"192.0.2.9","mountpoint":"M4","password":"new"}]})",
         [](SettingsForm& s) {
             // A row with empty host, user and mount point and passwordSet false is dropped. The
             // {} in second place keeps the MNT3 row as it is. The third row is new: it takes
             // enabled 1, port 2101, protocol ntrip1 and TLS 0, and stores its typed password.
             s.extra.outputs.erase(s.extra.outputs.begin());
             s.extra.outputs.push_back({1, "192.0.2.9", "2101", "", "new", "M4", "ntrip1", 0});
         }},
        {"the console on IPv6 loopback without its password",
         R"({"web":{"listen":"[::1]:9000","passwordSet":false,"tls":true,)"
         R"("certFile":"/etc/c.pem","keyFile":"/etc/k.pem"}})",
         [](SettingsForm& s) {
             // On the IPv6 loopback, the console may drop its password with passwordSet false.
             // Only the address that others can reach is refused without one. TLS passes because
             // both the certificate and key files are given.
             s.extra.web.strListen = "[::1]:9000";
             s.extra.web.strPassword = "";
             s.extra.web.bTls = 1;
             s.extra.web.strCertFile = "/etc/c.pem";
             s.extra.web.strKeyFile = "/etc/k.pem";
         }},
        {"the page's form: every field, four rows, the last two left empty",
         R"({"outputs":[{"enabled":true,"host":"caster2.example.net","port":"2102",)"
         R"("user":"bob","password":"","mountpoint":"MNT2","protocol":"ntrip1","tls":false},)"
         R"({"enabled":false,"host":"::1","port":"2101","user":"","password":"",)"
         R"("mountpoint":"MNT3","protocol":"ntrip2","tls":true},)"
         R"({"enabled":true,"host":"","port":"2101","user":"","password":"","mountpoint":"",)"
         R"("protocol":"ntrip1","tls":false},)"
         R"({"enabled":true,"host":"","port":"2101","user":"","password":"","mountpoint":"",)"
         R"("protocol":"ntrip1","tls":false}],)"
         R"("input":{"mode":3,"serialPort":"/dev/ttyUSB0","baud":"115200",)"
         R"("host":"caster.example.net","port":"2101","user":"in","password":"",)"
         R"("mountpoint":"IN1"},"web":{"enabled":true,"listen":"0.0.0.0:8421",)"
         R"("user":"admin","password":"","tls":false,"certFile":"","keyFile":""}})",
         [](SettingsForm&) {}},
        {"the alerts",
         R"({"alerts":{"after":300,"command":" notify 'ops desk' ","webhook":"https://h/x"}})",
         [](SettingsForm& s) {
             // The command is trimmed of its outer spaces but keeps its quotes, and the webhook is
             // stored as given.
             s.extra.alerts = {300, "notify 'ops desk'", "https://h/x"};
         }},
        {"the main output's position as latitude, longitude and height, stored as ECEF",
         R"({"outputOptions":{"shaping":{"position":" 30.5283, 114.3566, 41.2 ",)"
         R"("antennaHeight":"1.5","messages":"1005,1077 1087","stationId":"7"}}})",
         [](SettingsForm& s) {
             // The position text, with commas and spaces, is read as degrees, degrees and metres.
             // It is stored as ECEF rounded to 0.1 mm, as Wuhan() gives. Messages split on commas
             // or spaces, and "7" becomes station ID 7.
             s.extra.mainShaping.position = Wuhan();
             s.extra.mainShaping.antennaHeight = 1.5;
             s.extra.mainShaping.messages = {1005, 1077, 1087};
             s.extra.mainShaping.stationId = 7;
         }},
        {"the main output's shaping cleared",
         R"({"outputOptions":{"shaping":{"position":"","messages":"","msm4":false}}})",
         [](SettingsForm& s) { s.extra.mainShaping = {}; }},
        {"an extra output's antenna and receiver",
         R"({"outputs":[{"shaping":{"antenna":"TRM59800.00     SCIS","receiverType":"R9",)"
         R"("send1008":true,"descriptorEvery":30,"dropOther":true}},{}]})",
         [](SettingsForm& s) {
             // Giving an antenna or receiver field turns on setDescriptors even though the body
             // never names it. A descriptorEvery given as a JSON number is accepted.
             rtcm::ShapingOptions& o = s.extra.outputs[0].shaping;
             o.setDescriptors = true;
             o.antenna = "TRM59800.00     SCIS";
             o.receiverType = "R9";
             o.send1008 = true;
             o.descriptorEvery = 30;
             o.dropOther = true;
         }},
        {"the page's local output rows: one changed, one new, two not used",
         R"({"localOutputs":[{"enabled":true,"kind":"ntrip","listen":"[::]:2101",)"
         R"("target":"","mountpoint":"BASE","identifier":"Farm","country":"CHN","user":"rover",)"
         R"("password":"","maxClients":8,"baud":115200,"tls":false,"certFile":"",)"
         R"("keyFile":""},{"enabled":true,"kind":"udp","target":"192.168.1.255:2103"},)"
         R"({"kind":""},{"kind":"","listen":"not used"}]})",
         [](SettingsForm& s) {
             // Row 0 changes only listen, identifier, country and maxClients, since its other
             // fields equal the stored ones. Row 1 becomes an enabled udp output and keeps its
             // stored listen, COM33 target and 19200 baud. The two rows with kind "" are unused
             // and dropped, even one that gives a listen address.
             settings::LocalOutputSettings& caster = s.extra.localOutputs[0];
             caster.strListen = "[::]:2101";
             caster.strIdentifier = "Farm";
             caster.strCountry = "CHN";
             caster.nMaxClients = 8;
             settings::LocalOutputSettings& udp = s.extra.localOutputs[1];
             udp.bEnabled = 1;
             udp.strKind = "udp";
             udp.strTarget = "192.168.1.255:2103";
         }},
        {"a local output added, its password set, shaped to MSM4",
         R"({"localOutputs":[{},{},{"kind":"tcp","listen":"0.0.0.0:2110","password":"pw",)"
         R"("shaping":{"msm4":true}}]})",
         [](SettingsForm& s) {
             // The two {} rows keep the stored outputs. The new third row takes Local's defaults,
             // enabled, with password "pw" and only msm4 shaping.
             s.extra.localOutputs.push_back(Local(1, "tcp", "0.0.0.0:2110", "", "", "", "pw"));
             s.extra.localOutputs.back().shaping.msm4 = true;
         }},
        {"an IPv4 and an IPv6 local output on one port, another beside the console",
         R"({"localOutputs":[{},{"enabled":true,"kind":"tcp","listen":"0.0.0.0:2102"},)"
         R"({"kind":"tcp","listen":"0.0.0.0:8422"}]})",
         [](SettingsForm& s) {
             s.extra.localOutputs[1] = Local(1, "tcp", "0.0.0.0:2102", "COM33", "");
             s.extra.localOutputs[1].nBaud = 19200;
             s.extra.localOutputs.push_back(Local(1, "tcp", "0.0.0.0:8422", "", ""));
         }},
        {"every local output removed", R"({"localOutputs":[]})",
         [](SettingsForm& s) { s.extra.localOutputs.clear(); }},
        {"passwords: empty kept, typed changed, absent kept",
         R"({"input":{"password":""},"output":{"password":" typed "},)"
         R"("outputs":[{"password":"","passwordSet":true},{}],"web":{"password":"new pw"}})",
         [](SettingsForm& s) {
             // An empty or absent password keeps the stored one, as does row 0's "" with
             // passwordSet true. A typed password is stored as typed, spaces included, while other
             // text fields are trimmed.
             s.station.strOutputServerPassword = " typed ";
             s.extra.web.strPassword = "new pw";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reads over a fresh Station(), so no case depends on another.
        const web::SettingsFormRead read = web::ReadSettingsForm(c.body, Station());
        EXPECT_TRUE(read.Usable()) << web::FieldErrorsJson(read.errors);
        SettingsForm expected = Station();
        c.expected(expected);
        EXPECT_TRUE(read.values == expected) << web::SettingsJson(read.values);
    }
}

// Each body holds exactly one bad field. The read must still count as JSON, be unusable, and
// report that one field by its dotted path. The path counts rows from 0, while the message counts
// them from 1, so "outputs.1.port" gives "输出 2".
TEST(SettingsForm, RefusesEachBadFieldByName) {
    struct Case {
        std::string body;
        const char* field;
        const char* message;  // empty: any
    };
    // Some errors land on a field the body did not name. With passwordSet false, the console's
    // stored all-interface listen is reported. With TLS given only a certFile, the missing keyFile
    // is reported. A misspelt member such as mountPoint is reported under its own path.
    const std::vector<Case> cases = {
        {R"({"input":{"port":"0"}})", "input.port", "输入的端口：不是端口号（1–65535）"},
        {R"({"input":{"port":65536}})", "input.port", ""},
        {R"({"input":{"port":"21 01"}})", "input.port", ""},
        {R"({"input":{"host":"caster .example.net"}})", "input.host",
         "输入的地址：不是主机名或 IP 地址"},
        {R"({"input":{"host":""}})", "input.host", "输入的地址：不能为空"},
        {R"({"input":{"host":"a..b"}})", "input.host", ""},
        {R"({"input":{"host":"caster\r\nX: y"}})", "input.host", "输入的地址：不能含控制字符"},
        {R"({"input":{"mountpoint":"IN 1"}})", "input.mountpoint",
         "输入的接入点：只能含字母、数字和 - _ ."},
        {R"({"input":{"mountpoint":""}})", "input.mountpoint", "输入的接入点：不能为空"},
        {R"({"input":{"mode":4}})", "input.mode", "输入方式：不是输入方式（0–3）"},
        {R"({"input":{"mode":1.5}})", "input.mode", ""},
        {R"({"input":{"mode":"3"}})", "input.mode", "输入方式：值的类型不对"},
        {R"({"input":{"mode":0,"baud":"0"}})", "input.baud", "输入的波特率：不是波特率（正整数）"},
        {R"({"input":{"mode":0,"baud":"fast"}})", "input.baud", ""},
        {R"({"input":{"mode":0,"serialPort":""}})", "input.serialPort", ""},
        {R"({"input":{"password":"a\u0000b"}})", "input.password", ""},
        {R"({"input":{"mountPoint":"IN2"}})", "input.mountPoint",
         "input.mountPoint：没有这个设置项"},
        {R"({"input":[]})", "input", "输入：值的类型不对"},
        {R"({"station":{}})", "station", ""},
        {R"({"output":{"host":""}})", "output.host", "主输出的地址：不能为空"},
        {R"({"output":{"mountpoint":""}})", "output.mountpoint", "主输出的接入点：不能为空"},
        {R"({"output":{"mountpoint":"OUT/1"}})", "output.mountpoint", ""},
        {R"({"output":{"port":"http"}})", "output.port", ""},
        {R"({"display":{"hex":1}})", "display.hex", "十六进制：值的类型不对"},
        {R"({"inputOptions":{"ntripVersion":3}})", "inputOptions.ntripVersion",
         "输入的NTRIP版本：只能是 1 或 2"},
        {R"({"outputOptions":{"protocol":"ntrip3"}})", "outputOptions.protocol", ""},
        {R"({"outputs":{}})", "outputs", ""},
        {R"({"outputs":[{},{},{},{},{"host":"x"}]})", "outputs", "其他输出：至多四个"},
        {R"({"outputs":[{},{"port":"99999"}]})", "outputs.1.port",
         "输出 2 的端口：不是端口号（1–65535）"},
        {R"({"outputs":[{"host":"bad host"}]})", "outputs.0.host", ""},
        {R"({"outputs":[{"mountpoint":""}]})", "outputs.0.mountpoint", "输出 1 的接入点：不能为空"},
        {R"({"outputs":[{"protocol":"auto"}]})", "outputs.0.protocol",
         "输出 1 的协议：只能是 ntrip1 或 ntrip2"},
        {R"({"outputs":[{"hostname":"x"}]})", "outputs.0.hostname", ""},
        {R"({"outputs":[1]})", "outputs.0", "输出 1：值的类型不对"},
        {R"({"web":{"listen":"localhost:8421"}})", "web.listen",
         "网页控制台的监听地址：不是 地址:端口（如 127.0.0.1:8421 或 [::1]:8421）"},
        {R"({"web":{"listen":"127.0.0.1:0"}})", "web.listen", ""},
        {R"({"web":{"passwordSet":false}})", "web.listen",
         "网页控制台的监听地址：其他计算机可以连接这个地址，须先设置控制台密码"},
        {R"({"web":{"user":""}})", "web.user", ""},
        {R"({"web":{"tls":true,"certFile":"/c.pem"}})", "web.keyFile", ""},
        {R"({"alerts":{"after":0}})", "alerts.after",
         "告警的秒数：只能是 1 到 604800 的整数（秒）"},
        {R"({"alerts":{"after":604801}})", "alerts.after", ""},
        {R"({"alerts":{"after":"2m"}})", "alerts.after", "告警的秒数：值的类型不对"},
        {R"({"alerts":{"command":"notify 'ops"}})", "alerts.command", "告警命令：引号不成对"},
        {R"({"alerts":{"webhook":"ftp://h/x"}})", "alerts.webhook",
         "告警Webhook：须以 http:// 或 https:// 开头"},
        {R"({"alerts":{"shell":"sh"}})", "alerts.shell", ""},
        // Shaping: each field the window's dialog refuses, named by output and field.
        {R"({"outputOptions":{"shaping":{"position":"91 10 0"}}})",
         "outputOptions.shaping.position",
         "主输出整形的位置：须是 ECEF X Y Z（米），或纬度 经度 椭球高（度、度、米）"},
        {R"({"outputOptions":{"shaping":{"position":"30 114"}}})", "outputOptions.shaping.position",
         ""},
        {R"({"outputs":[{"shaping":{"messages":"1077 MSM"}}]})", "outputs.0.shaping.messages",
         "输出 1 整形的消息：只能是以空格或逗号分隔的消息编号（1–4095）"},
        {R"({"localOutputs":[{"shaping":{"descriptorEvery":"0"}}]})",
         "localOutputs.0.shaping.descriptorEvery",
         "本地输出 1 整形的天线间隔(秒)：只能是 1 到 3600 的整数（秒）"},
        {R"({"outputOptions":{"shaping":{"antennaHeight":"7"}}})",
         "outputOptions.shaping.antennaHeight", ""},
        {R"({"outputOptions":{"shaping":{"receiverSerial":"12345678901234567890123456789012"}}})",
         "outputOptions.shaping.receiverSerial", "主输出整形的接收机序列号：至多 31 个字符"},
        {R"({"outputOptions":{"shaping":{"setupId":"256"}}})", "outputOptions.shaping.setupId", ""},
        {R"({"outputOptions":{"shaping":{"stationId":"4096"}}})", "outputOptions.shaping.stationId",
         ""},
        {R"({"outputOptions":{"shaping":{"msm4":1}}})", "outputOptions.shaping.msm4",
         "主输出整形的MSM5/6/7转为MSM4：值的类型不对"},
        {R"({"outputOptions":{"shaping":{"ecef":"1 2 3"}}})", "outputOptions.shaping.ecef", ""},
        {R"({"outputOptions":{"shaping":[]}})", "outputOptions.shaping",
         "主输出的整形：值的类型不对"},
        // Local outputs: what each kind uses.
        {R"({"localOutputs":[{"kind":"http"}]})", "localOutputs.0.kind",
         "本地输出 1 的类型：只能是 ntrip、tcp、udp 或 serial"},
        {R"({"localOutputs":[{"listen":"0.0.0.0"}]})", "localOutputs.0.listen",
         "本地输出 1 的监听地址：不是 地址:端口（如 127.0.0.1:8421 或 [::1]:8421）"},
        {R"({"localOutputs":[{},{"kind":"udp","target":""}]})", "localOutputs.1.target",
         "本地输出 2 的目标：不能为空"},
        {R"({"localOutputs":[{},{"kind":"udp","target":"rovers.local:2103"}]})",
         "localOutputs.1.target", ""},
        {R"({"localOutputs":[{},{"target":"ttyUSB0"}]})", "localOutputs.1.target",
         "本地输出 2 的目标：须是串口名（如 COM33）或设备路径（如 /dev/ttyUSB0）"},
        {R"({"localOutputs":[{},{"target":"COM255"}]})", "localOutputs.1.target", ""},
        {R"({"localOutputs":[{},{"baud":0}]})", "localOutputs.1.baud",
         "本地输出 2 的波特率：不是波特率（正整数）"},
        {R"({"localOutputs":[{"mountpoint":"BASE 1"}]})", "localOutputs.0.mountpoint", ""},
        {R"({"localOutputs":[{"identifier":"Farm;Field"}]})", "localOutputs.0.identifier",
         "本地输出 1 的标识：不能含分号"},
        {R"({"localOutputs":[{"user":"ro:ver"}]})", "localOutputs.0.user",
         "本地输出 1 的用户：不能含冒号"},
        {R"({"localOutputs":[{"maxClients":0}]})", "localOutputs.0.maxClients",
         "本地输出 1 的最多客户端：只能是 1 到 10000 的整数"},
        {R"({"localOutputs":[{"maxClients":"32"}]})", "localOutputs.0.maxClients", ""},
        {R"({"localOutputs":[{"tls":true,"certFile":"/c.pem"}]})", "localOutputs.0.keyFile",
         "本地输出 1 的密钥文件：不能为空"},
        {R"({"localOutputs":[{"port":2102}]})", "localOutputs.0.port", ""},
        {R"({"localOutputs":[{},{},{},{},{}]})", "localOutputs", "本地输出：至多四个"},
        {R"({"localOutputs":[{},{"enabled":true,"kind":"tcp","listen":"[::1]:2102"}]})",
         "localOutputs.1.listen", "本地输出 2 的监听地址：这个端口已由本地输出 1 使用"},
        {R"({"localOutputs":[{"kind":"tcp","listen":"127.0.0.1:8421"}]})", "localOutputs.0.listen",
         "本地输出 1 的监听地址：这个端口已由网页控制台使用"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const web::SettingsFormRead read = web::ReadSettingsForm(c.body, Station());
        EXPECT_TRUE(read.json);
        EXPECT_FALSE(read.Usable());
        const auto found = read.errors.find(c.field);
        ASSERT_NE(found, read.errors.end()) << web::FieldErrorsJson(read.errors);
        // An empty message accepts any text. The field and the count of errors are still checked.
        if (*c.message) {
            EXPECT_EQ(found->second, c.message);
        }
        // Exactly one error means a bad field must not cause further errors in other fields.
        EXPECT_EQ(read.errors.size(), 1u) << web::FieldErrorsJson(read.errors);
    }
}

// The bodies are empty, truncated, an array, a string, form-encoded, or an object with a repeated
// key. Each is refused as a whole before any field is read.
TEST(SettingsForm, ABodyThatIsNoJsonObjectIsNotRead) {
    for (const char* body :
         {"", "{", "[]", "\"x\"", "output.mountpoint=NEW", "{\"a\":1,\"a\":2}"}) {
        SCOPED_TRACE(body);
        const web::SettingsFormRead read = web::ReadSettingsForm(body, Station());
        // A false json flag tells these apart from field errors, which keep json true.
        EXPECT_FALSE(read.json);
        EXPECT_FALSE(read.Usable());
    }
}

TEST(SettingsForm, ErrorsAreJsonByField) {
    // The texts are written as UTF-8 as they are, inside a single "errors" object keyed by path.
    EXPECT_EQ(web::FieldErrorsJson(
                  {{"input.port", "输入的端口：不是端口号（1–65535）"}, {"outputs.1.host", "x"}}),
              "{\"errors\":{\"input.port\":\"输入的端口：不是端口号（1–65535）\","
              "\"outputs.1.host\":\"x\"}}");
}

// The options the page has no field for (corrections, backups, GGA, the main output's link)
// stay as the station has them through a save from the page, each with its own output.
TEST(SettingsForm, OptionsThePageDoesNotShowSurviveASave) {
    // Options that the page has no field for are set to values other than their defaults, so a
    // save that reset them would show.
    SettingsForm current = Station();
    current.extra.strGga = "fixed";
    current.extra.strGgaPosition = "30.5,114.39,25";
    current.extra.nGgaEvery = 5;
    current.extra.mainLink.bWaitForRtcm = 1;
    current.extra.mainLink.strBackup1 = "[2001:db8::7]:2101";
    current.extra.outputs[0].bWaitForRtcm = 1;
    current.extra.outputs[0].nIdleLogout = 60;
    current.extra.outputs[1].strBackup1 = "backup.example.net:2101";
    current.extra.outputs[1].nFailoverAfter = 30;
    current.extra.outputs[1].nReturnAfter = 900;
    // This is a blank row as the page sends it. With host and mount point empty, it is dropped on
    // reading.
    const std::string kEmptyRow =
        R"({"enabled":true,"host":"","port":"2101","user":"","password":"","mountpoint":"",)"
        R"("protocol":"ntrip1","tls":false})";
    const std::string kSecondRow =
        R"({"enabled":false,"host":"::1","port":"2101","user":"","password":"",)"
        R"("mountpoint":"MNT3","protocol":"ntrip2","tls":true})";
    struct Case {
        const char* name;
        std::string body;
        std::function<void(SettingsForm&)> expected;
    };
    // In the third case, the expected form only erases the first output. The MNT3 row therefore
    // keeps its own backup and its 30 and 900 failover times, and does not take the first row's
    // wait or 60-second idle logout.
    const std::vector<Case> cases = {
        {"what the page shows, saved as it is", web::SettingsJson(current), [](SettingsForm&) {}},
        {"the page's four rows, the first one's mount point changed",
         R"({"outputs":[{"enabled":true,"host":"caster2.example.net","port":"2102",)"
         R"("user":"bob","password":"","mountpoint":"MNT9","protocol":"ntrip1","tls":false},)" +
             kSecondRow + "," + kEmptyRow + "," + kEmptyRow + "]}",
         [](SettingsForm& s) { s.extra.outputs[0].strMountpoint = "MNT9"; }},
        {"the first row cleared: the second keeps its own options",
         R"({"outputs":[{"enabled":true,"host":"","port":"2101","user":"","password":"",)"
         R"("passwordSet":false,"mountpoint":"","protocol":"ntrip1","tls":false},)" +
             kSecondRow + "," + kEmptyRow + "," + kEmptyRow + "]}",
         [](SettingsForm& s) { s.extra.outputs.erase(s.extra.outputs.begin()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The read goes over current rather than Station(), so the unshown options exist to
        // survive the save.
        const web::SettingsFormRead read = web::ReadSettingsForm(c.body, current);
        EXPECT_TRUE(read.Usable()) << web::FieldErrorsJson(read.errors);
        SettingsForm expected = current;
        c.expected(expected);
        EXPECT_TRUE(read.values == expected) << web::SettingsJson(read.values);
    }
}

}  // namespace
