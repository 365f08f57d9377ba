#include "service/ConsoleReporter.h"

#include "platform/Text.h"

namespace service {

namespace {

std::string OneLine(const std::string& text) {
    std::string line = platform::TrimRight(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

}  // namespace

void ConsoleReporter::Report(const std::string& tag, const std::string& text) {
    Print(m_out, tag, text);
}

void ConsoleReporter::Warn(const std::string& text) {
    Print(m_err, "warning", text);
}

void ConsoleReporter::Print(std::FILE* stream, const std::string& tag, const std::string& text) {
    std::string line = platform::LocalTimeStamp() + " " + tag + ": " + OneLine(text);
    std::lock_guard lock(m_mutex);
    std::fputs((line + "\n").c_str(), stream);
    // A service's output goes to a pipe or the journal: a line must not wait in a buffer.
    std::fflush(stream);
    m_recent.Add(std::move(line));
}

std::vector<std::string> ConsoleReporter::RecentLines() const {
    std::lock_guard lock(m_mutex);
    return m_recent.Lines();
}

}  // namespace service
