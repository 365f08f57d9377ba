/*
 * Checks that service::EventLines keeps only the newest lines, up to its capacity, in the order
 * they were added, including the edge capacities of one and zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/EventLines.h"

namespace {

struct EventLinesCase {
    const char* name;
    std::size_t capacity;
    std::vector<std::string> added;
    std::vector<std::string> kept;
};

TEST(EventLines, KeepsTheNewestLinesOldestFirst) {
    const EventLinesCase kCases[] = {
        {"none yet", 3, {}, {}},
        {"below the capacity", 3, {"a", "b"}, {"a", "b"}},
        {"at the capacity", 3, {"a", "b", "c"}, {"a", "b", "c"}},
        {"the oldest go first", 3, {"a", "b", "c", "d", "e"}, {"c", "d", "e"}},
        {"a capacity of one", 1, {"a", "b"}, {"b"}},
        {"a capacity of zero keeps nothing", 0, {"a"}, {}},
    };
    for (const EventLinesCase& c : kCases) {
        SCOPED_TRACE(c.name);
        service::EventLines lines(c.capacity);
        // Each case fills a fresh object, so nothing carries over between cases; for example,
        // capacity 3 with a to e added keeps c, d, e.
        for (const std::string& line : c.added) lines.Add(line);
        EXPECT_EQ(lines.Lines(), c.kept);
    }
}

}  // namespace
