#pragma once
// Prints what the service has to tell, one line each with a local time stamp: events and
// states on one stream (standard output), warnings on another (standard error). Any thread:
// warnings may come from a worker's message box. Line breaks inside a text become spaces,
// so every report stays one line for a log reader.
#include <cstdio>
#include <mutex>
#include <string>

namespace service {

class ConsoleReporter {
  public:
    ConsoleReporter(std::FILE* out = stdout, std::FILE* err = stderr) : m_out(out), m_err(err) {}

    // "<time stamp> <tag>: <text>" on the output stream.
    void Report(const std::string& tag, const std::string& text);
    // "<time stamp> warning: <text>" on the error stream.
    void Warn(const std::string& text);

  private:
    void Print(std::FILE* stream, const std::string& tag, const std::string& text);

    std::mutex m_mutex;
    std::FILE* m_out;
    std::FILE* m_err;
};

}  // namespace service
