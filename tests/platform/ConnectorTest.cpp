// The connect routine against listeners on 127.0.0.1 and ::1, with the name lookups answered
// by the test (the resolver hook) so that every mix of families and answers is at hand.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Connector.h"
#include "platform/UniqueFd.h"

using namespace std::chrono_literals;
using platform::ConnectStatus;
using platform::SocketAddress;

namespace {

enum class Kind { kAnswers, kRefuses, kSilent };

// One test address: a listener that answers, a bound port that refuses, or a listener whose
// one-place accept queue is taken, so that a further connect is never answered.
class Endpoint {
  public:
    Endpoint(Kind kind, bool ipv6) : m_fd(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0)) {
        sockaddr_storage address{};
        socklen_t length = 0;
        if (ipv6) {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
            v6.sin6_family = AF_INET6;
            v6.sin6_addr = in6addr_loopback;
            length = sizeof v6;
        } else {
            auto& v4 = reinterpret_cast<sockaddr_in&>(address);
            v4.sin_family = AF_INET;
            v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof v4;
        }
        ::bind(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), length);
        if (kind != Kind::kRefuses) ::listen(m_fd.Get(), kind == Kind::kSilent ? 0 : 8);
        ::getsockname(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        m_address = *SocketAddress::From(reinterpret_cast<sockaddr*>(&address), length);
        if (kind == Kind::kSilent) {
            m_filler.Reset(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0));
            ::connect(m_filler.Get(), m_address.Get(), m_address.Size());
        }
    }
    const SocketAddress& Address() const { return m_address; }

  private:
    platform::UniqueFd m_fd, m_filler;
    SocketAddress m_address = SocketAddress::Any(0);
};

class ConnectorTest : public ::testing::Test {
  protected:
    void TearDown() override { platform::SetResolverForTests({}); }

    // "caster.test" resolves to these addresses, in this order.
    void Resolve(std::vector<SocketAddress> addresses) {
        platform::SetResolverForTests([this, addresses](const std::string& host, unsigned short) {
            ++lookups;
            return host == "caster.test" ? addresses : std::vector<SocketAddress>{};
        });
    }

    int lookups = 0;
};

TEST_F(ConnectorTest, TriesEveryAddressUntilOneAnswers) {
    Endpoint v6Answers(Kind::kAnswers, true), v4Answers(Kind::kAnswers, false);
    Endpoint v6Refuses(Kind::kRefuses, true), v4Refuses(Kind::kRefuses, false);
    Endpoint v4Silent(Kind::kSilent, false);
    struct Case {
        const char* name;
        std::vector<const Endpoint*> addresses;
        ConnectStatus status;
        const Endpoint* reached;
    };
    const Case cases[] = {
        {"only IPv6", {&v6Answers}, ConnectStatus::kConnected, &v6Answers},
        {"only IPv4", {&v4Answers}, ConnectStatus::kConnected, &v4Answers},
        {"both, IPv6 first", {&v6Answers, &v4Answers}, ConnectStatus::kConnected, &v6Answers},
        {"both, IPv4 first", {&v4Answers, &v6Answers}, ConnectStatus::kConnected, &v4Answers},
        {"the first refuses", {&v6Refuses, &v4Answers}, ConnectStatus::kConnected, &v4Answers},
        {"the first never answers", {&v4Silent, &v6Answers}, ConnectStatus::kConnected, &v6Answers},
        {"two refuse, one is silent, one answers",
         {&v6Refuses, &v4Refuses, &v4Silent, &v6Answers},
         ConnectStatus::kConnected,
         &v6Answers},
        {"every address refuses", {&v6Refuses, &v4Refuses}, ConnectStatus::kFailed, nullptr},
        {"no address", {}, ConnectStatus::kLookupFailed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SocketAddress> addresses;
        for (const Endpoint* e : c.addresses) addresses.push_back(e->Address());
        Resolve(addresses);
        const auto start = std::chrono::steady_clock::now();
        const auto result = platform::ConnectToHost("caster.test", 2101, 5s);
        EXPECT_EQ(result.status, c.status);
        // A silent address costs its attempt delay, not the whole limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        if (c.reached == nullptr) {
            EXPECT_FALSE(result.fd.Valid());
            continue;
        }
        ASSERT_TRUE(result.fd.Valid());
        ASSERT_TRUE(result.address.has_value());
        EXPECT_EQ(result.address->Dotted(), c.reached->Address().Dotted());
        EXPECT_EQ(result.address->Port(), c.reached->Address().Port());
        const auto peer = SocketAddress::PeerOf(result.fd.Get());
        ASSERT_TRUE(peer.has_value());
        EXPECT_EQ(peer->Port(), c.reached->Address().Port());
    }
    EXPECT_EQ(lookups, static_cast<int>(std::size(cases)));
}

TEST_F(ConnectorTest, AnAddressThatNeverAnswersEndsAtTheLimit) {
    Endpoint silent(Kind::kSilent, false);
    Resolve({silent.Address()});
    const auto start = std::chrono::steady_clock::now();
    const auto result = platform::ConnectToHost("caster.test", 2101, 300ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.status, ConnectStatus::kTimedOut);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 2s);
}

TEST_F(ConnectorTest, LooksTheNameUpAtEveryCallSoAMovedCasterIsReached) {
    Endpoint before(Kind::kAnswers, false), after(Kind::kAnswers, true);
    Resolve({before.Address()});
    EXPECT_EQ(platform::ConnectToHost("caster.test", 2101, 5s).address->Dotted(), "127.0.0.1");
    Resolve({after.Address()});
    EXPECT_EQ(platform::ConnectToHost("caster.test", 2101, 5s).address->Dotted(), "::1");
}

TEST_F(ConnectorTest, CancelEndsTheWaitAtOnce) {
    Endpoint silent(Kind::kSilent, false);
    Resolve({silent.Address()});
    platform::UniqueFd cancel(::eventfd(1, EFD_CLOEXEC));  // already readable
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::ConnectToHost("caster.test", 2101, 5s, cancel.Get()).status,
              ConnectStatus::kCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(ConnectorTest, NumericAddressesNeedNoHook) {
    Endpoint v6(Kind::kAnswers, true), v4(Kind::kAnswers, false);
    EXPECT_EQ(platform::ConnectToHost("::1", v6.Address().Port(), 5s).status,
              ConnectStatus::kConnected);
    EXPECT_EQ(platform::ConnectToHost("127.0.0.1", v4.Address().Port(), 5s).status,
              ConnectStatus::kConnected);
    EXPECT_EQ(platform::ConnectToHost("", v4.Address().Port(), 5s).status,
              ConnectStatus::kLookupFailed);
}

TEST(InterleaveFamilies, FamiliesTakeTurnsFromTheResolversFirst) {
    const auto v4 = [](const char* text) { return *SocketAddress::Resolve(text, 1); };
    struct Case {
        const char* name;
        std::vector<SocketAddress> input;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"IPv6 first",
         {v4("2001:db8::1"), v4("2001:db8::2"), v4("2001:db8::3"), v4("192.0.2.1")},
         {"2001:db8::1", "192.0.2.1", "2001:db8::2", "2001:db8::3"}},
        {"IPv4 first",
         {v4("192.0.2.1"), v4("192.0.2.2"), v4("2001:db8::1"), v4("2001:db8::2")},
         {"192.0.2.1", "2001:db8::1", "192.0.2.2", "2001:db8::2"}},
        {"one family", {v4("192.0.2.2"), v4("192.0.2.1")}, {"192.0.2.2", "192.0.2.1"}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> order;
        for (const SocketAddress& a : platform::InterleaveFamilies(c.input)) {
            order.push_back(a.Dotted());
        }
        EXPECT_EQ(order, c.expected) << c.name;
    }
}

}  // namespace
