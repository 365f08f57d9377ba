/*
 * Builds the stream view's JSON from a StreamMonitor at one instant. StreamJson writes the
 * top-level object and hands each section to a helper that appends to the same JsonWriter. The key
 * written before each call must therefore match the object or array the helper opens and closes.
 * Every time-dependent figure (ages, lateness, silences, the byte series) is read against the
 * single `now` passed in. Systems appear as a fixed id beside a translated name, message names are
 * translated, and numbers pass through unchanged. Per-system arrays follow rtcm::Gnss order and
 * skip systems with nothing to show.
 */
#include "web/StreamJson.h"

#include "platform/Translate.h"
#include "rtcm/Gnss.h"
#include "rtcm/MessageNames.h"
#include "web/JsonWriter.h"

namespace web {

namespace {

using platform::Tr;

// A fixed identifier that is never translated, so scripts can match on it; the translated name is
// SystemName's job.
const char* SystemId(rtcm::Gnss gnss) {
    switch (gnss) {
        case rtcm::Gnss::kGps:
            return "gps";
        case rtcm::Gnss::kGlonass:
            return "glonass";
        case rtcm::Gnss::kGalileo:
            return "galileo";
        case rtcm::Gnss::kSbas:
            return "sbas";
        case rtcm::Gnss::kQzss:
            return "qzss";
        case rtcm::Gnss::kBeidou:
            return "beidou";
        case rtcm::Gnss::kNavic:
            return "navic";
    }
    // Every enumerator returns above, so this is reached only by a value outside them.
    return "?";
}

// The library's English system name, passed through the program's translation.
std::string SystemName(rtcm::Gnss gnss) {
    return Tr(std::string(rtcm::GnssName(gnss)).c_str());
}

// The name the stream view gives a message number ("GPS MSM7", "基准站坐标"), shown.
std::string MessageShownName(int number) {
    // An MSM message of a known system gets a name built from the translated system name and the
    // MSM kind, so only the system part is translated; a MsmKind of 0 means the number is not an
    // MSM message.
    const auto gnss = rtcm::GnssOfMessage(number);
    if (gnss && rtcm::MsmKind(number)) {
        return SystemName(*gnss) + " MSM" + std::to_string(rtcm::MsmKind(number));
    }
    const std::string name = rtcm::MessageName(number);
    // A number with no known name stays empty rather than going through Tr.
    return name.empty() ? name : Tr(name.c_str());
}

const char* KindId(rtcm::StreamKind kind) {
    switch (kind) {
        case rtcm::StreamKind::kRtcm3:
            return "rtcm3";
        case rtcm::StreamKind::kNotRtcm3:
            return "not-rtcm3";
        // Undecided falls out of the switch to the shared return, as does any value outside the
        // enumerators.
        case rtcm::StreamKind::kUndecided:
            break;
    }
    return "undecided";
}

// Converts a millisecond count to seconds as a double, so 1500 ms becomes 1.5.
double Seconds(rtcm::Milliseconds duration) {
    return static_cast<double>(duration.count()) / 1000.0;
}

// Unsigned counters go through the writer's signed 64-bit Number; returns the writer so it can
// follow json.Key(...).
JsonWriter& Count(JsonWriter& json, std::uint64_t n) {
    return json.Number(static_cast<std::int64_t>(n));
}

void WriteStation(JsonWriter& json, const rtcm::StationInfo& s) {
    json.BeginObject();
    json.Key("id");
    // A negative station id means none is known yet and is written as null.
    if (s.stationId >= 0) {
        json.Number(static_cast<std::int64_t>(s.stationId));
    } else {
        json.Null();
    }
    json.Key("position");
    // The position object is written only when both the ECEF fix and its geodetic form exist;
    // otherwise the whole field is null.
    if (s.position && s.geodetic) {
        const rtcm::StationPosition& p = *s.position;
        json.BeginObject();
        json.Key("message").Number(static_cast<std::int64_t>(p.messageNumber));
        json.Key("messageName").String(MessageShownName(p.messageNumber));
        json.Key("x").Number(p.ecef.x).Key("y").Number(p.ecef.y).Key("z").Number(p.ecef.z);
        json.Key("latitude").Number(s.geodetic->latitude);
        json.Key("longitude").Number(s.geodetic->longitude);
        json.Key("height").Number(s.geodetic->height);
        json.Key("antennaHeight");
        // The antenna height is optional in the position message and becomes null when absent.
        if (p.antennaHeight) {
            json.Number(*p.antennaHeight);
        } else {
            json.Null();
        }
        json.EndObject();
    } else {
        json.Null();
    }
    json.Key("antenna").String(s.antenna);
    json.Key("antennaSetupId").Number(static_cast<std::int64_t>(s.antennaSetupId));
    json.Key("antennaSerial").String(s.antennaSerial);
    json.Key("receiver").String(s.receiverType);
    json.Key("firmware").String(s.firmware);
    json.Key("receiverSerial").String(s.receiverSerial);
    json.EndObject();
}

void WriteMessages(JsonWriter& json, const rtcm::StreamMonitor& monitor, rtcm::TimePoint now) {
    json.BeginArray();
    for (const auto& [number, rate] : monitor.Messages()) {
        json.BeginObject();
        json.Key("number").Number(static_cast<std::int64_t>(number));
        json.Key("name").String(MessageShownName(number));
        Count(json.Key("count"), rate.Count());
        Count(json.Key("bytes"), rate.Bytes());
        json.Key("interval");
        // Interval stays null until the rate has one to give.
        if (const auto interval = rate.Interval()) {
            json.Number(Seconds(*interval));
        } else {
            json.Null();
        }
        // Age and lateness are both measured against the same now, so they agree within one
        // answer.
        json.Key("age").Number(Seconds(rate.Age(now)));
        json.Key("late").Bool(rate.IsLate(now));
        json.EndObject();
    }
    json.EndArray();
}

void WriteSatellites(JsonWriter& json, const rtcm::StreamMonitor& monitor) {
    json.BeginArray();
    // Observations() is indexed by Gnss value, 0 to kGnssCount - 1, which is why i can be cast
    // back to rtcm::Gnss.
    for (std::size_t i = 0; i < rtcm::kGnssCount; ++i) {
        const auto& obs = monitor.Observations()[i];
        // Systems with no observation message yet are left out of the array rather than written as
        // null.
        if (!obs) continue;
        const auto gnss = static_cast<rtcm::Gnss>(i);
        json.BeginObject();
        json.Key("system").String(SystemId(gnss));
        json.Key("name").String(SystemName(gnss));
        json.Key("message").Number(static_cast<std::int64_t>(obs->messageNumber));
        json.Key("satellites").Number(static_cast<std::int64_t>(obs->satellites));
        json.Key("signals").Number(static_cast<std::int64_t>(obs->signalCount));
        json.Key("epochMs").Number(static_cast<std::int64_t>(obs->epoch.milliseconds));
        json.Key("glonassDay");
        // An empty glonassDay means the epoch carries none, and it is written as null.
        if (obs->epoch.glonassDay) {
            json.Number(static_cast<std::int64_t>(*obs->epoch.glonassDay));
        } else {
            json.Null();
        }
        json.EndObject();
    }
    json.EndArray();
}

void WriteEphemerides(JsonWriter& json, const rtcm::StreamMonitor& monitor) {
    json.BeginArray();
    for (std::size_t i = 0; i < rtcm::kGnssCount; ++i) {
        const auto& eph = monitor.Ephemerides()[i];
        // A system with no ephemeris messages is left out.
        if (eph.messages == 0) continue;
        const auto gnss = static_cast<rtcm::Gnss>(i);
        json.BeginObject();
        json.Key("system").String(SystemId(gnss));
        json.Key("name").String(SystemName(gnss));
        Count(json.Key("messages"), eph.messages);
        // The number of distinct satellites marked in the system's satellite set, not the number
        // of messages.
        Count(json.Key("satellites"), eph.satellites.count());
        json.EndObject();
    }
    json.EndArray();
}

void WriteHealth(JsonWriter& json, const rtcm::StreamMonitor& monitor, rtcm::TimePoint now) {
    // Health is taken once here, so all three silence figures and totalBytes describe the same
    // moment.
    const rtcm::StreamHealth health = monitor.Health(now);
    const rtcm::ScanCounters& n = monitor.Counters();
    json.BeginObject();
    Count(json.Key("totalBytes"), health.totalBytes);
    Count(json.Key("frames"), n.frames);
    Count(json.Key("crcFailures"), n.crcFailures);
    Count(json.Key("foreignBytes"), n.foreignBytes);
    Count(json.Key("nmeaSentences"), n.nmeaSentences);
    Count(json.Key("ubxFrames"), n.ubxFrames);
    Count(json.Key("silences"), health.silences);
    json.Key("longestSilence").Number(Seconds(health.longestSilence));
    json.Key("currentSilence").Number(Seconds(health.currentSilence));
    json.EndObject();
}

}  // namespace

std::string StreamJson(const rtcm::StreamMonitor& monitor, rtcm::TimePoint now) {
    JsonWriter json;
    json.BeginObject();
    // Only the kind is used from this Health call; WriteHealth takes its own.
    json.Key("kind").String(KindId(monitor.Health(now).kind));
    json.Key("station");
    WriteStation(json, monitor.Station());
    json.Key("messages");
    WriteMessages(json, monitor, now);
    json.Key("satellites");
    WriteSatellites(json, monitor);
    json.Key("ephemerides");
    WriteEphemerides(json, monitor);
    json.Key("glonassBiases").Bool(monitor.HasGlonassBiases());
    json.Key("health");
    WriteHealth(json, monitor, now);
    json.Key("bytesPerSecond").BeginArray();
    // Each per-second byte total goes out in the order Series gives it.
    for (const std::uint64_t bytes : monitor.ByteRates().Series(now)) Count(json, bytes);
    json.EndArray();
    json.EndObject();
    return json.Text();
}

}  // namespace web
