/*
 * Runs a stelvaned child process for a test. The constructor makes two close-on-exec pipes, forks,
 * points the child's stdout and stderr at them, and execs the program with --lang zh ahead of the
 * given arguments. The parent reads both pipes without blocking, from callbacks of the test's
 * EventLoop, and appends to each stream's text; end of file unwatches that stream. WaitForOutput
 * and WaitExit run the loop with a timeout, and WaitExit reaps the child only after both pipes
 * have closed.
 */
#include "tests/service/ServiceProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace servicetest {

// A name is recorded once, at its first matching line, so the result order follows the maps file;
// a maps file that cannot be read gives an empty list.
std::vector<std::string> MappedFiles(pid_t pid, const std::vector<std::string>& names) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        for (const auto& name : names) {
            if (line.find(name) != std::string::npos &&
                std::find(found.begin(), found.end(), name) == found.end())
                found.push_back(name);
        }
    }
    return found;
}

ServiceProcess::ServiceProcess(platform::EventLoop& loop, const std::string& program,
                               const std::vector<std::string>& args)
    : m_loop(loop) {
    int out[2];
    int err[2];
    // On a pipe failure the constructor returns with m_pid still -1, so Started() is false and the
    // destructor kills nothing.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    // Built before the fork: the child of a threaded process may only call exec-safe functions.
    // The tests read the program's own (Chinese) lines whatever the machine's locale is;
    // a --lang of the test's own comes later and wins.
    std::vector<std::string> words{program, "--lang", "zh"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The write ends were closed in the parent first, so reads reach end of file once the child's
    // copies close; otherwise Drain never sees 0 and WaitExit times out.
    m_out.fd.Reset(out[0]);
    m_err.fd.Reset(err[0]);
    // After a failed fork the read ends are kept but never watched, so both streams stay not open.
    if (m_pid < 0) return;
    WatchStream(m_out);
    WatchStream(m_err);
}

ServiceProcess::~ServiceProcess() {
    Unwatch(m_out);
    Unwatch(m_err);
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void ServiceProcess::WatchStream(Stream& stream) {
    ::fcntl(stream.fd.Get(), F_SETFL, O_NONBLOCK);
    stream.open = true;
    stream.watch = m_loop.Watch(stream.fd.Get(), platform::EventLoop::kReadable,
                                [this, &stream](unsigned) { Drain(stream); });
}

void ServiceProcess::Drain(Stream& stream) {
    char buffer[4096];
    for (;;) {
        // Reads until the non-blocking pipe is empty (n < 0) or has ended (n == 0), so one
        // readiness callback takes everything available.
        const ssize_t n = ::read(stream.fd.Get(), buffer, sizeof buffer);
        if (n > 0) {
            stream.text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) Unwatch(stream);  // the process closed it: it is ending
        return;
    }
}

void ServiceProcess::Unwatch(Stream& stream) {
    if (!stream.open) return;
    stream.open = false;
    m_loop.Unwatch(stream.watch);
}

std::optional<std::size_t> ServiceProcess::WaitForOutput(const std::string& text,
                                                         std::chrono::milliseconds timeout,
                                                         std::size_t offset) {
    std::size_t found = std::string::npos;
    m_loop.RunUntil(
        [&] {
            found = m_out.text.find(text, offset);
            // Also stops once stdout has ended, so a process that exits without the text does not
            // hold the loop for the whole timeout.
            return found != std::string::npos || !m_out.open;
        },
        timeout);
    if (found == std::string::npos) return std::nullopt;
    return found + text.size();
}

void ServiceProcess::Signal(int signo) {
    if (m_pid > 0 && !m_status) ::kill(m_pid, signo);
}

std::optional<int> ServiceProcess::WaitExit(std::chrono::milliseconds timeout) {
    if (m_pid <= 0) return std::nullopt;
    if (!m_status) {
        // End of both pipes is the sign of exit used here; a child that closes them early but
        // keeps running would block the waitpid below.
        if (!m_loop.RunUntil([this] { return !m_out.open && !m_err.open; }, timeout)) {
            return std::nullopt;
        }
        // Both pipes have ended, so the process has; this wait returns at once.
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid) return std::nullopt;
        m_status = status;
    }
    if (!WIFEXITED(*m_status)) return std::nullopt;
    return WEXITSTATUS(*m_status);
}

}  // namespace servicetest
