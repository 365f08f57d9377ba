/*
 * Reads a certificate file and a key file into a TlsFiles and warns when the key file's mode lets
 * other accounts in. Each file is read into a string sized once to one byte over the limit, then
 * shrunk to what was read. The destructor wipes the key's whole capacity.
 */
#include "web/server/TlsFiles.h"

#include <fcntl.h>
#include <string.h>  // explicit_bzero
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/UniqueFd.h"

namespace web {

namespace {

// Reads path whole into text, which is sized once so that no copy of a key is left behind
// in a freed buffer. Empty when read, else why not.
std::string ReadSmallFile(const std::string& path, std::string& text, struct stat& info) {
    // UniqueFd closes the descriptor on every return below.
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    // Rejects an oversized file before allocating; the read loop still catches a file that grows.
    if (static_cast<std::size_t>(info.st_size) > kMaxTlsFileBytes) {
        return "larger than " + std::to_string(kMaxTlsFileBytes / 1024) + " KiB";
    }
    // One byte more than allowed shows a file that grew while it was read.
    text.assign(kMaxTlsFileBytes + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t n = ::read(fd.Get(), text.data() + size, text.size() - size);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (size > kMaxTlsFileBytes) {
        return "larger than " + std::to_string(kMaxTlsFileBytes / 1024) + " KiB";
    }
    ::explicit_bzero(text.data() + size, text.size() - size);
    text.resize(size);
    return {};
}

// Shows the permission bits with setuid, setgid and sticky as four octal digits, e.g. "0640".
std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

// Wipes the capacity, not just the size, so bytes past the end of the text are cleared too.
TlsFiles::~TlsFiles() {
    ::explicit_bzero(key.data(), key.capacity());
}

std::string ReadTlsFiles(const std::string& certificateFile, const std::string& keyFile,
                         TlsFiles& files, std::vector<std::string>& warnings) {
    files.certificateFile = certificateFile;
    files.keyFile = keyFile;
    // Reused by both reads, so after the key is read it describes the key file, which the mode
    // check needs.
    struct stat info {};
    if (const std::string why = ReadSmallFile(certificateFile, files.certificate, info);
        !why.empty()) {
        return "web console off: the certificate file " + certificateFile +
               " cannot be read: " + why;
    }
    if (const std::string why = ReadSmallFile(keyFile, files.key, info); !why.empty()) {
        return "web console off: the key file " + keyFile + " cannot be read: " + why;
    }
    // Any group or other bit, e.g. 0640, adds a warning; the files are still accepted.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        warnings.push_back("web console: the key file " + keyFile + " has mode " +
                           Octal(info.st_mode) +
                           ": other accounts may read it; only its owner should (chmod 600)");
    }
    return {};
}

}  // namespace web
