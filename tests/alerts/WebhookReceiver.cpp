/*
 * Runs a minimal HTTP endpoint on its own thread. Serve accepts one connection at a time, reads
 * the head up to the blank line and then Content-Length bytes of body, and stores the post under
 * m_mutex. It then signals m_changed so WaitFor can wake, and answers or, for status 0, keeps the
 * connection open unanswered.
 */
#include "tests/alerts/WebhookReceiver.h"

#include <cstdlib>

namespace alertstest {

// m_thread is declared last, so the listener, mutex and status are all constructed before Serve
// starts using them.
WebhookReceiver::WebhookReceiver(int status) : m_status(status), m_thread([this] { Serve(); }) {}

// Serve sees m_stop only between accepts, at most 50 ms apart, or after a pending read ends.
WebhookReceiver::~WebhookReceiver() {
    m_stop = true;
    m_thread.join();
}

std::vector<ReceivedPost> WebhookReceiver::WaitFor(std::size_t count,
                                                   std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] { return m_posts.size() >= count; });
    return m_posts;
}

std::vector<ReceivedPost> WebhookReceiver::Posts() {
    std::lock_guard lock(m_mutex);
    return m_posts;
}

void WebhookReceiver::Serve() {
    while (!m_stop) {
        std::optional<nettest::RawPeer> peer = m_listener.Accept(std::chrono::milliseconds(50));
        if (!peer) continue;
        ReceivedPost post;
        // The head is read one byte at a time so that no body bytes are consumed past the blank
        // line.
        while (post.head.find("\r\n\r\n") == std::string::npos) {
            const std::string more = peer->Read(1, std::chrono::milliseconds(2000));
            if (more.empty()) break;
            post.head += more;
        }
        if (post.head.find("\r\n\r\n") == std::string::npos) continue;  // no request came
        const std::size_t length = post.head.find("Content-Length: ");
        // 16 is the length of "Content-Length: ", so strtoul reads the number right after it; a
        // head without that exact spelling gives a body length of 0.
        const std::size_t want = length == std::string::npos
                                     ? 0
                                     : std::strtoul(post.head.c_str() + length + 16, nullptr, 10);
        post.body = peer->Read(want, std::chrono::milliseconds(2000));
        {
            std::lock_guard lock(m_mutex);
            m_posts.push_back(post);
        }
        m_changed.notify_all();
        // Held connections stay open until the receiver is destroyed, which makes the sender's
        // request time out.
        if (m_status == 0) {
            m_held.push_back(std::move(*peer));
            continue;
        }
        peer->SendAll("HTTP/1.1 " + std::to_string(m_status) +
                      " X\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    }
}

}  // namespace alertstest
