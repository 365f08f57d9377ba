/*
 * Writes to a descriptor either directly or through zlib and keeps the first errno of the file's
 * life, so later calls return that error.
 */
#include "recording/GzipFile.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>

namespace recording {

GzipFile::GzipFile(int fd, bool gzip) : m_fd(fd) {
    if (!gzip) return;
    // "wb6" is compression level 6; a failure that leaves errno at 0 is reported as ENOMEM.
    m_gz = gzdopen(fd, "wb6");
    if (!m_gz) m_error = errno ? errno : ENOMEM;
}

GzipFile::~GzipFile() {
    Close();
}

int GzipFile::Write(const void* data, std::size_t size) {
    if (m_error || m_fd < 0) return m_error;
    const auto* bytes = static_cast<const char*>(data);
    if (m_gz) {
        while (size > 0) {
            // gzwrite takes an unsigned length and returns an int, so 1 GiB pieces keep both in
            // range.
            const unsigned piece = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
            errno = 0;
            if (gzwrite(static_cast<gzFile>(m_gz), bytes, piece) != static_cast<int>(piece)) {
                m_error = errno ? errno : EIO;
                return m_error;
            }
            bytes += piece;
            size -= piece;
        }
        return 0;
    }
    while (size > 0) {
        const ssize_t n = ::write(m_fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_error = n < 0 ? errno : ENOSPC;
            return m_error;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int GzipFile::Close() {
    if (m_fd < 0) return m_error;
    if (m_gz) {
        errno = 0;
        // gzclose flushes and closes the descriptor too, so ::close runs only for plain files.
        if (gzclose(static_cast<gzFile>(m_gz)) != Z_OK && !m_error) m_error = errno ? errno : EIO;
        m_gz = nullptr;
    } else if (::close(m_fd) != 0 && !m_error) {
        m_error = errno;
    }
    // Marking the descriptor closed makes Close repeatable, so the destructor after an explicit
    // Close does nothing.
    m_fd = -1;
    return m_error;
}

}  // namespace recording
