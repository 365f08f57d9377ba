#include "app/StreamTexts.h"

#include <cmath>

#include "platform/Text.h"
#include "platform/Translate.h"
#include "rtcm/MessageNames.h"

namespace app {

using platform::Format;
using platform::Tr;

namespace {

// A system's name as shown; the rtcm layer names it in the program's own language.
std::string GnssText(rtcm::Gnss gnss) {
    return Tr(std::string(rtcm::GnssName(gnss)).c_str());
}

// "1077 GPS MSM7", "1005 基准站坐标": a message number and its shown name.
std::string MessageLabelText(int number) {
    std::string label = std::to_string(number);
    if (rtcm::GnssOfMessage(number) && rtcm::MsmKind(number)) {
        return label + " " + GnssText(*rtcm::GnssOfMessage(number)) + " MSM" +
               std::to_string(rtcm::MsmKind(number));
    }
    const std::string name = rtcm::MessageName(number);
    if (!name.empty()) label += std::string(" ") + Tr(name.c_str());
    return label;
}

std::string EpochText(rtcm::Gnss gnss, const rtcm::EpochTime& epoch) {
    const unsigned ms = epoch.milliseconds;
    if (gnss == rtcm::Gnss::kGlonass) {
        const unsigned s = ms / 1000;
        // Day 0 is Sunday; 7 when the sender does not know the day.
        static const char* const kDays[] = {TrNoop("周日"), TrNoop("周一"), TrNoop("周二"),
                                            TrNoop("周三"), TrNoop("周四"), TrNoop("周五"),
                                            TrNoop("周六")};
        const std::string day = epoch.glonassDay && *epoch.glonassDay < 7
                                    ? std::string(Tr(kDays[*epoch.glonassDay])) + " "
                                    : "";
        return Format("%s%02u:%02u:%02u", day.c_str(), s / 3600, s / 60 % 60, s % 60);
    }
    if (ms % 1000 == 0) return Format(Tr("周内秒 %u"), ms / 1000);
    return Format(Tr("周内秒 %u.%03u"), ms / 1000, ms % 1000);
}

std::string CountText(std::uint64_t n) {
    return std::to_string(n);
}

const char* KindText(rtcm::StreamKind kind) {
    switch (kind) {
        case rtcm::StreamKind::kRtcm3:
            return "RTCM 3";
        case rtcm::StreamKind::kNotRtcm3:
            return Tr("不是 RTCM 3（前 8 KiB 内没有有效的帧）");
        case rtcm::StreamKind::kUndecided:
            break;
    }
    return Tr("尚无法判断");
}

}  // namespace

std::string DurationText(rtcm::Milliseconds duration) {
    const long long ms = duration.count();
    // Tenths below ten seconds; from there whole seconds, rounded, so 9.96 s and 10.02 s
    // both read "10 秒".
    if (ms < 9950) return Format(Tr("%.1f 秒"), static_cast<double>(ms) / 1000.0);
    const long long s = (ms + 500) / 1000;
    if (s < 60) return Format(Tr("%lld 秒"), s);
    if (s < 3600) return Format(Tr("%lld 分 %lld 秒"), s / 60, s % 60);
    return Format(Tr("%lld 小时 %lld 分"), s / 3600, s / 60 % 60);
}

std::string LatitudeText(double degrees) {
    return Format("%.8f°%s", std::fabs(degrees), degrees < 0 ? "S" : "N");
}

std::string LongitudeText(double degrees) {
    return Format("%.8f°%s", std::fabs(degrees), degrees < 0 ? "W" : "E");
}

std::string StationText(const rtcm::StationInfo& s) {
    if (s.stationId < 0) return Tr("尚未收到基准站电文（1005、1006、1007、1008 或 1033）");
    std::string text = Format(Tr("基准站 %d"), s.stationId);
    if (s.position && s.geodetic) {
        const auto& p = *s.position;
        text += Format(Tr("，坐标来自 %s\n"), MessageLabelText(p.messageNumber).c_str());
        text += Format("X %.4f  Y %.4f  Z %.4f m\n", p.ecef.x, p.ecef.y, p.ecef.z);
        text += Format(Tr("纬度 %s  经度 %s  椭球高 %.4f m"),
                       LatitudeText(s.geodetic->latitude).c_str(),
                       LongitudeText(s.geodetic->longitude).c_str(), s.geodetic->height);
        if (p.antennaHeight) text += Format(Tr("  天线高 %.4f m"), *p.antennaHeight);
    } else {
        text += Tr("\n尚未收到坐标（1005 或 1006）");
    }
    text += Format(Tr("\n天线 %s"), s.antenna.empty() ? Tr("未知") : s.antenna.c_str());
    if (!s.antennaSerial.empty()) text += Format(Tr("（序列号 %s）"), s.antennaSerial.c_str());
    if (!s.receiverType.empty()) {
        text += Format(Tr("  接收机 %s"), s.receiverType.c_str());
        if (!s.firmware.empty()) text += Format(Tr("  固件 %s"), s.firmware.c_str());
        if (!s.receiverSerial.empty()) {
            text += Format(Tr("（序列号 %s）"), s.receiverSerial.c_str());
        }
    }
    return text;
}

std::string SatellitesText(const rtcm::StreamMonitor& monitor) {
    std::string text;
    for (std::size_t i = 0; i < rtcm::kGnssCount; ++i) {
        const auto& obs = monitor.Observations()[i];
        if (!obs) continue;
        const auto gnss = static_cast<rtcm::Gnss>(i);
        text += Format(Tr("%s：%d 颗卫星 %d 个信号（%d，%s）\n"), GnssText(gnss).c_str(),
                       obs->satellites, obs->signalCount, obs->messageNumber,
                       EpochText(gnss, obs->epoch).c_str());
    }
    if (text.empty()) text = Tr("尚未收到观测值电文\n");
    std::string ephemerides;
    for (std::size_t i = 0; i < rtcm::kGnssCount; ++i) {
        const auto& eph = monitor.Ephemerides()[i];
        if (eph.messages == 0) continue;
        if (!ephemerides.empty()) ephemerides += Tr("，");
        ephemerides += Format(Tr("%s %zu 颗"), GnssText(static_cast<rtcm::Gnss>(i)).c_str(),
                              eph.satellites.count());
    }
    text += Format(Tr("星历：%s\n"), ephemerides.empty() ? Tr("无") : ephemerides.c_str());
    text +=
        Format(Tr("GLONASS 码相位偏差（1230）：%s"), Tr(monitor.HasGlonassBiases() ? "有" : "无"));
    return text;
}

std::string HealthText(const rtcm::StreamMonitor& monitor, rtcm::TimePoint now) {
    const auto health = monitor.Health(now);
    const auto& n = monitor.Counters();
    std::string text = Format(Tr("数据：%s\n"), KindText(health.kind));
    text +=
        Format(Tr("收到 %llu 字节，%llu 帧\n"), static_cast<unsigned long long>(health.totalBytes),
               static_cast<unsigned long long>(n.frames));
    text +=
        Format(Tr("CRC 错误 %llu，帧外字节 %llu\n"), static_cast<unsigned long long>(n.crcFailures),
               static_cast<unsigned long long>(n.foreignBytes));
    text += Format(Tr("NMEA 语句 %llu，UBX 帧 %llu\n"),
                   static_cast<unsigned long long>(n.nmeaSentences),
                   static_cast<unsigned long long>(n.ubxFrames));
    text += Format(Tr("中断 %llu 次"), static_cast<unsigned long long>(health.silences));
    if (health.silences > 0) {
        text += Format(Tr("，最长 %s"), DurationText(health.longestSilence).c_str());
    }
    if (health.currentSilence.count() > 0) {
        text += Format(Tr("，已中断 %s"), DurationText(health.currentSilence).c_str());
    }
    return text;
}

std::vector<MessageRow> MessageRows(const rtcm::StreamMonitor& monitor, rtcm::TimePoint now) {
    std::vector<MessageRow> rows;
    rows.reserve(monitor.Messages().size());
    for (const auto& [number, rate] : monitor.Messages()) {
        MessageRow row;
        row.number = number;
        row.label = MessageLabelText(number);
        row.count = CountText(rate.Count());
        const auto interval = rate.Interval();
        row.interval = interval ? DurationText(*interval) : "—";
        row.age = DurationText(rate.Age(now));
        row.bytes = CountText(rate.Bytes());
        row.late = rate.IsLate(now);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string StreamSummaryLine(const rtcm::StreamMonitor& monitor, rtcm::TimePoint now) {
    std::string line = Tr("数据流：");
    if (monitor.Messages().empty()) line += Tr("无 RTCM 3 电文");
    bool first = true;
    for (const auto& [number, rate] : monitor.Messages()) {
        if (!first) line += " ";
        first = false;
        const auto interval = rate.Interval();
        line += std::to_string(number) + "(" + (interval ? DurationText(*interval) : "—") +
                (rate.IsLate(now) ? Tr("，迟到") : "") + ")";
    }
    const auto& s = monitor.Station();
    if (s.stationId >= 0) line += Format(Tr("；基准站 %d"), s.stationId);
    if (s.geodetic) {
        line += Format(Tr(" %s %s %.3f m（%d）"), LatitudeText(s.geodetic->latitude).c_str(),
                       LongitudeText(s.geodetic->longitude).c_str(), s.geodetic->height,
                       s.position->messageNumber);
    }
    std::string satellites;
    for (std::size_t i = 0; i < rtcm::kGnssCount; ++i) {
        const auto& obs = monitor.Observations()[i];
        if (!obs) continue;
        satellites +=
            Format(" %s %d", GnssText(static_cast<rtcm::Gnss>(i)).c_str(), obs->satellites);
    }
    if (!satellites.empty()) line += Tr("；卫星") + satellites;
    const auto health = monitor.Health(now);
    const auto& n = monitor.Counters();
    line += Format(Tr("；CRC 错误 %llu，帧外字节 %llu，中断 %llu 次"),
                   static_cast<unsigned long long>(n.crcFailures),
                   static_cast<unsigned long long>(n.foreignBytes),
                   static_cast<unsigned long long>(health.silences));
    if (health.kind == rtcm::StreamKind::kNotRtcm3) line += Tr("；不是 RTCM 3 数据");
    return line;
}

}  // namespace app
