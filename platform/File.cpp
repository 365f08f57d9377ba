/*
 * Wraps a descriptor for whole-buffer reads and writes: Open maps the mode flags to open flags,
 * Write and Read repeat after short transfers and EINTR, and failures keep errno for LastError().
 */
#include "platform/File.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool CFile::Open(const std::string& path, unsigned flags) {
    Close();
    // modeRead is 0, so no modeWrite means read-only; modeWrite|modeCreate gives
    // O_WRONLY|O_CREAT|O_TRUNC.
    int oflags = O_CLOEXEC | ((flags & modeWrite) ? O_WRONLY : O_RDONLY);
    if (flags & modeCreate) {
        oflags |= O_CREAT;
        if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
    }
    const int fd = ::open(path.c_str(), oflags, 0644);
    if (fd < 0) {
        m_lastError = errno;
        return false;
    }
    m_fd.Reset(fd);
    m_path = path;
    m_lastError = 0;
    return true;
}

void CFile::Close() {
    m_fd.Reset();
    m_path.clear();
}

bool CFile::Write(const void* data, std::size_t count) {
    const char* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t n = ::write(m_fd.Get(), bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 while bytes remain is counted as ENOSPC.
            m_lastError = n < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t CFile::Read(void* buffer, std::size_t count) {
    char* bytes = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < count) {
        const ssize_t n = ::read(m_fd.Get(), bytes + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The end of the file leaves m_lastError as it was; on an error the bytes already read
            // are still counted.
            if (n < 0) m_lastError = errno;
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    return total;
}

bool CFile::SeekToEnd() {
    if (::lseek(m_fd.Get(), 0, SEEK_END) < 0) {
        m_lastError = errno;
        return false;
    }
    return true;
}

}  // namespace platform
