#pragma once
// Serves HTTP on one address with the server library's own thread. The library parses each
// request (and answers malformed or oversized ones itself); a complete request goes to the
// handler, on that thread, and its answer is sent as it is. Start and Stop from one thread;
// Stop returns once the handler can no longer be called. The library lives in a module
// (HttpModuleLoader) opened by the first Start, so a program that never serves never maps it.
#include <cstdint>
#include <functional>
#include <string>

#include "web/HttpMessage.h"
#include "web/ListenAddress.h"
#include "web/server/TlsFiles.h"

struct stelvane_http;

namespace web {

class HttpServer {
  public:
    using Handler = std::function<Response(const Request&)>;

    struct Limits {
        std::size_t maxBodyBytes = kMaxBodyBytes;  // a larger body is answered 413 unread
        std::size_t connectionMemory = 32 * 1024;  // request line and headers must fit
        unsigned maxConnections = 64;
        unsigned idleTimeoutSeconds = 30;
    };

    explicit HttpServer(Handler handler, Limits limits);
    explicit HttpServer(Handler handler) : HttpServer(std::move(handler), Limits()) {}
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on address (port 0: one the system picks), serving HTTPS with tls when given
    // (checked first: PEM, the key the certificate's, the certificate valid now), else plain
    // HTTP. An empty string when it listens, else why not, as one line for the service's log.
    std::string Start(const ListenAddress& address, const TlsFiles* tls = nullptr);
    void Stop();

    // The port listened on; 0 when stopped.
    std::uint16_t Port() const;

  private:
    Handler m_handler;
    Limits m_limits;
    stelvane_http* m_server = nullptr;
};

}  // namespace web
