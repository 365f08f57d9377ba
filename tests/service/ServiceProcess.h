#pragma once
// A stelvaned process of a test: started with arguments, its standard output and error
// collected through the test's loop, signalled and reaped by its own pid. Every wait is
// bounded; a process still running when the object goes is killed (by its pid) and reaped.
// Test thread only, the thread of the loop.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/UniqueFd.h"

namespace servicetest {

// The shared objects in the process's address space whose path holds any of names, in the
// order first found.
std::vector<std::string> MappedFiles(pid_t pid, const std::vector<std::string>& names);

class ServiceProcess {
  public:
    // Starts program with --lang zh and args; Started() tells whether the fork and exec worked.
    ServiceProcess(platform::EventLoop& loop, const std::string& program,
                   const std::vector<std::string>& args);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    const std::string& Out() const { return m_out.text; }
    const std::string& Err() const { return m_err.text; }

    // Runs the loop until the standard output holds text (counting from offset), or the
    // timeout passes. Returns the position just after text, or nullopt.
    std::optional<std::size_t> WaitForOutput(const std::string& text,
                                             std::chrono::milliseconds timeout,
                                             std::size_t offset = 0);
    void Signal(int signo);
    // Runs the loop until the process has closed its output and ended; its exit status, or
    // nullopt when it did not end in time or ended by a signal.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);

  private:
    struct Stream {
        platform::UniqueFd fd;
        platform::EventLoop::WatchId watch = 0;
        bool open = false;
        std::string text;
    };
    void WatchStream(Stream& stream);
    void Drain(Stream& stream);
    void Unwatch(Stream& stream);

    platform::EventLoop& m_loop;
    pid_t m_pid = -1;
    std::optional<int> m_status;  // set once reaped
    Stream m_out;
    Stream m_err;
};

}  // namespace servicetest
