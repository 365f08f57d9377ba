/*
 * Keeps, for each address, at most the last kFreeFailures failure times, oldest first; Wait reads
 * them, Failed adds one, Succeeded forgets the address, and MakeRoom holds the count of addresses
 * below kMaxAddresses.
 */
#include "web/LoginThrottle.h"

#include <algorithm>

namespace web {

std::chrono::milliseconds LoginThrottle::Wait(const std::string& peer, TimePoint now) const {
    const auto found = m_failures.find(peer);
    if (found == m_failures.end() || found->second.size() < kFreeFailures) return {};
    const std::deque<TimePoint>& failures = found->second;
    if (now - failures.front() >= kWindow) return {};  // not that many within the window
    // With failures at 0, 10, 20, 30 and 40 s and now at 40.3 s, the oldest is within the window,
    // so the wait is 0.7 s, returned as 700 ms.
    const auto left = failures.back() + kDelay - now;
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(left));
}

void LoginThrottle::Failed(const std::string& peer, TimePoint now) {
    if (!m_failures.contains(peer)) MakeRoom(now);
    std::deque<TimePoint>& failures = m_failures[peer];
    failures.push_back(now);
    // Only the last kFreeFailures tell whether that many fell within the window.
    if (failures.size() > kFreeFailures) failures.pop_front();
}

void LoginThrottle::Succeeded(const std::string& peer) {
    m_failures.erase(peer);
}

void LoginThrottle::MakeRoom(TimePoint now) {
    if (m_failures.size() < kMaxAddresses) return;
    // Addresses whose last failure has left the window go first; when none has, the one with the
    // oldest last failure is dropped.
    std::erase_if(m_failures,
                  [&](const auto& entry) { return now - entry.second.back() >= kWindow; });
    if (m_failures.size() < kMaxAddresses) return;
    const auto oldest = std::min_element(
        m_failures.begin(), m_failures.end(),
        [](const auto& a, const auto& b) { return a.second.back() < b.second.back(); });
    m_failures.erase(oldest);
}

}  // namespace web
