#include "app/OutputShaping.h"

namespace app {

void OutputShaping::Configure(const rtcm::ShapingOptions& options) {
    m_shaper.reset();
    if (options.Active()) m_shaper.emplace(options);
}

void OutputShaping::Reset() {
    if (m_shaper) m_shaper->Reset();
}

std::span<const BYTE> OutputShaping::Apply(const BYTE* data, std::size_t length,
                                           std::chrono::steady_clock::time_point now) {
    if (!m_shaper) return {data, length};
    m_out.clear();
    m_shaper->Shape({data, length}, now, m_out);
    return {reinterpret_cast<const BYTE*>(m_out.data()), m_out.size()};
}

}  // namespace app
