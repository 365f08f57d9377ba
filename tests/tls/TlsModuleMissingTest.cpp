// A TLS link when the TLS module cannot be loaded: the session is refused with the program's
// own text and the loader's reason. An executable of its own, as the module is looked for
// once per process.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

#include "platform/TlsModuleLoader.h"
#include "platform/TlsSession.h"
#include "platform/UniqueFd.h"

namespace {

using platform::TlsFailure;

TEST(TlsModule, MissingModuleFailsTheLinkAndSaysWhy) {
    const std::string missing = "/nonexistent/libstelvane-tls.so";
    platform::testing::UseTlsModuleFile(missing);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    const platform::UniqueFd ours(fds[0]), theirs(fds[1]);

    TlsFailure failure = TlsFailure::kNone;
    EXPECT_EQ(platform::TlsSession::Create(ours.Get(), "localhost", {}, &failure), nullptr);
    EXPECT_EQ(failure, TlsFailure::kModule);
    EXPECT_EQ(platform::LoadTlsModule(), nullptr);
    const std::string text = platform::TlsFailureText(failure);
    EXPECT_TRUE(text.starts_with("TLS模块无法加载 (")) << text;
    EXPECT_NE(text.find(missing), std::string::npos) << "the reason names the file: " << text;
}

}  // namespace
