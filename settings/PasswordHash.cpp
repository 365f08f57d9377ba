/*
 * Hashes and checks the web console's password with libsodium's Argon2id string functions, at the
 * interactive operations limit and kPasswordHashMemory bytes. IsPasswordHash is the gate for both
 * other functions: text that is not a well-formed hash gets hashed on save and never matches at
 * login.
 */
#include "settings/PasswordHash.h"

#include <sodium.h>

namespace settings {

namespace {

constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
// Keeps the header's memory figure equal to the limit the library is actually given.
static_assert(kPasswordHashMemory == crypto_pwhash_MEMLIMIT_INTERACTIVE);

bool SodiumReady() {
    return sodium_init() >= 0;
}

}  // namespace

bool IsPasswordHash(std::string_view stored) {
    if (!stored.starts_with(kPasswordHashPrefix) || stored.size() >= crypto_pwhash_STRBYTES) {
        return false;
    }
    // -1 means the text is no valid string of this algorithm; 0 and 1 both mean it is one.
    const std::string text(stored);
    return SodiumReady() &&
           crypto_pwhash_str_needs_rehash(text.c_str(), kOpsLimit, kPasswordHashMemory) != -1;
}

std::optional<std::string> HashPassword(std::string_view value, std::string_view previous) {
    if (value.empty() || IsPasswordHash(value)) return std::string(value);
    // Each new hash carries a fresh random salt, so rehashing an unchanged password would change
    // the stored bytes.
    if (PasswordMatchesHash(previous, value)) return std::string(previous);
    if (!SodiumReady()) return std::nullopt;
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, value.data(), value.size(), kOpsLimit, kPasswordHashMemory) != 0) {
        return std::nullopt;  // out of memory
    }
    return std::string(hash);
}

bool PasswordMatchesHash(std::string_view stored, std::string_view typed) {
    if (!IsPasswordHash(stored)) return false;
    const std::string text(stored);
    return crypto_pwhash_str_verify(text.c_str(), typed.data(), typed.size()) == 0;
}

}  // namespace settings
