#pragma once
// A webhook's far end on 127.0.0.1: takes each POST, keeps it, and answers with the status
// it is told, or never answers (a receiver that hangs). Its thread starts with it and is
// joined when it goes.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/channels_net/LoopbackPeer.h"

namespace alertstest {

struct ReceivedPost {
    std::string head;  // request line and headers
    std::string body;
};

class WebhookReceiver {
  public:
    // status 0: never answer.
    explicit WebhookReceiver(int status);
    ~WebhookReceiver();

    unsigned Port() const { return m_listener.Port(); }
    std::string Url() const {
        return "http://127.0.0.1:" + std::to_string(m_listener.Port()) + "/hook";
    }
    // Waits, bounded, until count posts came; all of them so far.
    std::vector<ReceivedPost> WaitFor(std::size_t count,
                                      std::chrono::milliseconds timeout = nettest::kEventTimeout);
    std::vector<ReceivedPost> Posts();

  private:
    void Serve();

    int m_status;
    nettest::RawListener m_listener;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ReceivedPost> m_posts;
    std::vector<nettest::RawPeer> m_held;  // connections never answered
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace alertstest
