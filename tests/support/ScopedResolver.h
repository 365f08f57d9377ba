#pragma once
// Name lookups answered by the test for the life of this object: a map from a host name to
// its addresses ("::1", "127.0.0.1"), each on the port the caller asks for, in the given
// order. Set(...) changes the answer between attempts (a caster that moves). Thread-safe:
// the connect threads ask it.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Connector.h"

namespace testsupport {

class ScopedResolver {
  public:
    ScopedResolver() {
        platform::SetResolverForTests(
            [this](const std::string& host, unsigned short port) { return Lookup(host, port); });
    }
    ~ScopedResolver() { platform::SetResolverForTests({}); }
    ScopedResolver(const ScopedResolver&) = delete;
    ScopedResolver& operator=(const ScopedResolver&) = delete;

    void Set(const std::string& host, std::vector<std::string> numeric) {
        const std::lock_guard lock(m_mutex);
        m_names[host] = std::move(numeric);
    }
    int Lookups() const {
        const std::lock_guard lock(m_mutex);
        return m_lookups;
    }

  private:
    std::vector<platform::SocketAddress> Lookup(const std::string& host, unsigned short port) {
        const std::lock_guard lock(m_mutex);
        ++m_lookups;
        std::vector<platform::SocketAddress> found;
        const auto entry = m_names.find(host);
        const std::vector<std::string> numeric =
            entry != m_names.end() ? entry->second : std::vector<std::string>{host};
        for (const std::string& text : numeric) {
            // Numeric texts only, so the system resolver answers without a network.
            if (auto address = platform::SocketAddress::Resolve(text, port)) {
                found.push_back(*address);
            }
        }
        return found;
    }

    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<std::string>> m_names;
    int m_lookups = 0;
};

}  // namespace testsupport
