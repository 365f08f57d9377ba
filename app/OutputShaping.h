#pragma once
// What one output sends of each chunk: the chunk itself when the output has no shaping (no
// byte is parsed, nothing is copied), otherwise the chunk as its shaper makes it. Window
// thread only, like the outputs it serves.
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "common/WindowMessages.h"
#include "rtcm/Shaper.h"
#include "rtcm/ShapingOptions.h"

namespace app {

class OutputShaping {
  public:
    // Between runs only; options that set nothing make a pass-through.
    void Configure(const rtcm::ShapingOptions& options);
    // A new run: a partial frame and the schedule of the last run are forgotten.
    void Reset();
    bool Active() const { return m_shaper.has_value(); }

    // The bytes to send for a chunk that arrived at `now`; valid until the next call.
    std::span<const BYTE> Apply(const BYTE* data, std::size_t length,
                                std::chrono::steady_clock::time_point now);

  private:
    std::optional<rtcm::Shaper> m_shaper;
    std::string m_out;  // keeps its capacity from chunk to chunk
};

}  // namespace app
