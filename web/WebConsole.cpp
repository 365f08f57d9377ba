/*
 * Answers each parsed request from one fixed route table. Dispatch matches the path, then the
 * method, checks the route's access level against the session cookie, HTTP Basic credentials or
 * the CSRF header, and calls the route's member handler with the snapshot and the session (null
 * when none was needed or found). Answer adds the same two security headers to every reply, error
 * answers included. Failed log-ins, by form or by Basic, are counted per peer in the
 * LoginThrottle. The last Basic credentials that matched are kept only as a keyed digest, so
 * repeated polls skip the password hash.
 */
#include "web/WebConsole.h"

#include <sodium.h>

#include "settings/PasswordHash.h"
#include "web/FormData.h"
#include "web/Health.h"
#include "web/JsonWriter.h"
#include "web/MetricsText.h"
#include "web/Pages.h"
#include "web/SettingsForm.h"

namespace web {

namespace {

// The access levels Dispatch's switch enforces before any handler runs.
enum class Access {
    kOpen,            // anyone
    kSession,         // a session's cookie
    kSessionOrBasic,  // a session's cookie, or HTTP Basic with the console's user (scripts)
    kChange,          // a session's cookie and its CSRF token: the request changes something
    kScrape,          // as kSessionOrBasic, or anyone when ConsoleOptions::openMetrics
};

using Handler = Response (WebConsole::*)(const Request&, const StatusSnapshot&,
                                         const SessionStore::Session*);

// One row of the route table; handler is a pointer to a member function, called on this console.
struct Route {
    std::string_view method;
    std::string_view path;
    Access access;
    Handler handler;
};

// ASCII-only lowering: bytes outside A..Z, including UTF-8, are left as they are.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// A missing header gives an empty string; name must be lower case, matching how Request stores
// header names.
std::string HeaderOf(const Request& request, const std::string& name) {
    const auto found = request.headers.find(name);
    return found == request.headers.end() ? std::string() : found->second;
}

// "user:password" from an Authorization header's Basic credentials.
std::optional<std::string> BasicCredentials(const std::string& header) {
    constexpr std::string_view kScheme = "basic ";
    // The scheme matches in any case, and a header that is only "Basic " with nothing after it is
    // refused.
    if (header.size() <= kScheme.size() || Lower(header.substr(0, kScheme.size())) != kScheme) {
        return std::nullopt;
    }
    const std::string_view encoded = std::string_view(header).substr(kScheme.size());
    // Base64 never decodes to more bytes than its text, so the encoded length is enough room.
    std::string decoded(encoded.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Fails on undecodable input and also when libsodium stops early, since end must land exactly
    // at the end of the encoded text.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                          encoded.data(), encoded.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != encoded.data() + encoded.size()) {
        return std::nullopt;
    }
    decoded.resize(length);
    return decoded;
}

// A page's own request (fetch) rather than one the user typed: a Basic challenge would make
// the browser ask for a password in a box of its own instead of the page going to log-in.
bool FromScript(const Request& request) {
    const std::string mode = HeaderOf(request, "sec-fetch-mode");
    // Any Sec-Fetch-Mode other than navigate counts as a script; a request without the header
    // counts as typed and still gets the challenge.
    return !mode.empty() && mode != "navigate";
}

Response Unauthorized(bool offerBasic) {
    Response response = TextResponse(401, "log in first");
    // The challenge header is what makes a browser show its own password box, so it is sent only
    // when offerBasic is true.
    if (offerBasic) response.headers.emplace_back("WWW-Authenticate", "Basic realm=\"stelvane\"");
    return response;
}

Response TooManyAttempts(std::chrono::milliseconds wait) {
    Response response = TextResponse(429, "too many failed log-ins; try again later");
    // Rounded up so a client never retries too early: a wait of 1200 ms gives Retry-After: 2.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    response.headers.emplace_back("Retry-After", std::to_string(seconds));
    return response;
}

}  // namespace

// The digest key is drawn once per console, so a remembered digest cannot match under another
// console's key.
WebConsole::WebConsole(ConsoleOptions options, SessionStore::Clock clock)
    : m_options(std::move(options)), m_sessions(clock), m_clock(clock), m_basicKey(RandomToken()) {}

Response WebConsole::Answer(const Request& request, const StatusSnapshot& status) {
    Response response = Dispatch(request, status);
    // Added after Dispatch so that 404, 405, 401 and 413 answers carry these headers too.
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    response.headers.emplace_back("X-Frame-Options", "DENY");
    return response;
}

Response WebConsole::Dispatch(const Request& request, const StatusSnapshot& status) {
    // Paths match exactly and whole; a path with several methods gets one row per method.
    static const Route kRoutes[] = {
        {"GET", "/healthz", Access::kOpen, &WebConsole::Healthz},
        {"POST", "/login", Access::kOpen, &WebConsole::LogIn},
        {"POST", "/logout", Access::kChange, &WebConsole::LogOut},
        {"GET", "/api/session", Access::kSession, &WebConsole::SessionInfo},
        {"GET", "/api/status", Access::kSessionOrBasic, &WebConsole::Status},
        {"GET", "/api/stream", Access::kSessionOrBasic, &WebConsole::Stream},
        {"GET", "/metrics", Access::kScrape, &WebConsole::Metrics},
        {"GET", "/", Access::kOpen, &WebConsole::AppPage},
        {"GET", "/login", Access::kOpen, &WebConsole::LogInPage},
        {"GET", "/login.js", Access::kOpen, &WebConsole::PageFileOf},
        {"GET", "/style.css", Access::kOpen, &WebConsole::PageFileOf},
        {"GET", "/app.js", Access::kSession, &WebConsole::PageFileOf},
        {"GET", "/settings.js", Access::kSession, &WebConsole::PageFileOf},
        {"GET", "/api/settings", Access::kSession, &WebConsole::Settings},
        {"POST", "/api/settings", Access::kChange, &WebConsole::SaveSettings},
    };
    // Checked before routing, so an oversized body gets 413 even on an unknown path or without a
    // session.
    if (request.body.size() > kMaxBodyBytes) return TextResponse(413, "request body too large");
    const Route* route = nullptr;
    std::string allowed;
    // Every row with this path adds its method to allowed; for example, a DELETE on /login finds
    // no route but builds "POST, GET" for the 405 answer.
    for (const Route& candidate : kRoutes) {
        if (candidate.path != request.path) continue;
        if (candidate.method == request.method) route = &candidate;
        allowed += (allowed.empty() ? "" : ", ") + std::string(candidate.method);
    }
    // No row has this path under any method.
    if (allowed.empty()) return TextResponse(404, "not found");
    if (!route) {
        Response response = TextResponse(405, "method not allowed");
        response.headers.emplace_back("Allow", allowed);
        return response;
    }

    // Open routes skip the session lookup; an open handler that cares, such as AppPage, looks the
    // session up itself.
    const Session* session = route->access == Access::kOpen ? nullptr : SessionOf(request);
    switch (route->access) {
        case Access::kOpen:
            break;
        case Access::kSession:
            if (!session) return Unauthorized(false);
            break;
        case Access::kSessionOrBasic:
            // A page's fetch gets a plain 401, so the page can send the user to log-in instead of
            // the browser prompting.
            if (!session && !BasicAuthorized(request)) return Unauthorized(!FromScript(request));
            break;
        case Access::kScrape:
            // With openMetrics set, the check is skipped entirely and session may stay null.
            if (!m_options.openMetrics && !session && !BasicAuthorized(request)) {
                return Unauthorized(!FromScript(request));
            }
            break;
        case Access::kChange:
            if (!session) return Unauthorized(false);
            if (!SessionStore::CsrfMatches(*session, HeaderOf(request, kCsrfHeader))) {
                return TextResponse(403, "missing or wrong CSRF token");
            }
            break;
    }
    // session is non-null for kSession and kChange routes, and may be null for the others; LogOut
    // and SessionInfo rely on this.
    return (this->*route->handler)(request, status, session);
}

Response WebConsole::Healthz(const Request&, const StatusSnapshot& status, const Session*) {
    return HealthAnswer(status);
}

Response WebConsole::LogIn(const Request& request, const StatusSnapshot&, const Session*) {
    const std::optional<FormFields> form = ParseForm(request.body);
    if (!form || !form->contains("user") || !form->contains("password")) {
        return TextResponse(400, "a form with user and password expected");
    }
    // The throttle is asked before the password is checked, so a blocked peer gets 429 even with
    // the right password and costs no hash.
    const auto wait = m_throttle.Wait(request.peer, m_clock());
    if (wait.count() > 0) return TooManyAttempts(wait);
    if (!CredentialsMatch(form->at("user"), form->at("password"))) {
        m_throttle.Failed(request.peer, m_clock());
        return TextResponse(401, "wrong user name or password");
    }
    m_throttle.Succeeded(request.peer);
    // The session is opened under the user name as sent, which CredentialsMatch has just found
    // equal to the configured one.
    const Session& session = m_sessions.Open(form->at("user"));
    JsonWriter json;
    // The CSRF token goes back in the body; the page must send it in the x-csrf-token header with
    // every kChange request.
    json.BeginObject().Key("user").String(session.user).Key("csrf").String(session.csrf);
    Response response = JsonResponse(200, json.EndObject().Text());
    response.headers.emplace_back("Set-Cookie", SessionCookie(session.token, false));
    return response;
}

Response WebConsole::LogOut(const Request&, const StatusSnapshot&, const Session* session) {
    // Not null: the route is kChange, so Dispatch has already required a session.
    m_sessions.Close(session->token);
    Response response = TextResponse(200, "logged out");
    // An empty value with Max-Age=0 tells the browser to drop the cookie.
    response.headers.emplace_back("Set-Cookie", SessionCookie("", true));
    return response;
}

Response WebConsole::Status(const Request&, const StatusSnapshot& status, const Session*) {
    return JsonResponse(200, StatusJson(status));
}

Response WebConsole::Stream(const Request&, const StatusSnapshot& status, const Session*) {
    // A snapshot with no stream text yet answers with an empty object.
    return JsonResponse(200, status.streamJson.empty() ? "{}" : status.streamJson);
}

Response WebConsole::Metrics(const Request&, const StatusSnapshot& status, const Session*) {
    // no-store keeps a cache from serving an old scrape.
    return {200,
            {{"Content-Type", kMetricsContentType}, {"Cache-Control", "no-store"}},
            MetricsText(status, ReadProcessFigures())};
}

// The console without a session is its log-in page, and the log-in page with one the console.
Response WebConsole::AppPage(const Request& request, const StatusSnapshot&, const Session*) {
    // This is an open route, so Dispatch passed no session and it is looked up here.
    return SessionOf(request) ? PageAnswer("app.html") : RedirectAnswer("/login");
}

Response WebConsole::LogInPage(const Request& request, const StatusSnapshot&, const Session*) {
    return SessionOf(request) ? RedirectAnswer("/") : PageAnswer("login.html");
}

Response WebConsole::PageFileOf(const Request& request, const StatusSnapshot&, const Session*) {
    // The path without its leading slash names the page file, so /app.js asks for app.js; only
    // paths in the table reach here.
    return PageAnswer(std::string_view(request.path).substr(1));
}

Response WebConsole::SessionInfo(const Request&, const StatusSnapshot&, const Session* session) {
    JsonWriter json;
    json.BeginObject().Key("user").String(session->user).Key("csrf").String(session->csrf);
    return JsonResponse(200, json.EndObject().Text());
}

Response WebConsole::Settings(const Request&, const StatusSnapshot& status, const Session*) {
    return JsonResponse(200, SettingsJson({status.stationSettings, status.extraSettings}));
}

Response WebConsole::SaveSettings(const Request& request, const StatusSnapshot& status,
                                  const Session*) {
    // Without an applier, saving is refused before the body is parsed.
    if (!m_options.applySettings) {
        return TextResponse(403, "settings cannot be changed from this console");
    }
    const SettingsFormRead read =
        ReadSettingsForm(request.body, {status.stationSettings, status.extraSettings});
    // json being false means the body was not a JSON object; per-field errors come back separately
    // as a JSON list.
    if (!read.json) return TextResponse(400, "a JSON object expected");
    if (!read.Usable()) return JsonResponse(400, FieldErrorsJson(read.errors));
    // Both files' values go to the applier together; its non-empty text on failure becomes the 500
    // body.
    const std::string failure = m_options.applySettings(read.values.station, read.values.extra);
    if (!failure.empty()) return TextResponse(500, failure);
    // The answer shows the values just applied, not the snapshot's older ones.
    return JsonResponse(200, SettingsJson(read.values));
}

const WebConsole::Session* WebConsole::SessionOf(const Request& request) {
    const auto cookie = request.cookies.find(kSessionCookie);
    // No cookie, or a token SessionStore::Find does not return a session for, gives null.
    return cookie == request.cookies.end() ? nullptr : m_sessions.Find(cookie->second);
}

bool WebConsole::CredentialsMatch(const std::string& user, const std::string& password) const {
    if (user != m_options.user) return false;
    // With no hash configured, only an empty password matches.
    if (m_options.passwordHash.empty()) return password.empty();
    return settings::PasswordMatchesHash(m_options.passwordHash, password);
}

bool WebConsole::BasicAuthorized(const Request& request) {
    const std::optional<std::string> credentials =
        BasicCredentials(HeaderOf(request, "authorization"));
    if (!credentials) return false;
    // A script polls with the same credentials every time: a keyed digest of the last good
    // ones spares a password hash (and its memory) on each request.
    unsigned char digest[crypto_generichash_BYTES];
    // The digest covers the whole "user:password" text under the console's own key.
    crypto_generichash(
        digest, sizeof digest, reinterpret_cast<const unsigned char*>(credentials->data()),
        credentials->size(), reinterpret_cast<const unsigned char*>(m_basicKey.data()),
        m_basicKey.size());
    const std::string seen(reinterpret_cast<const char*>(digest), sizeof digest);
    // Compared in constant time; m_basicDigest starts empty, so the first Basic request always
    // takes the full check below.
    if (!m_basicDigest.empty() &&
        sodium_memcmp(seen.data(), m_basicDigest.data(), seen.size()) == 0) {
        return true;
    }
    // A throttled peer is refused even with the right credentials, the same rule LogIn follows; a
    // digest match above is not throttled.
    const auto wait = m_throttle.Wait(request.peer, m_clock());
    if (wait.count() > 0) return false;
    // The password is everything after the first colon, so it may itself contain colons.
    const std::size_t colon = credentials->find(':');
    if (colon == std::string::npos ||
        !CredentialsMatch(credentials->substr(0, colon), credentials->substr(colon + 1))) {
        m_throttle.Failed(request.peer, m_clock());
        return false;
    }
    m_throttle.Succeeded(request.peer);
    // Only one pair is remembered: a different pair that matches replaces it.
    m_basicDigest = seen;
    return true;
}

std::string WebConsole::SessionCookie(const std::string& value, bool expired) const {
    // Max-Age is the session lifetime in whole seconds, or 0 when expiring the cookie.
    std::string cookie =
        std::string(kSessionCookie) + "=" + value +
        "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
        (expired ? "0" : std::to_string(std::chrono::seconds(SessionStore::kLifetime).count()));
    // Secure is added only under TLS, since a browser would not send a Secure cookie over plain
    // HTTP.
    if (m_options.tls) cookie += "; Secure";
    return cookie;
}

}  // namespace web
