#pragma once
// Opens the HTTP module (libstelvane-http.so, see web/server/module) when the first server
// starts and keeps it loaded until the process ends. It is looked for in fixed places only:
// beside the executable, then (for a program of the build tree) in the build tree, then in
// the installed location; never where the environment or the settings would point.
#include <string>

#include "web/server/module/HttpModuleApi.h"

namespace web {

// The module's functions.
struct HttpModule {
    decltype(&stelvane_http_check_tls) checkTls;
    decltype(&stelvane_http_start) start;
    decltype(&stelvane_http_stop) stop;
    decltype(&stelvane_http_port) port;
    decltype(&stelvane_http_method) method;
    decltype(&stelvane_http_path) path;
    decltype(&stelvane_http_too_large) tooLarge;
    decltype(&stelvane_http_body) body;
    decltype(&stelvane_http_values) values;
    decltype(&stelvane_http_peer) peer;
    decltype(&stelvane_http_respond) respond;
};

// The module, opened on the first call (from any thread, once); null when it cannot be
// opened, and then HttpModuleError() says why.
const HttpModule* LoadHttpModule();
const std::string& HttpModuleError();

}  // namespace web
