#pragma once
// CBytesPerSecondPlot: the stream view's plot of the bytes received in each second of the
// last ten minutes, drawn as a bar per second over a light grid. Owner-drawn static
// (SS_OWNERDRAW); the scale is the largest second shown, rounded up. Window thread only.
#include <array>
#include <cstdint>
#include <string>

#include "controls/Static.h"
#include "rtcm/ByteRateHistory.h"

namespace app {

class CBytesPerSecondPlot : public platform::CStatic {
  public:
    using Series = std::array<std::uint64_t, rtcm::ByteRateHistory::kSeconds>;

    // New values, oldest second first; the skin paints them again.
    void SetSeries(const Series& series);
    // The top of the scale for the values shown: 1, 2 or 5 times a power of ten.
    static std::uint64_t ScaleTop(const Series& series);

    void DrawItem(platform::DRAWITEMSTRUCT* item) override;

  private:
    Series m_series{};
};

}  // namespace app
