#pragma once
// A network namespace of the test's own (`ip netns`), entered by the calling thread, with
// only its loopback up: every socket and child process the test makes afterwards lives in
// it, so its firewall rules touch nothing else of the machine. Deleted when the object goes.
// Needs root; Ready() is false otherwise and Problem() says why. Call it on the test's main
// thread before any other thread or socket of the test is made.
#include <string>
#include <vector>

namespace deadlinktest {

class NetworkSandbox {
  public:
    NetworkSandbox();
    ~NetworkSandbox();
    NetworkSandbox(const NetworkSandbox&) = delete;
    NetworkSandbox& operator=(const NetworkSandbox&) = delete;

    bool Ready() const { return m_problem.empty(); }
    const std::string& Problem() const { return m_problem; }

  private:
    std::string m_name;
    bool m_created = false;
    std::string m_problem;
};

// Runs a program with its arguments (no shell) and waits for it; true when it exited with 0.
// Its output goes to the test's standard error.
bool RunProgram(const std::vector<std::string>& argv);

}  // namespace deadlinktest
