#pragma once
// socat run as a TLS front on loopback: it accepts TLS connections with the given server
// certificate (it asks none of its clients) and relays each one in the clear to a target
// port. The constructor starts the process and waits (bounded) until it listens; the
// destructor ends it by its pid and reaps it.
#include <sys/types.h>

#include <string>

#include "platform/UniqueFd.h"
#include "tests/support/TestCertificates.h"

namespace ntriptest {

class SocatTlsFront {
  public:
    static bool Installed();

    SocatTlsFront(const testsupport::CertificateFiles& server, unsigned targetPort);
    ~SocatTlsFront();
    SocatTlsFront(const SocatTlsFront&) = delete;
    SocatTlsFront& operator=(const SocatTlsFront&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Output() const { return m_output; }
    unsigned Port() const { return m_port; }

  private:
    bool WaitUntilListening();

    unsigned m_port = 0;
    pid_t m_pid = -1;
    platform::UniqueFd m_stderr;
    bool m_ready = false;
    std::string m_output;
};

}  // namespace ntriptest
