#pragma once
// socat as a real TLS peer on loopback: it accepts TLS with the given server certificate on a
// port of its own and relays each connection in plain text to the target port (a test caster,
// or str2str as one). The constructor starts it and waits (bounded) until it listens; the
// destructor ends it by its pid and reaps it.
#include <sys/types.h>

#include "tests/support/TestCertificates.h"

namespace testsupport {

class SocatTlsFront {
  public:
    static bool Installed();

    SocatTlsFront(const testsupport::CertificateFiles& server, int targetPort);
    ~SocatTlsFront();
    SocatTlsFront(const SocatTlsFront&) = delete;
    SocatTlsFront& operator=(const SocatTlsFront&) = delete;

    bool Ready() const { return m_ready; }
    int Port() const { return m_port; }

  private:
    int m_port = 0;
    pid_t m_pid = -1;
    bool m_ready = false;
};

}  // namespace testsupport
