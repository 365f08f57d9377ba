#include "rtcm/Msm4Writer.h"

#include <algorithm>
#include <array>

namespace rtcm {

namespace {

// `value` in units of 2^-shift of the MSM4 unit, rounded to the nearest MSM4 unit, for a
// signed field of `width` bits whose lowest value means invalid; a value that does not fit
// is marked invalid.
std::int64_t ToField(std::int32_t value, int shift, unsigned width) {
    const std::int64_t invalid = -(std::int64_t{1} << (width - 1));
    if (value == MsmObservations::kInvalid) return invalid;
    const std::int64_t rounded = (std::int64_t{value} + (std::int64_t{1} << (shift - 1))) >> shift;
    return rounded <= invalid || rounded > -invalid - 1 ? invalid : rounded;
}

// A fine range field of `width` bits as MsmObservations holds it (2^-shift of its unit).
std::int32_t Fine(std::int64_t value, unsigned width, int shift) {
    if (value == -(std::int64_t{1} << (width - 1))) return MsmObservations::kInvalid;
    return static_cast<std::int32_t>(value * (std::int64_t{1} << shift));
}

unsigned Cnr6(std::uint64_t cnr) {
    return std::min<unsigned>((static_cast<unsigned>(cnr) + 8u) >> 4, 63);
}

// The 4-bit lock time indicator of each 10-bit one.
const std::array<std::uint8_t, 1024> kLock10To4 = [] {
    std::array<std::uint8_t, 1024> table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        table[i] = static_cast<std::uint8_t>(LockIndicator4Bit(LockTimeOf10Bit(i)));
    }
    return table;
}();

// Message number, station ID, then the epoch, flags and masks as they came.
bool WriteMsm4Header(const ObservationHeader& header, std::size_t headerBits, int kind,
                     std::span<const std::uint8_t> payload, std::optional<int> stationId,
                     BitWriter& bits) {
    bits.Unsigned(static_cast<unsigned>(header.messageNumber - kind + 4), 12);
    bits.Unsigned(static_cast<unsigned>(stationId.value_or(header.stationId)), 12);
    // Epoch, flags and the three masks are the same in every kind, and start at a byte
    // boundary: whole bytes are copied, then the bits of the last one.
    const std::size_t wholeBytes = headerBits / 8;
    if (payload.size() <= wholeBytes) return false;
    bits.Bytes(payload.data() + 3, wholeBytes - 3);
    const unsigned restBits = headerBits % 8;
    if (restBits > 0) bits.Unsigned(payload[wholeBytes] >> (8 - restBits), restBits);
    return true;
}

}  // namespace

std::size_t WriteMsm4(std::span<const std::uint8_t> payload, std::optional<int> stationId,
                      FrameBuffer& frame) {
    // One pass: each field is read from the source and written at MSM4's resolution at once,
    // with the same values as decoding into MsmObservations and writing those (the tests hold
    // the two paths to the same bytes), but without the arrays between them.
    BitReader in(payload.data(), payload.size());
    ObservationHeader header;
    std::size_t headerBits = 0;
    int kind = 0;
    if (!ReadMsmHeader(payload, in, header, headerBits, kind) || kind < 5) return 0;
    const auto sats = static_cast<std::size_t>(header.satellites);
    const auto cells = static_cast<std::size_t>(header.cells);
    const bool extended = kind >= 6;
    const bool rates = kind == 5 || kind == 7;
    BitWriter out = PayloadWriter(frame);
    if (!WriteMsm4Header(header, headerBits, kind, payload, stationId, out)) return 0;

    for (std::size_t i = 0; i < sats; ++i) out.Unsigned(in.Unsigned(8), 8);
    if (rates) in.Skip(4 * sats);  // extended satellite information
    for (std::size_t i = 0; i < sats; ++i) out.Unsigned(in.Unsigned(10), 10);
    if (rates) in.Skip(14 * sats);  // rough phase range rates
    if (extended) {
        for (std::size_t i = 0; i < cells; ++i)
            out.Signed(ToField(Fine(in.Signed(20), 20, 0), 5, 15), 15);
        for (std::size_t i = 0; i < cells; ++i)
            out.Signed(ToField(Fine(in.Signed(24), 24, 0), 2, 22), 22);
        for (std::size_t i = 0; i < cells; ++i) out.Unsigned(kLock10To4[in.Unsigned(10)], 4);
        for (std::size_t i = 0; i < cells; ++i) out.Unsigned(in.Unsigned(1), 1);
        for (std::size_t i = 0; i < cells; ++i) out.Unsigned(Cnr6(in.Unsigned(10)), 6);
    } else {
        for (std::size_t i = 0; i < cells; ++i)
            out.Signed(ToField(Fine(in.Signed(15), 15, 5), 5, 15), 15);
        for (std::size_t i = 0; i < cells; ++i)
            out.Signed(ToField(Fine(in.Signed(22), 22, 2), 2, 22), 22);
        for (std::size_t i = 0; i < cells; ++i) out.Unsigned(in.Unsigned(4), 4);
        for (std::size_t i = 0; i < cells; ++i) out.Unsigned(in.Unsigned(1), 1);
        for (std::size_t i = 0; i < cells; ++i) out.Unsigned(Cnr6(in.Unsigned(6) << 4), 6);
    }
    if (rates) in.Skip(15 * cells);  // fine phase range rates
    if (in.Overrun()) return 0;
    return SealFrame(frame, out);
}

std::size_t WriteMsm4(const MsmObservations& msm, std::span<const std::uint8_t> payload,
                      std::optional<int> stationId, FrameBuffer& frame) {
    if (msm.kind < 5) return 0;
    const auto sats = static_cast<std::size_t>(msm.header.satellites);
    const auto cells = static_cast<std::size_t>(msm.header.cells);
    BitWriter bits = PayloadWriter(frame);
    if (!WriteMsm4Header(msm.header, msm.headerBits, msm.kind, payload, stationId, bits)) return 0;

    for (std::size_t i = 0; i < sats; ++i) bits.Unsigned(msm.roughMs[i], 8);
    for (std::size_t i = 0; i < sats; ++i) bits.Unsigned(msm.roughSub[i], 10);
    for (std::size_t i = 0; i < cells; ++i) bits.Signed(ToField(msm.finePseudorange[i], 5, 15), 15);
    for (std::size_t i = 0; i < cells; ++i) bits.Signed(ToField(msm.finePhase[i], 2, 22), 22);
    for (std::size_t i = 0; i < cells; ++i) bits.Unsigned(LockIndicator4Bit(msm.lockMs[i]), 4);
    for (std::size_t i = 0; i < cells; ++i) bits.Unsigned(msm.halfCycle[i] ? 1 : 0, 1);
    for (std::size_t i = 0; i < cells; ++i) {
        bits.Unsigned(Cnr6(msm.cnr[i]), 6);
    }
    return SealFrame(frame, bits);
}

}  // namespace rtcm
