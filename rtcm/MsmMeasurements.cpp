#include "rtcm/MsmMeasurements.h"

#include <bit>

#include "rtcm/BitReader.h"

namespace rtcm {

namespace {

constexpr double kRangeMs = 299792458.0 * 0.001;  // metres in one light-millisecond

double Pow2(int exponent) {
    return exponent >= 0 ? double(1ull << exponent) : 1.0 / double(1ull << -exponent);
}

struct SatelliteData {
    std::optional<double> roughRange;  // metres
    std::optional<double> roughRate;   // metres per second
    std::optional<int> extended;
};

}  // namespace

std::optional<MsmMeasurements> DecodeMsm(Payload payload) {
    const int kind = MsmKind(MessageNumber(payload));
    if (kind == 0) return std::nullopt;
    const auto header = DecodeObservationHeader(payload);
    if (!header) return std::nullopt;

    BitReader bits(payload.data(), payload.size());
    // Message number 12, station 12, epoch 30, multiple message 1, then 18 more bits, the
    // satellite and signal masks: the header decoder has checked them.
    bits.Skip(12 + 12 + 30 + 1 + 18 + 64 + 32);
    std::vector<int> satellites;
    for (int i = 0; i < 64; ++i) {
        if (header->satelliteMask & (std::uint64_t{1} << (63 - i))) satellites.push_back(i + 1);
    }
    std::vector<int> signals;
    for (int i = 0; i < 32; ++i) {
        if (header->signalMask & (std::uint32_t{1} << (31 - i))) signals.push_back(i + 1);
    }
    MsmMeasurements msm{*header, {}};
    msm.cells.reserve(static_cast<std::size_t>(header->cells));
    std::vector<std::size_t> cellSatellite;
    for (std::size_t s = 0; s < satellites.size(); ++s) {
        for (const int signal : signals) {
            if (bits.Unsigned(1)) {
                MsmCell cell;
                cell.satellite = satellites[s];
                cell.signalId = signal;
                msm.cells.push_back(cell);
                cellSatellite.push_back(s);
            }
        }
    }

    // Satellite data, each field for every satellite in turn.
    std::vector<SatelliteData> sat(satellites.size());
    const bool extended = kind == 5 || kind == 7;
    if (kind >= 4) {
        for (auto& d : sat) {
            const auto whole = bits.Unsigned(8);
            if (whole != 255) d.roughRange = double(whole) * kRangeMs;
        }
    }
    if (extended) {
        for (auto& d : sat) d.extended = static_cast<int>(bits.Unsigned(4));
    }
    for (auto& d : sat) {
        const auto fraction = bits.Unsigned(10);
        if (kind >= 4) {
            if (d.roughRange) *d.roughRange += double(fraction) * Pow2(-10) * kRangeMs;
        } else {
            d.roughRange = double(fraction) * Pow2(-10) * kRangeMs;
        }
    }
    if (extended) {
        for (auto& d : sat) {
            const auto rate = bits.Signed(14);
            if (rate != -8192) d.roughRate = double(rate);
        }
    }

    // Signal data, each field for every cell in turn.
    const bool fine = kind == 6 || kind == 7;
    const bool hasRange = kind != 2;
    const bool hasPhase = kind >= 2;
    const auto field = [&](unsigned width, double scale, std::optional<double> MsmCell::*member,
                           bool withRough) {
        const std::int64_t invalid = -(std::int64_t{1} << (width - 1));
        for (std::size_t c = 0; c < msm.cells.size(); ++c) {
            const auto value = bits.Signed(width);
            const auto& rough = sat[cellSatellite[c]].roughRange;
            if (value == invalid || (withRough && !rough)) continue;
            msm.cells[c].*member = double(value) * scale + (withRough ? *rough : 0.0);
        }
    };
    if (hasRange) {
        field(fine ? 20 : 15, (fine ? Pow2(-29) : Pow2(-24)) * kRangeMs, &MsmCell::pseudorange,
              true);
    }
    if (hasPhase) {
        field(fine ? 24 : 22, (fine ? Pow2(-31) : Pow2(-29)) * kRangeMs, &MsmCell::phaseRange,
              true);
        for (auto& cell : msm.cells) cell.lockTime = static_cast<int>(bits.Unsigned(fine ? 10 : 4));
        for (auto& cell : msm.cells) cell.halfCycleAmbiguity = bits.Unsigned(1) != 0;
    }
    if (kind >= 4) {
        for (auto& cell : msm.cells) {
            const auto cnr = bits.Unsigned(fine ? 10 : 6);
            if (cnr != 0) cell.cnr = double(cnr) * (fine ? Pow2(-4) : 1.0);
        }
    }
    if (extended) {
        for (std::size_t c = 0; c < msm.cells.size(); ++c) {
            const auto rate = bits.Signed(15);
            const auto& rough = sat[cellSatellite[c]].roughRate;
            if (rate == -16384 || !rough) continue;
            msm.cells[c].phaseRangeRate = *rough + double(rate) * 0.0001;
        }
    }
    if (header->gnss == Gnss::kGlonass) {
        for (std::size_t c = 0; c < msm.cells.size(); ++c) {
            const auto& ext = sat[cellSatellite[c]].extended;
            if (ext && *ext <= 13) msm.cells[c].glonassChannel = *ext - 7;
        }
    }
    if (bits.Overrun()) return std::nullopt;
    return msm;
}

}  // namespace rtcm
