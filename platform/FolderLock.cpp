#include "platform/FolderLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace platform {

namespace {

// A holder writes its pid right after it has locked; a reader that comes in between sees an
// empty file or the pid of an earlier holder that has ended, and looks again.
constexpr int kHolderReadTries = 20;
constexpr auto kHolderReadPause = std::chrono::milliseconds(5);

// The pid at the start of the file (digits up to a line end), or 0.
pid_t PidInFile(int fd) {
    char text[32];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    if (n <= 0) return 0;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(text, text + n, pid);
    if (ec != std::errc() || pid <= 0 || end == text + n || *end != '\n') return 0;
    return pid;
}

bool Alive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// A pid that names no living process is no answer: the holder could not write its own.
pid_t ReadHolder(int fd) {
    for (int i = 0; i < kHolderReadTries; ++i) {
        const pid_t pid = PidInFile(fd);
        if (pid > 0 && Alive(pid)) return pid;
        std::this_thread::sleep_for(kHolderReadPause);
    }
    return 0;
}

// Written over the start of the file before the rest is cut off, so that a reader sees a
// whole pid or an old one, never an empty file, from this holder.
bool WritePid(int fd) {
    const std::string text = std::to_string(::getpid()) + "\n";
    return ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
           ::ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

}  // namespace

FolderLock::FolderLock(const std::string& dir) {
    if (dir.empty()) {
        m_problem = "no folder to lock";
        return;
    }
    const std::string path = dir + "/" + kFileName;
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.Valid()) {
        m_problem = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    int rc;
    do {
        rc = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EWOULDBLOCK) {
            m_state = State::kInUse;
            m_holder = ReadHolder(fd.Get());
            return;
        }
        m_problem = "cannot lock " + path + ": " + std::strerror(errno);
        return;
    }
    // The pid only helps a second process name this one: a folder on a full disk is held all
    // the same.
    WritePid(fd.Get());
    m_fd = std::move(fd);
    m_state = State::kHeld;
}

}  // namespace platform
