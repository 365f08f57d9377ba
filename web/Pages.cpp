/*
 * Serves the built-in page files by exact name, and builds redirects. HTML pages are filled with
 * their texts on each request and get the page policy and a no-referrer header; scripts and style
 * sheets are sent unchanged.
 */
#include "web/Pages.h"

#include <string>

#include "web/PageFiles.h"
#include "web/PageTexts.h"

namespace web {

namespace {

// Chosen by the name's ending alone.
const char* ContentTypeOf(std::string_view name) {
    if (name.ends_with(".html")) return "text/html; charset=utf-8";
    if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
    if (name.ends_with(".css")) return "text/css; charset=utf-8";
    return "application/octet-stream";
}

}  // namespace

Response PageAnswer(std::string_view name) {
    // A linear scan of the table; the first file with exactly this name answers.
    for (const PageFile& file : PageFiles()) {
        if (file.name != name) continue;
        const bool html = name.ends_with(".html");
        Response response{200,
                          {{"Content-Type", ContentTypeOf(name)},
                           // Pages carry texts of the language of the day; files may be kept
                           // but asked again, so a new program's files replace the old.
                           {"Cache-Control", html ? "no-store" : "no-cache"}},
                          html ? FillPage(file.content) : std::string(file.content)};
        if (html) {
            response.headers.emplace_back("Content-Security-Policy", kPagePolicy);
            response.headers.emplace_back("Referrer-Policy", "no-referrer");
        }
        return response;
    }
    return TextResponse(404, "not found");
}

Response RedirectAnswer(std::string_view location) {
    Response response = TextResponse(303, "see " + std::string(location));
    // The Location header is what sends the client on; the body only names the target.
    response.headers.emplace_back("Location", std::string(location));
    return response;
}

}  // namespace web
