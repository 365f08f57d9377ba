#include "rtcm/Msm4Writer.h"

#include <algorithm>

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

}  // namespace

std::size_t WriteMsm4(std::span<const std::uint8_t> payload, std::optional<int> stationId,
                      FrameBuffer& frame) {
    MsmObservations msm;
    if (!DecodeMsmObservations(payload, msm)) return 0;
    return WriteMsm4(msm, payload, stationId, frame);
}

std::size_t WriteMsm4(const MsmObservations& msm, std::span<const std::uint8_t> payload,
                      std::optional<int> stationId, FrameBuffer& frame) {
    if (msm.kind < 5) return 0;
    const auto sats = static_cast<std::size_t>(msm.header.satellites);
    const auto cells = static_cast<std::size_t>(msm.header.cells);
    BitWriter bits = PayloadWriter(frame);
    bits.Unsigned(static_cast<unsigned>(msm.header.messageNumber - msm.kind + 4), 12);
    bits.Unsigned(static_cast<unsigned>(stationId.value_or(msm.header.stationId)), 12);
    // Epoch, flags and the three masks are the same in every kind, and start at a byte
    // boundary: whole bytes are copied, then the bits of the last one.
    const std::size_t wholeBytes = msm.headerBits / 8;
    if (payload.size() <= wholeBytes) return 0;
    bits.Bytes(payload.data() + 3, wholeBytes - 3);
    const unsigned restBits = msm.headerBits % 8;
    if (restBits > 0) bits.Unsigned(payload[wholeBytes] >> (8 - restBits), restBits);

    for (std::size_t i = 0; i < sats; ++i) bits.Unsigned(msm.roughMs[i], 8);
    for (std::size_t i = 0; i < sats; ++i) bits.Unsigned(msm.roughSub[i], 10);
    for (std::size_t i = 0; i < cells; ++i) bits.Signed(ToField(msm.finePseudorange[i], 5, 15), 15);
    for (std::size_t i = 0; i < cells; ++i) bits.Signed(ToField(msm.finePhase[i], 2, 22), 22);
    for (std::size_t i = 0; i < cells; ++i) bits.Unsigned(LockIndicator4Bit(msm.lockMs[i]), 4);
    for (std::size_t i = 0; i < cells; ++i) bits.Unsigned(msm.halfCycle[i] ? 1 : 0, 1);
    for (std::size_t i = 0; i < cells; ++i) {
        bits.Unsigned(std::min<unsigned>((msm.cnr[i] + 8u) >> 4, 63), 6);
    }
    return SealFrame(frame, bits);
}

}  // namespace rtcm
