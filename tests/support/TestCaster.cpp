#include "tests/support/TestCaster.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace testsupport {

struct TestCaster::Session {
    platform::UniqueFd fd;
    std::string request;
    bool requestDone = false;
    bool reading = true;
    std::string data;
    std::string raw;
    bool chunked = false;
    common::ChunkedDecoder decoder;

    void TakeBody(std::string_view bytes) {
        raw.append(bytes);
        if (!chunked) {
            data.append(bytes);
            return;
        }
        decoder.Feed(bytes, data);
    }
};

namespace {

bool IsChunkedUpload(const std::string& request) {
    std::string lower = request;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("\r\ntransfer-encoding: chunked\r\n") != std::string::npos;
}

}  // namespace

TestCaster::TestCaster(Policy policy, Options options)
    : m_policy(std::move(policy)),
      m_options(options),
      m_listen(::socket(options.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!m_listen.Valid() || !m_wake.Valid()) throw std::runtime_error("test caster: socket");
    if (m_options.receiveBuffer > 0) {
        // Set before listen, so that accepted connections start with the small window.
        ::setsockopt(m_listen.Get(), SOL_SOCKET, SO_RCVBUF, &m_options.receiveBuffer,
                     sizeof m_options.receiveBuffer);
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (m_options.ipv6) {
        // IPv6 alone, so that an IPv4 caster may hold the same port number beside it.
        const int on = 1;
        ::setsockopt(m_listen.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        v6.sin6_port = htons(static_cast<std::uint16_t>(m_options.port));
        length = sizeof v6;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        v4.sin_port = htons(static_cast<std::uint16_t>(m_options.port));
        length = sizeof v4;
    }
    if (::bind(m_listen.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listen.Get(), 8) != 0 ||
        ::getsockname(m_listen.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("test caster: listen");
    }
    // The port stands at the same place in both families' addresses.
    m_port = ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
    m_thread = std::thread([this] { Run(); });
}

TestCaster::~TestCaster() {
    m_stop = true;
    Wake();
    m_thread.join();
}

void TestCaster::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake.Get(), &one, sizeof one);
}

void TestCaster::CloseAll() {
    m_closeAll = true;
    Wake();
}

void TestCaster::ResumeReading() {
    m_resume = true;
    Wake();
}

std::size_t TestCaster::Sessions() const {
    std::lock_guard lock(m_mutex);
    return m_sessions.size();
}

std::string TestCaster::Request(std::size_t session) const {
    std::lock_guard lock(m_mutex);
    return session < m_sessions.size() ? m_sessions[session]->request : std::string();
}

std::string TestCaster::RawData(std::size_t session) const {
    std::lock_guard lock(m_mutex);
    return session < m_sessions.size() ? m_sessions[session]->raw : std::string();
}

bool TestCaster::StreamEnded(std::size_t session) const {
    std::lock_guard lock(m_mutex);
    return session < m_sessions.size() &&
           m_sessions[session]->decoder.GetState() == common::ChunkedDecoder::State::kDone;
}

bool TestCaster::FramingBroken(std::size_t session) const {
    std::lock_guard lock(m_mutex);
    return session < m_sessions.size() &&
           m_sessions[session]->decoder.GetState() == common::ChunkedDecoder::State::kError;
}

std::string TestCaster::Data(std::size_t session) const {
    std::lock_guard lock(m_mutex);
    return session < m_sessions.size() ? m_sessions[session]->data : std::string();
}

std::size_t TestCaster::DataSize(std::size_t session) const {
    std::lock_guard lock(m_mutex);
    return session < m_sessions.size() ? m_sessions[session]->data.size() : 0;
}

void TestCaster::Run() {
    while (!m_stop) {
        std::vector<pollfd> fds = {{m_wake.Get(), POLLIN, 0}, {m_listen.Get(), POLLIN, 0}};
        std::vector<Session*> polled;
        {
            std::lock_guard lock(m_mutex);
            for (auto& session : m_sessions) {
                if (!session->fd.Valid() || !session->reading) continue;
                fds.push_back({session->fd.Get(), POLLIN, 0});
                polled.push_back(session.get());
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds[0].revents) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wake.Get(), &count, sizeof count);
            std::lock_guard lock(m_mutex);
            for (auto& session : m_sessions) {
                if (m_closeAll) session->fd.Reset();
                if (m_resume) session->reading = true;
            }
            m_closeAll = m_resume = false;
            continue;  // the set of descriptors may have changed
        }
        if (fds[1].revents) Accept();
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if (fds[i + 2].revents) Serve(*polled[i]);
        }
    }
}

void TestCaster::Accept() {
    auto session = std::make_unique<Session>();
    session->fd.Reset(::accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!session->fd.Valid()) return;
    std::lock_guard lock(m_mutex);
    m_sessions.push_back(std::move(session));
}

void TestCaster::Serve(Session& session) {
    std::string buffer(m_options.readBytes, '\0');
    const ssize_t n = ::recv(session.fd.Get(), buffer.data(), buffer.size(), 0);
    if (m_options.readPause.count() > 0) std::this_thread::sleep_for(m_options.readPause);
    std::lock_guard lock(m_mutex);
    if (n <= 0) {
        session.fd.Reset();
        return;
    }
    buffer.resize(static_cast<std::size_t>(n));
    if (session.requestDone) {
        session.TakeBody(buffer);
        return;
    }
    session.request += buffer;
    const std::size_t end = session.request.find("\r\n\r\n");
    if (end == std::string::npos) return;
    const std::string body = session.request.substr(end + 4);
    session.request.resize(end + 4);
    session.requestDone = true;
    session.chunked = IsChunkedUpload(session.request);
    session.TakeBody(body);
    const Reply reply = m_policy(session.request);
    if (!reply.answer.empty()) {
        // A few bytes into an idle socket: the write completes at once.
        [[maybe_unused]] const ssize_t w =
            ::send(session.fd.Get(), reply.answer.data(), reply.answer.size(), MSG_NOSIGNAL);
    }
    if (reply.close) session.fd.Reset();
    if (reply.stopReading) session.reading = false;
}

TestCaster::Policy TestCaster::Answer(std::string answer) {
    return [answer](const std::string&) { return Reply{answer, false, false}; };
}

TestCaster::Policy TestCaster::Refuse(std::string answer) {
    return [answer](const std::string&) { return Reply{answer, true, false}; };
}

TestCaster::Policy TestCaster::Ntrip2(std::string basicCredentials) {
    return [basicCredentials](const std::string& request) {
        const bool authorized = request.starts_with("POST /") &&
                                request.find("\r\nAuthorization: Basic " + basicCredentials +
                                             "\r\n") != std::string::npos;
        if (authorized) return Reply{"HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\n\r\n"};
        return Reply{"HTTP/1.1 401 Unauthorized\r\nNtrip-Version: Ntrip/2.0\r\n\r\n", true};
    };
}

TestCaster::Policy TestCaster::Stall(std::string answer) {
    return [answer](const std::string&) { return Reply{answer, false, true}; };
}

}  // namespace testsupport
