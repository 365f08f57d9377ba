#pragma once
// The console's certificate and key as read from their PEM files when the console starts.
// The key is a secret: no line ever carries its text, and its bytes are overwritten when the
// object goes.
#include <cstddef>
#include <string>
#include <vector>

namespace web {

// A larger file is no certificate or key of a console (a long chain is a few kilobytes).
inline constexpr std::size_t kMaxTlsFileBytes = 64 * 1024;

struct TlsFiles {
    TlsFiles() = default;
    ~TlsFiles();
    TlsFiles(const TlsFiles&) = delete;
    TlsFiles& operator=(const TlsFiles&) = delete;

    std::string certificateFile;  // the paths, for the lines
    std::string keyFile;
    std::string certificate;  // PEM text: the server's certificate first, its chain after it
    std::string key;          // PEM text
};

// Reads both files into files: each must be a regular file of at most kMaxTlsFileBytes.
// Empty when both were read, else why not, as one line for the service's log ("web console
// off: ..."). A key file that other accounts may read or write adds a line to warnings.
std::string ReadTlsFiles(const std::string& certificateFile, const std::string& keyFile,
                         TlsFiles& files, std::vector<std::string>& warnings);

}  // namespace web
