/*
 * Appends lines to a deque and drops the oldest at capacity; a capacity of zero keeps none.
 */
#include "service/EventLines.h"

namespace service {

void EventLines::Add(std::string line) {
    if (m_capacity == 0) return;
    if (m_lines.size() == m_capacity) m_lines.pop_front();
    m_lines.push_back(std::move(line));
}

}  // namespace service
