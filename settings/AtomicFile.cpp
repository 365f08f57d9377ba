/*
 * Replaces a file by writing a temporary file beside it, syncing it and renaming it over the
 * target, and can check beforehand whether the target already matches. ReplaceFileContents runs
 * WriteSynced, then rename, then SyncDirectory, removing the temporary file on any failure before
 * the rename. FileHolds reads the existing file through one descriptor, so its metadata checks and
 * its content comparison refer to the same file.
 */
#include "settings/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/UniqueFd.h"

namespace settings {

namespace {

// Loops because write may take only part of the bytes; EINTR retries, and a zero-byte write counts
// as failure so the loop cannot spin.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Makes the rename itself durable. The new content is already complete in place, so a
// failure here is not a failed save.
void SyncDirectory(const std::string& path) {
    // A bare file name has an empty parent path, which means the current directory.
    const std::string parent = std::filesystem::path(path).parent_path().string();
    const std::string dir = parent.empty() ? std::string(".") : parent;
    const platform::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid()) ::fsync(fd.Get());
}

bool WriteSynced(platform::UniqueFd fd, std::string_view bytes, mode_t mode) {
    // mkostemp creates the file with mode 0600, so the wanted mode is set before any content is
    // written.
    if (::fchmod(fd.Get(), mode) != 0) return false;
    if (!WriteAll(fd.Get(), bytes)) return false;
    if (::fsync(fd.Get()) != 0) return false;
    // Release hands the descriptor to close so its result, which can report a write that failed
    // late, is seen; the UniqueFd then does not close it a second time.
    return ::close(fd.Release()) == 0;
}

bool ReadsBack(int fd, std::string_view bytes) {
    char buffer[4096];
    while (!bytes.empty()) {
        // Reads at most what is still expected; a read that ends early at end of file returns 0
        // and fails the check.
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || bytes.substr(0, static_cast<std::size_t>(n)) !=
                          std::string_view(buffer, static_cast<std::size_t>(n))) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool FileHolds(const std::string& path, std::string_view bytes, mode_t mode) {
    // O_NOFOLLOW makes open fail on a symbolic link, and fstat on the opened descriptor checks the
    // same file that is then read.
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) return false;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 07777) != mode || st.st_size != static_cast<off_t>(bytes.size())) {
        return false;
    }
    return ReadsBack(fd.Get(), bytes);
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode) {
    // The temporary sits in the same directory so the rename stays within one file system;
    // mkostemp fills in the six X characters in place, and that name is then used for rename and
    // unlink.
    std::string temporary = path + ".XXXXXX";
    platform::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.Valid()) return false;
    // WriteSynced takes ownership of the descriptor, so it is closed on every path before rename
    // or unlink.
    if (!WriteSynced(std::move(fd), bytes, mode) ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncDirectory(path);
    return true;
}

}  // namespace settings
