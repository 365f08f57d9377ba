/*
 * Tests ProtectPassword and UnprotectPassword, which seal a password into text beginning with
 * kProtectedPrefix using a secret key kept in a file under the user's configuration home. The
 * fixture points that home at a temporary folder through UserConfigSandbox, so the key is created
 * there, and calling Use on the sandbox stands for another user. The tests check round trips, a
 * fresh nonce per sealing, the key file's size and permissions, what UnprotectPassword returns for
 * plain, damaged or foreign values, and how sealing behaves when the key cannot be made or is
 * damaged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/PasswordProtection.h"
#include "settings/SecretKey.h"
#include "tests/settings/UserConfigSandbox.h"
#include "tests/support/TempDir.h"

namespace {

using settings::kProtectedPrefix;
using settings::ProtectPassword;
using settings::UnprotectPassword;
using testsupport::TempDir;

class PasswordProtection : public ::testing::Test {
  protected:
    std::filesystem::path ConfigHome() const { return m_home.Path() / "config"; }
    // The path where the tests expect the key: stelvane/secret.key below the sandboxed
    // configuration home.
    std::filesystem::path KeyFile() const { return ConfigHome() / "stelvane" / "secret.key"; }

    TempDir m_home;
    // Members are built in declaration order, and ConfigHome() reads m_home, so m_home must stay
    // declared above m_sandbox.
    testsupport::UserConfigSandbox m_sandbox{ConfigHome().string()};
};

unsigned PermissionBits(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Keeps the permission bits (rwx plus setuid, setgid and sticky) and drops the file-type bits,
    // so the result compares directly with 0600 or 0700.
    return st.st_mode & 07777;
}

TEST_F(PasswordProtection, SealsWithAPrivateKeyAndOpensAgain) {
    const std::vector<std::string> passwords = {"rover-secret", "pa$$ w0rd&<>\"'", "基准站密码",
                                                std::string(300, 'p')};
    for (const std::string& password : passwords) {
        SCOPED_TRACE(password);
        const std::optional<std::string> sealed = ProtectPassword(password);
        ASSERT_TRUE(sealed);
        EXPECT_TRUE(sealed->starts_with(kProtectedPrefix));
        // The sealed text must not contain the password verbatim, not even the 300-character one.
        EXPECT_EQ(sealed->find(password), std::string::npos);
        EXPECT_NE(ProtectPassword(password), sealed) << "every sealing takes a fresh nonce";
        EXPECT_EQ(UnprotectPassword(*sealed), password);
    }
    // The key is created on the first sealing. It must be exactly kSize bytes, with the file at
    // 0600 and its folder at 0700.
    EXPECT_EQ(std::filesystem::file_size(KeyFile()), settings::SecretKey::kSize);
    EXPECT_EQ(PermissionBits(KeyFile()), 0600u);
    EXPECT_EQ(PermissionBits(KeyFile().parent_path()), 0700u);
}

TEST_F(PasswordProtection, AnEmptyPasswordNeedsNoKey) {
    EXPECT_EQ(ProtectPassword(""), std::string());
    // An empty password seals to an empty string without touching the key, so no key file appears.
    EXPECT_FALSE(std::filesystem::exists(KeyFile()));
}

TEST_F(PasswordProtection, WhatCannotBeOpenedReadsAsEmpty) {
    const std::string sealed = *ProtectPassword("secret");
    std::string tampered = sealed;
    // Changes one character near the end, writing 'B' if it is already 'A', so the value always
    // differs from what was sealed.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';

    struct Case {
        const char* name;
        std::string stored;
        std::string read;
    };
    // Only text that starts with the full "enc1:" prefix is treated as sealed. Anything else,
    // including the bare "enc1", comes back unchanged as a hand-written plain password. Sealed
    // text that cannot be opened reads as empty, never as garbage.
    const std::vector<Case> cases = {
        {"plain value from a hand-written file", "secret", "secret"},
        {"plain value that only resembles the prefix", "enc1", "enc1"},
        {"prefix alone", "enc1:", ""},
        {"not Base64", "enc1:***", ""},
        {"too short to hold a nonce", "enc1:AAAA", ""},
        {"altered ciphertext", tampered, ""},
        {"sealed value", sealed, "secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnprotectPassword(c.stored), c.read);
    }
}

TEST_F(PasswordProtection, AnotherUsersKeyOpensNothing) {
    const std::string sealed = *ProtectPassword("secret");
    TempDir otherHome;
    // The fresh home holds no key, so the first check covers a missing key.
    m_sandbox.Use(otherHome.Str());
    EXPECT_EQ(UnprotectPassword(sealed), "") << "no key at all";
    // This call creates a key in the new home, so the next check is against a different key rather
    // than a missing one.
    ASSERT_TRUE(ProtectPassword("mine"));  // the other user now has a key of their own
    EXPECT_EQ(UnprotectPassword(sealed), "") << "a different key";
}

TEST_F(PasswordProtection, NoKeyNoSealing) {
    // A configuration home that is a file: the key folder cannot be made, even by root.
    testsupport::WriteFile(ConfigHome(), "not a folder");
    // Without a key ProtectPassword returns nullopt instead of giving back the password in the
    // clear.
    EXPECT_EQ(ProtectPassword("secret"), std::nullopt);
}

TEST_F(PasswordProtection, ADamagedKeyIsReplaced) {
    std::filesystem::create_directories(KeyFile().parent_path());
    // A key file of the wrong length is replaced by a new key of kSize bytes, and sealing then
    // works with it.
    testsupport::WriteFile(KeyFile(), "short");
    const std::optional<std::string> sealed = ProtectPassword("secret");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(std::filesystem::file_size(KeyFile()), settings::SecretKey::kSize);
    EXPECT_EQ(UnprotectPassword(*sealed), "secret");
}

}  // namespace
