/*
 * Loads the caster's TLS certificate and private key from files, passes them to
 * platform::TlsServer::Create and turns each refusal into a one-line reason. ReadSmallFile bounds
 * and reads each file. OpenCasterTls reads the certificate first, then the key, warns about a key
 * file others may read, and zeroes the key text on every path once it has been read.
 */
#include "serving/CasterTls.h"

#include <fcntl.h>
#include <string.h>  // explicit_bzero
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/TlsModuleLoader.h"
#include "platform/UniqueFd.h"

namespace serving {

namespace {

// Reads path whole into text, sized once so that no copy of a key is left in a freed
// buffer. Empty when read, else why not.
std::string ReadSmallFile(const std::string& path, std::string& text, struct stat& info) {
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    const std::string tooLarge = "larger than " + std::to_string(kMaxTlsFileBytes / 1024) + " KiB";
    if (static_cast<std::size_t>(info.st_size) > kMaxTlsFileBytes) return tooLarge;
    // One byte more than allowed shows a file that grew while it was read.
    text.assign(kMaxTlsFileBytes + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t n = ::read(fd.Get(), text.data() + size, text.size() - size);
        // An interrupted read is retried; a read of zero bytes is the end of the file.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (size > kMaxTlsFileBytes) return tooLarge;
    text.resize(size);
    return {};
}

std::string UtcDate(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

}  // namespace

std::unique_ptr<platform::TlsServer> OpenCasterTls(const std::string& certificateFile,
                                                   const std::string& keyFile, std::int64_t now,
                                                   std::string* why,
                                                   std::vector<std::string>& warnings) {
    // why must point to a string: each failure writes its reason there.
    if (certificateFile.empty() || keyFile.empty()) {
        *why = "TLS needs a certificate file and a key file";
        return nullptr;
    }
    std::string certificate, key;
    struct stat info {};
    if (const std::string error = ReadSmallFile(certificateFile, certificate, info);
        !error.empty()) {
        *why = "the certificate file " + certificateFile + " cannot be read: " + error;
        return nullptr;
    }
    // This read overwrites info, so the mode checked below is the key file's, not the
    // certificate's.
    const std::string keyError = ReadSmallFile(keyFile, key, info);
    if (!keyError.empty()) {
        ::explicit_bzero(key.data(), key.size());
        *why = "the key file " + keyFile + " cannot be read: " + keyError;
        return nullptr;
    }
    // Any group or other permission bit only warns: a mode of 0640 yields a warning naming "0640",
    // and the server still opens.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        warnings.push_back("the key file " + keyFile + " has mode " + mode +
                           ": other accounts may read it; only its owner should (chmod 600)");
    }
    using Verdict = platform::TlsServer::Verdict;
    // Starting at kFailed gives the library failure text if Create leaves the verdict unset.
    Verdict verdict = Verdict::kFailed;
    std::int64_t when = 0;
    auto server = platform::TlsServer::Create(certificate, key, now, &verdict, &when);
    ::explicit_bzero(key.data(), key.size());
    switch (verdict) {
        case Verdict::kOk:
            return server;
        case Verdict::kModule:
            *why = "the TLS module cannot be loaded (" + platform::TlsModuleError() + ")";
            break;
        case Verdict::kNotCertificate:
            *why = "no PEM certificate in " + certificateFile;
            break;
        case Verdict::kNotKey:
            *why = "no PEM private key without a passphrase in " + keyFile;
            break;
        case Verdict::kKeyMismatch:
            *why = "the key in " + keyFile + " is not the key of the certificate in " +
                   certificateFile;
            break;
        case Verdict::kNotYetValid:
            *why = "the certificate in " + certificateFile + " is valid only from " + UtcDate(when);
            break;
        case Verdict::kExpired:
            *why = "the certificate in " + certificateFile + " expired on " + UtcDate(when);
            break;
        case Verdict::kFailed:
            *why = "the TLS library cannot use the certificate in " + certificateFile;
            break;
    }
    // Every verdict but kOk ends here, with why set.
    return nullptr;
}

}  // namespace serving
