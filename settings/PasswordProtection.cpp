/*
 * Seals passwords with libsodium's secretbox under the user's key and stores kProtectedPrefix plus
 * Base64 of nonce, MAC and ciphertext. Protecting may create the key through
 * SecretKey::LoadOrCreate. Unprotecting only loads an existing key, so reading a file never
 * creates one. The two-argument ProtectPassword opens the previous value and reuses it when it
 * holds the same password.
 */
#include "settings/PasswordProtection.h"

#include <sodium.h>

#include <vector>

#include "settings/SecretKey.h"

namespace settings {

namespace {

constexpr int kBase64Variant = sodium_base64_VARIANT_ORIGINAL;

// Safe to call again and from any thread; false only when the library cannot work at all.
bool SodiumReady() {
    return sodium_init() >= 0;
}

std::string ToBase64(const std::vector<unsigned char>& bytes) {
    // The encoded length includes a terminating zero, e.g. 3 bytes give 4 characters plus 1.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), kBase64Variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), kBase64Variant);
    text.resize(text.size() - 1);  // the encoder's terminating zero
    return text;
}

std::optional<std::vector<unsigned char>> FromBase64(std::string_view text) {
    // Each 4 characters decode to at most 3 bytes, and 3 spare bytes cover a partial last group,
    // e.g. 8 characters get a 9-byte buffer.
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          &end, kBase64Variant) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

}  // namespace

std::optional<std::string> ProtectPassword(std::string_view plain) {
    if (plain.empty()) return std::string();
    if (!SodiumReady()) return std::nullopt;
    const std::optional<SecretKey> key = SecretKey::LoadOrCreate();
    if (!key) return std::nullopt;

    // Layout is nonce, then MAC and ciphertext, e.g. an 8-character password gives 24+16+8 = 48
    // bytes, 64 Base64 characters.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                      plain.size());
    unsigned char* nonce = sealed.data();
    // A new random nonce each call makes equal passwords seal to different text.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          key->Bytes());
    return std::string(kProtectedPrefix) + ToBase64(sealed);
}

std::optional<std::string> ProtectPassword(std::string_view plain, std::string_view previous) {
    if (!plain.empty() && previous.starts_with(kProtectedPrefix) &&
        UnprotectPassword(previous) == plain) {
        return std::string(previous);
    }
    return ProtectPassword(plain);
}

std::string UnprotectPassword(std::string_view stored) {
    if (!stored.starts_with(kProtectedPrefix)) return std::string(stored);
    stored.remove_prefix(kProtectedPrefix.size());

    const std::optional<std::vector<unsigned char>> sealed = FromBase64(stored);
    constexpr std::size_t kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Checking the size first keeps the overhead subtraction below from wrapping around.
    if (!sealed || sealed->size() < kOverhead || !SodiumReady()) return {};
    const std::optional<SecretKey> key = SecretKey::LoadExisting();
    if (!key) return {};

    const unsigned char* nonce = sealed->data();
    std::string plain(sealed->size() - kOverhead, '\0');
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
            sealed->size() - crypto_secretbox_NONCEBYTES, nonce, key->Bytes()) != 0) {
        return {};
    }
    return plain;
}

}  // namespace settings
