#include "web/server/HttpServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace web {

namespace {

// What the server keeps of a request between the library's calls.
struct Upload {
    std::string body;
    bool tooLarge = false;
};

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

MHD_Result AddValue(void* target, MHD_ValueKind kind, const char* key, const char* value) {
    auto& values = *static_cast<std::map<std::string, std::string>*>(target);
    // The first of a repeated header or cookie counts, as for every other reader of it.
    values.emplace(kind == MHD_HEADER_KIND ? Lower(key) : key, value ? value : "");
    return MHD_YES;
}

std::string PeerOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return {};
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                    sizeof text);
    } else if (address->sa_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                    sizeof text);
    }
    return text;
}

MHD_Result Send(MHD_Connection* connection, const Response& answer) {
    MHD_Response* response = MHD_create_response_from_buffer(
        answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    for (const auto& [name, value] : answer.headers) {
        MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    return queued;
}

Request ParsedRequest(MHD_Connection* connection, const char* url, const char* method,
                      std::string body) {
    Request request;
    request.method = method;
    request.path = url;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &AddValue, &request.headers);
    MHD_get_connection_values(connection, MHD_COOKIE_KIND, &AddValue, &request.cookies);
    request.body = std::move(body);
    request.peer = PeerOf(connection);
    return request;
}

bool DeclaresTooLarge(MHD_Connection* connection, std::size_t limit) {
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    return length && std::strtoull(length, nullptr, 10) > limit;
}

// The library calls this once when the headers are in, again for each piece of the body,
// and a last time with no data: then the request is complete and is answered.
MHD_Result OnRequest(void* server, MHD_Connection* connection, const char* url, const char* method,
                     const char*, const char* data, std::size_t* size, void** state) {
    const auto& self = *static_cast<const HttpServer*>(server);
    const std::size_t limit = self.GetLimits().maxBodyBytes;
    if (*state == nullptr) {
        if (DeclaresTooLarge(connection, limit)) {
            return Send(connection, TextResponse(413, "request body too large"));
        }
        *state = new Upload;
        return MHD_YES;
    }
    auto* upload = static_cast<Upload*>(*state);
    if (*size != 0) {
        if (upload->body.size() + *size > limit) upload->tooLarge = true;
        if (!upload->tooLarge) upload->body.append(data, *size);
        *size = 0;
        return MHD_YES;
    }
    if (upload->tooLarge) return Send(connection, TextResponse(413, "request body too large"));
    return Send(connection,
                self.Answer(ParsedRequest(connection, url, method, std::move(upload->body))));
}

void OnCompleted(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
    delete static_cast<Upload*>(*state);
    *state = nullptr;
}

}  // namespace

HttpServer::HttpServer(Handler handler, Limits limits)
    : m_handler(std::move(handler)), m_limits(limits) {}

HttpServer::~HttpServer() {
    Stop();
}

std::string HttpServer::Start(const ListenAddress& address) {
    Stop();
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
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL |
                           (address.ipv6 ? static_cast<unsigned>(MHD_USE_IPv6) : 0u);
    errno = 0;
    m_daemon = MHD_start_daemon(
        flags, address.port, nullptr, nullptr, &OnRequest, this, MHD_OPTION_SOCK_ADDR, &storage,
        MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, nullptr, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        m_limits.connectionMemory, MHD_OPTION_CONNECTION_LIMIT, m_limits.maxConnections,
        MHD_OPTION_CONNECTION_TIMEOUT, m_limits.idleTimeoutSeconds, MHD_OPTION_STRICT_FOR_CLIENT, 1,
        MHD_OPTION_END);
    if (m_daemon) return {};
    const std::string where = address.ipv6 ? "[" + address.address + "]" : address.address;
    return "web console off: cannot listen on " + where + ":" + std::to_string(address.port) +
           (errno ? std::string(": ") + std::strerror(errno) : std::string());
}

void HttpServer::Stop() {
    if (!m_daemon) return;
    MHD_stop_daemon(m_daemon);  // joins the library's thread
    m_daemon = nullptr;
}

std::uint16_t HttpServer::Port() const {
    if (!m_daemon) return 0;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

}  // namespace web
