// One station folder, one process: the lock across processes, released by the kernel when its
// holder is killed, the holder's pid for the second process to name, and a lock file that
// cannot be made.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/FolderLock.h"
#include "tests/support/TempDir.h"

namespace {

using platform::FolderLock;
using testsupport::TempDir;

// A child process that holds dir until it is killed; its pid, once it holds it (or -1).
pid_t StartHolder(const std::string& dir) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        const FolderLock lock(dir);
        const char held = lock.Held() ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char held = 'n';
    const bool told = pid > 0 && ::read(ready[0], &held, 1) == 1;
    ::close(ready[0]);
    if (told && held == 'y') return pid;
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return -1;
}

TEST(FolderLock, IsHeldByOneProcessUntilItIsKilled) {
    TempDir dir;
    const pid_t holder = StartHolder(dir.Str());
    ASSERT_GT(holder, 0);

    const FolderLock second(dir.Str());
    EXPECT_EQ(second.GetState(), FolderLock::State::kInUse);
    EXPECT_EQ(second.Holder(), holder);

    // No clean-up runs in the holder: the kernel alone lets the folder go.
    ::kill(holder, SIGKILL);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    const FolderLock third(dir.Str());
    EXPECT_TRUE(third.Held());
    EXPECT_EQ(FolderLock(dir.Str()).Holder(), ::getpid());
}

TEST(FolderLock, WritesItsPidOverWhatAnEarlierHolderLeft) {
    TempDir dir;
    const auto path = dir.Path() / FolderLock::kFileName;
    testsupport::WriteFile(path, "999999999\nleft by an earlier holder\n");
    ::chmod(path.c_str(), 0600);

    const FolderLock lock(dir.Str());
    ASSERT_TRUE(lock.Held()) << lock.Problem();
    EXPECT_EQ(testsupport::ReadFile(path), std::to_string(::getpid()) + "\n");
}

TEST(FolderLock, NewLockFileIsTheOwnersAlone) {
    TempDir dir;
    const FolderLock lock(dir.Str());
    ASSERT_TRUE(lock.Held()) << lock.Problem();
    struct stat st {};
    ASSERT_EQ(::stat((dir.Path() / FolderLock::kFileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FolderLock, NamesTheLockFileItCannotMake) {
    TempDir dir;
    const std::string missing = dir.Str() + "/missing";
    const FolderLock lock(missing);
    EXPECT_EQ(lock.GetState(), FolderLock::State::kFailed);
    EXPECT_NE(lock.Problem().find(missing + "/.stelvane.lock"), std::string::npos)
        << lock.Problem();
    EXPECT_EQ(FolderLock("").GetState(), FolderLock::State::kFailed);
}

}  // namespace
