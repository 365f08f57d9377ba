#include "recording/RinexNavigationWriter.h"

#include <cstdio>
#include <utility>

#include "recording/GnssTime.h"
#include "rtcm/Ephemerides.h"

namespace recording {

namespace {

using rtcm::Gnss;

constexpr std::int64_t kWeekMs = 7 * 86400LL * 1000;
constexpr int kGpsWeeksBeforeGalileo = 1024;
constexpr int kGpsWeeksBeforeBeidou = 1356;  // BeiDou time began on 2006-01-01
constexpr std::int64_t kBeidouLessGpsMs = 14000;

// One value in the D19.12 form every navigation field takes.
void Value(std::string& out, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%19.12E", value);
    out += text;
}

// A broadcast orbit line: four columns of indent, then the values.
void Orbit(std::string& out, std::initializer_list<double> values) {
    out += "    ";
    for (const double v : values) Value(out, v);
    out += '\n';
}

// The record's first line up to its values: the satellite and the calendar time of
// `ms`, counted from the start of GPS time in the record's own time scale.
void EpochLine(std::string& out, char system, int satellite, std::int64_t ms) {
    const CalendarTime t = GpsCalendar(ms);
    char text[40];
    std::snprintf(text, sizeof text, "%c%02d %04d %02d %02d %02d %02d %02d", system,
                  satellite % 100, t.year, t.month, t.day, t.hour, t.minute,
                  static_cast<int>(t.second));
    out += text;
}

// `week` known modulo `span` weeks, the one nearest `nearWeek`.
int NearestWeek(int week, int span, int nearWeek) {
    const int diff = nearWeek - week + span / 2;
    const int steps = diff / span - (diff % span < 0 ? 1 : 0);
    return week + steps * span;
}

// GPS and BeiDou accuracy: navigation files carry the nominal value of the index's range,
// 2^(1 + N/2) metres up to 6 (one decimal) and 2^(N - 2) above; 8192 means "at own risk".
double UserRangeAccuracy(int index) {
    static constexpr double kMetres[] = {2.0,  2.8,   4.0,   5.7,   8.0,    11.3,   16.0,   32.0,
                                         64.0, 128.0, 256.0, 512.0, 1024.0, 2048.0, 4096.0, 8192.0};
    return kMetres[index & 15];
}

// Galileo's signal-in-space accuracy; -1 for "no accuracy prediction available".
double SignalInSpaceAccuracy(int index) {
    if (index <= 49) return index * 0.01;
    if (index <= 74) return 0.5 + (index - 50) * 0.02;
    if (index <= 99) return 1.0 + (index - 75) * 0.04;
    if (index <= 125) return 2.0 + (index - 100) * 0.16;
    return -1.0;
}

// Seconds of the week of a time in milliseconds.
double SecondsOfWeek(std::int64_t ms) {
    return static_cast<double>(((ms % kWeekMs) + kWeekMs) % kWeekMs) / 1000.0;
}

}  // namespace

RinexNavigationWriter::RinexNavigationWriter(std::string program, BodySink body)
    : m_program(std::move(program)), m_body(std::move(body)) {}

void RinexNavigationWriter::TakeFrame(rtcm::Payload payload, std::int64_t nearGpsMs) {
    const int number = rtcm::MessageNumber(payload);
    if (!rtcm::IsEphemeris(number)) return;
    if (const auto e = rtcm::DecodeKeplerEphemeris(payload)) {
        std::string record;
        // Every time of the record in the system's own scale and week count.
        const bool beidou = e->gnss == Gnss::kBeidou;
        const std::int64_t scaleMs =
            beidou ? nearGpsMs - kBeidouLessGpsMs - kGpsWeeksBeforeBeidou * kWeekMs : nearGpsMs;
        const int nearWeek = static_cast<int>(scaleMs / kWeekMs);
        int week = e->week;  // RINEX: GPS weeks for Galileo too, BeiDou's own
        if (e->gnss == Gnss::kGps || e->gnss == Gnss::kQzss)
            week = NearestWeek(week, 1024, nearWeek);
        if (e->gnss == Gnss::kGalileo)
            week = NearestWeek(week + kGpsWeeksBeforeGalileo, 4096, nearWeek);
        if (beidou) week = NearestWeek(week, 8192, nearWeek);
        std::int64_t tocMs = week * kWeekMs + static_cast<std::int64_t>(e->toc * 1000);
        // The week is the orbit's (toe): the clock's time may lie in the week before or after.
        const std::int64_t toeMs = week * kWeekMs + static_cast<std::int64_t>(e->toe * 1000);
        if (tocMs - toeMs > kWeekMs / 2) tocMs -= kWeekMs;
        if (toeMs - tocMs > kWeekMs / 2) tocMs += kWeekMs;
        const char system = e->gnss == Gnss::kGps       ? 'G'
                            : e->gnss == Gnss::kQzss    ? 'J'
                            : e->gnss == Gnss::kGalileo ? 'E'
                                                        : 'C';
        EpochLine(record, system, e->satellite,
                  tocMs + (beidou ? kGpsWeeksBeforeBeidou * kWeekMs : 0));
        Value(record, e->af0);
        Value(record, e->af1);
        Value(record, e->af2);
        record += '\n';
        Orbit(record, {static_cast<double>(e->iode), e->crs, e->deltaN, e->m0});
        Orbit(record, {e->cuc, e->e, e->cus, e->sqrtA});
        Orbit(record, {e->toe, e->cic, e->omega0, e->cis});
        Orbit(record, {e->i0, e->crc, e->omega, e->omegaDot});
        switch (e->gnss) {
            case Gnss::kGps:
            case Gnss::kQzss:
                Orbit(record, {e->idot, static_cast<double>(e->codesOnL2),
                               static_cast<double>(week), static_cast<double>(e->l2pFlag)});
                Orbit(record, {UserRangeAccuracy(e->accuracy), static_cast<double>(e->health),
                               e->groupDelay[0], static_cast<double>(e->iodc)});
                break;
            case Gnss::kGalileo:
                Orbit(record, {e->idot, static_cast<double>(e->dataSources),
                               static_cast<double>(week), 0.0});
                Orbit(record, {SignalInSpaceAccuracy(e->accuracy), static_cast<double>(e->health),
                               e->groupDelay[0], e->groupDelay[1]});
                break;
            default:
                Orbit(record, {e->idot, 0.0, static_cast<double>(week), 0.0});
                Orbit(record, {UserRangeAccuracy(e->accuracy), static_cast<double>(e->health),
                               e->groupDelay[0], e->groupDelay[1]});
                break;
        }
        // Transmission time: when the message came, in seconds of the system's week.
        std::string last = "    ";
        Value(last, SecondsOfWeek(scaleMs));
        // GPS files carry the fit interval in hours, QZSS files its flag (0: two hours).
        if (e->gnss == Gnss::kGps) Value(last, e->fitHours);
        if (e->gnss == Gnss::kQzss) Value(last, e->fitHours == 2.0 ? 0.0 : 1.0);
        if (beidou) Value(last, static_cast<double>(e->iodc));
        last += '\n';
        std::string identity = record;
        record += last;
        Put({static_cast<int>(e->gnss), number, e->satellite}, std::move(identity),
            std::move(record));
    } else if (const auto g = rtcm::DecodeGlonassEphemeris(payload)) {
        // The message counts in the Moscow day; the record is written in UTC.
        const auto place = [&](int seconds) {
            return ResolveEpoch(Gnss::kGlonass, {static_cast<std::uint32_t>(seconds) * 1000, {}},
                                nearGpsMs) -
                   kGpsLeapSeconds * 1000;
        };
        // The frame time moves on every half minute while the ephemeris stays: it is no
        // change of its own, like the transmission time of the others.
        const auto text = [&](double frameTime) {
            std::string r;
            EpochLine(r, 'R', g->satellite, place(g->tb * 900));
            Value(r, -g->tauN);
            Value(r, g->gammaN);
            Value(r, frameTime);
            r += '\n';
            Orbit(r, {g->position[0], g->velocity[0], g->acceleration[0],
                      static_cast<double>(g->health)});
            Orbit(r, {g->position[1], g->velocity[1], g->acceleration[1],
                      static_cast<double>(g->channel)});
            Orbit(r, {g->position[2], g->velocity[2], g->acceleration[2],
                      static_cast<double>(g->age)});
            return r;
        };
        Put({static_cast<int>(Gnss::kGlonass), number, g->satellite}, text(0),
            text(SecondsOfWeek(place(g->frameSeconds))));
    }
}

void RinexNavigationWriter::Put(std::tuple<int, int, int> key, std::string identity,
                                std::string record) {
    Latest& latest = m_latest[key];
    if (latest.identity == identity) return;
    latest.identity = std::move(identity);
    latest.record = std::move(record);
    m_body(latest.record);
    ++m_records;
}

void RinexNavigationWriter::StartFile() {
    m_records = 0;
    for (const auto& [key, latest] : m_latest) {
        m_body(latest.record);
        ++m_records;
    }
}

std::string RinexNavigationWriter::Header(const std::string& createdUtc) const {
    char text[128];
    std::string h;
    std::snprintf(text, sizeof text, "%9.2f%11s%-20s%-20s%s\n", 3.04, "", "N: GNSS NAV DATA",
                  "M: Mixed", "RINEX VERSION / TYPE");
    h += text;
    std::snprintf(text, sizeof text, "%-20.20s%-20s%-20.20s%s\n", m_program.c_str(), "",
                  createdUtc.c_str(), "PGM / RUN BY / DATE");
    h += text;
    std::snprintf(text, sizeof text, "%6d%54s%s\n", static_cast<int>(kGpsLeapSeconds), "",
                  "LEAP SECONDS");
    h += text;
    std::snprintf(text, sizeof text, "%60s%s\n", "", "END OF HEADER");
    h += text;
    return h;
}

}  // namespace recording
