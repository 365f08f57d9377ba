/*
 * Serves HTTP through the functions of the loaded HTTP module, turning each module request into a
 * Request for the handler and its Response back into one module answer. Start loads the module,
 * has it check any TLS pair, builds the socket address and starts the module's server, passing
 * OnRequest and the address of m_handler as the context. OnRequest then runs on the module's
 * thread for each request. Stop and the destructor join that thread through the module, and Port
 * asks the module which port it bound.
 */
#include "web/server/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <ctime>
#include <exception>
#include <vector>

#include "web/server/HttpModuleLoader.h"

namespace web {

namespace {

// Lowers ASCII letters only, whatever the locale, so "Content-Type" and "content-type" both become
// "content-type".
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The first of a repeated header or cookie counts, as for every other reader of it.
void AddHeader(void* target, const char* name, const char* value) {
    // Header names are lowered first, so "Host" and "host" count as one repeated header.
    static_cast<std::map<std::string, std::string>*>(target)->emplace(Lower(name), value);
}

// Cookie names keep their case, so "SID" and "sid" are two separate cookies.
void AddCookie(void* target, const char* name, const char* value) {
    static_cast<std::map<std::string, std::string>*>(target)->emplace(name, value);
}

// Copies each field into std::string members, so the Request holds no pointer into the module's
// request.
Request ParsedRequest(const HttpModule& module, const stelvane_http_request* from) {
    Request request;
    request.method = module.method(from);
    request.path = module.path(from);
    module.values(from, STELVANE_HTTP_HEADER, &AddHeader, &request.headers);
    module.values(from, STELVANE_HTTP_COOKIE, &AddCookie, &request.cookies);
    std::size_t size = 0;
    const char* body = module.body(from, &size);
    request.body.assign(body, size);
    // Zeroed so that an address the module does not write leaves an empty peer; INET6_ADDRSTRLEN
    // fits the text of any IPv6 or IPv4 address.
    char peer[INET6_ADDRSTRLEN] = {};
    module.peer(from, peer, sizeof peer);
    request.peer = peer;
    return request;
}

// Lays headers out as name, value, name, value; the count passed is pairs, and the pointers point
// into answer, which outlives the call.
void Send(const HttpModule& module, stelvane_http_request* request, const Response& answer) {
    std::vector<const char*> headers;
    for (const auto& [name, value] : answer.headers) {
        headers.push_back(name.c_str());
        headers.push_back(value.c_str());
    }
    module.respond(request, answer.status, headers.data(), answer.headers.size(),
                   answer.body.data(), answer.body.size());
}

// Called by the module on the library's thread; no exception may go back into it.
void OnRequest(void* context, stelvane_http_request* request) {
    // Never null here: a server only exists once LoadHttpModule has succeeded.
    const HttpModule& module = *LoadHttpModule();
    const auto& handler = *static_cast<const HttpServer::Handler*>(context);
    try {
        if (module.tooLarge(request)) {
            Send(module, request, TextResponse(413, "request body too large"));
            return;
        }
        Send(module, request, handler(ParsedRequest(module, request)));
    } catch (const std::exception&) {
        // If a Send in the try block already answered, the module's respond refuses a second
        // answer and this 500 is dropped.
        Send(module, request, TextResponse(500, "internal error"));
    }
}

// Formats seconds since the epoch, e.g. 0 gives "1970-01-01 00:00:00 UTC"; the text stays "?" when
// gmtime_r fails.
std::string UtcDate(long long seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    char text[32] = "?";
    if (::gmtime_r(&time, &parts) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    }
    return text;
}

// Why tls cannot be served, as the rest of a "web console off: " line; empty when it can.
std::string TlsProblem(const HttpModule& module, const TlsFiles& tls) {
    // checkTls sets when to the certificate's start or end time for the NOT_YET_VALID and EXPIRED
    // verdicts.
    long long when = 0;
    const int verdict =
        module.checkTls(tls.certificate.data(), tls.certificate.size(), tls.key.data(),
                        tls.key.size(), static_cast<long long>(std::time(nullptr)), &when);
    switch (verdict) {
        case STELVANE_HTTP_TLS_OK:
            return {};
        case STELVANE_HTTP_TLS_NO_TLS:
            return "its HTTPS module libstelvane-https.so cannot be loaded";
        case STELVANE_HTTP_TLS_NOT_CERTIFICATE:
            return "the certificate file " + tls.certificateFile + " is not a PEM certificate";
        case STELVANE_HTTP_TLS_NOT_KEY:
            return "the key file " + tls.keyFile + " is not a PEM private key without a passphrase";
        case STELVANE_HTTP_TLS_KEY_MISMATCH:
            return "the key in " + tls.keyFile + " does not belong to the certificate in " +
                   tls.certificateFile;
        case STELVANE_HTTP_TLS_NOT_YET_VALID:
            return "the certificate in " + tls.certificateFile + " is not valid before " +
                   UtcDate(when);
        case STELVANE_HTTP_TLS_EXPIRED:
            return "the certificate in " + tls.certificateFile + " expired on " + UtcDate(when);
        default:
            return "the certificate in " + tls.certificateFile + " cannot be used";
    }
}

}  // namespace

HttpServer::HttpServer(Handler handler, Limits limits)
    : m_handler(std::move(handler)), m_limits(limits) {}

HttpServer::~HttpServer() {
    Stop();
}

// Stopping first lets Start be called again to move a running server to another address.
std::string HttpServer::Start(const ListenAddress& address, const TlsFiles* tls) {
    Stop();
    // IPv6 addresses are bracketed for the message, e.g. "[::1]:8080".
    const std::string where = (address.ipv6 ? "[" + address.address + "]" : address.address) + ":" +
                              std::to_string(address.port);
    const HttpModule* module = LoadHttpModule();
    if (!module) return "web console off: cannot load its HTTP module: " + HttpModuleError();
    if (tls) {
        if (const std::string problem = TlsProblem(*module, *tls); !problem.empty()) {
            return "web console off: " + problem;
        }
    }
    // Zeroed so that sockaddr fields not set below, such as the IPv6 scope id, are 0.
    sockaddr_storage storage{};
    if (address.ipv6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(address.port);
        ::inet_pton(AF_INET6, address.address.c_str(), &v6.sin6_addr);
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(address.port);
        ::inet_pton(AF_INET, address.address.c_str(), &v4.sin_addr);
    }
    const stelvane_http_limits limits = {m_limits.maxBodyBytes, m_limits.connectionMemory,
                                         m_limits.maxConnections, m_limits.idleTimeoutSeconds};
    int error = 0;
    // The context is &m_handler, which must keep its address while serving; the deleted copy makes
    // HttpServer unmovable, and the destructor stops before it goes.
    m_server = module->start(reinterpret_cast<const sockaddr*>(&storage), address.ipv6 ? 1 : 0,
                             &limits, tls ? tls->certificate.c_str() : nullptr,
                             tls ? tls->key.c_str() : nullptr, &OnRequest, &m_handler, &error);
    if (m_server) return {};
    if (tls && error == 0) {
        // The checks passed, yet the library refused the pair (a kind of key it cannot use).
        return "web console off: cannot serve HTTPS on " + where + " with the certificate in " +
               tls->certificateFile + " and the key in " + tls->keyFile;
    }
    // Here error is an errno value, e.g. EADDRINUSE when the port is taken; 0 adds no reason.
    return "web console off: cannot listen on " + where +
           (error ? std::string(": ") + std::strerror(error) : std::string());
}

// m_server is cleared after the join, so a second Stop does nothing and Port returns 0.
void HttpServer::Stop() {
    if (!m_server) return;
    LoadHttpModule()->stop(m_server);  // joins the library's thread
    m_server = nullptr;
}

// With port 0 in the address, this is the port the system chose.
std::uint16_t HttpServer::Port() const {
    if (!m_server) return 0;
    return static_cast<std::uint16_t>(LoadHttpModule()->port(m_server));
}

}  // namespace web
