#include "tests/rtcm/Str2StrConverter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace rtcmtest {

namespace {

constexpr auto kBound = std::chrono::seconds(15);

}  // namespace

bool Str2StrInstalled() {
    return ::access("/usr/bin/str2str", X_OK) == 0;
}

bool ConvertWithStr2Str(const std::string& input, const std::string& format,
                        const std::vector<std::string>& options,
                        const std::function<bool(const std::string& piece)>& enough,
                        std::string& output) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"str2str", "-in", "file://" + input + "#" + format, "-out",
                                     "file:///dev/stdout#rtcm3"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed =
        ::posix_spawn(&pid, "/usr/bin/str2str", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    bool done = false;
    if (failed == 0) {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (!done) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            const std::string piece(buffer, static_cast<std::size_t>(n));
            output += piece;
            done = enough(piece);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(fds[0]);
    return done;
}

}  // namespace rtcmtest
