#include "app/StreamTexts.h"

#include <cmath>

#include "platform/Text.h"
#include "rtcm/MessageNames.h"

namespace app {

using platform::Format;

namespace {

std::string EpochText(rtcm::Gnss gnss, const rtcm::EpochTime& epoch) {
    const unsigned ms = epoch.milliseconds;
    if (gnss == rtcm::Gnss::kGlonass) {
        const unsigned s = ms / 1000;
        // Day 0 is Sunday; 7 when the sender does not know the day.
        static const char* const kDays[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
        const std::string day = epoch.glonassDay && *epoch.glonassDay < 7
                                    ? std::string(kDays[*epoch.glonassDay]) + " "
                                    : "";
        return Format("%s%02u:%02u:%02u", day.c_str(), s / 3600, s / 60 % 60, s % 60);
    }
    if (ms % 1000 == 0) return Format("周内秒 %u", ms / 1000);
    return Format("周内秒 %u.%03u", ms / 1000, ms % 1000);
}

std::string CountText(std::uint64_t n) {
    return std::to_string(n);
}

const char* KindText(rtcm::StreamKind kind) {
    switch (kind) {
        case rtcm::StreamKind::kRtcm3:
            return "RTCM 3";
        case rtcm::StreamKind::kNotRtcm3:
            return "不是 RTCM 3（前 8 KiB 内没有有效的帧）";
        case rtcm::StreamKind::kUndecided:
            break;
    }
    return "尚无法判断";
}

}  // namespace

std::string DurationText(rtcm::Milliseconds duration) {
    const long long ms = duration.count();
    // Tenths below ten seconds; from there whole seconds, rounded, so 9.96 s and 10.02 s
    // both read "10 秒".
    if (ms < 9950) return Format("%.1f 秒", static_cast<double>(ms) / 1000.0);
    const long long s = (ms + 500) / 1000;
    if (s < 60) return Format("%lld 秒", s);
    if (s < 3600) return Format("%lld 分 %lld 秒", s / 60, s % 60);
    return Format("%lld 小时 %lld 分", s / 3600, s / 60 % 60);
}

std::string LatitudeText(double degrees) {
    return Format("%.8f°%s", std::fabs(degrees), degrees < 0 ? "S" : "N");
}

std::string LongitudeText(double degrees) {
    return Format("%.8f°%s", std::fabs(degrees), degrees < 0 ? "W" : "E");
}

std::string StationText(const rtcm::StationInfo& s) {
    if (s.stationId < 0) return "尚未收到基准站电文（1005、1006、1007、1008 或 1033）";
    std::string text = Format("基准站 %d", s.stationId);
    if (s.position && s.geodetic) {
        const auto& p = *s.position;
        text += Format("，坐标来自 %s\n", rtcm::MessageLabel(p.messageNumber).c_str());
        text += Format("X %.4f  Y %.4f  Z %.4f m\n", p.ecef.x, p.ecef.y, p.ecef.z);
        text +=
            Format("纬度 %s  经度 %s  椭球高 %.4f m", LatitudeText(s.geodetic->latitude).c_str(),
                   LongitudeText(s.geodetic->longitude).c_str(), s.geodetic->height);
        if (p.antennaHeight) text += Format("  天线高 %.4f m", *p.antennaHeight);
    } else {
        text += "\n尚未收到坐标（1005 或 1006）";
    }
    text += "\n天线 " + (s.antenna.empty() ? std::string("未知") : s.antenna);
    if (!s.antennaSerial.empty()) text += "（序列号 " + s.antennaSerial + "）";
    if (!s.receiverType.empty()) {
        text += "  接收机 " + s.receiverType;
        if (!s.firmware.empty()) text += "  固件 " + s.firmware;
        if (!s.receiverSerial.empty()) text += "（序列号 " + s.receiverSerial + "）";
    }
    return text;
}

std::string SatellitesText(const rtcm::StreamMonitor& monitor) {
    std::string text;
    for (std::size_t i = 0; i < rtcm::kGnssCount; ++i) {
        const auto& obs = monitor.Observations()[i];
        if (!obs) continue;
        const auto gnss = static_cast<rtcm::Gnss>(i);
        text += Format("%s：%d 颗卫星 %d 个信号（%d，%s）\n",
                       std::string(rtcm::GnssName(gnss)).c_str(), obs->satellites, obs->signalCount,
                       obs->messageNumber, EpochText(gnss, obs->epoch).c_str());
    }
    if (text.empty()) text = "尚未收到观测值电文\n";
    std::string ephemerides;
    for (std::size_t i = 0; i < rtcm::kGnssCount; ++i) {
        const auto& eph = monitor.Ephemerides()[i];
        if (eph.messages == 0) continue;
        if (!ephemerides.empty()) ephemerides += "，";
        ephemerides +=
            Format("%s %zu 颗", std::string(rtcm::GnssName(static_cast<rtcm::Gnss>(i))).c_str(),
                   eph.satellites.count());
    }
    text += "星历：" + (ephemerides.empty() ? std::string("无") : ephemerides) + "\n";
    text +=
        std::string("GLONASS 码相位偏差（1230）：") + (monitor.HasGlonassBiases() ? "有" : "无");
    return text;
}

std::string HealthText(const rtcm::StreamMonitor& monitor, rtcm::TimePoint now) {
    const auto health = monitor.Health(now);
    const auto& n = monitor.Counters();
    std::string text = std::string("数据：") + KindText(health.kind) + "\n";
    text += Format("收到 %llu 字节，%llu 帧\n", static_cast<unsigned long long>(health.totalBytes),
                   static_cast<unsigned long long>(n.frames));
    text += Format("CRC 错误 %llu，帧外字节 %llu\n", static_cast<unsigned long long>(n.crcFailures),
                   static_cast<unsigned long long>(n.foreignBytes));
    text +=
        Format("NMEA 语句 %llu，UBX 帧 %llu\n", static_cast<unsigned long long>(n.nmeaSentences),
               static_cast<unsigned long long>(n.ubxFrames));
    text += Format("中断 %llu 次", static_cast<unsigned long long>(health.silences));
    if (health.silences > 0) text += "，最长 " + DurationText(health.longestSilence);
    if (health.currentSilence.count() > 0) {
        text += "，已中断 " + DurationText(health.currentSilence);
    }
    return text;
}

std::vector<MessageRow> MessageRows(const rtcm::StreamMonitor& monitor, rtcm::TimePoint now) {
    std::vector<MessageRow> rows;
    rows.reserve(monitor.Messages().size());
    for (const auto& [number, rate] : monitor.Messages()) {
        MessageRow row;
        row.number = number;
        row.label = rtcm::MessageLabel(number);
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
    std::string line = "数据流：";
    if (monitor.Messages().empty()) line += "无 RTCM 3 电文";
    bool first = true;
    for (const auto& [number, rate] : monitor.Messages()) {
        if (!first) line += " ";
        first = false;
        const auto interval = rate.Interval();
        line += std::to_string(number) + "(" + (interval ? DurationText(*interval) : "—") +
                (rate.IsLate(now) ? "，迟到" : "") + ")";
    }
    const auto& s = monitor.Station();
    if (s.stationId >= 0) line += Format("；基准站 %d", s.stationId);
    if (s.geodetic) {
        line += Format(" %s %s %.3f m（%d）", LatitudeText(s.geodetic->latitude).c_str(),
                       LongitudeText(s.geodetic->longitude).c_str(), s.geodetic->height,
                       s.position->messageNumber);
    }
    std::string satellites;
    for (std::size_t i = 0; i < rtcm::kGnssCount; ++i) {
        const auto& obs = monitor.Observations()[i];
        if (!obs) continue;
        satellites +=
            Format(" %s %d", std::string(rtcm::GnssName(static_cast<rtcm::Gnss>(i))).c_str(),
                   obs->satellites);
    }
    if (!satellites.empty()) line += "；卫星" + satellites;
    const auto health = monitor.Health(now);
    const auto& n = monitor.Counters();
    line += Format("；CRC 错误 %llu，帧外字节 %llu，中断 %llu 次",
                   static_cast<unsigned long long>(n.crcFailures),
                   static_cast<unsigned long long>(n.foreignBytes),
                   static_cast<unsigned long long>(health.silences));
    if (health.kind == rtcm::StreamKind::kNotRtcm3) line += "；不是 RTCM 3 数据";
    return line;
}

}  // namespace app
