#pragma once
// A binary file opened by path: the stand-in for the framework's file class used for the
// receive log and the small files of the program. Errors are returned, never shown: the
// caller decides what the user is told. Not thread-safe; owned by one thread.
#include <cstddef>
#include <string>

#include "platform/UniqueFd.h"

namespace platform {

class CFile {
  public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeCreate = 0x1000,      // create, or empty an existing file...
        modeNoTruncate = 0x2000,  // ...unless this is given too: then keep its content
    };

    CFile() = default;
    CFile(CFile&&) = default;
    CFile& operator=(CFile&&) = default;

    // Opens path; false (and errno kept in LastError) when it cannot. Closes any open file
    // first. New files are created with mode 0644 (less the umask).
    bool Open(const std::string& path, unsigned flags);
    void Close();
    bool IsOpen() const { return m_fd.Valid(); }

    // Writes every byte or returns false (a full disk, an I/O error).
    bool Write(const void* data, std::size_t count);
    // Reads at most count bytes; returns how many were read (0 at the end or on error).
    std::size_t Read(void* buffer, std::size_t count);
    bool SeekToEnd();

    int LastError() const { return m_lastError; }
    const std::string& GetFilePath() const { return m_path; }

  private:
    UniqueFd m_fd;
    std::string m_path;
    int m_lastError = 0;
};

}  // namespace platform
