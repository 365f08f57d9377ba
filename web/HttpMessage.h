#pragma once
// A request as the server library has parsed it, and the answer a route gives; plain values,
// so routes are tested without sockets.
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace web {

// The largest request body the console takes; a larger one is answered 413.
inline constexpr std::size_t kMaxBodyBytes = 16 * 1024;

struct Request {
    std::string method;                          // "GET", "POST", ...
    std::string path;                            // without the query
    std::map<std::string, std::string> headers;  // names in lower case
    std::map<std::string, std::string> cookies;
    std::string body;
    std::string peer;  // the client's address, without port
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header of that name (exact case), empty when there is none.
    std::string Header(const std::string& name) const;
};

// A plain-text answer of one line (a newline is added).
Response TextResponse(int status, const std::string& line);

// A JSON answer, never cached.
Response JsonResponse(int status, std::string json);

}  // namespace web
