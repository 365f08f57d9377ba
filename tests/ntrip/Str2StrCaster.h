#pragma once
// RTKLIB's str2str run as a real caster on loopback: a TCP server input on one port, and an
// NTRIP caster with one mount point on another that serves what the input receives. The
// constructor starts the process and waits (bounded) until it says its streams are open;
// the destructor ends it by its pid and reaps it.
#include <sys/types.h>

#include <string>

#include "platform/UniqueFd.h"

namespace ntriptest {

class Str2StrCaster {
  public:
    static bool Installed();

    // streamFields: the STR fields after the mount point, ";"-separated, as str2str takes them.
    Str2StrCaster(const std::string& user, const std::string& password, const std::string& mount,
                  const std::string& streamFields);
    ~Str2StrCaster();
    Str2StrCaster(const Str2StrCaster&) = delete;
    Str2StrCaster& operator=(const Str2StrCaster&) = delete;

    // The process runs and has opened both ports.
    bool Ready() const { return m_ready; }
    // What it printed before it was ready (or gave up), for a failure message.
    const std::string& Output() const { return m_output; }
    unsigned InputPort() const { return m_inputPort; }
    unsigned CasterPort() const { return m_casterPort; }

  private:
    bool WaitUntilStarted();

    unsigned m_inputPort = 0;
    unsigned m_casterPort = 0;
    pid_t m_pid = -1;
    platform::UniqueFd m_stderr;  // its status lines
    bool m_ready = false;
    std::string m_output;
};

}  // namespace ntriptest
