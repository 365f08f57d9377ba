#pragma once
// The answers that carry the console's pages and their files (web/pages/), with the headers
// a page needs: no script but the console's own files, no framing, no sniffing. Pure.
#include <string_view>

#include "web/HttpMessage.h"

namespace web {

// The Content-Security-Policy of every page: its scripts, styles and requests come from
// the console itself, and nothing inline runs.
inline constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

// The file of web/pages/ by that name: an HTML page with its texts filled in, a script or a
// style sheet as it is. 404 when there is no such file.
Response PageAnswer(std::string_view name);

// 303 to location.
Response RedirectAnswer(std::string_view location);

}  // namespace web
