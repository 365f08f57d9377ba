// Decoders of the station, descriptor, ephemeris and observation messages, on frames built
// from chosen values; and on payloads cut short, which must be refused, never misread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtcm/MessageNames.h"
#include "rtcm/Messages.h"
#include "tools/Rtcm3Messages.h"

namespace {

rtcm::Payload PayloadOf(const std::string& frame) {
    return {reinterpret_cast<const std::uint8_t*>(frame.data()) + 3, frame.size() - 6};
}

TEST(Messages, StationPositionTo0_1mm) {
    // Signs and magnitudes that use the whole 38-bit range.
    const tools::StationValues cases[] = {
        {1234, -2148744.3971, 4426641.2028, 4044655.8569, 1.5432},
        {0, 6378137.0, 0.0001, -0.0001, 0},
        {4095, -13743895.3471, 13743895.3471, -6356752.3142, 6.5535},
    };
    for (const auto& c : cases) {
        for (int number : {1005, 1006}) {
            const std::string frame = tools::MakeStationFrame(number, c);
            const auto s = rtcm::DecodeStationPosition(PayloadOf(frame));
            ASSERT_TRUE(s) << number;
            EXPECT_EQ(s->messageNumber, number);
            EXPECT_EQ(s->stationId, c.stationId);
            EXPECT_NEAR(s->ecef.x, c.x, 0.5e-4);
            EXPECT_NEAR(s->ecef.y, c.y, 0.5e-4);
            EXPECT_NEAR(s->ecef.z, c.z, 0.5e-4);
            EXPECT_EQ(s->antennaHeight.has_value(), number == 1006);
            if (number == 1006) {
                EXPECT_NEAR(*s->antennaHeight, c.antennaHeight, 0.5e-4);
            }
        }
    }
}

TEST(Messages, ReceiverAndAntennaDescriptors) {
    const tools::DescriptorValues v{
        2001, "TRM59800.00     SCIS", "5000118376", "SEPT POLARX5", "5.4.0", "3056123", 3};
    const auto d = rtcm::DecodeDescriptors(PayloadOf(tools::MakeDescriptorFrame(v)));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->stationId, 2001);
    EXPECT_EQ(d->antenna, v.antenna);
    EXPECT_EQ(d->antennaSetupId, 3);
    EXPECT_EQ(d->antennaSerial, v.antennaSerial);
    EXPECT_EQ(d->receiverType, v.receiverType);
    EXPECT_EQ(d->firmware, v.firmware);
    EXPECT_EQ(d->receiverSerial, v.receiverSerial);
}

TEST(Messages, AntennaDescriptorsOf1007And1008) {
    for (int number : {1007, 1008}) {
        tools::BitWriter w;
        w.Put(static_cast<unsigned>(number), 12);
        w.Put(77, 12);
        w.PutText("LEIAR25.R4      LEIT");
        w.Put(1, 8);
        if (number == 1008) w.PutText("725123");
        const auto d = rtcm::DecodeDescriptors(PayloadOf(tools::FrameRtcm3(w.Bytes())));
        ASSERT_TRUE(d) << number;
        EXPECT_EQ(d->antenna, "LEIAR25.R4      LEIT");
        EXPECT_EQ(d->antennaSerial, number == 1008 ? "725123" : "");
    }
}

TEST(Messages, MsmHeaderCountsSatellitesSignalsAndCells) {
    tools::MsmValues v;
    v.messageNumber = 1127;
    v.stationId = 42;
    v.epochMs = 123456789;
    v.moreFollow = true;
    v.satellites = {1, 7, 19, 30, 46, 64};
    v.signalIds = {2, 8, 14};
    const auto h = rtcm::DecodeObservationHeader(PayloadOf(tools::MakeMsmFrame(v)));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->gnss, rtcm::Gnss::kBeidou);
    EXPECT_EQ(h->stationId, 42);
    EXPECT_EQ(h->epoch.milliseconds, 123456789u);
    EXPECT_TRUE(h->moreFollow);
    EXPECT_EQ(h->satellites, 6);
    EXPECT_EQ(h->signalCount, 3);
    EXPECT_EQ(h->cells, 18);
}

TEST(Messages, GlonassMsmEpochIsDayAndTimeOfDay) {
    tools::MsmValues v;
    v.messageNumber = 1084;
    v.epochMs = (5u << 27) | 43200000u;  // Friday, noon Moscow time
    v.satellites = {3};
    v.signalIds = {2};
    const auto h = rtcm::DecodeObservationHeader(PayloadOf(tools::MakeMsmFrame(v)));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->epoch.glonassDay, 5);
    EXPECT_EQ(h->epoch.milliseconds, 43200000u);
}

TEST(Messages, LegacyObservationHeader) {
    struct LegacyCase {
        int number;
        rtcm::Gnss gnss;
        unsigned epochBits;
        int signalCount;
    };
    const LegacyCase cases[] = {{1002, rtcm::Gnss::kGps, 30, 1},
                                {1004, rtcm::Gnss::kGps, 30, 2},
                                {1010, rtcm::Gnss::kGlonass, 27, 1},
                                {1012, rtcm::Gnss::kGlonass, 27, 2}};
    for (const auto& c : cases) {
        tools::BitWriter w;
        w.Put(static_cast<unsigned>(c.number), 12);
        w.Put(300, 12);
        w.Put(86399000, c.epochBits);
        w.Put(0, 1);
        w.Put(11, 5);
        w.Put(0, 4);
        w.Put(0, 200);  // the start of the satellite records
        const auto h = rtcm::DecodeObservationHeader(PayloadOf(tools::FrameRtcm3(w.Bytes())));
        ASSERT_TRUE(h) << c.number;
        EXPECT_EQ(h->gnss, c.gnss);
        EXPECT_EQ(h->stationId, 300);
        EXPECT_EQ(h->epoch.milliseconds, 86399000u);
        EXPECT_FALSE(h->epoch.glonassDay);
        EXPECT_EQ(h->satellites, 11);
        EXPECT_EQ(h->signalCount, c.signalCount);
    }
}

TEST(Messages, EphemerisSatellitePerSystem) {
    struct EphCase {
        int number;
        unsigned satelliteBits;
        rtcm::Gnss gnss;
    };
    const EphCase cases[] = {{1019, 6, rtcm::Gnss::kGps},     {1020, 6, rtcm::Gnss::kGlonass},
                             {1042, 6, rtcm::Gnss::kBeidou},  {1044, 4, rtcm::Gnss::kQzss},
                             {1045, 6, rtcm::Gnss::kGalileo}, {1046, 6, rtcm::Gnss::kGalileo}};
    for (const auto& c : cases) {
        tools::BitWriter w;
        w.Put(static_cast<unsigned>(c.number), 12);
        w.Put(9, c.satelliteBits);
        w.Put(0, 400);
        const auto e = rtcm::DecodeEphemeris(PayloadOf(tools::FrameRtcm3(w.Bytes())));
        ASSERT_TRUE(e) << c.number;
        EXPECT_EQ(e->gnss, c.gnss);
        EXPECT_EQ(e->satellite, 9);
    }
}

TEST(Messages, PayloadsCutShortAreRefused) {
    tools::MsmValues msm;
    msm.satellites = {1, 2, 3};
    msm.signalIds = {2, 3};
    const std::string frames[] = {
        tools::MakeStationFrame(1005, {1, 1, 2, 3}),
        tools::MakeStationFrame(1006, {1, 1, 2, 3, 1.0}),
        tools::MakeDescriptorFrame({1, "ANT", "1", "RCV", "FW", "2", 0}),
        tools::MakeMsmFrame(msm),
    };
    for (const std::string& frame : frames) {
        const auto whole = PayloadOf(frame);
        const int number = rtcm::MessageNumber(whole);
        // Every cut shorter than the fields the decoder reads.
        const std::size_t needed = number == 1005   ? 19
                                   : number == 1006 ? 21
                                   : number == 1033 ? whole.size()
                                                    : 22;
        for (std::size_t size = 0; size < needed; ++size) {
            const auto cut = whole.first(size);
            EXPECT_FALSE(rtcm::DecodeStationPosition(cut)) << number << " cut to " << size;
            EXPECT_FALSE(rtcm::DecodeDescriptors(cut)) << number << " cut to " << size;
            EXPECT_FALSE(rtcm::DecodeObservationHeader(cut)) << number << " cut to " << size;
        }
    }
}

TEST(Messages, MsmWithMoreThan64CellsIsRefused) {
    tools::MsmValues v;
    for (int s = 1; s <= 9; ++s) v.satellites.push_back(s);
    v.signalIds = {1, 2, 3, 4, 5, 6, 7, 8};  // 72 cells cannot be sent
    EXPECT_FALSE(rtcm::DecodeObservationHeader(PayloadOf(tools::MakeMsmFrame(v))));
}

TEST(Messages, Names) {
    const std::pair<int, const char*> cases[] = {
        {1077, "1077 GPS MSM7"},  {1087, "1087 GLONASS MSM7"}, {1094, "1094 Galileo MSM4"},
        {1127, "1127 北斗 MSM7"}, {1005, "1005 基准站坐标"},   {1230, "1230 GLONASS 码相位偏差"},
        {1078, "1078"},           {4094, "4094 厂商专用"},
    };
    for (const auto& [number, label] : cases) EXPECT_EQ(rtcm::MessageLabel(number), label);
}

}  // namespace
