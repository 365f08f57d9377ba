#pragma once
// The console's answers to parsed requests: one table of routes, who may reach each, log-in
// and log-out. The server library hands it each request with a snapshot of the station and
// sends back what it returns; it never touches a socket. One thread at a time.
#include <functional>
#include <string>

#include "settings/ExtraSettings.h"
#include "settings/StelvaneSettings.h"
#include "web/HttpMessage.h"
#include "web/LoginThrottle.h"
#include "web/SessionStore.h"
#include "web/StatusSnapshot.h"

namespace web {

// Applies settings checked field by field the way the window applies them: stops the run,
// writes both files as the program always writes them, starts again. Called from the
// server's thread; it waits for the loop thread, bounded. Empty on success, else why not.
using SettingsApplier =
    std::function<std::string(const settings::StelvaneSettings&, const settings::ExtraSettings&)>;

struct ConsoleOptions {
    std::string user = "admin";
    // An Argon2id string, or empty for no password: the user name alone then logs in, which
    // only a loopback address allows (see ListenRefusal).
    std::string passwordHash;
    bool tls = false;  // cookies are then marked Secure
    SettingsApplier applySettings;  // none: settings cannot be changed from the console
    // /metrics without a session or Basic: only for a console on a loopback address, where
    // whoever can connect already runs on this computer.
    bool openMetrics = false;
};

inline constexpr const char* kSessionCookie = "stelvane_session";
inline constexpr const char* kCsrfHeader = "x-csrf-token";  // lower case, as Request keeps names

class WebConsole {
  public:
    explicit WebConsole(ConsoleOptions options,
                        SessionStore::Clock clock = std::chrono::steady_clock::now);

    Response Answer(const Request& request, const StatusSnapshot& status);

  private:
    using Session = SessionStore::Session;

    // The route table, the access each route needs, and the route's answer.
    Response Dispatch(const Request& request, const StatusSnapshot& status);

    Response Healthz(const Request& request, const StatusSnapshot& status, const Session* session);
    Response LogIn(const Request& request, const StatusSnapshot& status, const Session* session);
    Response LogOut(const Request& request, const StatusSnapshot& status, const Session* session);
    Response Status(const Request& request, const StatusSnapshot& status, const Session* session);
    Response SessionInfo(const Request& request, const StatusSnapshot& status,
                         const Session* session);
    // The pages' routes and what they are built on.
    Response Stream(const Request& request, const StatusSnapshot& status, const Session* session);
    // The Prometheus text (MetricsText.h) for the monitoring system's scrapes.
    Response Metrics(const Request& request, const StatusSnapshot& status, const Session* session);
    Response AppPage(const Request& request, const StatusSnapshot& status, const Session* session);
    Response LogInPage(const Request& request, const StatusSnapshot& status,
                       const Session* session);
    Response PageFileOf(const Request& request, const StatusSnapshot& status,
                        const Session* session);
    // The settings of both files, and new ones checked and applied (see SettingsForm.h).
    Response Settings(const Request& request, const StatusSnapshot& status, const Session* session);
    Response SaveSettings(const Request& request, const StatusSnapshot& status,
                          const Session* session);

    const Session* SessionOf(const Request& request);
    bool CredentialsMatch(const std::string& user, const std::string& password) const;
    // True when the request carries the console's user and password as HTTP Basic.
    bool BasicAuthorized(const Request& request);
    std::string SessionCookie(const std::string& value, bool expired) const;

    ConsoleOptions m_options;
    SessionStore m_sessions;
    LoginThrottle m_throttle;
    SessionStore::Clock m_clock;
    std::string m_basicKey;     // a random key for m_basicDigest
    std::string m_basicDigest;  // of the last Basic credentials that matched
};

}  // namespace web
