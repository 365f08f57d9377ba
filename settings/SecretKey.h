#pragma once
// The per-user key that seals the passwords in the settings file: 32 random bytes in
// $XDG_CONFIG_HOME/stelvane/secret.key (mode 0600, folder 0700). Holds the key in memory and
// wipes it when it goes. Any thread; the file is created race-free, so two programs starting
// together end up with the same key.
#include <sodium.h>

#include <array>
#include <optional>
#include <string>

namespace settings {

class SecretKey {
  public:
    static constexpr std::size_t kSize = crypto_secretbox_KEYBYTES;

    // The user's key, made and stored on first use. Empty when it can neither be read nor
    // created (no writable configuration folder, a key file that cannot be read).
    static std::optional<SecretKey> LoadOrCreate();

    // The user's key when one exists; never creates one.
    static std::optional<SecretKey> LoadExisting();

    // Where the key lives for the current user.
    static std::string FilePath();

    SecretKey(const SecretKey& other) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    SecretKey(SecretKey&& other) noexcept;
    SecretKey& operator=(SecretKey&&) = delete;
    ~SecretKey();

    const unsigned char* Bytes() const { return m_bytes.data(); }

  private:
    SecretKey() = default;

    std::array<unsigned char, kSize> m_bytes{};
};

}  // namespace settings
