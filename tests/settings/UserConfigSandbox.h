#pragma once
// Points XDG_CONFIG_HOME at a folder of the test's own while it lives, so that no test reads
// or writes the real user's key; restores the old value when it goes.
#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

class UserConfigSandbox {
  public:
    explicit UserConfigSandbox(const std::string& configHome) {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_old = old;
        Use(configHome);
    }
    ~UserConfigSandbox() {
        if (m_old) {
            ::setenv("XDG_CONFIG_HOME", m_old->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    UserConfigSandbox(const UserConfigSandbox&) = delete;
    UserConfigSandbox& operator=(const UserConfigSandbox&) = delete;

    // Switches to another user's configuration, as if another account read the files.
    void Use(const std::string& configHome) { ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1); }

  private:
    std::optional<std::string> m_old;
};

}  // namespace testsupport
