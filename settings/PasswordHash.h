#pragma once
// The web console's password is kept only as a one-way Argon2id string ("$argon2id$...",
// salt and limits inside), so that neither the file nor the running program holds it in a
// form that could be shown again. Any thread; each hash or check takes tens of milliseconds
// and kPasswordHashMemory bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

inline constexpr std::string_view kPasswordHashPrefix = "$argon2id$";
inline constexpr std::size_t kPasswordHashMemory = 64u << 20;

// True when stored is a well-formed Argon2id string (as opposed to a password written in the
// clear by hand).
bool IsPasswordHash(std::string_view stored);

// The text to store for value: empty stays empty, a hash stays as it is, a password in the
// clear becomes its hash, or previous when previous is already that password's hash (so
// saving unchanged settings writes unchanged bytes). Empty optional when hashing failed.
std::optional<std::string> HashPassword(std::string_view value, std::string_view previous = {});

// True when typed is the password whose hash is stored. False for anything that is not a
// hash, an empty one included.
bool PasswordMatchesHash(std::string_view stored, std::string_view typed);

}  // namespace settings
