#pragma once
// StreamServer: the built-in NTRIP caster (kind ntrip) and the TCP server (kind tcp). It
// listens on its address (0.0.0.0 or :: takes IPv4 and IPv6 alike) on the loop current at
// Start, and serves every client from a queue of its own:
// - a queue holds at most kQueueBytes; a client that falls behind loses its oldest whole
//   chunks (never the one it is in the middle of), and after kStallLimit without taking a
//   byte it is disconnected;
// - a client joins at the next frame start of an RTCM 3 stream (the next chunk otherwise);
// - at most maxClients at once; one more is refused (503 from the caster) and closed;
// - a caster's client must send its whole request within kRequestLimit and kMaxRequestBytes.
// - with TLS, the certificate and key are checked at Start (a caster that cannot serve TLS
//   never serves in the clear) and each client's handshake runs within kRequestLimit.
// Sends never wait: the sockets are non-blocking and written when they can take bytes.
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/EventLoop.h"
#include "platform/TlsServer.h"
#include "platform/UniqueFd.h"
#include "serving/CasterTexts.h"
#include "serving/FrameStarts.h"
#include "serving/LocalOutput.h"

namespace serving {

// ADDRESS:PORT with a numeric IPv4 address or a bracketed IPv6 one; none when malformed.
struct Endpoint {
    std::string address;
    std::uint16_t port = 0;
};
std::optional<Endpoint> ParseEndpoint(std::string_view text);

struct ServerOptions {
    enum class Kind { kNtrip, kTcp };
    Kind kind = Kind::kNtrip;
    std::string name;  // the output's name in its lines
    std::string listen = "0.0.0.0:2102";
    std::string mountpoint;
    std::string user;
    std::string password;
    std::size_t maxClients = 32;
    bool tls = false;
    std::string certificateFile;  // PEM, with tls
    std::string keyFile;          // PEM, with tls
};

class StreamServer final : public LocalOutput {
  public:
    static constexpr std::size_t kQueueBytes = 256 * 1024;
    static constexpr std::chrono::seconds kStallLimit{30};
    static constexpr std::chrono::seconds kRequestLimit{10};
    // The send buffer asked of each client's socket (the kernel doubles it).
    static constexpr int kSocketSendBytes = 128 * 1024;

    // The caster's source table body (its STR line and CRLF), asked for each request.
    using TableSource = std::function<std::string()>;

    explicit StreamServer(ServerOptions options, TableSource table = {});
    ~StreamServer() override;

    bool Start() override;
    void Stop() override;
    void Send(std::span<const std::uint8_t> chunk, Clock::time_point now) override;
    void OnTick(Clock::time_point now) override;
    std::size_t ClientCount() const override;

    // The port bound (useful when the file says port 0), 0 when not listening.
    std::uint16_t Port() const { return m_port; }
    // Chunks lost to full queues since Start, over every client.
    std::uint64_t DroppedChunks() const { return m_droppedChunks; }

  private:
    struct Client;
    using ClientId = std::uint64_t;

    void OnAccept();
    void OnClientEvents(ClientId id, unsigned events);
    void ContinueHandshake(Client& client);
    void ReadRequest(Client& client);
    ssize_t Receive(Client& client, void* buffer, std::size_t length);
    ssize_t Transmit(Client& client, const void* data, std::size_t length);
    void WatchFor(Client& client, bool write);
    void Answer(Client& client, const CasterRequest& request);
    void Queue(Client& client, std::shared_ptr<const std::string> bytes);
    bool Flush(Client& client);  // false when the client is gone
    void Drop(ClientId id, const std::string& why);

    ServerOptions m_options;
    TableSource m_table;
    platform::EventLoop* m_loop = nullptr;
    std::unique_ptr<platform::TlsServer> m_tls;  // with tls, while started
    platform::UniqueFd m_listener;
    platform::EventLoop::WatchId m_listenWatch = 0;
    std::uint16_t m_port = 0;
    std::map<ClientId, std::unique_ptr<Client>> m_clients;
    ClientId m_nextId = 1;
    FrameStarts m_frames;
    std::uint64_t m_droppedChunks = 0;
};

}  // namespace serving
