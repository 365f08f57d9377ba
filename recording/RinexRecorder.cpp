#include "recording/RinexRecorder.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "recording/GnssTime.h"

namespace recording {

namespace {

constexpr std::int64_t kHourMs = 3600LL * 1000;
constexpr std::int64_t kDayMs = 24 * kHourMs;

std::string UtcStamp(Clock::time_point now) {
    using namespace std::chrono;
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{floor<seconds>(now - day)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02u %02d%02d%02d UTC", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// The folder of a GPS time: YYYY/DDD.
std::filesystem::path DayFolder(std::int64_t gpsMs) {
    const CalendarTime t = GpsCalendar(gpsMs);
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%03d", t.year, t.dayOfYear);
    return text;
}

}  // namespace

RinexRecorder::RinexRecorder(RinexRecorderOptions options, FileWriter::Callbacks callbacks)
    : m_options(std::move(options)),
      m_writer(callbacks, m_options.queueBytes),
      m_rinex(m_options.header,
              [this](std::string_view text) {
                  m_writer.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
              }),
      m_navigationWriter(callbacks, m_options.queueBytes),
      m_navigation(m_options.header.program, [this](std::string_view text) {
          // Before the first epoch there is no file yet: StartFile writes what came.
          if (!m_fileStart) return;
          // Opened with its first record, so a stream without ephemerides makes no file.
          if (!m_navigationOpen) {
              m_navigationOpen = true;
              m_navigationWriter.Open(
                  m_options.dir / DayFolder(*m_fileStart) /
                  (RinexLongName(m_options.name, *m_fileStart, m_options.period == Period::kHour,
                                 std::nullopt, "MN") +
                   ".body"));
          }
          m_navigationWriter.Write(
              {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
      }) {
    m_rinex.m_onEpoch = [this](std::int64_t gpsMs) { OnEpoch(gpsMs); };
}

RinexRecorder::~RinexRecorder() {
    Finish(m_now);
}

void RinexRecorder::Take(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    m_now = now;
    m_scanner.Feed(bytes);
}

void RinexRecorder::OnFrame(std::span<const std::uint8_t> payload) {
    const std::int64_t near = GpsMsFromUtc(m_now);
    m_rinex.TakeFrame(payload, near);
    m_navigation.TakeFrame(payload, near);
}

void RinexRecorder::TakeFrame(std::span<const std::uint8_t> payload, Clock::time_point now) {
    m_now = now;
    OnFrame(payload);
}

void RinexRecorder::OnEpoch(std::int64_t gpsMs) {
    const std::int64_t span = m_options.period == Period::kHour ? kHourMs : kDayMs;
    const std::int64_t start = gpsMs - ((gpsMs % span) + span) % span;
    if (m_fileStart && *m_fileStart == start) return;
    CloseFile();
    m_rinex.StartFile();
    m_fileStart = start;
    const std::string body =
        RinexLongName(m_options.name, start, m_options.period == Period::kHour, std::nullopt, "MO");
    m_writer.Open(m_options.dir / DayFolder(start) / (body + ".body"));
    m_navigation.StartFile();
}

void RinexRecorder::Finish(Clock::time_point now) {
    m_now = now;
    m_rinex.Flush();
    CloseFile();
}

void RinexRecorder::CloseFile() {
    if (!m_fileStart) return;
    const std::int64_t start = *m_fileStart;
    m_fileStart.reset();
    std::string name = RinexLongName(m_options.name, start, m_options.period == Period::kHour,
                                     m_rinex.Interval(), "MO");
    if (m_options.gzip) name += ".gz";
    m_writer.CloseInto(m_rinex.Epochs(), m_rinex.Header(UtcStamp(m_now)),
                       m_options.dir / DayFolder(start) / name, m_options.gzip);
    if (!m_navigationOpen) return;
    m_navigationOpen = false;
    std::string navigation =
        RinexLongName(m_options.name, start, m_options.period == Period::kHour, std::nullopt, "MN");
    if (m_options.gzip) navigation += ".gz";
    m_navigationWriter.CloseInto(m_navigation.Records(), m_navigation.Header(UtcStamp(m_now)),
                                 m_options.dir / DayFolder(start) / navigation, m_options.gzip);
}

}  // namespace recording
