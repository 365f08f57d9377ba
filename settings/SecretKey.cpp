/*
 * Loads the per-user secret key from a fixed file in the user's configuration folder, or creates
 * it there. ReadKeyFile accepts only a regular file of exactly kSize bytes, and it sorts failures
 * into Missing, WrongSize or Unreadable. LoadOrCreate chooses its path from that result. A new key
 * is random bytes written to a uniquely named temporary file with owner-only permissions and
 * flushed to disk. It is then moved into place: by link when no file existed, so a key stored
 * first by another program wins, or by rename over a file of the wrong size.
 */
#include "settings/SecretKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/AppDir.h"
#include "platform/UniqueFd.h"

namespace settings {

namespace {

constexpr const char* kKeyFileName = "/secret.key";

// Missing means only ENOENT from open. Any other open, fstat or read failure, or a file that is
// not regular, is Unreadable, and LoadOrCreate refuses to replace such a file.
enum class ReadResult { Ok, Missing, WrongSize, Unreadable };

// Loops until size bytes are in, retrying reads cut short by a signal. End of file before size
// bytes (read returns 0) or any other error gives false, so a file that shrinks after fstat is not
// taken as a short key.
bool ReadExactly(int fd, unsigned char* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

ReadResult ReadKeyFile(const std::string& path, unsigned char* out) {
    // O_NOFOLLOW makes open fail when the last path component is a symbolic link; that error is
    // not ENOENT, so it counts as Unreadable.
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid()) return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadResult::Unreadable;
    // The size is checked before reading, so a longer file is WrongSize even though only its first
    // kSize bytes would be read.
    if (static_cast<std::size_t>(st.st_size) != SecretKey::kSize) return ReadResult::WrongSize;
    return ReadExactly(fd.Get(), out, SecretKey::kSize) ? ReadResult::Ok : ReadResult::Unreadable;
}

// Retries writes interrupted by a signal; a write returning 0 or another error gives false instead
// of looping forever.
bool WriteAll(int fd, const unsigned char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes a complete key file under a temporary name, so that the real name only ever shows
// a whole key. Returns the temporary name, or an empty string on failure.
std::string WriteTemporaryKey(const std::string& path, const unsigned char* key) {
    // mkostemp replaces the six X's with a unique suffix and creates the file exclusively, so two
    // programs writing at once never share a temporary.
    std::string temporary = path + ".XXXXXX";
    platform::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.Valid()) return {};
    // The chain stops at the first failing step. The mode is narrowed before any key byte is
    // written, and fsync plus a checked close flush the key before its name is linked. Release
    // hands the descriptor to close so UniqueFd does not close it a second time.
    const bool written = ::fchmod(fd.Get(), S_IRUSR | S_IWUSR) == 0 &&
                         WriteAll(fd.Get(), key, SecretKey::kSize) && ::fsync(fd.Get()) == 0 &&
                         ::close(fd.Release()) == 0;
    if (!written) {
        ::unlink(temporary.c_str());
        return {};
    }
    return temporary;
}

}  // namespace

std::string SecretKey::FilePath() {
    return platform::UserConfigDirectory() + kKeyFileName;
}

SecretKey::SecretKey(SecretKey&& other) noexcept : m_bytes(other.m_bytes) {
    sodium_memzero(other.m_bytes.data(), other.m_bytes.size());
}

SecretKey::~SecretKey() {
    sodium_memzero(m_bytes.data(), m_bytes.size());
}

std::optional<SecretKey> SecretKey::LoadExisting() {
    SecretKey key;
    if (ReadKeyFile(FilePath(), key.m_bytes.data()) != ReadResult::Ok) return std::nullopt;
    return key;
}

std::optional<SecretKey> SecretKey::LoadOrCreate() {
    // randombytes_buf below needs the library set up; a negative result means it could not be.
    if (sodium_init() < 0) return std::nullopt;
    const std::string path = FilePath();
    SecretKey key;
    const ReadResult existing = ReadKeyFile(path, key.m_bytes.data());
    if (existing == ReadResult::Ok) return key;
    if (existing == ReadResult::Unreadable) return std::nullopt;  // never overwrite it blindly
    // The folder is created only once the file is known to be missing or of the wrong size.
    if (!platform::MakeDirectories(platform::UserConfigDirectory(), S_IRWXU)) return std::nullopt;

    randombytes_buf(key.m_bytes.data(), key.m_bytes.size());
    const std::string temporary = WriteTemporaryKey(path, key.m_bytes.data());
    if (temporary.empty()) return std::nullopt;
    bool stored = false;
    // link, unlike rename, fails when the target name already exists, so a key stored meanwhile is
    // never replaced.
    if (existing == ReadResult::Missing) {
        // link() fails when another program stored its key first; that key is then the one.
        stored = ::link(temporary.c_str(), path.c_str()) == 0;
    } else {
        // A key of the wrong length opens nothing; a fresh one at least serves from now on.
        stored = ::rename(temporary.c_str(), path.c_str()) == 0;
    }
    ::unlink(temporary.c_str());
    if (stored) return key;
    // When the move failed, the file is read again and its key is returned in place of the random
    // one, whose bytes the read overwrites.
    return ReadKeyFile(path, key.m_bytes.data()) == ReadResult::Ok ? std::optional(std::move(key))
                                                                   : std::nullopt;
}

}  // namespace settings
