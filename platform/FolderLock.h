#pragma once
// Holds a station folder for this process: an exclusive flock on the hidden file
// .stelvane.lock inside it, with the holder's pid written in for a second process to name.
// The kernel drops the lock when the process ends, however it ends, so a crash never leaves
// the folder locked. The object owns the descriptor (close-on-exec: no child keeps the
// folder) and holds the folder for as long as it lives. Any thread; not shared.
#include <sys/types.h>

#include <string>

#include "platform/UniqueFd.h"

namespace platform {

class FolderLock {
  public:
    enum class State {
        kHeld,    // this process holds the folder
        kInUse,   // another process holds it: Holder() names it
        kFailed,  // the lock file could not be opened or locked: Problem() says why
    };

    static constexpr const char* kFileName = ".stelvane.lock";

    // Tries once, without waiting.
    explicit FolderLock(const std::string& dir);
    FolderLock(FolderLock&&) = default;
    FolderLock& operator=(FolderLock&&) = default;

    State GetState() const { return m_state; }
    bool Held() const { return m_state == State::kHeld; }
    // kInUse: the pid the holder wrote, or 0 when none could be read.
    pid_t Holder() const { return m_holder; }
    // kFailed: the lock file's path and the system's reason.
    const std::string& Problem() const { return m_problem; }

  private:
    UniqueFd m_fd;
    State m_state = State::kFailed;
    pid_t m_holder = 0;
    std::string m_problem;
};

}  // namespace platform
