#pragma once
// What the test process holds and spends, read from the kernel: open descriptors and the
// CPU time of all its threads. Any thread.
#include <chrono>
#include <cstddef>

namespace faulttest {

std::size_t OpenDescriptors();
std::chrono::milliseconds CpuTime();

}  // namespace faulttest
