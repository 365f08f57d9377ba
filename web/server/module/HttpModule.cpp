// The module's side of HttpModuleApi.h on libevent's evhttp. Written without the C++ library
// (no exceptions, no new, no std::), so that the module needs only libc and libevent's core
// and HTTP libraries: evhttp parses every request and answers malformed or oversized ones
// itself; a complete request goes to the program's handler, which answers it before
// returning. libevent rather than a server library that links a TLS stack for plain HTTP
// too: a console serving plain HTTP maps only these two small libraries, and HTTPS comes
// from a second module (HttpsModuleApi.h) on the OpenSSL the program already uses, opened
// only when a certificate is given.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/http_struct.h>  // a request's HTTP version
#include <event2/keyvalq_struct.h>
#include <malloc.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "web/server/module/HttpModuleApi.h"
#include "web/server/module/HttpsModuleApi.h"

#define STELVANE_HTTP_EXPORT extern "C" __attribute__((visibility("default")))

struct stelvane_http {
    stelvane_http_limits limits;
    stelvane_http_handler handler;
    void* context;
    unsigned port;
    event_base* base;
    evhttp* http;
    stelvane_https* https;  // null for plain HTTP
    int wakeFd;             // written by stelvane_http_stop: the thread ends its loop
    event* wake;
    // Connections made but not yet counted (their evhttp_connection is made after them).
    event* admit;
    bufferevent** pending;
    unsigned pendingCount;
    unsigned pendingCapacity;
    // The open connections, limits.max_connections of them at most.
    evhttp_connection** open;
    unsigned openCount;
    unsigned openPeak;  // the most open at once since the heap was last trimmed
    event* trim;        // a while after a crowd of clients has gone
    pthread_t thread;
    bool threadStarted;
};

struct stelvane_http_request {
    evhttp_request* request;
    const char* method;
    const char* path;
    const char* body;
    size_t size;
    int answered;
};

namespace {

// The functions of the HTTPS half, bound once.
struct HttpsHalf {
    bool ok;
    decltype(&stelvane_https_check) check;
    decltype(&stelvane_https_new) make;
    decltype(&stelvane_https_free) release;
    decltype(&stelvane_https_bufferevent) bufferevent;
};

HttpsHalf g_https;
pthread_once_t g_httpsOnce = PTHREAD_ONCE_INIT;

template <typename Function>
bool Bind(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

// The HTTPS half is the file libstelvane-https.so in this module's own folder: the program
// chose that folder from its fixed places, so nothing outside chooses the code loaded here.
void OpenHttpsHalf() {
    Dl_info self = {};
    if (dladdr(reinterpret_cast<void*>(&OpenHttpsHalf), &self) == 0 || self.dli_fname == nullptr) {
        return;
    }
    const char* slash = strrchr(self.dli_fname, '/');
    if (slash == nullptr) return;
    char file[4096];
    const int length = snprintf(file, sizeof file, "%.*s/libstelvane-https.so",
                                static_cast<int>(slash - self.dli_fname), self.dli_fname);
    if (length < 0 || static_cast<size_t>(length) >= sizeof file) return;
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    int (*abi)() = nullptr;
    HttpsHalf half = {};
    if (Bind(handle, "stelvane_https_abi", abi) && abi() == STELVANE_HTTPS_ABI &&
        Bind(handle, "stelvane_https_check", half.check) &&
        Bind(handle, "stelvane_https_new", half.make) &&
        Bind(handle, "stelvane_https_free", half.release) &&
        Bind(handle, "stelvane_https_bufferevent", half.bufferevent)) {
        half.ok = true;
        g_https = half;
        return;
    }
    dlclose(handle);
}

const HttpsHalf* Https() {
    pthread_once(&g_httpsOnce, &OpenHttpsHalf);
    return g_https.ok ? &g_https : nullptr;
}

// libevent's own warnings would land on the service's standard error; what matters of them
// reaches the program as a failed call.
void Quiet(int, const char*) {}

const char* MethodName(evhttp_cmd_type command) {
    switch (command) {
        case EVHTTP_REQ_GET:
            return "GET";
        case EVHTTP_REQ_POST:
            return "POST";
        case EVHTTP_REQ_HEAD:
            return "HEAD";
        case EVHTTP_REQ_PUT:
            return "PUT";
        case EVHTTP_REQ_DELETE:
            return "DELETE";
        case EVHTTP_REQ_OPTIONS:
            return "OPTIONS";
        case EVHTTP_REQ_TRACE:
            return "TRACE";
        case EVHTTP_REQ_CONNECT:
            return "CONNECT";
        case EVHTTP_REQ_PATCH:
            return "PATCH";
    }
    return "";
}

// The status line's words, for every status the program answers with; libevent knows only
// the older ones.
const char* Phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Content Too Large";
        case 415:
            return "Unsupported Media Type";
        case 422:
            return "Unprocessable Content";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

void Reply(evhttp_request* request, int status, const char* text) {
    evhttp_add_header(evhttp_request_get_output_headers(request), "Content-Type",
                      "text/plain; charset=utf-8");
    evbuffer_add(evhttp_request_get_output_buffer(request), text, strlen(text));
    evhttp_send_reply(request, status, Phrase(status), nullptr);
}

void OnWake(evutil_socket_t, short, void* arg) {
    event_base_loopbreak(static_cast<stelvane_http*>(arg)->base);
}

// After this many connections at once, the heap is given back a while after the last one
// closed: evhttp frees a closed connection's buffers only in a later turn of its loop.
constexpr unsigned kTrimAfterConnections = 4;
constexpr timeval kTrimDelay = {1, 0};

void OnClosed(evhttp_connection* connection, void* arg) {
    stelvane_http* server = static_cast<stelvane_http*>(arg);
    for (unsigned i = 0; i < server->openCount; ++i) {
        if (server->open[i] == connection) {
            server->open[i] = server->open[--server->openCount];
            break;
        }
    }
    if (server->openCount == 0 && server->openPeak >= kTrimAfterConnections) {
        evtimer_add(server->trim, &kTrimDelay);
    }
}

// The buffers and answers of a crowd of clients stay in this thread's heap once freed; an idle
// station gives them back to the system. A single poller's few pages are kept, so that its
// polls do not fault them in again each time.
void OnTrim(evutil_socket_t, short, void* arg) {
    stelvane_http* server = static_cast<stelvane_http*>(arg);
    if (server->openCount != 0) return;  // the last close of those will come here again
    server->openPeak = 0;
    malloc_trim(0);
}

// Runs in the same turn of the loop as the accept that made the connections pending, before
// any of their bytes is read: each is counted, or closed at once when the limit is reached.
void OnAdmit(evutil_socket_t, short, void* arg) {
    stelvane_http* server = static_cast<stelvane_http*>(arg);
    for (unsigned i = 0; i < server->pendingCount; ++i) {
        void* owner = nullptr;
        bufferevent_getcb(server->pending[i], nullptr, nullptr, nullptr, &owner);
        evhttp_connection* connection = static_cast<evhttp_connection*>(owner);
        // None when evhttp could not make the connection and freed the bufferevent again:
        // bufferevent_free clears the callbacks at once and frees the memory only in a later
        // callback of the loop, after this one.
        if (connection == nullptr) continue;
        if (server->openCount >= server->limits.max_connections) {
            evhttp_connection_free(connection);
            continue;
        }
        server->open[server->openCount++] = connection;
        if (server->openCount > server->openPeak) server->openPeak = server->openCount;
        evhttp_connection_set_closecb(connection, &OnClosed, server);
    }
    server->pendingCount = 0;
}

// evhttp asks for each new connection's bufferevent before it makes the connection around it.
bufferevent* OnConnection(event_base* base, void* arg) {
    stelvane_http* server = static_cast<stelvane_http*>(arg);
    bufferevent* connection = server->https != nullptr
                                  ? Https()->bufferevent(server->https, base)
                                  : bufferevent_socket_new(base, -1, BEV_OPT_CLOSE_ON_FREE);
    if (connection == nullptr) return nullptr;
    if (server->pendingCount == server->pendingCapacity) {
        const unsigned capacity = server->pendingCapacity * 2 + 8;
        void* grown = realloc(server->pending, capacity * sizeof(bufferevent*));
        if (grown == nullptr) return connection;  // served, if not counted
        server->pending = static_cast<bufferevent**>(grown);
        server->pendingCapacity = capacity;
    }
    server->pending[server->pendingCount++] = connection;
    event_active(server->admit, EV_TIMEOUT, 1);
    return connection;
}

void OnRequest(evhttp_request* from, void* arg) {
    stelvane_http* server = static_cast<stelvane_http*>(arg);
    evkeyvalq* headers = evhttp_request_get_input_headers(from);
    // HTTP/1.1 requires a Host header; evhttp does not ask for it.
    if ((from->major > 1 || (from->major == 1 && from->minor >= 1)) &&
        evhttp_find_header(headers, "Host") == nullptr) {
        Reply(from, 400, "Host header missing\n");
        return;
    }
    const evhttp_uri* uri = evhttp_request_get_evhttp_uri(from);
    const char* raw = uri != nullptr ? evhttp_uri_get_path(uri) : nullptr;
    size_t pathSize = 0;
    char* path = evhttp_uridecode(raw != nullptr ? raw : "", 0, &pathSize);
    if (path == nullptr || strlen(path) != pathSize) {
        free(path);
        Reply(from, 400, "bad path\n");
        return;
    }
    evbuffer* input = evhttp_request_get_input_buffer(from);
    const size_t size = evbuffer_get_length(input);
    const unsigned char* body = size != 0 ? evbuffer_pullup(input, -1) : nullptr;
    stelvane_http_request request = {from,
                                     MethodName(evhttp_request_get_command(from)),
                                     path,
                                     body != nullptr ? reinterpret_cast<const char*>(body) : "",
                                     body != nullptr ? size : 0,
                                     0};
    server->handler(server->context, &request);
    if (!request.answered) Reply(from, 500, "internal error\n");
    free(path);
}

void* Serve(void* arg) {
    event_base_dispatch(static_cast<stelvane_http*>(arg)->base);
    return nullptr;
}

// A listening socket on address, its port in *port; -errno when there is none.
int Listen(const sockaddr* address, int ipv6, unsigned* port) {
    const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (ipv6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    const socklen_t size = ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    sockaddr_storage bound = {};
    socklen_t boundSize = sizeof bound;
    if (bind(fd, address, size) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundSize) != 0) {
        const int error = errno;
        close(fd);
        return -error;
    }
    *port = ntohs(ipv6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                       : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    return fd;
}

// Frees what start made; the thread has ended (or never began).
void FreeServer(stelvane_http* server) {
    if (server->http != nullptr) evhttp_free(server->http);  // closes listener and connections
    if (server->wake != nullptr) event_free(server->wake);
    if (server->admit != nullptr) event_free(server->admit);
    if (server->trim != nullptr) event_free(server->trim);
    if (server->wakeFd >= 0) close(server->wakeFd);
    if (server->base != nullptr) event_base_free(server->base);
    if (server->https != nullptr) Https()->release(server->https);
    free(server->pending);
    free(server->open);
    free(server);
}

}  // namespace

STELVANE_HTTP_EXPORT int stelvane_http_abi(void) {
    return STELVANE_HTTP_ABI;
}

STELVANE_HTTP_EXPORT int stelvane_http_check_tls(const char* certificate, size_t certificate_size,
                                                 const char* key, size_t key_size, long long now,
                                                 long long* when) {
    const HttpsHalf* https = Https();
    if (https == nullptr) return STELVANE_HTTP_TLS_NO_TLS;
    return https->check(certificate, certificate_size, key, key_size, now, when);
}

STELVANE_HTTP_EXPORT stelvane_http* stelvane_http_start(const struct sockaddr* address, int ipv6,
                                                        const struct stelvane_http_limits* limits,
                                                        const char* certificate, const char* key,
                                                        stelvane_http_handler handler,
                                                        void* context, int* error) {
    event_set_log_callback(&Quiet);
    stelvane_http* server = static_cast<stelvane_http*>(calloc(1, sizeof(stelvane_http)));
    if (server == nullptr) {
        *error = ENOMEM;
        return nullptr;
    }
    server->wakeFd = -1;
    server->limits = *limits;
    if (server->limits.max_connections == 0) server->limits.max_connections = 1;
    server->handler = handler;
    server->context = context;
    *error = ENOMEM;
    if (certificate != nullptr && key != nullptr) {
        const HttpsHalf* https = Https();
        server->https = https != nullptr ? https->make(certificate, key) : nullptr;
        if (server->https == nullptr) {
            *error = 0;  // the pair cannot be served
            FreeServer(server);
            return nullptr;
        }
    }
    const int fd = Listen(address, ipv6, &server->port);
    if (fd < 0) {
        *error = -fd;
        FreeServer(server);
        return nullptr;
    }
    server->open = static_cast<evhttp_connection**>(
        calloc(server->limits.max_connections, sizeof(evhttp_connection*)));
    server->base = event_base_new();
    server->http = server->base != nullptr ? evhttp_new(server->base) : nullptr;
    server->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (server->open == nullptr || server->http == nullptr || server->wakeFd < 0 ||
        evhttp_accept_socket(server->http, fd) != 0) {
        if (server->wakeFd < 0) *error = errno;
        close(fd);
        FreeServer(server);
        return nullptr;
    }
    // From here evhttp owns the listening socket and closes it when freed.
    server->wake = event_new(server->base, server->wakeFd, EV_READ, &OnWake, server);
    server->admit = event_new(server->base, -1, 0, &OnAdmit, server);
    server->trim = evtimer_new(server->base, &OnTrim, server);
    if (server->wake == nullptr || server->admit == nullptr || server->trim == nullptr ||
        event_add(server->wake, nullptr)) {
        FreeServer(server);
        return nullptr;
    }
    evhttp* http = server->http;
    evhttp_set_max_headers_size(http, static_cast<ev_ssize_t>(limits->connection_memory));
    evhttp_set_max_body_size(http, static_cast<ev_ssize_t>(limits->max_body_bytes));
    evhttp_set_timeout(http, static_cast<int>(limits->idle_timeout_seconds));
    // Every method reaches the program, which answers 405 to those a path does not take.
    evhttp_set_allowed_methods(http, EVHTTP_REQ_GET | EVHTTP_REQ_POST | EVHTTP_REQ_HEAD |
                                         EVHTTP_REQ_PUT | EVHTTP_REQ_DELETE | EVHTTP_REQ_OPTIONS |
                                         EVHTTP_REQ_TRACE | EVHTTP_REQ_CONNECT | EVHTTP_REQ_PATCH);
    // Answers go out with the headers the program gave, none guessed.
    evhttp_set_default_content_type(http, nullptr);
    evhttp_set_bevcb(http, &OnConnection, server);
    evhttp_set_gencb(http, &OnRequest, server);

    // The thread takes no signal: those are the program's, and a write to a closed
    // connection must fail with EPIPE instead of raising SIGPIPE.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const int started = pthread_create(&server->thread, nullptr, &Serve, server);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (started != 0) {
        *error = started;
        FreeServer(server);
        return nullptr;
    }
    server->threadStarted = true;
    *error = 0;
    return server;
}

STELVANE_HTTP_EXPORT void stelvane_http_stop(stelvane_http* server) {
    if (server == nullptr) return;
    const uint64_t one = 1;
    while (write(server->wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    pthread_join(server->thread, nullptr);
    FreeServer(server);
}

STELVANE_HTTP_EXPORT unsigned stelvane_http_port(const stelvane_http* server) {
    return server->port;
}

STELVANE_HTTP_EXPORT const char* stelvane_http_method(const stelvane_http_request* request) {
    return request->method;
}

STELVANE_HTTP_EXPORT const char* stelvane_http_path(const stelvane_http_request* request) {
    return request->path;
}

STELVANE_HTTP_EXPORT int stelvane_http_too_large(const stelvane_http_request*) {
    return 0;  // evhttp answers 413 itself and calls the handler only with whole requests
}

STELVANE_HTTP_EXPORT const char* stelvane_http_body(const stelvane_http_request* request,
                                                    size_t* size) {
    *size = request->size;
    return request->body;
}

STELVANE_HTTP_EXPORT void stelvane_http_values(const stelvane_http_request* request, int kind,
                                               void (*each)(void*, const char*, const char*),
                                               void* context) {
    const evkeyvalq* headers = evhttp_request_get_input_headers(request->request);
    for (const evkeyval* header = headers->tqh_first; header != nullptr;
         header = header->next.tqe_next) {
        if (kind == STELVANE_HTTP_HEADER) {
            each(context, header->key, header->value);
            continue;
        }
        if (strcasecmp(header->key, "Cookie") != 0) continue;
        // name=value pairs separated by ';', each name as sent and its value without quotes.
        char* copy = strdup(header->value);
        if (copy == nullptr) return;
        char* rest = copy;
        for (char* pair; (pair = strsep(&rest, ";")) != nullptr;) {
            while (*pair == ' ' || *pair == '\t') ++pair;
            char* equals = strchr(pair, '=');
            if (equals == pair || equals == nullptr) continue;
            *equals = '\0';
            char* value = equals + 1;
            size_t length = strlen(value);
            while (length > 0 && (value[length - 1] == ' ' || value[length - 1] == '\t')) {
                value[--length] = '\0';
            }
            if (length >= 2 && value[0] == '"' && value[length - 1] == '"') {
                value[length - 1] = '\0';
                ++value;
            }
            each(context, pair, value);
        }
        free(copy);
    }
}

STELVANE_HTTP_EXPORT void stelvane_http_peer(const stelvane_http_request* request, char* buffer,
                                             size_t size) {
    if (size == 0) return;
    buffer[0] = '\0';
    evhttp_connection* connection = evhttp_request_get_connection(request->request);
    const sockaddr* address =
        connection != nullptr ? evhttp_connection_get_addr(connection) : nullptr;
    if (address == nullptr) return;
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, buffer,
                  static_cast<socklen_t>(size));
    } else if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, buffer,
                  static_cast<socklen_t>(size));
    }
}

STELVANE_HTTP_EXPORT int stelvane_http_respond(stelvane_http_request* request, int status,
                                               const char* const* headers, size_t header_count,
                                               const char* body, size_t body_size) {
    if (request->answered) return 0;
    evhttp_request* to = request->request;
    evkeyvalq* out = evhttp_request_get_output_headers(to);
    for (size_t i = 0; i < header_count; ++i) {
        // evhttp refuses a name or value with a line break in it: that header is left out.
        evhttp_add_header(out, headers[2 * i], headers[2 * i + 1]);
    }
    if (body_size != 0 &&
        evbuffer_add(evhttp_request_get_output_buffer(to), body, body_size) != 0) {
        return 0;
    }
    evhttp_send_reply(to, status, Phrase(status), nullptr);
    request->answered = 1;
    return 1;
}
