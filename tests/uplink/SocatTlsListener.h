#pragma once
// socat as a real TLS peer on loopback: it accepts TLS with the given server certificate on a
// port of its own and relays each connection in plain text to the target port (a test
// caster). The constructor starts it and waits (bounded) until it listens; the destructor ends
// it by its pid and reaps it.
#include <sys/types.h>

#include "tests/support/TestCertificates.h"

namespace uplinktest {

class SocatTlsListener {
  public:
    static bool Installed();

    SocatTlsListener(const testsupport::CertificateFiles& server, int targetPort);
    ~SocatTlsListener();
    SocatTlsListener(const SocatTlsListener&) = delete;
    SocatTlsListener& operator=(const SocatTlsListener&) = delete;

    bool Ready() const { return m_ready; }
    int Port() const { return m_port; }

  private:
    int m_port = 0;
    pid_t m_pid = -1;
    bool m_ready = false;
};

}  // namespace uplinktest
