// The console password's Argon2id string: what counts as one, and what matches it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/PasswordHash.h"

namespace {

// HashPassword is salted afresh on each call, so two hashes of the same text differ and a plain
// string comparison cannot tell a right password from a wrong one; PasswordMatchesHash is the only
// check.
TEST(PasswordHash, OnlyTheHashedPasswordMatches) {
    const std::string hash = settings::HashPassword("基准站 pw").value();
    ASSERT_TRUE(hash.starts_with(settings::kPasswordHashPrefix)) << hash;
    EXPECT_NE(settings::HashPassword("基准站 pw"), hash) << "a fresh salt each time";

    struct Case {
        const char* name;
        std::string stored;
        std::string typed;
        bool matches;
    };
    // Every case except the first must fail. The last case replaces the first ten characters of a
    // real hash with an argon2i tag and keeps the rest.
    const std::vector<Case> cases = {
        {"the password", hash, "基准站 pw", true},
        {"a trailing space", hash, "基准站 pw ", false},
        {"empty typed", hash, "", false},
        {"nothing stored", "", "", false},
        {"a password stored in the clear", "基准站 pw", "基准站 pw", false},
        {"a damaged hash", hash.substr(0, hash.size() - 4), "基准站 pw", false},
        {"another algorithm's string", "$argon2i$" + hash.substr(10), "基准站 pw", false},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags any failure below with the case name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings::PasswordMatchesHash(c.stored, c.typed), c.matches);
    }
}

}  // namespace
