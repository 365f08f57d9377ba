/*
 * Starts a program as a child process, samples its CPU time and memory from /proc, and waits for
 * it or stops it. Start spawns the program with stdout and stderr appended to one log file and
 * stdin from /dev/null, and opens a pidfd so that Wait can block with a timeout. Once Wait reaps
 * the child it stores the exit status, after which Sample gives nothing and Wait and Stop return
 * that status at once. The destructor stops a child that was never reaped. LogTail returns a log's
 * last lines, each indented with a bar.
 */
#include "bench/relay/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace bench {

namespace {

// The pointers point into the strings' buffers, so texts must outlive the result and stay
// unchanged; the final null ends the list, as exec requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A child killed by signal 15 gives 128 + 15 = 143; a status that is neither an exit nor a signal
// gives -1.
int DecodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// utime and stime of /proc/PID/stat: fields 14 and 15, counted after the command's closing
// parenthesis, since the command itself may hold spaces.
std::optional<double> CpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // close + 2 skips the parenthesis and the space after it, so the first field read is field 3.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    // A stat line with fewer than 15 fields leaves the stream failed, and no figure is given.
    if (!fields) return std::nullopt;
    // For example, 250 ticks at 100 ticks a second give 2.5 s.
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Time on a CPU of every thread alive now, from /proc/PID/task/*/schedstat (nanoseconds, where
// /proc/PID/stat counts clock ticks of 10 ms): the figure for small differences. A thread that
// ended is not counted.
std::optional<double> ThreadRunSeconds(pid_t pid) {
    std::error_code ec;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", ec);
    if (ec) return std::nullopt;
    unsigned long long ns = 0;
    for (const auto& task : tasks) {
        std::ifstream file(task.path() / "schedstat");
        unsigned long long run = 0;
        // The first number in schedstat is the run time; a thread that ends before its file is
        // opened adds nothing.
        if (file >> run) ns += run;
    }
    return static_cast<double>(ns) / 1e9;
}

std::optional<long> PeakRssKb(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(file, line)) {
        // The line reads like "VmHWM:   12345 kB"; stol skips the spaces and stops at the unit.
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv,
                                                  const std::vector<std::string>& environment,
                                                  const std::string& logPath, std::string& error) {
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environment;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);  // the first of a name wins

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opening fd 1 and then duplicating it onto fd 2 sends both streams into one file in the order
    // they were written.
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns an error number instead of setting errno, hence strerror(rc).
    const int rc = ::posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, Pointers(args).data(),
                                  Pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "cannot start " + args[0] + ": " + std::strerror(rc);
        return nullptr;
    }
    // When pidfd_open fails, the descriptor holds -1, and Wait then blocks in waitpid.
    platform::UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, std::move(pidFd), logPath));
}

ChildProcess::ChildProcess(pid_t pid, platform::UniqueFd pidFd, std::string logPath)
    : m_pid(pid), m_pidFd(std::move(pidFd)), m_logPath(std::move(logPath)) {}

ChildProcess::~ChildProcess() {
    // A child never reaped gets SIGTERM, then SIGKILL if it is still running after three seconds.
    if (!m_status) Stop(SIGTERM, std::chrono::seconds(3));
}

std::optional<ResourceUse> ChildProcess::Sample() const {
    // Once the child is reaped, its pid may belong to another process, so nothing is read.
    if (m_status) return std::nullopt;
    const auto cpu = CpuSeconds(m_pid);
    const auto peak = PeakRssKb(m_pid);
    const auto run = ThreadRunSeconds(m_pid);
    if (!cpu || !peak || !run) return std::nullopt;
    return ResourceUse{*cpu, *peak, *run};
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (m_status) return m_status;
    if (m_pidFd.Valid()) {
        pollfd fd{m_pidFd.Get(), POLLIN, 0};
        int n = 0;
        // Retries after a signal interrupts poll; the pidfd becomes readable when the child exits.
        while ((n = ::poll(&fd, 1, static_cast<int>(timeout.count()))) < 0 && errno == EINTR) {
        }
        if (n == 0) return std::nullopt;
    }
    int status = 0;
    // Without a pidfd (an old kernel) this waits unbounded; the caller has signalled first.
    if (::waitpid(m_pid, &status, m_pidFd.Valid() ? WNOHANG : 0) != m_pid) return std::nullopt;
    m_status = DecodeStatus(status);
    return m_status;
}

int ChildProcess::Stop(int signo, std::chrono::milliseconds grace) {
    if (m_status) return *m_status;
    ::kill(m_pid, signo);
    if (const auto status = Wait(grace)) return *status;
    ::kill(m_pid, SIGKILL);
    // -1 when the child is not reaped within five seconds even after SIGKILL.
    return Wait(std::chrono::seconds(5)).value_or(-1);
}

std::string LogTail(const std::string& path, std::size_t lines) {
    std::ifstream file(path);
    std::deque<std::string> tail;
    std::string line;
    while (std::getline(file, line)) {
        tail.push_back(line);
        // Keeps a window of at most `lines` entries, so memory stays bounded for any log size.
        if (tail.size() > lines) tail.pop_front();
    }
    std::string text;
    for (const auto& l : tail) text += "    | " + l + "\n";
    return text;
}

}  // namespace bench
