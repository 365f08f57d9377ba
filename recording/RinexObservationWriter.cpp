/*
 * Turns decoded RTCM 3 frames into RINEX 3.04 observation text. MSM frames go to TakeMsm, which
 * gathers the cells of one epoch as pending observations per satellite. A new epoch time, a last
 * MSM or Flush then sends them through WriteEpoch to the body sink. Station, descriptor and
 * GLONASS channel frames only fill header fields. Header reads the types, interval and first and
 * last times that the written epochs collected, so it is complete only after the file's epochs;
 * StartFile clears these for the next file.
 */
#include "recording/RinexObservationWriter.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "recording/GnssTime.h"
#include "recording/RinexSignals.h"
#include "rtcm/BitReader.h"

namespace recording {

namespace {

using rtcm::Gnss;

constexpr double kSpeedOfLight = 299792458.0;
// The order systems are listed in, in the header and in each epoch.
constexpr Gnss kSystemOrder[] = {Gnss::kGps,    Gnss::kGlonass, Gnss::kGalileo, Gnss::kQzss,
                                 Gnss::kBeidou, Gnss::kNavic,   Gnss::kSbas};

// Index into kSystemOrder, which also indexes m_types. A system not in the list falls to 0, GPS.
int SystemIndex(Gnss gnss) {
    for (int i = 0; i < 7; ++i) {
        if (kSystemOrder[i] == gnss) return i;
    }
    return 0;
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length it would have written, which may exceed the buffer. The copy is
    // clamped to the 255 characters actually there, and an error gives an empty string.
    return std::string(buffer, n < 0 ? 0 : std::min<std::size_t>(n, sizeof buffer - 1));
}

// A header line: 60 columns of content, then the label.
void Line(std::string& out, std::string content, const char* label) {
    // Pads or cuts the content to exactly 60 columns, so the label starts at column 61.
    content.resize(60, ' ');
    out += content;
    out += label;
    out += '\n';
}

// A field of `width` columns, cut or padded. RINEX is ASCII, a line ends only where the
// format says: what a stream or a setting holds beyond printable ASCII becomes '?'.
std::string Field(std::string_view text, std::size_t width) {
    std::string s(text.substr(0, width));
    for (char& c : s) {
        // Bytes above 0x7F fail one test or the other, whether char is signed or not.
        if (c < 0x20 || c > 0x7E) c = '?';
    }
    s.resize(width, ' ');
    return s;
}

std::string EpochFields(std::int64_t gpsMs, bool header) {
    const CalendarTime t = GpsCalendar(gpsMs);
    if (header) {
        // The header form, used for TIME OF FIRST/LAST OBS, carries the GPS time system. The other
        // form is the '>' line that opens each epoch record.
        return Printf("  %04d    %2d    %2d    %2d    %2d   %10.7f     GPS", t.year, t.month, t.day,
                      t.hour, t.minute, t.second);
    }
    return Printf("> %04d %02d %02d %02d %02d%11.7f", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
}

}  // namespace

RinexObservationWriter::RinexObservationWriter(RinexHeaderSettings settings, BodySink body)
    : m_settings(std::move(settings)), m_body(std::move(body)) {}

void RinexObservationWriter::TakeFrame(rtcm::Payload payload, std::int64_t nearGpsMs) {
    const int number = rtcm::MessageNumber(payload);
    // Any MSM number goes to TakeMsm and is finished here, even when it fails to decode.
    if (rtcm::MsmKind(number) != 0) {
        if (auto msm = rtcm::DecodeMsm(payload)) TakeMsm(*msm, nearGpsMs);
        return;
    }
    switch (number) {
        case 1005:
        case 1006:
            if (const auto station = rtcm::DecodeStationPosition(payload)) {
                m_position = station->ecef;
                if (station->antennaHeight) m_antennaHeight = *station->antennaHeight;
            }
            break;
        case 1007:
        case 1008:
        case 1033:
            if (const auto d = rtcm::DecodeDescriptors(payload)) {
                m_antennaType = d->antenna;
                m_antennaSerial = d->antennaSerial;
                // Only 1033 carries the receiver; 1007 and 1008 update the antenna alone.
                if (number == 1033) {
                    m_receiverType = d->receiverType;
                    m_receiverFirmware = d->firmware;
                    m_receiverSerial = d->receiverSerial;
                }
            }
            break;
        case 1020: {
            // Satellite 6 bits, then its frequency channel number + 7 in 5 bits.
            rtcm::BitReader bits(payload.data(), payload.size());
            bits.Skip(12);
            const int satellite = static_cast<int>(bits.Unsigned(6));
            const int channel = static_cast<int>(bits.Unsigned(5));
            if (!bits.Overrun() && satellite >= 1 && satellite <= 64 && channel <= 13) {
                // Stored as the channel number, so a raw 0..13 becomes -7..+6. A short frame or an
                // out-of-range value changes nothing.
                m_glonassChannels[static_cast<std::size_t>(satellite - 1)] = channel - 7;
            }
            break;
        }
        default:
            break;
    }
}

void RinexObservationWriter::TakeMsm(const rtcm::MsmMeasurements& msm, std::int64_t nearGpsMs) {
    const Gnss gnss = msm.header.gnss;
    const std::int64_t time = ResolveEpoch(gnss, msm.header.epoch, nearGpsMs);
    // A new epoch time means the previous epoch is complete. MSMs of several systems with the same
    // time merge into one epoch.
    if (m_pendingTime && *m_pendingTime != time) WriteEpoch();
    m_pendingTime = time;
    const int system = SystemIndex(gnss);
    for (const auto& cell : msm.cells) {
        const std::string_view code = RinexSignalCode(gnss, cell.signalId);
        if (code.empty()) continue;
        std::optional<int> channel = cell.glonassChannel;
        if (gnss == Gnss::kGlonass) {
            auto& known = m_glonassChannels[static_cast<std::size_t>(cell.satellite - 1)];
            // A channel carried by the cell is remembered for that satellite. A cell without one
            // uses the last known channel, which 1020 frames also set.
            if (channel) known = channel;
            channel = known;
        }
        // A lock time that went down: the phase was lost in between.
        int lli = cell.halfCycleAmbiguity ? 2 : 0;
        // The first cell of a signal only records its lock time. Later, a lock time smaller than
        // the last sets LLI bit 1, and a half-cycle ambiguity sets value 2. Example: lock 500,
        // then 100 with ambiguity, gives 3.
        auto [it, fresh] =
            m_lockTimes.try_emplace({system, cell.satellite, cell.signalId}, cell.lockTime);
        if (!fresh) {
            if (cell.lockTime < it->second) lli |= 1;
            it->second = cell.lockTime;
        }
        const std::string c(code);
        const auto frequency = CarrierFrequency(gnss, code, channel);
        if (cell.pseudorange) Put(system, cell.satellite, "C" + c, *cell.pseudorange, 0);
        // Phase in metres times frequency over the speed of light gives cycles. Without a carrier
        // frequency, phase and Doppler are left out.
        if (cell.phaseRange && frequency) {
            Put(system, cell.satellite, "L" + c, *cell.phaseRange * *frequency / kSpeedOfLight,
                lli);
        }
        if (cell.phaseRangeRate && frequency) {
            // The range rate is negated to give Doppler in hertz, so an approaching satellite
            // (negative rate) has a positive Doppler.
            Put(system, cell.satellite, "D" + c, -*cell.phaseRangeRate * *frequency / kSpeedOfLight,
                0);
        }
        if (cell.cnr) Put(system, cell.satellite, "S" + c, *cell.cnr, 0);
    }
    // The last MSM of the epoch writes it at once instead of waiting for the next epoch's time.
    if (!msm.header.moreFollow) WriteEpoch();
}

void RinexObservationWriter::Put(int system, int satellite, const std::string& type, double value,
                                 int lli) {
    // F14.3 holds less than 1e10 in magnitude; anything more is no observation.
    if (!std::isfinite(value) || std::fabs(value) >= 9.9e9) return;
    auto& observations = m_pending[{system, satellite}];
    // A second value of the same type for a satellite in this epoch replaces the first rather than
    // adding a column.
    for (auto& [known, old] : observations) {
        if (known == type) {
            old = {value, lli};
            return;
        }
    }
    observations.emplace_back(type, Value{value, lli});
}

int RinexObservationWriter::TypeIndex(int system, const std::string& type) {
    // Types are numbered per system in the order they are first seen. That order is the column
    // order of every record and of the header's list.
    auto& types = m_types[static_cast<std::size_t>(system)];
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (types[i] == type) return static_cast<int>(i);
    }
    types.push_back(type);
    return static_cast<int>(types.size() - 1);
}

void RinexObservationWriter::Flush() {
    WriteEpoch();
}

void RinexObservationWriter::StartFile() {
    // Only per-file state is reset. The last written time, lock times, GLONASS channels, station
    // fields and anything pending carry over.
    for (auto& types : m_types) types.clear();
    m_epochs = 0;
    m_first.reset();
    m_last.reset();
    m_interval.reset();
}

void RinexObservationWriter::WriteEpoch() {
    if (!m_pendingTime) return;
    const std::int64_t time = *m_pendingTime;
    m_pendingTime.reset();
    // A pending time whose cells were all skipped writes nothing.
    if (m_pending.empty()) return;
    // A clock that stepped back in the stream: records must go forward in time.
    if (m_lastWritten && time <= *m_lastWritten) {
        // The epoch is dropped, not reordered. m_lastWritten survives StartFile, so this also
        // holds across files.
        m_pending.clear();
        return;
    }
    m_lastWritten = time;
    if (m_onEpoch) m_onEpoch(time);
    for (const auto& [key, observations] : m_pending) {
        // Every type in this epoch is registered first, so the column set is fixed before any line
        // is written.
        for (const auto& [type, value] : observations) TypeIndex(key.system, type);
    }
    m_text.clear();
    m_text += EpochFields(time, false);
    m_text += Printf("  0%3zu\n", m_pending.size());
    for (const auto& entry : m_pending) {
        const SatelliteKey& key = entry.first;
        const Observations& observations = entry.second;
        m_text += Printf("%c%02d", RinexSystem(kSystemOrder[key.system]), key.number);
        const auto& types = m_types[static_cast<std::size_t>(key.system)];
        // Columns up to the last type this satellite has; later ones are left off.
        std::size_t columns = 0;
        const auto find = [&](const std::string& type) -> const Value* {
            for (const auto& [known, value] : observations) {
                if (known == type) return &value;
            }
            return nullptr;
        };
        // Example: types C1C L1C D1C S1C with a satellite holding only C1C and D1C give 3 columns:
        // C1C, 16 blanks for L1C, then D1C, and no S1C.
        for (std::size_t i = 0; i < types.size(); ++i) {
            if (find(types[i])) columns = i + 1;
        }
        for (std::size_t i = 0; i < columns; ++i) {
            const Value* value = find(types[i]);
            if (!value) {
                m_text.append(16, ' ');
                continue;
            }
            m_text += Printf("%14.3f", value->value);
            // Each observation takes 16 columns, the same as an empty one: F14.3, its LLI digit or
            // a blank, then a blank signal strength field.
            m_text += value->lli ? static_cast<char>('0' + value->lli) : ' ';
            m_text += ' ';
        }
        m_text += '\n';
    }
    m_pending.clear();
    if (m_last) {
        const std::int64_t step = time - *m_last;
        // The interval is the smallest step between written epochs, so steps of 1000, 1000 and
        // 2000 ms give 1000.
        if (!m_interval || step < *m_interval) m_interval = step;
    }
    if (!m_first) m_first = time;
    m_last = time;
    ++m_epochs;
    if (m_body) m_body(m_text);
}

std::string RinexObservationWriter::Header(const std::string& createdUtc) const {
    std::string h;
    Line(h, Printf("%9.2f%11s%-20s%-20s", 3.04, "", "OBSERVATION DATA", "M"),
         "RINEX VERSION / TYPE");
    Line(h, Field(m_settings.program, 20) + Field("", 20) + Field(createdUtc, 20),
         "PGM / RUN BY / DATE");
    Line(h, Field(m_settings.markerName, 60), "MARKER NAME");
    if (!m_settings.markerNumber.empty()) {
        Line(h, Field(m_settings.markerNumber, 20), "MARKER NUMBER");
    }
    Line(h, Field("GEODETIC", 20), "MARKER TYPE");
    Line(h, Field(m_settings.observer, 20) + Field(m_settings.agency, 40), "OBSERVER / AGENCY");
    Line(h, Field(m_receiverSerial, 20) + Field(m_receiverType, 20) + Field(m_receiverFirmware, 20),
         "REC # / TYPE / VERS");
    Line(h, Field(m_antennaSerial, 20) + Field(m_antennaType, 20), "ANT # / TYPE");
    const rtcm::Ecef p = m_position.value_or(rtcm::Ecef{});
    Line(h, Printf("%14.4f%14.4f%14.4f", p.x, p.y, p.z), "APPROX POSITION XYZ");
    Line(h, Printf("%14.4f%14.4f%14.4f", m_antennaHeight, 0.0, 0.0), "ANTENNA: DELTA H/E/N");
    for (int s = 0; s < 7; ++s) {
        const auto& types = m_types[static_cast<std::size_t>(s)];
        if (types.empty()) continue;
        std::string line = Printf("%c  %3zu", RinexSystem(kSystemOrder[s]), types.size());
        for (std::size_t i = 0; i < types.size(); ++i) {
            // Thirteen types fit on one line. Further lines start with six blanks in place of the
            // system letter and count.
            if (i > 0 && i % 13 == 0) {
                Line(h, line, "SYS / # / OBS TYPES");
                line = std::string(6, ' ');
            }
            line += ' ' + Field(types[i], 3);
        }
        Line(h, line, "SYS / # / OBS TYPES");
    }
    Line(h, "DBHZ", "SIGNAL STRENGTH UNIT");
    // Interval, first and last times appear only once an epoch has been written to this file.
    if (m_interval) Line(h, Printf("%10.3f", *m_interval / 1000.0), "INTERVAL");
    if (m_first) Line(h, EpochFields(*m_first, true), "TIME OF FIRST OBS");
    if (m_last) Line(h, EpochFields(*m_last, true), "TIME OF LAST OBS");
    for (int s = 0; s < 7; ++s) {
        for (const auto& type : m_types[static_cast<std::size_t>(s)]) {
            if (type[0] != 'L') continue;
            Line(h, Printf("%c %s %8.5f", RinexSystem(kSystemOrder[s]), type.c_str(), 0.0),
                 "SYS / PHASE SHIFT");
        }
    }
    // Index 1 is GLONASS in kSystemOrder. Slots and biases are written only when GLONASS types
    // were seen.
    if (!m_types[1].empty()) {
        std::vector<std::string> slots;
        for (std::size_t i = 0; i < m_glonassChannels.size(); ++i) {
            if (m_glonassChannels[i]) {
                slots.push_back(Printf("R%02zu %2d", i + 1, *m_glonassChannels[i]));
            }
        }
        std::string line = Printf("%3zu", slots.size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            // Eight slots fit on one line. A continuation line starts with three blanks where the
            // count was.
            if (i > 0 && i % 8 == 0) {
                Line(h, line, "GLONASS SLOT / FRQ #");
                line = "   ";
            }
            line += ' ' + slots[i];
        }
        Line(h, line, "GLONASS SLOT / FRQ #");
        Line(h, " C1C    0.000 C1P    0.000 C2C    0.000 C2P    0.000", "GLONASS COD/PHS/BIS");
    }
    Line(h, "", "END OF HEADER");
    return h;
}

}  // namespace recording
