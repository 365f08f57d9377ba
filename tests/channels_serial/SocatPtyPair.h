#pragma once
// Two linked pseudo-terminals from a socat started for the test: bytes written to one end
// come out of the other. PortPath() is the end the port under test opens; the test talks
// through FarFd(). Stop() (or the destructor) kills that socat by its pid, which hangs up
// both ends.
#include <sys/types.h>

#include <string>

#include "platform/UniqueFd.h"
#include "tests/support/TempDir.h"

namespace testsupport {

class SocatPtyPair {
  public:
    SocatPtyPair();
    ~SocatPtyPair();
    SocatPtyPair(const SocatPtyPair&) = delete;
    SocatPtyPair& operator=(const SocatPtyPair&) = delete;

    // Both links appeared within the start-up time and the far end is open.
    bool Ready() const { return m_farFd.Valid(); }
    std::string PortPath() const { return (m_dir.Path() / "port").string(); }
    std::string FarPath() const { return (m_dir.Path() / "far").string(); }
    // The far end, raw and non-blocking.
    int FarFd() const { return m_farFd.Get(); }

    // Writes all bytes to the far end (bounded in time); false when they did not all go.
    bool WriteFar(const std::string& bytes);
    // Reads from the far end until count bytes came (bounded in time).
    std::string ReadFar(std::size_t count);

    void Stop();

  private:
    bool WaitForLinks();

    TempDir m_dir;
    pid_t m_pid = -1;
    platform::UniqueFd m_farFd;
};

}  // namespace testsupport
