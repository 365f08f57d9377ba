#include "controls/SystemMetrics.h"

#include <map>

namespace platform {

namespace {
std::map<int, int>& Metrics() {
    // A menu check mark at 96 dots per inch; the window replaces it from its font.
    static std::map<int, int> metrics{{SM_CYMENUCHECK, 15}};
    return metrics;
}
}  // namespace

int GetSystemMetrics(int index) {
    const auto it = Metrics().find(index);
    return it == Metrics().end() ? 0 : it->second;
}

void SetSystemMetrics(int index, int value) {
    Metrics()[index] = value;
}

}  // namespace platform
