// The Settings page's JSON and the reading of a submitted body: every field shown but no
// password, a body applied over the current settings, each bad field refused by name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "web/SettingsForm.h"

namespace {

using web::SettingsForm;

constexpr const char* kSecrets[] = {"in-secret", "out-secret", "bob-secret", "$argon2id$v=19$x"};

// A station taking a caster's stream in and sending it to its own caster and two more.
SettingsForm Station() {
    SettingsForm s;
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
    s.extra.outputs = {{1, "caster2.example.net", "2102", "bob", kSecrets[2], "MNT2", "ntrip1", 0},
                       {0, "::1", "2101", "", "", "MNT3", "ntrip2", 1}};
    s.extra.web = {1, "0.0.0.0:8421", "admin", kSecrets[3], 0, "", ""};
    return s;
}

TEST(SettingsForm, ShowsEveryFieldButNoPassword) {
    const std::string json = web::SettingsJson(Station());
    EXPECT_EQ(json,
              "{\"input\":{\"mode\":3,\"serialPort\":\"/dev/ttyUSB0\",\"baud\":\"115200\","
              "\"host\":\"caster.example.net\",\"port\":\"2101\",\"user\":\"in\","
              "\"password\":\"\",\"passwordSet\":true,\"mountpoint\":\"IN1\"},"
              "\"output\":{\"host\":\"10.0.0.2\",\"port\":\"2101\",\"user\":\"out\","
              "\"password\":\"\",\"passwordSet\":true,\"mountpoint\":\"OUT1\"},"
              "\"display\":{\"showInput\":true,\"hex\":false,\"autoSave\":true},"
              "\"inputOptions\":{\"ntripVersion\":2,\"tls\":true},"
              "\"outputOptions\":{\"protocol\":\"ntrip2\",\"tls\":false},"
              "\"caFile\":\"/etc/ssl/ca.pem\",\"outputs\":["
              "{\"enabled\":true,\"host\":\"caster2.example.net\",\"port\":\"2102\","
              "\"user\":\"bob\",\"password\":\"\",\"passwordSet\":true,\"mountpoint\":\"MNT2\","
              "\"protocol\":\"ntrip1\",\"tls\":false},"
              "{\"enabled\":false,\"host\":\"::1\",\"port\":\"2101\",\"user\":\"\","
              "\"password\":\"\",\"passwordSet\":false,\"mountpoint\":\"MNT3\","
              "\"protocol\":\"ntrip2\",\"tls\":true}],"
              "\"web\":{\"enabled\":true,\"listen\":\"0.0.0.0:8421\",\"user\":\"admin\","
              "\"password\":\"\",\"passwordSet\":true,\"tls\":false,\"certFile\":\"\","
              "\"keyFile\":\"\"},"
              "\"alerts\":{\"after\":120,\"command\":\"\",\"webhook\":\"\"}}");
}

TEST(SettingsForm, WhatItShowsReadsBackAsTheStoredSettings) {
    struct Case {
        const char* name;
        std::function<void(SettingsForm&)> change;
    };
    const std::vector<Case> cases = {
        {"a station", [](SettingsForm&) {}},
        {"the window's mount-point prompt",
         [](SettingsForm& s) {
             s.station.nCommType = 2;
             s.station.strNetworkMountPoint = "选择接入点或更新列表";
         }},
        {"a user name that is not UTF-8",
         [](SettingsForm& s) { s.station.strNetworkUser = "\xB0\xA1"; }},
        {"a serial input", [](SettingsForm& s) { s.station.nCommType = 0; }},
        {"no main output, no extra ones",
         [](SettingsForm& s) {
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
        EXPECT_TRUE(read.values == current);
    }
}

TEST(SettingsForm, AppliesTheGivenFieldsOverTheCurrentOnes) {
    struct Case {
        const char* name;
        std::string body;
        std::function<void(SettingsForm&)> expected;
    };
    const std::vector<Case> cases = {
        {"nothing", "{}", [](SettingsForm&) {}},
        {"the main output's mount point", R"({"output":{"mountpoint":" NEW2 "}})",
         [](SettingsForm& s) { s.station.strOutputServerMountpoint = "NEW2"; }},
        {"another input mount point", R"({"input":{"mountpoint":"IN2"}})",
         [](SettingsForm& s) { s.station.strNetworkMountPoint = "IN2"; }},
        {"ports and the baud rate as numbers", R"({"input":{"port":2102,"baud":9600}})",
         [](SettingsForm& s) {
             s.station.strNetworkPort = "2102";
             s.station.strComBaud = "9600";
         }},
        {"a serial input, network fields left as they are",
         R"({"input":{"mode":0,"serialPort":"/dev/ttyS1","host":"","port":"x"}})",
         [](SettingsForm& s) {
             s.station.nCommType = 0;
             s.station.strComPort = "/dev/ttyS1";
             s.station.strNetworkIP = "";
             s.station.strNetworkPort = "x";  // not used by a serial input
         }},
        {"check boxes and options",
         R"({"display":{"hex":true,"autoSave":false},"inputOptions":{"ntripVersion":1},)"
         R"("outputOptions":{"protocol":"auto","tls":true},"caFile":""})",
         [](SettingsForm& s) {
             s.station.bHex = 1;
             s.station.bAutoSave = 0;
             s.extra.nInputNtripVersion = 1;
             s.extra.strMainProtocol = "auto";
             s.extra.bMainTls = 1;
             s.extra.strCaFile = "";
         }},
        {"the main output off", R"({"output":{"host":"","mountpoint":"","port":""}})",
         [](SettingsForm& s) {
             s.station.strOutputServerIP = s.station.strOutputServerMountpoint = "";
             s.station.strOutputServerPort = "";
         }},
        {"an empty row dropped, a new one added",
         R"({"outputs":[{"host":"","user":"","mountpoint":"","passwordSet":false},{},)"
         R"({"host":"192.0.2.9","mountpoint":"M4","password":"new"}]})",
         [](SettingsForm& s) {
             s.extra.outputs.erase(s.extra.outputs.begin());
             s.extra.outputs.push_back({1, "192.0.2.9", "2101", "", "new", "M4", "ntrip1", 0});
         }},
        {"the console on IPv6 loopback without its password",
         R"({"web":{"listen":"[::1]:9000","passwordSet":false,"tls":true,)"
         R"("certFile":"/etc/c.pem","keyFile":"/etc/k.pem"}})",
         [](SettingsForm& s) {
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
             s.extra.alerts = {300, "notify 'ops desk'", "https://h/x"};
         }},
        {"passwords: empty kept, typed changed, absent kept",
         R"({"input":{"password":""},"output":{"password":" typed "},)"
         R"("outputs":[{"password":"","passwordSet":true},{}],"web":{"password":"new pw"}})",
         [](SettingsForm& s) {
             s.station.strOutputServerPassword = " typed ";
             s.extra.web.strPassword = "new pw";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const web::SettingsFormRead read = web::ReadSettingsForm(c.body, Station());
        EXPECT_TRUE(read.Usable()) << web::FieldErrorsJson(read.errors);
        SettingsForm expected = Station();
        c.expected(expected);
        EXPECT_TRUE(read.values == expected) << web::SettingsJson(read.values);
    }
}

TEST(SettingsForm, RefusesEachBadFieldByName) {
    struct Case {
        std::string body;
        const char* field;
        const char* message;  // empty: any
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const web::SettingsFormRead read = web::ReadSettingsForm(c.body, Station());
        EXPECT_TRUE(read.json);
        EXPECT_FALSE(read.Usable());
        const auto found = read.errors.find(c.field);
        ASSERT_NE(found, read.errors.end()) << web::FieldErrorsJson(read.errors);
        if (*c.message) {
            EXPECT_EQ(found->second, c.message);
        }
        EXPECT_EQ(read.errors.size(), 1u) << web::FieldErrorsJson(read.errors);
    }
}

TEST(SettingsForm, ABodyThatIsNoJsonObjectIsNotRead) {
    for (const char* body :
         {"", "{", "[]", "\"x\"", "output.mountpoint=NEW", "{\"a\":1,\"a\":2}"}) {
        SCOPED_TRACE(body);
        const web::SettingsFormRead read = web::ReadSettingsForm(body, Station());
        EXPECT_FALSE(read.json);
        EXPECT_FALSE(read.Usable());
    }
}

TEST(SettingsForm, ErrorsAreJsonByField) {
    EXPECT_EQ(web::FieldErrorsJson(
                  {{"input.port", "输入的端口：不是端口号（1–65535）"}, {"outputs.1.host", "x"}}),
              "{\"errors\":{\"input.port\":\"输入的端口：不是端口号（1–65535）\","
              "\"outputs.1.host\":\"x\"}}");
}

// The options the page has no field for (corrections, backups, GGA, the main output's link)
// stay as the station has them through a save from the page, each with its own output.
TEST(SettingsForm, OptionsThePageDoesNotShowSurviveASave) {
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
        const web::SettingsFormRead read = web::ReadSettingsForm(c.body, current);
        EXPECT_TRUE(read.Usable()) << web::FieldErrorsJson(read.errors);
        SettingsForm expected = current;
        c.expected(expected);
        EXPECT_TRUE(read.values == expected) << web::SettingsJson(read.values);
    }
}

}  // namespace
