/*
 * Serves the stream to TCP clients, as a plain TCP server or an NTRIP caster, optionally over TLS,
 * on the event loop current at Start. The listener's watch calls OnAccept. Each client's watch
 * calls OnClientEvents, which moves the client through the TLS handshake, reading its request and
 * Answer (caster only), then flushes its queue and discards what it sends. Send finds frame starts
 * with m_frames and queues one shared copy of each chunk form to every streaming client; each
 * client's queue drops its oldest chunks when full. Clients leave m_clients only through Drop and
 * are found by id.
 */
#include "serving/StreamServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>

#include "serving/CasterTls.h"

namespace serving {

// One connection, owned by m_clients under its id. As applies, it passes through the handshake and
// reading its request, then streams or is answered and closed; Drop destroys it.
struct StreamServer::Client {
    ClientId id = 0;
    platform::UniqueFd fd;
    std::unique_ptr<platform::TlsSession> tls;  // after fd: it goes first
    bool handshaking = false;                   // a TLS client before its handshake is done
    platform::EventLoop::WatchId watch = 0;
    std::string peer;
    Clock::time_point since;
    // OnTick drops a client whose waiting queue has not moved for kStallLimit since this time.
    Clock::time_point lastTaken;  // the last write that took bytes, or the queue ran empty
    std::string request;          // a caster's client until its request is complete
    bool streaming = false;       // answered with the stream
    bool joined = false;          // has had its first frame start
    bool chunked = false;         // NTRIP 2.0: each chunk as an HTTP chunk
    bool closeWhenSent = false;   // an answer that ends the connection
    // The chunks are shared with other clients; only the pointers belong to this client.
    std::deque<std::shared_ptr<const std::string>> queue;
    std::size_t frontSent = 0;  // bytes of queue.front() already written
    std::size_t queued = 0;     // bytes in the queue, not yet written
    std::uint64_t sent = 0;     // bytes written to it, answer included
    bool writeWatched = false;
    // Chunks it lost to a full queue, and how many of them its last line said.
    std::uint64_t droppedChunks = 0;
    std::uint64_t droppedBytes = 0;
    std::uint64_t droppedChunksSaid = 0;
    std::uint64_t droppedBytesSaid = 0;
    Clock::time_point droppedLastSaid{};
};

// Takes the last colon as the port separator, so IPv6 needs brackets: [::1]:2101 gives ::1 and
// 2101, while ::1:2101 is read as address ::1 and fails as IPv4. A missing address, an empty or
// out-of-range port, or trailing text fails.
std::optional<Endpoint> ParseEndpoint(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    auto address = text.substr(0, colon);
    const auto port = text.substr(colon + 1);
    if (address.front() == '[') {
        if (address.size() < 3 || address.back() != ']') return std::nullopt;
        address = address.substr(1, address.size() - 2);
        in6_addr v6;
        if (inet_pton(AF_INET6, std::string(address).c_str(), &v6) != 1) return std::nullopt;
    } else {
        in_addr v4;
        if (inet_pton(AF_INET, std::string(address).c_str(), &v4) != 1) return std::nullopt;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc() || end != port.data() + port.size() || value > 65535) {
        return std::nullopt;
    }
    // The address is returned without its brackets.
    return Endpoint{std::string(address), static_cast<std::uint16_t>(value)};
}

namespace {

std::string PeerText(const sockaddr_storage& addr) {
    char text[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
    // The IPv4 address of a mapped address sits in the last four of its sixteen bytes.
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
        // An IPv4 client of a listener on [::]: shown as the IPv4 address it is.
        inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(v6.sin6_port));
    }
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6.sin6_port));
}

}  // namespace

StreamServer::StreamServer(ServerOptions options, TableSource table)
    : LocalOutput(options.name), m_options(std::move(options)), m_table(std::move(table)) {}

StreamServer::~StreamServer() {
    Stop();
}

bool StreamServer::Start() {
    // Stop first, so starting again closes every client and the old listener.
    Stop();
    m_loop = platform::EventLoop::Current();
    const auto endpoint = ParseEndpoint(m_options.listen);
    if (!m_loop || !endpoint) {
        Say("cannot listen on " + m_options.listen + ": not ADDRESS:PORT");
        return false;
    }
    // The certificate and key are checked before any socket exists, so an unusable pair leaves the
    // server off with its reason.
    if (m_options.tls) {
        std::string why;
        std::vector<std::string> warnings;
        m_tls = OpenCasterTls(m_options.certificateFile, m_options.keyFile,
                              static_cast<std::int64_t>(std::time(nullptr)), &why, warnings);
        for (const auto& warning : warnings) Say(warning);
        if (!m_tls) {
            Say("off: " + why);
            return false;
        }
    }
    // Every address of both families: one IPv6 socket that takes IPv4 too.
    const bool any = endpoint->address == "0.0.0.0" || endpoint->address == "::";
    sockaddr_storage addr{};
    socklen_t size = 0;
    int family = AF_INET6;
    if (any || endpoint->address.find(':') != std::string::npos) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(addr);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(endpoint->port);
        v6.sin6_addr = in6addr_any;
        // ParseEndpoint has already accepted the address, so the result here is not checked again.
        if (!any) inet_pton(AF_INET6, endpoint->address.c_str(), &v6.sin6_addr);
        size = sizeof v6;
    } else {
        family = AF_INET;
        auto& v4 = reinterpret_cast<sockaddr_in&>(addr);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(endpoint->port);
        inet_pton(AF_INET, endpoint->address.c_str(), &v4.sin_addr);
        size = sizeof v4;
    }
    platform::UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int on = 1, off = 0;
    // SO_REUSEADDR lets a restart bind the port while connections of the last run are still
    // closing.
    if (fd.Valid()) setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (fd.Valid() && family == AF_INET6) {
        setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, any ? &off : &on, sizeof on);
    }
    if (!fd.Valid() || ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
        ::listen(fd.Get(), 64) != 0) {
        Say("cannot listen on " + m_options.listen + ": " + std::strerror(errno));
        return false;
    }
    sockaddr_storage bound{};
    socklen_t boundSize = sizeof bound;
    // Reads back the port the system chose, which differs from the one asked for when that was 0.
    getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&bound), &boundSize);
    m_port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                     : reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
    m_listener = std::move(fd);
    m_listenWatch = m_loop->Watch(m_listener.Get(), platform::EventLoop::kReadable,
                                  [this](unsigned) { OnAccept(); });
    Say("listening on " + m_options.listen + (m_tls ? " with TLS" : ""));
    return true;
}

void StreamServer::Stop() {
    while (!m_clients.empty()) Drop(m_clients.begin()->first, "");
    if (m_listenWatch) m_loop->Unwatch(m_listenWatch);
    m_listenWatch = 0;
    m_listener.Reset();
    m_tls.reset();
    m_port = 0;
    // A fresh FrameStarts, so that the next start searches for frames anew.
    m_frames = {};
}

std::size_t StreamServer::ClientCount() const {
    std::size_t count = 0;
    // Only streaming clients count; those in their handshake or request, or being answered, do
    // not.
    for (const auto& [id, client] : m_clients) count += client->streaming;
    return count;
}

void StreamServer::OnAccept() {
    // A few per wake-up, so that a flood of connections leaves the loop its other work.
    for (int i = 0; i < 16; ++i) {
        sockaddr_storage addr{};
        socklen_t size = sizeof addr;
        platform::UniqueFd fd(::accept4(m_listener.Get(), reinterpret_cast<sockaddr*>(&addr), &size,
                                        SOCK_NONBLOCK | SOCK_CLOEXEC));
        // A failed accept4, usually because no connection waits, ends this round.
        if (!fd.Valid()) return;
        const auto peer = PeerText(addr);
        const bool ntrip = m_options.kind == ServerOptions::Kind::kNtrip;
        // Over the limit the connection is not kept. Only a plain caster sends a 503, since a TLS
        // client would first need its handshake.
        if (m_clients.size() >= m_options.maxClients) {
            // Best effort: the answer fits any socket buffer.
            if (ntrip && !m_tls) {
                const auto answer = ErrorAnswer(NtripVersion::k1, 503, m_options.mountpoint);
                (void)!::send(fd.Get(), answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            Say("client " + peer + " refused: " + std::to_string(m_options.maxClients) +
                " clients already");
            continue;
        }
        // The queue is the client's budget: a socket buffer grown to megabytes would hide
        // a client that has stopped taking the stream for a long time.
        const int sendBuffer = kSocketSendBytes;
        setsockopt(fd.Get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        // Each chunk is one write already; Nagle would hold its tail back while the client's
        // acknowledgement of the last chunk is delayed.
        const int noDelay = 1;
        setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        auto client = std::make_unique<Client>();
        client->fd = std::move(fd);
        client->peer = peer;
        // The request timeout and the stall timer both start at accept.
        client->since = client->lastTaken = Clock::now();
        // A TLS client of the TCP server streams once its handshake is done.
        client->streaming = !ntrip && !m_tls;
        if (m_tls) {
            client->tls = m_tls->Accept(client->fd.Get());
            if (!client->tls) {
                Say("client " + peer + " closed: no TLS session");
                continue;
            }
            client->handshaking = true;
        }
        // Ids only grow and the callback captures the id, not the client, so an event after Drop
        // finds nothing.
        const ClientId id = m_nextId++;
        client->id = id;
        client->watch = m_loop->Watch(client->fd.Get(), platform::EventLoop::kReadable,
                                      [this, id](unsigned events) { OnClientEvents(id, events); });
        const bool streaming = client->streaming;
        m_clients.emplace(id, std::move(client));
        if (streaming) Say("client " + peer + " connected");
    }
}

void StreamServer::OnClientEvents(ClientId id, unsigned events) {
    auto it = m_clients.find(id);
    if (it == m_clients.end()) return;
    Client& client = *it->second;
    // During the handshake, every event just advances it.
    if (client.handshaking) return ContinueHandshake(client);
    if (events & platform::EventLoop::kWritable) {
        // Flush returns false when it dropped the client, which must not be used after that.
        if (!Flush(client)) return;
    }
    if (events & (platform::EventLoop::kReadable | platform::EventLoop::kError)) {
        // A caster client without an answer reads its request; a client whose answer is queued
        // only has its input discarded below.
        if (!client.streaming && !client.closeWhenSent) return ReadRequest(client);
        // What a streaming client sends (a GGA sentence, anything) is read and let go, and
        // so is anything after a request that has had its answer.
        char buffer[4096];
        ssize_t n = 0;
        do {
            n = Receive(client, buffer, sizeof buffer);
        } while (n > 0 && client.tls && client.tls->HasPendingData());
        // 0 means the peer closed; EAGAIN and EINTR only mean there is nothing more to read now.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) Drop(id, "");
    }
}

void StreamServer::ContinueHandshake(Client& client) {
    using Status = platform::TlsSession::AcceptStatus;
    // The session says which direction it needs next, and the watch follows it.
    switch (client.tls->AcceptStep()) {
        case Status::kWantRead:
            return WatchFor(client, false);
        case Status::kWantWrite:
            return WatchFor(client, true);
        case Status::kFailed:
            return Drop(client.id, "TLS handshake failed");
        case Status::kDone:
            break;
    }
    client.handshaking = false;
    // After the handshake only reads are watched, until data waits to be written.
    WatchFor(client, false);
    if (m_options.kind == ServerOptions::Kind::kTcp) {
        client.streaming = true;
        client.lastTaken = Clock::now();
        return Say("client " + client.peer + " connected");
    }
    // The request may have come with the handshake's last flight, already inside the session.
    ReadRequest(client);
}

void StreamServer::WatchFor(Client& client, bool write) {
    if (write == client.writeWatched) return;
    client.writeWatched = write;
    // Readable is always kept, so a client's close or input is seen even while it is being written
    // to.
    m_loop->ModifyWatch(client.watch, platform::EventLoop::kReadable |
                                          (write ? unsigned(platform::EventLoop::kWritable) : 0u));
}

ssize_t StreamServer::Receive(Client& client, void* buffer, std::size_t length) {
    if (client.tls) return client.tls->Receive(buffer, length);
    return ::recv(client.fd.Get(), buffer, length, 0);
}

ssize_t StreamServer::Transmit(Client& client, const void* data, std::size_t length) {
    if (client.tls) return client.tls->Send(data, length);
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
    return ::send(client.fd.Get(), data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void StreamServer::ReadRequest(Client& client) {
    const ClientId id = client.id;
    char buffer[2048];
    // Bytes the TLS session has already taken from the socket would wake nobody.
    do {
        const ssize_t n = Receive(client, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            return Drop(id, "closed before its request was complete");
        }
        // Nothing more for now: the request waits for the next readable event, or for OnTick's
        // kRequestLimit.
        if (n < 0) return;
        client.request.append(buffer, static_cast<std::size_t>(n));
    } while (client.tls && client.tls->HasPendingData() &&
             client.request.size() <= kMaxRequestBytes);
    const auto parse = ParseCasterRequest(client.request);
    switch (parse.status) {
        case RequestStatus::kIncomplete:
            return;
        case RequestStatus::kMalformed:
            return Drop(id, "malformed request");
        case RequestStatus::kTooLarge:
            return Drop(id, "request over " + std::to_string(kMaxRequestBytes) + " bytes");
        case RequestStatus::kComplete:
            return Answer(client, parse.request);
    }
}

void StreamServer::Answer(Client& client, const CasterRequest& request) {
    // The action is chosen from the request, the mount point and the credentials.
    const auto action =
        ChooseCasterAction(request, m_options.mountpoint, m_options.user, m_options.password);
    std::string answer;
    switch (action) {
        case CasterAction::kStream:
            client.streaming = true;
            // NTRIP 2.0 clients get each chunk wrapped by HttpChunk; 1.0 clients get raw bytes.
            client.chunked = request.version == NtripVersion::k2;
            client.request.clear();
            client.lastTaken = Clock::now();
            Say("client " + client.peer + " connected");
            // The answer is queued before any chunk; joined stays false, so the stream begins at
            // the next frame start.
            Queue(client, std::make_shared<const std::string>(StreamAnswer(request.version)));
            return;
        case CasterAction::kSourceTable:
            // Without a table source, the source table is empty.
            answer = SourceTableAnswer(request.version, m_table ? m_table() : std::string());
            break;
        case CasterAction::kUnauthorized:
            Say("client " + client.peer + " refused: wrong user or password");
            answer = ErrorAnswer(request.version, 401, m_options.mountpoint);
            break;
        case CasterAction::kNotFound:
            answer = ErrorAnswer(request.version, 404, m_options.mountpoint);
            break;
        case CasterAction::kBadMethod:
            answer = ErrorAnswer(request.version, 405, m_options.mountpoint);
            break;
    }
    // Flush drops the client once the whole answer is written.
    client.closeWhenSent = true;
    client.request.clear();
    Queue(client, std::make_shared<const std::string>(std::move(answer)));
}

void StreamServer::Send(std::span<const std::uint8_t> chunk, Clock::time_point /*now*/) {
    // Frames are followed even with no clients, so a client that arrives later joins at the right
    // place.
    const auto start = m_frames.Next(chunk);
    if (m_clients.empty() || chunk.empty()) return;
    // One copy of the chunk for all clients, made only in the forms some client needs.
    std::shared_ptr<const std::string> raw, wrapped, rawTail, wrappedTail;
    const auto text = [](std::span<const std::uint8_t> bytes) {
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    std::vector<ClientId> ids;
    // Ids are copied, since Queue may drop a client and erase it from m_clients during the loop.
    for (const auto& [id, client] : m_clients) ids.push_back(id);
    for (const ClientId id : ids) {
        auto it = m_clients.find(id);
        if (it == m_clients.end()) continue;
        Client& client = *it->second;
        if (!client.streaming || client.closeWhenSent) continue;
        std::span<const std::uint8_t> part = chunk;
        bool tail = false;
        if (!client.joined) {
            // A client not yet joined waits for a chunk with a frame start, or the raw stream's 0.
            if (!start) continue;
            client.joined = true;
            part = chunk.subspan(*start);
            tail = *start != 0;
        }
        auto& shared = client.chunked ? (tail ? wrappedTail : wrapped) : (tail ? rawTail : raw);
        if (!shared) {
            shared =
                std::make_shared<const std::string>(client.chunked ? HttpChunk(part) : text(part));
        }
        Queue(client, shared);
    }
}

void StreamServer::Queue(Client& client, std::shared_ptr<const std::string> bytes) {
    // Oldest whole chunks go first; the one being written (the front) stays whole.
    while (client.queued + bytes->size() > kQueueBytes && client.queue.size() > 1) {
        const auto& oldest = client.queue[1];
        client.queued -= oldest->size();
        client.droppedBytes += oldest->size();
        client.queue.erase(client.queue.begin() + 1);
        ++client.droppedChunks;
        ++m_droppedChunks;
    }
    // The stall timer starts when bytes begin to wait, not when the last ones were taken.
    if (client.queue.empty()) client.lastTaken = Clock::now();
    client.queued += bytes->size();
    client.queue.push_back(std::move(bytes));
    Flush(client);
}

bool StreamServer::Flush(Client& client) {
    const ClientId id = client.id;
    while (!client.queue.empty()) {
        const auto& front = *client.queue.front();
        const ssize_t n =
            Transmit(client, front.data() + client.frontSent, front.size() - client.frontSent);
        if (n < 0) {
            // EAGAIN means the socket buffer is full, and the writable watch resumes the write.
            if (errno == EAGAIN || errno == EINTR) break;
            Drop(id, "");
            return false;
        }
        // Any accepted bytes count as progress for the stall limit.
        client.lastTaken = Clock::now();
        client.sent += static_cast<std::size_t>(n);
        client.frontSent += static_cast<std::size_t>(n);
        client.queued -= static_cast<std::size_t>(n);
        if (client.frontSent < front.size()) break;
        client.queue.pop_front();
        client.frontSent = 0;
    }
    // An answer that ends the connection is closed once it is fully written.
    if (client.queue.empty() && client.closeWhenSent) {
        Drop(id, "");
        return false;
    }
    // Writable is watched only while bytes wait.
    WatchFor(client, !client.queue.empty());
    return true;
}

void StreamServer::OnTick(Clock::time_point now) {
    // Clients to drop are collected and dropped after the loop, since Drop erases from m_clients.
    std::vector<std::pair<ClientId, std::string>> late;
    for (const auto& [id, client] : m_clients) {
        // A client that falls behind is said once a minute while it loses chunks.
        if (client->droppedChunks != client->droppedChunksSaid &&
            now - client->droppedLastSaid >= std::chrono::minutes(1)) {
            Say("client " + client->peer + " falls behind: " +
                std::to_string(client->droppedChunks - client->droppedChunksSaid) + " chunks (" +
                std::to_string(client->droppedBytes - client->droppedBytesSaid) +
                " bytes) dropped");
            client->droppedChunksSaid = client->droppedChunks;
            client->droppedBytesSaid = client->droppedBytes;
            client->droppedLastSaid = now;
        }
        // Handshaking and request-reading clients both fall under kRequestLimit, counted from
        // accept.
        if (!client->streaming && !client->closeWhenSent && now - client->since > kRequestLimit) {
            late.emplace_back(
                id, "request not complete in " + std::to_string(kRequestLimit.count()) + " s");
        } else if (!client->queue.empty() && now - client->lastTaken > kStallLimit) {
            late.emplace_back(id, "took nothing for " + std::to_string(kStallLimit.count()) + " s");
        }
    }
    for (const auto& [id, why] : late) Drop(id, why);
}

void StreamServer::Drop(ClientId id, const std::string& why) {
    auto it = m_clients.find(id);
    if (it == m_clients.end()) return;
    // The client is taken out of the map before its watch is removed, and it is destroyed when
    // this call ends.
    auto client = std::move(it->second);
    m_clients.erase(it);
    m_loop->Unwatch(client->watch);
    if (client->tls && !client->handshaking) client->tls->Shutdown();
    // A streaming client always gets a line with its byte count; any other client only when a
    // reason is given.
    if (client->streaming && !client->closeWhenSent) {
        Say("client " + client->peer + " disconnected after " + std::to_string(client->sent) +
            " bytes" + (why.empty() ? "" : ": " + why));
    } else if (!why.empty()) {
        Say("client " + client->peer + " closed: " + why);
    }
}

}  // namespace serving
