#pragma once
// Passwords are kept in the settings file sealed with the user's secret key, as
// kProtectedPrefix followed by Base64 of nonce and ciphertext, so that a copied file does
// not give them away. Any thread.
#include <optional>
#include <string>
#include <string_view>

namespace settings {

inline constexpr std::string_view kProtectedPrefix = "enc1:";

// The protected text of a password; an empty password stays empty. Empty optional when the
// user's key can neither be read nor created: nothing must then be written in its place.
std::optional<std::string> ProtectPassword(std::string_view plain);

// The same, but previous (the value stored so far) is kept when it opens to plain with the
// user's key: saving unchanged settings then writes unchanged bytes, which the settings
// files use to skip the write altogether.
std::optional<std::string> ProtectPassword(std::string_view plain, std::string_view previous);

// The password a stored value stands for. A value without the prefix is the password itself
// (files written by hand); a protected value that cannot be opened (another user's key, a
// damaged value) gives an empty password, never its own text.
std::string UnprotectPassword(std::string_view stored);

}  // namespace settings
