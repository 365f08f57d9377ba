#pragma once
// The texts the uplink speaks with a caster, as pure functions: the login request in its two
// forms and the verdict on the caster's first answer line. No sockets; any thread may call.
#include <optional>
#include <string>
#include <string_view>

#include "uplink/ServerInfo.h"

namespace uplink {

enum class LoginForm {
    kHttpStyle,  // request line ending in " HTTP/1.1", Authorization, User-Agent, Connection
    kStandard,   // "SOURCE pass /mount" and Source-Agent: the form every caster accepts
};

// How the main output logs in, as the user chose it.
enum class MainProtocol {
    kAuto,    // the first form, and once the standard form when a caster refuses the first
    kNtrip1,  // the standard form only
    kNtrip2,  // the second version's POST, the stream in HTTP chunks (Ntrip2Protocol.h)
};

// The whole login request of the given form, ready to be written in one piece.
std::string BuildLoginRequest(const ServerInfo& info, LoginForm form);

enum class AnswerVerdict {
    kAccepted,     // "OK", "ICY 200 ..." or an HTTP status line with the code 200
    kFormRefused,  // an HTTP 400 status line or "no NTRIP source": the caster refused the form
    kRefused,      // anything else: the login was refused
};

// Judges a caster's first answer line (without its line end).
AnswerVerdict ClassifyAnswerLine(std::string_view line);

// The code of an HTTP status line ("HTTP/<version> <three digits>[ <reason>]"); empty for
// any other line.
std::optional<int> HttpStatusCode(std::string_view line);

// The part of a refusal line fit for a status text: printable ASCII only, at most 80
// characters, and the login's secrets (the password, the Basic credentials), should the
// caster echo them, replaced by "***".
std::string RefusalDetail(std::string_view line, const ServerInfo& info);

}  // namespace uplink
