#include "web/SessionStore.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>

namespace web {

namespace {

constexpr int kBase64Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

std::string Base64(const unsigned char* bytes, std::size_t size) {
    std::string text(sodium_base64_ENCODED_LEN(size, kBase64Variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, kBase64Variant);
    text.resize(text.size() - 1);  // the encoder's terminating zero
    return text;
}

// Sessions are looked up by a digest of the token: the time a lookup takes then tells a
// client nothing about the tokens that are stored.
std::string Key(std::string_view token) {
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace

std::string RandomToken() {
    // Without a working random source there is no safe session to give.
    if (sodium_init() < 0) std::abort();
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return Base64(bytes, sizeof bytes);
}

SessionStore::SessionStore(Clock clock) : m_clock(std::move(clock)) {}

const SessionStore::Session& SessionStore::Open(const std::string& user) {
    if (m_sessions.size() >= kMaxSessions) {
        const auto oldest = std::min_element(
            m_sessions.begin(), m_sessions.end(),
            [](const auto& a, const auto& b) { return a.second.expires < b.second.expires; });
        m_sessions.erase(oldest);
    }
    Session session{RandomToken(), RandomToken(), user, m_clock() + kLifetime};
    std::string key = Key(session.token);
    return m_sessions.insert_or_assign(std::move(key), std::move(session)).first->second;
}

const SessionStore::Session* SessionStore::Find(std::string_view token) {
    const auto found = m_sessions.find(Key(token));
    if (found == m_sessions.end()) return nullptr;
    if (m_clock() >= found->second.expires) {
        m_sessions.erase(found);
        return nullptr;
    }
    return &found->second;
}

void SessionStore::Close(std::string_view token) {
    m_sessions.erase(Key(token));
}

bool SessionStore::CsrfMatches(const Session& session, std::string_view csrf) {
    return csrf.size() == session.csrf.size() &&
           sodium_memcmp(csrf.data(), session.csrf.data(), csrf.size()) == 0;
}

}  // namespace web
