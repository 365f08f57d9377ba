#pragma once
// The built-in caster's protocol texts, as pure functions: the client's request (NTRIP 1.0
// and 2.0), the Basic authentication check, what the caster does with a request, and every
// answer it sends. The socket code only moves the bytes these give and take.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace serving {

// A request whose headers do not end within this many bytes is refused.
inline constexpr std::size_t kMaxRequestBytes = 8 * 1024;

enum class NtripVersion { k1, k2 };

enum class RequestStatus {
    kIncomplete,  // the empty line has not come yet; read more
    kComplete,
    kMalformed,
    kTooLarge,  // no end of the headers within kMaxRequestBytes
};

struct CasterRequest {
    std::string method;
    std::string mountpoint;  // the path without its '/' and query; empty for the source table
    NtripVersion version = NtripVersion::k1;
    std::string authorization;  // the Authorization header's value, blanks trimmed
    std::size_t length = 0;     // bytes up to and including the empty line
};

struct RequestParse {
    RequestStatus status = RequestStatus::kIncomplete;
    CasterRequest request;  // filled when complete
};

// Parses the bytes a client has sent so far (from its first byte). Lines may end in CRLF or
// LF; header names are matched without regard to case. A client speaks NTRIP 2.0 when it
// sends `Ntrip-Version: Ntrip/2.0`, otherwise 1.0 (HTTP/1.0 or 1.1).
RequestParse ParseCasterRequest(std::string_view bytes);

// Whether an Authorization value is Basic with exactly this user and password. The
// comparison takes the same time wherever the texts differ.
bool BasicAuthorizationMatches(std::string_view authorization, std::string_view user,
                               std::string_view password);

enum class CasterAction {
    kStream,
    kSourceTable,
    kUnauthorized,  // 401
    kNotFound,      // 404 (NTRIP 2.0 only: a 1.0 client gets the source table)
    kBadMethod,     // 405: the caster only serves GET
};

// What the caster does with a complete request. The source table needs no authentication;
// the stream needs it when `user` is not empty.
CasterAction ChooseCasterAction(const CasterRequest& request, std::string_view mountpoint,
                                std::string_view user, std::string_view password);

// The answer before the stream: `ICY 200 OK` (1.0), or the 2.0 headers of a chunked
// `gnss/data` answer.
std::string StreamAnswer(NtripVersion version);

// The whole source-table answer for a table body (its lines end in CRLF; ENDSOURCETABLE is
// added).
std::string SourceTableAnswer(NtripVersion version, std::string_view body);

// A whole error answer (401, 404, 405, 400, 503) with a one-line text body.
std::string ErrorAnswer(NtripVersion version, int status, std::string_view mountpoint);

// One HTTP chunk of the 2.0 stream (never empty: an empty chunk ends the answer).
std::string HttpChunk(std::span<const std::uint8_t> bytes);

}  // namespace serving
