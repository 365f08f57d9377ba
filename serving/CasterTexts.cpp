/*
 * Turns the bytes of an NTRIP client's request into a CasterRequest and builds every byte the
 * caster sends back. ParseCasterRequest is called again on the growing buffer until it reports
 * complete, malformed or too large. ChooseCasterAction then maps that request, the served
 * mountpoint and the credentials to an action, and StreamAnswer, SourceTableAnswer or ErrorAnswer
 * give the matching answer. HttpChunk wraps each piece of a 2.0 stream, and no state is kept
 * between calls.
 */
#include "serving/CasterTexts.h"

#include <cstdio>

#include "common/Base64.h"

namespace serving {

namespace {

constexpr std::string_view kServer = "Server: NTRIP Stelvane\r\n";
constexpr std::string_view kNtrip2 = "Ntrip-Version: Ntrip/2.0\r\n";

// Only blanks and tabs go from the front; at the back a CR goes too.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Only visible ASCII: a request line with control bytes or 8-bit bytes is not one we serve.
bool IsToken(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c <= ' ' || c >= 0x7f) return false;
    }
    return true;
}

// Wants method, target and protocol split by single spaces: the protocol is everything after the
// second space, so an extra or trailing blank makes it match neither HTTP version. A target of
// "/RTCM3?x=1" gives the mountpoint "RTCM3"; "/" gives an empty one.
bool ParseRequestLine(std::string_view line, CasterRequest& request) {
    const auto first = line.find(' ');
    if (first == std::string_view::npos) return false;
    const auto second = line.find(' ', first + 1);
    if (second == std::string_view::npos) return false;
    const auto method = line.substr(0, first);
    const auto target = line.substr(first + 1, second - first - 1);
    const auto protocol = line.substr(second + 1);
    if (!IsToken(method) || !IsToken(target) || target.front() != '/') return false;
    if (protocol != "HTTP/1.0" && protocol != "HTTP/1.1") return false;
    request.method = method;
    auto path = target.substr(1);
    path = path.substr(0, path.find('?'));
    request.mountpoint = path;
    return true;
}

}  // namespace

RequestParse ParseCasterRequest(std::string_view bytes) {
    RequestParse result;
    // The whole head, empty line included, must fit in kMaxRequestBytes.
    const auto head = bytes.substr(0, kMaxRequestBytes);
    std::size_t pos = 0;
    bool firstLine = true;
    while (true) {
        const auto end = head.find('\n', pos);
        // No newline is left within the head: once the client has sent kMaxRequestBytes or more,
        // the head can no longer end in time; otherwise more bytes are awaited. A head whose empty
        // line ends on the last allowed byte still parses.
        if (end == std::string_view::npos) {
            const bool over = bytes.size() >= kMaxRequestBytes;
            return {over ? RequestStatus::kTooLarge : RequestStatus::kIncomplete, {}};
        }
        auto line = head.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        if (firstLine) {
            if (!ParseRequestLine(line, result.request)) {
                result.status = RequestStatus::kMalformed;
                return result;
            }
            firstLine = false;
            continue;
        }
        if (line.empty()) {
            // The offset just past the empty line's newline.
            result.request.length = pos;
            result.status = RequestStatus::kComplete;
            return result;
        }
        const auto colon = line.find(':');
        // A header name must be a non-empty token before the first colon; any other header line
        // fails the whole request.
        if (colon == std::string_view::npos || colon == 0 || !IsToken(line.substr(0, colon))) {
            result.status = RequestStatus::kMalformed;
            return result;
        }
        const auto name = line.substr(0, colon);
        const auto value = Trim(line.substr(colon + 1));
        // A later header of the same name overwrites an earlier one; any Ntrip-Version value but
        // Ntrip/2.0 means 1.0, and other headers are ignored.
        if (EqualsNoCase(name, "Ntrip-Version")) {
            result.request.version =
                EqualsNoCase(value, "Ntrip/2.0") ? NtripVersion::k2 : NtripVersion::k1;
        } else if (EqualsNoCase(name, "Authorization")) {
            result.request.authorization = value;
        }
    }
}

bool BasicAuthorizationMatches(std::string_view authorization, std::string_view user,
                               std::string_view password) {
    const auto space = authorization.find(' ');
    if (space == std::string_view::npos) return false;
    if (!EqualsNoCase(authorization.substr(0, space), "Basic")) return false;
    const auto given = Trim(authorization.substr(space + 1));
    std::string plain(user);
    plain += ':';
    plain += password;
    const auto expected = common::Base64Encode(plain);
    // Every byte is looked at, so the time does not tell how much of a guess was right.
    unsigned char differ = given.size() != expected.size();
    // The loop runs over the expected text's length whatever was given: a shorter guess is padded
    // with zero bytes, and a length difference has already set differ.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        differ |= static_cast<unsigned char>(expected[i] ^ (i < given.size() ? given[i] : 0));
    }
    return differ == 0;
}

CasterAction ChooseCasterAction(const CasterRequest& request, std::string_view mountpoint,
                                std::string_view user, std::string_view password) {
    // Order matters: a non-GET is refused first, and the source table (empty path, or an unknown
    // mountpoint from a 1.0 client) is served before any credentials are checked.
    if (request.method != "GET") return CasterAction::kBadMethod;
    if (request.mountpoint.empty()) return CasterAction::kSourceTable;
    if (request.mountpoint != mountpoint) {
        return request.version == NtripVersion::k2 ? CasterAction::kNotFound
                                                   : CasterAction::kSourceTable;
    }
    // An empty user leaves the stream open without authentication.
    if (!user.empty() && !BasicAuthorizationMatches(request.authorization, user, password)) {
        return CasterAction::kUnauthorized;
    }
    return CasterAction::kStream;
}

std::string StreamAnswer(NtripVersion version) {
    if (version == NtripVersion::k1) return "ICY 200 OK\r\n";
    std::string answer = "HTTP/1.1 200 OK\r\n";
    answer += kNtrip2;
    answer += kServer;
    answer +=
        "Content-Type: gnss/data\r\nCache-Control: no-store, no-cache, max-age=0\r\n"
        "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    return answer;
}

std::string SourceTableAnswer(NtripVersion version, std::string_view body) {
    std::string table(body);
    table += "ENDSOURCETABLE\r\n";
    std::string answer;
    if (version == NtripVersion::k1) {
        answer = "SOURCETABLE 200 OK\r\n";
        answer += kServer;
        answer += "Content-Type: text/plain\r\n";
    } else {
        answer = "HTTP/1.1 200 OK\r\n";
        answer += kNtrip2;
        answer += kServer;
        answer += "Content-Type: gnss/sourcetable\r\n";
    }
    answer += "Content-Length: " + std::to_string(table.size()) + "\r\nConnection: close\r\n\r\n";
    return answer + table;
}

std::string ErrorAnswer(NtripVersion version, int status, std::string_view mountpoint) {
    std::string reason;
    switch (status) {
        case 400:
            reason = "Bad Request";
            break;
        case 401:
            reason = "Unauthorized";
            break;
        case 404:
            reason = "Not Found";
            break;
        case 405:
            reason = "Method Not Allowed";
            break;
        default:
            // Any status not listed is sent as 503.
            status = 503;
            reason = "Service Unavailable";
            break;
    }
    const std::string code = std::to_string(status) + " " + reason;
    const std::string body = code + "\r\n";
    // A 1.0 client gets an HTTP/1.0 status line here, not an ICY one, and no Ntrip-Version header.
    std::string answer = (version == NtripVersion::k1 ? "HTTP/1.0 " : "HTTP/1.1 ") + code + "\r\n";
    if (version == NtripVersion::k2) answer += kNtrip2;
    answer += kServer;
    if (status == 401) {
        answer += "WWW-Authenticate: Basic realm=\"/";
        answer += mountpoint;
        answer += "\"\r\n";
    }
    if (status == 405) answer += "Allow: GET\r\n";
    // Example: 404 gives the body "404 Not Found\r\n", so Content-Length is 15.
    answer += "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nConnection: close\r\n\r\n";
    return answer + body;
}

std::string HttpChunk(std::span<const std::uint8_t> bytes) {
    char size[20];
    // The size line is lowercase hex without padding: 300 bytes give "12c\r\n". An empty span
    // would give the zero chunk that ends the answer.
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    std::string chunk = size;
    chunk.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    chunk += "\r\n";
    return chunk;
}

}  // namespace serving
