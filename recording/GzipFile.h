#pragma once
// An open file descriptor written plainly or through gzip. Owns the descriptor. Errors are
// errno values (0: none); a full disk shows as ENOSPC or EFBIG.
#include <cstddef>

namespace recording {

class GzipFile {
  public:
    GzipFile(int fd, bool gzip);
    ~GzipFile();
    GzipFile(const GzipFile&) = delete;
    GzipFile& operator=(const GzipFile&) = delete;

    int Write(const void* data, std::size_t size);
    // Flushes and closes; the first error of the file's life.
    int Close();

  private:
    int m_fd;
    void* m_gz = nullptr;  // gzFile
    int m_error = 0;
};

}  // namespace recording
