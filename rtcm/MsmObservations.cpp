#include "rtcm/MsmObservations.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "rtcm/BitReader.h"
#include "rtcm/Gnss.h"

namespace rtcm {

namespace {

std::int32_t Scaled(std::int64_t value, unsigned width, int shift) {
    if (value == -(std::int64_t{1} << (width - 1))) return MsmObservations::kInvalid;
    return static_cast<std::int32_t>(value * (std::int64_t{1} << shift));
}

}  // namespace

std::uint32_t LockTimeOf4Bit(unsigned indicator) {
    return indicator == 0 ? 0 : std::uint32_t{1} << (indicator + 4);
}

unsigned LockIndicator4Bit(std::uint32_t milliseconds) {
    if (milliseconds < 32) return 0;
    const unsigned log2 = static_cast<unsigned>(std::bit_width(milliseconds)) - 1;
    return log2 - 4 > 15 ? 15 : log2 - 4;
}

std::uint32_t LockTimeOf10Bit(unsigned indicator) {
    if (indicator < 64) return indicator;
    if (indicator > 704) return LockTimeOf10Bit(704);  // reserved values: the longest
    const unsigned k = indicator / 32 - 1;
    return (indicator - 32 * k) << k;
}

std::optional<MsmObservations> DecodeMsmObservations(std::span<const std::uint8_t> payload) {
    MsmObservations m;
    if (!DecodeMsmObservations(payload, m)) return std::nullopt;
    return m;
}

bool ReadMsmHeader(std::span<const std::uint8_t> payload, BitReader& bits, ObservationHeader& h,
                   std::size_t& headerBits, int& kind) {
    const int number = MessageNumber(payload);
    kind = MsmKind(number);
    if (kind < 4) return false;
    h = {};
    // The header as DecodeObservationHeader reads it.
    h.messageNumber = number;
    h.gnss = *GnssOfMessage(number);
    bits.Skip(12);
    h.stationId = static_cast<int>(bits.Unsigned(12));
    if (h.gnss == Gnss::kGlonass) h.epoch.glonassDay = static_cast<int>(bits.Unsigned(3));
    h.epoch.milliseconds =
        static_cast<std::uint32_t>(bits.Unsigned(h.gnss == Gnss::kGlonass ? 27 : 30));
    h.moreFollow = bits.Unsigned(1) != 0;
    bits.Skip(18);  // issue of data station, reserved, clock steering, external clock, smoothing
    h.satelliteMask = (bits.Unsigned(32) << 32) | bits.Unsigned(32);
    h.signalMask = static_cast<std::uint32_t>(bits.Unsigned(32));
    h.satellites = std::popcount(h.satelliteMask);
    h.signalCount = std::popcount(h.signalMask);
    const int cellBits = h.satellites * h.signalCount;
    if (cellBits > 64) return false;
    const std::uint64_t cellMask = cellBits > 32
                                       ? (bits.Unsigned(32) << (cellBits - 32)) |
                                             bits.Unsigned(static_cast<unsigned>(cellBits - 32))
                                   : cellBits > 0 ? bits.Unsigned(static_cast<unsigned>(cellBits))
                                                  : 0;
    h.cells = std::popcount(cellMask);
    headerBits = 169 + static_cast<std::size_t>(cellBits);
    return true;
}

bool DecodeMsmObservations(std::span<const std::uint8_t> payload, MsmObservations& m) {
    BitReader bits(payload.data(), payload.size());
    if (!ReadMsmHeader(payload, bits, m.header, m.headerBits, m.kind)) return false;
    const int kind = m.kind;
    const ObservationHeader& h = m.header;
    const bool extended = kind >= 6;  // MSM6 and MSM7: finer ranges, 10-bit lock time and CNR
    const bool rates = kind == 5 || kind == 7;
    const auto sats = static_cast<std::size_t>(h.satellites);
    const auto cells = static_cast<std::size_t>(h.cells);

    for (std::size_t i = 0; i < sats; ++i)
        m.roughMs[i] = static_cast<std::uint8_t>(bits.Unsigned(8));
    if (rates) bits.Skip(4 * sats);  // extended satellite information
    for (std::size_t i = 0; i < sats; ++i) {
        m.roughSub[i] = static_cast<std::uint16_t>(bits.Unsigned(10));
    }
    if (rates) bits.Skip(14 * sats);  // rough phase range rates
    for (std::size_t i = 0; i < cells; ++i) {
        m.finePseudorange[i] =
            extended ? Scaled(bits.Signed(20), 20, 0) : Scaled(bits.Signed(15), 15, 5);
    }
    for (std::size_t i = 0; i < cells; ++i) {
        m.finePhase[i] = extended ? Scaled(bits.Signed(24), 24, 0) : Scaled(bits.Signed(22), 22, 2);
    }
    for (std::size_t i = 0; i < cells; ++i) {
        m.lockMs[i] = extended ? LockTimeOf10Bit(static_cast<unsigned>(bits.Unsigned(10)))
                               : LockTimeOf4Bit(static_cast<unsigned>(bits.Unsigned(4)));
    }
    for (std::size_t i = 0; i < cells; ++i) m.halfCycle[i] = bits.Unsigned(1) != 0;
    for (std::size_t i = 0; i < cells; ++i) {
        m.cnr[i] = extended ? static_cast<std::uint16_t>(bits.Unsigned(10))
                            : static_cast<std::uint16_t>(bits.Unsigned(6) << 4);
    }
    if (rates) bits.Skip(15 * cells);  // fine phase range rates
    if (bits.Overrun()) return false;
    return true;
}

}  // namespace rtcm
