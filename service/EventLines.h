#pragma once
// The newest lines the service has printed, at most a fixed number, oldest first: what the
// web console shows as the station's events. Not synchronised; its owner locks.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace service {

class EventLines {
  public:
    explicit EventLines(std::size_t capacity) : m_capacity(capacity) {}

    // Adds a line; the oldest goes when the capacity is reached.
    void Add(std::string line);
    std::vector<std::string> Lines() const { return {m_lines.begin(), m_lines.end()}; }

  private:
    std::size_t m_capacity;
    std::deque<std::string> m_lines;
};

}  // namespace service
