// The console's route table without sockets: who reaches what, log-in and its slowing,
// sessions ending, CSRF, and the answers to requests that are wrong.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/Base64.h"
#include "settings/PasswordHash.h"
#include "web/JsonReader.h"
#include "web/SettingsForm.h"
#include "web/WebConsole.h"

namespace {

using web::Request;
using web::Response;
using TimePoint = std::chrono::steady_clock::time_point;

// The password has a space and a non-ASCII character. In the forms below it is sent as
// "s3cret+%E5%9F%BA": '+' stands for the space and the character is written as its UTF-8 bytes,
// percent-encoded.
constexpr const char* kPassword = "s3cret 基";

// Hashed once: every hash takes a noticeable moment.
const std::string& PasswordHash() {
    // A function-local static, so the hash is computed on the first call and reused by every test
    // after it.
    static const std::string hash = settings::HashPassword(kPassword).value();
    return hash;
}

// The passwords of the station's settings, none of which may ever be answered.
constexpr const char* kStationPasswords[] = {"input-pw", "main-pw", "extra-pw"};

// A running station whose main output is logged in, and whose settings hold all three station
// passwords and the console's hash, so any answer can be searched for them.
web::StatusSnapshot Snapshot() {
    web::StatusSnapshot s;
    s.running = true;
    s.input.lastDataAgeSeconds = 1.0;
    s.outputs.push_back({"main", true, "logged-in", true, 10, 0, "ok", 0});
    settings::StelvaneSettings& station = s.stationSettings;
    station.nCommType = 3;
    station.strNetworkIP = "caster.example.net";
    station.strNetworkPort = "2101";
    station.strNetworkPassword = kStationPasswords[0];
    station.strNetworkMountPoint = "IN1";
    station.strOutputServerIP = "127.0.0.1";
    station.strOutputServerPort = "2101";
    station.strOutputServerPassword = kStationPasswords[1];
    station.strOutputServerMountpoint = "OUT1";
    s.extraSettings.outputs = {{1, "::1", "2102", "bob", kStationPasswords[2], "X", "ntrip2", 0}};
    s.extraSettings.web.strListen = "0.0.0.0:8421";
    s.extraSettings.web.strPassword = PasswordHash();
    return s;
}

// No password of the station and not the console's hash.
void ExpectNoSecrets(const Response& answer) {
    // Searches only the body; headers are not checked here.
    EXPECT_EQ(answer.body.find(PasswordHash()), std::string::npos);
    for (const char* password : kStationPasswords) {
        EXPECT_EQ(answer.body.find(password), std::string::npos) << password;
    }
}

std::string Form(const std::string& user, const std::string& password) {
    // Values are put in as given, with no encoding; callers pass them already percent-encoded.
    return "user=" + user + "&password=" + password;
}

class WebConsoleRoutes : public ::testing::Test {
  protected:
    struct LoggedIn {
        std::string token;
        std::string csrf;
    };

    // Options sets the user "admin" and the password hash, and passes false as the third field;
    // the later test passes true there and expects "; Secure" on the cookie. The applier records
    // each form it gets and returns m_applyFailure; an empty string means the settings were
    // applied.
    web::ConsoleOptions Options() {
        return {"admin", PasswordHash(), false,
                [this](const settings::StelvaneSettings& station,
                       const settings::ExtraSettings& extra) {
                    m_applied.push_back({station, extra});
                    return m_applyFailure;
                }};
    }

    // Each request is answered against a freshly built Snapshot.
    Response Send(Request request) { return m_console.Answer(request, Snapshot()); }

    // Failed log-ins are counted per peer address, so the peer can be chosen to keep or separate
    // those counts.
    Response LogInAnswer(const std::string& body, const std::string& peer = "192.0.2.1") {
        return Send({"POST", "/login", {}, {}, body, peer});
    }

    LoggedIn LogIn() {
        // The token is the Set-Cookie text between the first '=' and the first ';': "name=abc;
        // Path=/" gives "abc". The CSRF token is the "csrf" string in the JSON body.
        const Response answer = LogInAnswer(Form("admin", "s3cret+%E5%9F%BA"));
        EXPECT_EQ(answer.status, 200) << answer.body;
        const std::string cookie = answer.Header("Set-Cookie");
        const std::size_t start = cookie.find('=') + 1;
        const std::optional<web::JsonValue> json = web::ReadJson(answer.body);
        const web::JsonValue* csrf = json ? json->Find("csrf") : nullptr;
        EXPECT_TRUE(csrf);
        return {cookie.substr(start, cookie.find(';') - start),
                csrf ? std::get<std::string>(csrf->value) : ""};
    }

    // What the console applied, in order; and what applying answers.
    std::vector<web::SettingsForm> m_applied;
    // Empty means applying succeeds; any other text is the failure the applier answers with.
    std::string m_applyFailure;
    // The fake clock that the console reads; tests move it forward to let time pass.
    TimePoint m_now{std::chrono::hours(1000)};
    // Declared after m_applied, m_applyFailure and m_now, so those exist when the console is built
    // from Options() and the clock lambda, since members are built in declaration order.
    web::WebConsole m_console{Options(), [this] { return m_now; }};
};

TEST_F(WebConsoleRoutes, OnlyTheProbeAndTheLogInAnswerWithoutASession) {
    // kFetch: no session, from a page's script.
    enum class Auth { kNone, kSession, kSessionAndCsrf, kWrongCsrf, kBasic, kWrongBasic, kFetch };
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        Auth auth;
        int status;
    };
    const std::vector<Case> cases = {
        {"probe", "GET", "/healthz", Auth::kNone, 200},
        {"status without a session", "GET", "/api/status", Auth::kNone, 401},
        {"status with a session", "GET", "/api/status", Auth::kSession, 200},
        {"status with Basic", "GET", "/api/status", Auth::kBasic, 200},
        {"status with a wrong Basic password", "GET", "/api/status", Auth::kWrongBasic, 401},
        {"stream without a session", "GET", "/api/stream", Auth::kNone, 401},
        {"stream without a session from a page's script", "GET", "/api/stream", Auth::kFetch, 401},
        {"stream with a session", "GET", "/api/stream", Auth::kSession, 200},
        {"stream with Basic", "GET", "/api/stream", Auth::kBasic, 200},
        {"metrics without a session", "GET", "/metrics", Auth::kNone, 401},
        {"metrics with a session", "GET", "/metrics", Auth::kSession, 200},
        {"metrics with Basic", "GET", "/metrics", Auth::kBasic, 200},
        {"metrics with a wrong Basic password", "GET", "/metrics", Auth::kWrongBasic, 401},
        {"session info without a session", "GET", "/api/session", Auth::kNone, 401},
        {"session info is for sessions only", "GET", "/api/session", Auth::kBasic, 401},
        {"session info", "GET", "/api/session", Auth::kSession, 200},
        {"log-out without a session", "POST", "/logout", Auth::kNone, 401},
        {"log-out without the CSRF token", "POST", "/logout", Auth::kSession, 403},
        {"log-out with a wrong CSRF token", "POST", "/logout", Auth::kWrongCsrf, 403},
        {"log-out with Basic only", "POST", "/logout", Auth::kBasic, 401},
        {"unknown path", "GET", "/nothing", Auth::kSession, 404},
        {"unknown path without a session", "GET", "/api/statu", Auth::kNone, 404},
        {"wrong method", "POST", "/api/status", Auth::kSession, 405},
        {"the console without a session", "GET", "/", Auth::kNone, 303},
        {"the console", "GET", "/", Auth::kSession, 200},
        {"the console is for sessions only", "GET", "/", Auth::kBasic, 303},
        {"the log-in page", "GET", "/login", Auth::kNone, 200},
        {"the log-in page with a session", "GET", "/login", Auth::kSession, 303},
        {"the log-in page's script", "GET", "/login.js", Auth::kNone, 200},
        {"the style sheet", "GET", "/style.css", Auth::kNone, 200},
        {"the console's script without a session", "GET", "/app.js", Auth::kNone, 401},
        {"the console's script", "GET", "/app.js", Auth::kSession, 200},
        {"a page's path with a slash more", "GET", "/app.js/", Auth::kSession, 404},
        {"wrong method on a page", "POST", "/", Auth::kSession, 405},
        {"log-out", "POST", "/logout", Auth::kSessionAndCsrf, 200},
        {"settings without a session", "GET", "/api/settings", Auth::kNone, 401},
        {"settings are for sessions only", "GET", "/api/settings", Auth::kBasic, 401},
        {"settings", "GET", "/api/settings", Auth::kSession, 200},
        {"saving without a session", "POST", "/api/settings", Auth::kNone, 401},
        {"saving without the CSRF token", "POST", "/api/settings", Auth::kSession, 403},
        {"saving with a wrong CSRF token", "POST", "/api/settings", Auth::kWrongCsrf, 403},
        {"saving with Basic only", "POST", "/api/settings", Auth::kBasic, 401},
        {"saving what is no JSON", "POST", "/api/settings", Auth::kSessionAndCsrf, 400},
        {"wrong method for settings", "PUT", "/api/settings", Auth::kSessionAndCsrf, 405},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh session, so the log-out case does not end a session that later
        // cases use. Every log-in here succeeds, so the count of failures from that address never
        // grows.
        const LoggedIn session = LogIn();
        Request request{c.method, c.path, {}, {}, "", "192.0.2.7"};
        if (c.auth == Auth::kSession || c.auth == Auth::kSessionAndCsrf ||
            c.auth == Auth::kWrongCsrf) {
            request.cookies[web::kSessionCookie] = session.token;
        }
        if (c.auth == Auth::kSessionAndCsrf) request.headers[web::kCsrfHeader] = session.csrf;
        // The session token is sent as the CSRF header: a value the client really has, but not the
        // CSRF token.
        if (c.auth == Auth::kWrongCsrf) request.headers[web::kCsrfHeader] = session.token;
        if (c.auth == Auth::kBasic || c.auth == Auth::kWrongBasic) {
            // The wrong Basic password is "s3cret", the right one without its space and last
            // character.
            const std::string password = c.auth == Auth::kBasic ? kPassword : "s3cret";
            request.headers["authorization"] = "Basic " + common::Base64Encode("admin:" + password);
        }
        // sec-fetch-mode "cors" marks a request made by a page's script rather than one typed into
        // the browser.
        if (c.auth == Auth::kFetch) request.headers["sec-fetch-mode"] = "cors";
        const Response answer = Send(request);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        ExpectNoSecrets(answer);
        EXPECT_EQ(answer.Header("X-Content-Type-Options"), "nosniff");
        if (c.status == 405) {
            // Every 405 must name the allowed methods.
            EXPECT_FALSE(answer.Header("Allow").empty());
        }
        if (c.status == 303) {
            // "/" without a session, and with Basic only, redirects to /login; /login with a
            // session redirects to "/".
            EXPECT_EQ(answer.Header("Location"), c.path == std::string("/") ? "/login" : "/");
        }
        if (answer.Header("Content-Type").starts_with("text/html")) {
            EXPECT_EQ(answer.Header("X-Frame-Options"), "DENY");
            EXPECT_FALSE(answer.Header("Content-Security-Policy").empty());
        }
        // The Basic challenge is expected on a wrong Basic password and on /api/stream with no
        // credentials at all; a request from a page's script must get none.
        if (c.auth == Auth::kWrongBasic ||
            (c.auth == Auth::kNone && c.status == 401 && c.path == std::string("/api/stream"))) {
            EXPECT_EQ(answer.Header("WWW-Authenticate"), "Basic realm=\"stelvane\"");
        }
        if (c.auth == Auth::kFetch) {
            EXPECT_EQ(answer.Header("WWW-Authenticate"), "") << "no password box of the browser";
        }
    }
    // Even the request whose body was no JSON must leave the applier uncalled.
    EXPECT_TRUE(m_applied.empty()) << "no settings were given";
}

TEST_F(WebConsoleRoutes, LogInTakesTheUserAndPasswordOnly) {
    struct Case {
        const char* name;
        std::string body;
        int status;
    };
    // The user name is compared case-sensitively ("Admin" is refused), and an empty password is
    // refused. A missing field, a broken percent escape or a JSON body is a 400. A password of
    // kMaxBodyBytes bytes plus the field names goes over the limit, giving 413.
    const std::vector<Case> cases = {
        {"right", Form("admin", "s3cret+%E5%9F%BA"), 200},
        {"wrong password", Form("admin", "s3cret"), 401},
        {"wrong user", Form("Admin", "s3cret+%E5%9F%BA"), 401},
        {"empty password", Form("admin", ""), 401},
        {"no password field", "user=admin", 400},
        {"a broken form", "user=admin&password=%zz", 400},
        {"JSON instead of a form", "{\"user\":\"admin\"}", 400},
        {"too large", Form("admin", std::string(web::kMaxBodyBytes, 'x')), 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name doubles as the peer address, so the failures do not add up to the five
        // that slow an address down.
        const Response answer = LogInAnswer(c.body, c.name);  // one address each
        EXPECT_EQ(answer.status, c.status) << answer.body;
        // A cookie is set only on success.
        EXPECT_EQ(answer.Header("Set-Cookie").empty(), c.status != 200);
        EXPECT_EQ(answer.body.find(PasswordHash()), std::string::npos);
    }
    const std::string cookie = LogInAnswer(Form("admin", "s3cret+%E5%9F%BA")).Header("Set-Cookie");
    EXPECT_TRUE(cookie.starts_with(std::string(web::kSessionCookie) + "="));
    // Max-Age 43200 is 12 h × 3600 s, the same lifetime the session test checks.
    EXPECT_TRUE(cookie.ends_with("; Path=/; HttpOnly; SameSite=Strict; Max-Age=43200")) << cookie;
}

TEST_F(WebConsoleRoutes, FailedLogInsFromOneAddressAreSlowed) {
    // After five failures from one address the sixth attempt gets 429 with Retry-After 1, even
    // with the right password, while other addresses are not affected.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(LogInAnswer(Form("admin", "guess")).status, 401);
    const Response slowed = LogInAnswer(Form("admin", "s3cret+%E5%9F%BA"));
    EXPECT_EQ(slowed.status, 429) << "not even the right password is checked";
    EXPECT_EQ(slowed.Header("Retry-After"), "1");
    EXPECT_EQ(LogInAnswer(Form("admin", "s3cret+%E5%9F%BA"), "192.0.2.99").status, 200)
        << "another address";

    m_now += std::chrono::seconds(1);
    // One second later a single guess is checked again (401), and that failure blocks the address
    // once more; only after another second does the right password get in.
    EXPECT_EQ(LogInAnswer(Form("admin", "guess")).status, 401);
    EXPECT_EQ(LogInAnswer(Form("admin", "s3cret+%E5%9F%BA")).status, 429);
    m_now += std::chrono::seconds(1);
    EXPECT_EQ(LogInAnswer(Form("admin", "s3cret+%E5%9F%BA")).status, 200);
}

TEST_F(WebConsoleRoutes, SessionsEndAfterTwelveHoursAndAtLogOut) {
    const LoggedIn first = LogIn();
    const LoggedIn second = LogIn();
    // Both sessions were made at the same m_now.
    auto status = [&](const LoggedIn& session) {
        return Send({"GET", "/api/status", {}, {{web::kSessionCookie, session.token}}, "", "::1"})
            .status;
    };
    const Response out = Send({"POST",
                               "/logout",
                               {{web::kCsrfHeader, second.csrf}},
                               {{web::kSessionCookie, second.token}},
                               "",
                               "::1"});
    EXPECT_EQ(out.status, 200);
    // Log-out clears the cookie with an empty value and ends only that session.
    EXPECT_TRUE(out.Header("Set-Cookie").starts_with(std::string(web::kSessionCookie) + "=;"));
    EXPECT_EQ(status(second), 401);
    EXPECT_EQ(status(first), 200);

    // The first session was used again at 12 h − 1 s and still ends at exactly 12 h, so its
    // lifetime counts from log-in, not from its last use.
    m_now += std::chrono::hours(12) - std::chrono::seconds(1);
    EXPECT_EQ(status(first), 200);
    m_now += std::chrono::seconds(1);
    EXPECT_EQ(status(first), 401);
}

TEST_F(WebConsoleRoutes, StatusIsTheSnapshotAsJson) {
    const LoggedIn session = LogIn();
    const Response answer =
        Send({"GET", "/api/status", {}, {{web::kSessionCookie, session.token}}, "", "::1"});
    EXPECT_EQ(answer.Header("Content-Type"), "application/json");
    EXPECT_EQ(answer.Header("Cache-Control"), "no-store");
    // The body is exactly StatusJson of the snapshot, with nothing added.
    EXPECT_EQ(answer.body, web::StatusJson(Snapshot()));
}

TEST_F(WebConsoleRoutes, SettingsAreAppliedOnlyWhenEveryFieldIsUsable) {
    const web::SettingsForm stored{Snapshot().stationSettings, Snapshot().extraSettings};
    struct Case {
        const char* name;
        std::string body;
        std::string failure;  // what applying answers
        int status;
        const char* refusedField;                         // a 400 that names this field
        std::function<void(web::SettingsForm&)> applied;  // none: nothing applied
    };
    // A bad field gives a 400 whose "errors" object is keyed by the field's path, with list
    // entries by index as in "outputs.0.port", and nothing is applied then, even when other fields
    // are good. Listening on every address while no console password is set is refused under
    // web.listen.
    const std::vector<Case> cases = {
        {"broken JSON", "{\"output\":", "", 400, nullptr, nullptr},
        {"too large", "{\"caFile\":\"" + std::string(web::kMaxBodyBytes, 'x') + "\"}", "", 413,
         nullptr, nullptr},
        {"a form", "output.mountpoint=NEW", "", 400, nullptr, nullptr},
        {"a bad port", R"({"output":{"port":"0"}})", "", 400, "output.port", nullptr},
        {"a bad host", R"({"input":{"host":"a b"}})", "", 400, "input.host", nullptr},
        {"a bad mount point", R"({"output":{"mountpoint":"A/B"}})", "", 400, "output.mountpoint",
         nullptr},
        {"a bad baud rate", R"({"input":{"mode":0,"serialPort":"/dev/ttyS0","baud":"-1"}})", "",
         400, "input.baud", nullptr},
        {"one bad field among good ones",
         R"({"output":{"mountpoint":"NEW"},"outputs":[{"port":"99999"}]})", "", 400,
         "outputs.0.port", nullptr},
        {"the console on every address without its password", R"({"web":{"passwordSet":false}})",
         "", 400, "web.listen", nullptr},
        {"a new mount point, passwords left empty",
         R"({"output":{"mountpoint":"NEW",)"
         R"("password":""},"input":{"password":""},"outputs":[{"password":""}]})",
         "", 200, nullptr,
         [](web::SettingsForm& s) { s.station.strOutputServerMountpoint = "NEW"; }},
        {"passwords typed",
         R"({"output":{"password":"typed"},"outputs":[{"password":"x2"}],)"
         R"("web":{"password":"console"}})",
         "", 200, nullptr,
         [](web::SettingsForm& s) {
             s.station.strOutputServerPassword = "typed";
             s.extra.outputs[0].strPassword = "x2";
             s.extra.web.strPassword = "console";
         }},
        {"applying fails", R"({"output":{"mountpoint":"NEW"}})", "写入失败", 500, nullptr,
         [](web::SettingsForm& s) { s.station.strOutputServerMountpoint = "NEW"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the size check below sees only this case's call.
        m_applied.clear();
        m_applyFailure = c.failure;
        // Each case gets its own session from the same address; every log-in succeeds, so none are
        // slowed.
        const LoggedIn session = LogIn();
        const Response answer = Send({"POST",
                                      "/api/settings",
                                      {{web::kCsrfHeader, session.csrf}},
                                      {{web::kSessionCookie, session.token}},
                                      c.body,
                                      "::1"});
        EXPECT_EQ(answer.status, c.status) << answer.body;
        ExpectNoSecrets(answer);
        if (c.refusedField) {
            const std::optional<web::JsonValue> json = web::ReadJson(answer.body);
            const web::JsonValue* errors = json ? json->Find("errors") : nullptr;
            ASSERT_TRUE(errors) << answer.body;
            EXPECT_TRUE(errors->Find(c.refusedField)) << answer.body;
        }
        if (!c.applied) {
            EXPECT_TRUE(m_applied.empty());
            continue;
        }
        // The expected form is the stored settings with only the case's change, which shows that
        // fields missing from the body keep their stored values.
        web::SettingsForm expected = stored;
        c.applied(expected);
        ASSERT_EQ(m_applied.size(), 1u);
        EXPECT_TRUE(m_applied[0] == expected) << web::SettingsJson(m_applied[0]);
        if (c.status == 200) {
            EXPECT_EQ(answer.body, web::SettingsJson(expected));
        } else {
            // When applying fails, the form was still passed to the applier once, and the body is
            // the applier's text plus a newline.
            EXPECT_EQ(answer.body, c.failure + "\n");
        }
    }
}

TEST_F(WebConsoleRoutes, SettingsAreTheStoredOnesWithoutPasswords) {
    const LoggedIn session = LogIn();
    const Response answer =
        Send({"GET", "/api/settings", {}, {{web::kSessionCookie, session.token}}, "", "::1"});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.Header("Cache-Control"), "no-store");
    EXPECT_EQ(answer.body,
              web::SettingsJson({Snapshot().stationSettings, Snapshot().extraSettings}));
    // The stored settings hold all three station passwords and the hash, and none may appear in
    // the answer.
    ExpectNoSecrets(answer);
}

TEST(WebConsole, WithoutAnApplierSettingsCannotBeChanged) {
    // With no applier function, saving is refused with 403 even with a valid session and CSRF
    // token; an empty hash lets the user in with an empty password.
    web::WebConsole console({"admin", "", false, {}});
    const Response in = console.Answer({"POST", "/login", {}, {}, Form("admin", ""), "::1"}, {});
    const std::string cookie = in.Header("Set-Cookie");
    const std::string token =
        cookie.substr(cookie.find('=') + 1, cookie.find(';') - cookie.find('=') - 1);
    const std::optional<web::JsonValue> json = web::ReadJson(in.body);
    const std::string csrf = std::get<std::string>(json->Find("csrf")->value);
    const Response answer = console.Answer({"POST",
                                            "/api/settings",
                                            {{web::kCsrfHeader, csrf}},
                                            {{web::kSessionCookie, token}},
                                            R"({"output":{"mountpoint":"NEW"}})",
                                            "::1"},
                                           {});
    EXPECT_EQ(answer.status, 403) << answer.body;
}

TEST(WebConsole, WithoutAPasswordTheUserNameAloneLogsIn) {
    web::WebConsole console({"admin", "", true, {}});
    auto logIn = [&](const std::string& body) {
        return console.Answer({"POST", "/login", {}, {}, body, "127.0.0.1"}, {});
    };
    const Response answer = logIn(Form("admin", ""));
    EXPECT_EQ(answer.status, 200);
    // true as the third option adds "; Secure" to the session cookie.
    EXPECT_TRUE(answer.Header("Set-Cookie").ends_with("; Secure")) << "the console runs TLS";
    // Without a password, only the exact user name with an empty password gets in: "x" as password
    // and the user "root" are both refused.
    EXPECT_EQ(logIn(Form("admin", "x")).status, 401);
    EXPECT_EQ(logIn(Form("root", "")).status, 401);
}

TEST(WebConsole, MetricsAreOpenOnlyWhenTheConsoleSaysSo) {
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "loopback console" : "console other computers reach");
        web::ConsoleOptions options;
        // openMetrics opens /metrics alone to requests without credentials; /api/status stays at
        // 401 in both cases.
        options.openMetrics = open;
        web::WebConsole console(options);
        const Response metrics =
            console.Answer({"GET", "/metrics", {}, {}, "", "127.0.0.1"}, Snapshot());
        EXPECT_EQ(metrics.status, open ? 200 : 401);
        if (open) {
            EXPECT_EQ(metrics.Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
            // The main output, logged in, appears as a gauge with the value 1, and the output's
            // name is its label.
            EXPECT_NE(metrics.body.find("\nstelvane_output_connected{output=\"main\"} 1\n"),
                      std::string::npos);
            ExpectNoSecrets(metrics);
        }
        EXPECT_EQ(
            console.Answer({"GET", "/api/status", {}, {}, "", "127.0.0.1"}, Snapshot()).status, 401)
            << "only the metrics are open";
    }
}

TEST_F(WebConsoleRoutes, StreamIsTheMonitorsJsonOrAnEmptyObject) {
    const LoggedIn session = LogIn();
    const Request request{"GET", "/api/stream", {}, {{web::kSessionCookie, session.token}},
                          "",    "::1"};
    web::StatusSnapshot status = Snapshot();
    const Response undecoded = m_console.Answer(request, status);
    // An empty streamJson in the snapshot is answered as "{}"; otherwise the snapshot's text is
    // sent as it is, as application/json.
    EXPECT_EQ(undecoded.body, "{}");
    status.streamJson = "{\"kind\":\"rtcm3\"}";
    const Response decoded = m_console.Answer(request, status);
    EXPECT_EQ(decoded.Header("Content-Type"), "application/json");
    EXPECT_EQ(decoded.body, status.streamJson);
}

}  // namespace
