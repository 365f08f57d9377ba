// The writers of the station's messages and of MSM4, and the station ID rewrite: each frame
// is read back through our decoders, at the limits of every field, and against frames that
// other code wrote (the standard's example, the test tools' independent writer).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rtcm/BitReader.h"
#include "rtcm/BitWriter.h"
#include "rtcm/Crc24q.h"
#include "rtcm/Messages.h"
#include "rtcm/Msm4Writer.h"
#include "rtcm/MsmObservations.h"
#include "rtcm/StationId.h"
#include "rtcm/StationWriters.h"
#include "tools/Rtcm3Messages.h"

namespace {

using rtcm::FrameBuffer;
using rtcm::MsmObservations;

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The payload of a frame the writer sealed, after checking its framing and CRC.
rtcm::Payload CheckedPayload(const FrameBuffer& frame, std::size_t size) {
    EXPECT_GE(size, 6u);
    EXPECT_EQ(frame[0], 0xD3);
    const std::size_t length = (static_cast<std::size_t>(frame[1]) << 8) | frame[2];
    EXPECT_EQ(length + 6, size);
    const std::uint32_t crc = (std::uint32_t{frame[size - 3]} << 16) |
                              (std::uint32_t{frame[size - 2]} << 8) | frame[size - 1];
    EXPECT_EQ(rtcm::Crc24q(frame.data(), size - 3), crc);
    return {frame.data() + 3, length};
}

// Fields of every width, through the register and, in the last eight bytes of the buffer,
// a byte at a time, with whole bytes in between: the bytes equal the test tools' writer's,
// and the reader gets the values back from the same bits.
TEST(Writers, BitFieldsAcrossTheBufferMatchAnIndependentWriter) {
    struct Field {
        std::uint64_t value;
        unsigned width;
    };
    std::vector<Field> fields;
    std::uint64_t seed = 0x9E3779B97F4A7C15u;
    for (unsigned width = 1; width <= 64; ++width) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        fields.push_back({width == 64 ? seed : seed & ((std::uint64_t{1} << width) - 1), width});
    }
    const std::uint8_t whole[] = {0xA5, 0x00, 0xFF};
    for (std::size_t capacity :
         {std::size_t{8}, std::size_t{50}, std::size_t{263}, std::size_t{264}}) {
        SCOPED_TRACE(capacity);
        std::vector<std::uint8_t> buffer(capacity, 0xEE);  // what the writer finds is not zero
        rtcm::BitWriter writer(buffer.data(), capacity);
        tools::BitWriter expected;
        std::vector<bool> wholeAfter;  // per field that fitted: whole bytes follow it
        for (const auto& f : fields) {
            if (writer.Position() + f.width > capacity * 8) break;
            writer.Unsigned(f.value, f.width);
            expected.Put(f.value, f.width);
            const unsigned pad = (8 - writer.Position() % 8) % 8;
            wholeAfter.push_back(f.width % 13 == 0 && writer.Position() + pad + 24 <= capacity * 8);
            if (wholeAfter.back()) {
                writer.Unsigned(0, pad);
                expected.Put(0, pad);
                ASSERT_TRUE(writer.Bytes(whole, 3));
                for (std::uint8_t b : whole) expected.Put(b, 8);
            }
        }
        ASSERT_FALSE(writer.Overflow());
        ASSERT_EQ(writer.Bytes(), expected.Bytes().size());
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + writer.Bytes()), expected.Bytes());

        rtcm::BitReader reader(buffer.data(), writer.Bytes());
        for (std::size_t i = 0; i < wholeAfter.size(); ++i) {
            EXPECT_EQ(reader.Unsigned(fields[i].width), fields[i].value) << fields[i].width;
            if (wholeAfter[i]) {
                reader.Skip((8 - reader.Position() % 8) % 8);
                for (std::uint8_t b : whole) EXPECT_EQ(reader.Unsigned(8), b);
            }
        }
        EXPECT_FALSE(reader.Overrun());
    }
}

TEST(Writers, StationPositionMatchesTheStandardsExample) {
    // 1005 of station 2003 as the standard prints it; it says GPS only where we say GPS,
    // GLONASS and Galileo, so those four bits are left out of the comparison.
    const std::string example = "D300133ED7D30202980EDEEF34B4BD62AC0941986F33360B98";
    std::vector<std::uint8_t> expected;
    for (std::size_t i = 0; i < example.size(); i += 2) {
        expected.push_back(static_cast<std::uint8_t>(std::stoi(example.substr(i, 2), nullptr, 16)));
    }
    const auto decoded = rtcm::DecodeStationPosition({expected.data() + 3, expected.size() - 6});
    ASSERT_TRUE(decoded);
    FrameBuffer frame;
    const std::size_t size = rtcm::WriteStationPosition(*decoded, frame);
    ASSERT_EQ(size, expected.size());
    const auto payload = CheckedPayload(frame, size);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const std::uint8_t mask = i == 3 ? 0xFC : i == 4 ? 0x3F : 0xFF;
        EXPECT_EQ(payload[i] & mask, expected[3 + i] & mask) << "payload byte " << i;
    }
}

TEST(Writers, StationPositionRoundTripsAtItsLimits) {
    struct Case {
        const char* name;
        tools::StationValues values;
        bool fits;
    };
    const Case cases[] = {
        {"surveyed", {2003, 1114104.5999, -4850729.7108, 3975521.4643, 1.5432}, true},
        {"largest coordinates", {4095, 13743895.3471, -13743895.3471, 0.0001, 6.5535}, true},
        {"zero", {0, 0, 0, 0, 0}, true},
        {"beyond 38 bits", {1, 13743895.3473, 0, 0, 0}, false},
        {"antenna too high", {1, 1, 2, 3, 6.5536}, false},
        {"station ID too large", {4096, 1, 2, 3, 0}, false},
    };
    for (const auto& c : cases) {
        for (int number : {1005, 1006}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(number));
            rtcm::StationPosition station;
            station.messageNumber = number;
            station.stationId = c.values.stationId;
            station.ecef = {c.values.x, c.values.y, c.values.z};
            station.antennaHeight = c.values.antennaHeight;
            FrameBuffer frame;
            const std::size_t size = rtcm::WriteStationPosition(station, frame);
            // The height is checked only where it is sent.
            const bool fits = c.fits || (number == 1005 && c.values.antennaHeight > 6.5535);
            ASSERT_EQ(size != 0, fits);
            if (!fits) continue;
            // The tools' writer, written apart from ours, gives the same bytes.
            EXPECT_EQ(std::string(frame.begin(), frame.begin() + static_cast<long>(size)),
                      tools::MakeStationFrame(number, c.values));
            const auto decoded = rtcm::DecodeStationPosition(CheckedPayload(frame, size));
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->stationId, c.values.stationId);
            EXPECT_NEAR(decoded->ecef.x, c.values.x, 0.5e-4);
            EXPECT_NEAR(decoded->ecef.y, c.values.y, 0.5e-4);
            EXPECT_NEAR(decoded->ecef.z, c.values.z, 0.5e-4);
            if (number == 1006) {
                EXPECT_NEAR(*decoded->antennaHeight, c.values.antennaHeight, 0.5e-4);
            }
        }
    }
}

TEST(Writers, DescriptorsRoundTripWithTheirFields) {
    rtcm::StationDescriptors d;
    d.stationId = 4095;
    d.antenna = "TRM59800.00     SCIS";
    d.antennaSetupId = 255;
    d.antennaSerial = "5000118376";
    d.receiverType = "SEPT POLARX5";
    d.firmware = "5.4.0";
    d.receiverSerial = std::string(40, 'S');  // cut to the 31 characters a field may carry
    for (int number : {1007, 1008, 1033}) {
        SCOPED_TRACE(number);
        d.messageNumber = number;
        FrameBuffer frame;
        const std::size_t size = rtcm::WriteDescriptors(d, frame);
        ASSERT_NE(size, 0u);
        const auto decoded = rtcm::DecodeDescriptors(CheckedPayload(frame, size));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->messageNumber, number);
        EXPECT_EQ(decoded->stationId, 4095);
        EXPECT_EQ(decoded->antenna, d.antenna);
        EXPECT_EQ(decoded->antennaSetupId, 255);
        EXPECT_EQ(decoded->antennaSerial, number == 1007 ? "" : d.antennaSerial);
        EXPECT_EQ(decoded->receiverType, number == 1033 ? d.receiverType : "");
        EXPECT_EQ(decoded->receiverSerial, number == 1033 ? std::string(31, 'S') : "");
    }
    // 1033 byte for byte as the tools' writer builds it.
    tools::DescriptorValues v{7, "LEIAR25.R4      LEIT", "725123", "LEICA GR50", "4.50", "1830123",
                              2};
    rtcm::StationDescriptors mine;
    mine.messageNumber = 1033;
    mine.stationId = v.stationId;
    mine.antenna = v.antenna;
    mine.antennaSetupId = v.setupId;
    mine.antennaSerial = v.antennaSerial;
    mine.receiverType = v.receiverType;
    mine.firmware = v.firmware;
    mine.receiverSerial = v.receiverSerial;
    FrameBuffer frame;
    const std::size_t size = rtcm::WriteDescriptors(mine, frame);
    EXPECT_EQ(std::string(frame.begin(), frame.begin() + static_cast<long>(size)),
              tools::MakeDescriptorFrame(v));
}

TEST(Writers, StationIdRewrite) {
    struct Case {
        std::string frame;
        bool carries;
    };
    tools::MsmValues msm;
    msm.messageNumber = 1127;
    msm.stationId = 12;
    msm.satellites = {3};
    msm.signalIds = {2};
    const Case cases[] = {
        {tools::MakeStationFrame(1006, {12, 1, 2, 3, 0.5}), true},
        {tools::MakeMsmFrame(msm), true},
        {tools::MakeGlonassBiasFrame(12), true},
        {tools::FrameRtcm3(std::string("\x3F\xB0\x0C\x00\x00\x00\x00\x00\x00\x00", 10)),
         false},  // 1019
    };
    for (const auto& c : cases) {
        auto bytes = Bytes(c.frame);
        std::span<std::uint8_t> payload(bytes.data() + 3, bytes.size() - 6);
        const int number = rtcm::MessageNumber(payload);
        SCOPED_TRACE(number);
        EXPECT_EQ(rtcm::CarriesStationId(number), c.carries);
        EXPECT_EQ(rtcm::StationIdOf(payload).has_value(), c.carries);
        if (!c.carries) continue;
        EXPECT_EQ(*rtcm::StationIdOf(payload), 12);
        rtcm::SetStationId(payload, 4095);
        EXPECT_EQ(*rtcm::StationIdOf(payload), 4095);
        EXPECT_EQ(rtcm::MessageNumber(payload), number);
        rtcm::SetStationId(payload, 0);
        EXPECT_EQ(*rtcm::StationIdOf(payload), 0);
    }
}

// An MSM of any kind from chosen observables, written apart from the code under test.
std::string MakeMsm(int number, const MsmObservations& m, const std::vector<std::int64_t>& finePr,
                    const std::vector<std::int64_t>& finePhase, const std::vector<unsigned>& lock,
                    const std::vector<unsigned>& cnr) {
    const int kind = rtcm::MsmKind(number);
    const bool extended = kind >= 6;
    const bool rates = kind == 5 || kind == 7;
    tools::BitWriter w;
    w.Put(static_cast<unsigned>(number), 12);
    w.Put(static_cast<unsigned>(m.header.stationId), 12);
    w.Put(m.header.epoch.milliseconds, 30);
    w.Put(1, 1);
    w.Put(0b101, 3);  // IODS, to see the header copied whole
    w.Put(0, 7);
    w.Put(0b10, 2);
    w.Put(0b01, 2);
    w.Put(1, 1);
    w.Put(0b011, 3);
    w.Put(m.header.satelliteMask, 64);
    w.Put(m.header.signalMask, 32);
    const auto sats = static_cast<std::size_t>(std::popcount(m.header.satelliteMask));
    const auto cells = finePr.size();
    w.Put(~std::uint64_t{0}, static_cast<unsigned>(cells));  // every satellite every signal
    for (std::size_t i = 0; i < sats; ++i) w.Put(m.roughMs[i], 8);
    if (rates)
        for (std::size_t i = 0; i < sats; ++i) w.Put(0xA, 4);
    for (std::size_t i = 0; i < sats; ++i) w.Put(m.roughSub[i], 10);
    if (rates)
        for (std::size_t i = 0; i < sats; ++i) w.PutSigned(-8191, 14);
    for (auto v : finePr) w.PutSigned(v, extended ? 20 : 15);
    for (auto v : finePhase) w.PutSigned(v, extended ? 24 : 22);
    for (auto v : lock) w.Put(v, extended ? 10 : 4);
    for (std::size_t i = 0; i < cells; ++i) w.Put(i % 2, 1);
    for (auto v : cnr) w.Put(v, extended ? 10 : 6);
    if (rates)
        for (std::size_t i = 0; i < cells; ++i) w.PutSigned(-16383, 15);
    return tools::FrameRtcm3(w.Bytes());
}

TEST(Writers, MsmBecomesMsm4AtItsResolution) {
    // Two satellites, three signals: six cells whose values walk each field to its limits.
    MsmObservations m;
    m.header.stationId = 3001;
    m.header.epoch.milliseconds = (std::uint32_t{1} << 30) - 1;
    m.header.satelliteMask = (std::uint64_t{1} << 63) | 1;  // satellites 1 and 64
    m.header.signalMask = (std::uint32_t{1} << 31) | (1u << 16) | 1;
    m.roughMs[0] = 0xFF;  // invalid
    m.roughMs[1] = 76;
    m.roughSub[0] = 0;
    m.roughSub[1] = 1023;
    struct Case {
        int number;
        std::vector<std::int64_t> finePr, finePhase;
        std::vector<unsigned> lock, cnr;
    };
    const std::int64_t pr20 = 1 << 19, ph24 = 1 << 23, pr15 = 1 << 14, ph22 = 1 << 21;
    const Case cases[] = {
        {1077,
         {-pr20, pr20 - 1, -pr20 + 1, 0, 15, 17},
         {-ph24, ph24 - 1, -ph24 + 1, 0, 1, -3},
         {0, 31, 63, 64, 704, 1023},
         {0, 1023, 8, 7, 400, 1}},
        {1126,
         {-pr20, 12345, -54321, 31, -32, 16},
         {-ph24, 2, 6, -6, 7654321, -7654321},
         {32, 100, 200, 300, 400, 500},
         {640, 641, 648, 655, 656, 9}},
        {1095,
         {-pr15, pr15 - 1, -pr15 + 1, 0, 1, -1},
         {-ph22, ph22 - 1, -ph22 + 1, 0, 1, -1},
         {0, 1, 7, 8, 14, 15},
         {0, 1, 40, 62, 63, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const auto source = Bytes(MakeMsm(c.number, m, c.finePr, c.finePhase, c.lock, c.cnr));
        const rtcm::Payload sourcePayload(source.data() + 3, source.size() - 6);
        const auto in = rtcm::DecodeMsmObservations(sourcePayload);
        ASSERT_TRUE(in);
        FrameBuffer frame;
        const std::size_t size = rtcm::WriteMsm4(sourcePayload, 17, frame);
        ASSERT_NE(size, 0u);
        // The one-pass conversion and the one from decoded observables write the same bytes.
        FrameBuffer viaObservables;
        ASSERT_EQ(rtcm::WriteMsm4(*in, sourcePayload, 17, viaObservables), size);
        EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + static_cast<long>(size),
                               viaObservables.begin()));
        const auto payload = CheckedPayload(frame, size);
        const auto out = rtcm::DecodeMsmObservations(payload);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->header.messageNumber, c.number - c.number % 10 + 4);
        EXPECT_EQ(out->header.stationId, 17);
        EXPECT_EQ(out->header.epoch.milliseconds, m.header.epoch.milliseconds);
        EXPECT_TRUE(out->header.moreFollow);
        EXPECT_EQ(out->header.satelliteMask, m.header.satelliteMask);
        EXPECT_EQ(out->header.signalMask, m.header.signalMask);
        ASSERT_EQ(out->header.cells, 6);
        // The header flags between epoch and masks are copied whole.
        EXPECT_EQ(std::vector<std::uint8_t>(payload.begin() + 3, payload.begin() + 21),
                  std::vector<std::uint8_t>(sourcePayload.begin() + 3, sourcePayload.begin() + 21));
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(out->roughMs[s], m.roughMs[s]);
            EXPECT_EQ(out->roughSub[s], m.roughSub[s]);
        }
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const auto pr = in->finePseudorange[i], ph = in->finePhase[i];
            // Beyond MSM4's field once rounded: (2^14 - 1/2) and (2^21 - 1/2) of its units.
            const bool prFits =
                pr != MsmObservations::kInvalid && std::abs(std::int64_t{pr}) < (pr15 << 5) - 16;
            const bool phFits =
                ph != MsmObservations::kInvalid && std::abs(std::int64_t{ph}) < (ph22 << 2) - 2;
            if (!prFits) {
                EXPECT_EQ(out->finePseudorange[i], MsmObservations::kInvalid);
            } else {
                EXPECT_LE(std::abs(out->finePseudorange[i] - pr), 16);  // half of 2^-24 ms
            }
            if (!phFits) {
                EXPECT_EQ(out->finePhase[i], MsmObservations::kInvalid);
            } else {
                EXPECT_LE(std::abs(out->finePhase[i] - ph), 2);  // half of 2^-29 ms
            }
            // MSM4 says the largest lock time of its table not above the source's.
            EXPECT_LE(out->lockMs[i], in->lockMs[i]);
            EXPECT_EQ(rtcm::LockIndicator4Bit(out->lockMs[i]),
                      rtcm::LockIndicator4Bit(in->lockMs[i]));
            EXPECT_EQ(out->halfCycle[i], i % 2 == 1);
            EXPECT_LE(std::abs(int{out->cnr[i]} - std::min<int>(in->cnr[i], 63 * 16)), 8);
        }
    }
}

TEST(Writers, LockTimeIndicators) {
    struct Case {
        unsigned tenBit;
        std::uint32_t ms;
        unsigned fourBit;
    };
    // The 10-bit table's breakpoints and the 4-bit indicator each falls in.
    const Case cases[] = {{0, 0, 0},           {31, 31, 0},         {32, 32, 1},
                          {63, 63, 1},         {64, 64, 2},         {96, 128, 3},
                          {128, 256, 4},       {480, 524288, 15},   {511, 1032192, 15},
                          {704, 67108864, 15}, {1000, 67108864, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tenBit);
        EXPECT_EQ(rtcm::LockTimeOf10Bit(c.tenBit), c.ms);
        EXPECT_EQ(rtcm::LockIndicator4Bit(c.ms), c.fourBit);
    }
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(rtcm::LockIndicator4Bit(rtcm::LockTimeOf4Bit(i)), i);
}

TEST(Writers, OtherMessagesAndDamagedMsmAreRefused) {
    tools::MsmValues v;
    v.messageNumber = 1074;  // already MSM4
    v.satellites = {1};
    v.signalIds = {2};
    const auto msm4 = Bytes(tools::MakeMsmFrame(v));
    v.messageNumber = 1077;
    auto cut = Bytes(tools::MakeMsmFrame(v));
    cut.resize(cut.size() - 8);
    FrameBuffer frame;
    EXPECT_EQ(rtcm::WriteMsm4({msm4.data() + 3, msm4.size() - 6}, {}, frame), 0u);
    EXPECT_EQ(rtcm::WriteMsm4({cut.data() + 3, cut.size() - 3 - 3}, {}, frame), 0u);
}

}  // namespace
