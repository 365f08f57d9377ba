#pragma once
// A TLS front for the loopback test peers: it accepts TLS connections with the given server
// certificate and relays each one, in plain text, to a connection of its own to the target
// port (a test caster, a source), both ways, until either side ends. Runs on its own threads
// (started by the constructor, stopped and joined by the destructor).
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"
#include "tests/support/TestCertificates.h"

namespace testsupport {

class TlsFront {
  public:
    TlsFront(const CertificateFiles& server, int targetPort);
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    int Port() const { return m_port; }
    // Connections whose handshake completed, and those whose handshake failed.
    int Handshakes() const { return m_handshakes; }
    int FailedHandshakes() const { return m_failed; }

  private:
    void Run();
    void Serve(platform::UniqueFd client);

    std::string m_certificate;
    std::string m_key;
    int m_targetPort;
    platform::UniqueFd m_listen;
    platform::UniqueFd m_wake;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_handshakes{0};
    std::atomic<int> m_failed{0};
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;  // guarded by m_mutex
    std::thread m_thread;
};

}  // namespace testsupport
