#pragma once
// Prints what the service has to tell, one line each with a local time stamp: events and
// states on one stream (standard output), warnings on another (standard error). Any thread:
// warnings may come from a worker's message box. Line breaks inside a text become spaces,
// so every report stays one line for a log reader. The newest lines printed, on either
// stream, are kept for the web console.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "service/EventLines.h"

namespace service {

class ConsoleReporter {
  public:
    ConsoleReporter(std::FILE* out = stdout, std::FILE* err = stderr) : m_out(out), m_err(err) {}

    // "<time stamp> <tag>: <text>" on the output stream.
    void Report(const std::string& tag, const std::string& text);
    // "<time stamp> warning: <text>" on the error stream.
    void Warn(const std::string& text);

    // The last kKeptLines lines printed (without their line ends), oldest first.
    static constexpr std::size_t kKeptLines = 200;
    std::vector<std::string> RecentLines() const;

  private:
    void Print(std::FILE* stream, const std::string& tag, const std::string& text);

    mutable std::mutex m_mutex;
    EventLines m_recent{kKeptLines};
    std::FILE* m_out;
    std::FILE* m_err;
};

}  // namespace service
