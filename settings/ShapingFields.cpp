/*
 * Converts between shaping options and the texts and check-box values an editor shows. FieldsOf
 * formats each option, with heights to four decimals and whole numbers as decimal text. It leaves
 * position, antenna and station ID empty when they are unset. OptionsOf reads the fields back in a
 * fixed order, trimming each text and checking its range. It stops at the first field that fails
 * and names that field's label through invalid; an empty field takes a default or leaves its
 * option unset. Positions typed as latitude, longitude and height are converted to ECEF and
 * rounded.
 */
#include "settings/ShapingFields.h"

#include <cmath>

#include "common/TextMark.h"
#include "platform/Text.h"
#include "rtcm/Geodetic.h"
#include "settings/ShapingSettings.h"

namespace settings {

namespace {

// A typed position is rejected past this bound, and ReadShaping drops a stored one past the same
// number, so a position accepted here is also kept when read back from the file.
constexpr double kMaxCoordinate = 13743895.3471;  // what 1005/1006 can carry, in metres
// Checked against each of the five descriptor texts after trimming, counted in bytes, so a
// multibyte character counts more than once.
constexpr std::size_t kMaxText = 31;              // the longest descriptor text

std::string Trimmed(const std::string& text) {
    return platform::Trim(text);
}

// A whole number within low..high; an empty text gives `empty`.
std::optional<int> Integer(const std::string& text, int low, int high, std::optional<int> empty) {
    // ParseDecimal accepts decimals, so "12.0" passes the floor check as 12 while "12.5" fails.
    // The range is checked on the double before the cast, so "99999999999" never overflows int.
    // Integer(" ", 1, 3600, 10) gives 10.
    const std::string t = Trimmed(text);
    if (t.empty()) return empty;
    const auto value = settings::ParseDecimal(t);
    if (!value || *value != std::floor(*value) || *value < low || *value > high) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// ECEF as typed, or latitude, longitude and height: a point near the Earth is millions of
// metres from its centre, a latitude and longitude are not.
std::optional<rtcm::Ecef> Position(const std::string& text) {
    // ParseTriple needs exactly three numbers separated by spaces, tabs or commas.
    const auto triple = settings::ParseTriple(text);
    if (!triple) return std::nullopt;
    rtcm::Ecef p = *triple;
    // Three numbers within 1e6 of the origin are read as latitude, longitude and height. For
    // example, "48.1 11.5 520" has a norm of about 522 and is converted, while "4177000 855000
    // 4728000" stays ECEF. The degree and height limits then reject texts such as "100 0 0".
    if (std::hypot(p.x, p.y, p.z) < 1e6) {
        if (std::fabs(p.x) > 90 || std::fabs(p.y) > 180 || std::fabs(p.z) > 1e5)
            return std::nullopt;
        p = rtcm::ToEcef({p.x, p.y, p.z});
        // Kept to the 0.1 mm that 1005/1006 carry, so the field shows what is sent.
        p = {std::round(p.x * 1e4) / 1e4, std::round(p.y * 1e4) / 1e4, std::round(p.z * 1e4) / 1e4};
    }
    // Also bounds positions typed as ECEF, which skip the branch above and keep the precision as
    // typed.
    if (std::fabs(p.x) > kMaxCoordinate || std::fabs(p.y) > kMaxCoordinate ||
        std::fabs(p.z) > kMaxCoordinate) {
        return std::nullopt;
    }
    return p;
}

std::string Fixed4(double value) {
    return platform::Format("%.4f", value);
}

}  // namespace

// Intervals and setup ID are always written, even at their defaults. Flags become 0 or 1. Serial,
// receiver type and firmware are copied even when setDescriptors is false; only antenna is left
// empty, and OptionsOf derives setDescriptors from antenna alone.
ShapingFields FieldsOf(const rtcm::ShapingOptions& o) {
    ShapingFields f;
    f.strMessages = settings::FormatMessageList(o.messages);
    if (o.setPosition) f.strPosition = settings::FormatEcef(o.position);
    f.strAntennaHeight = Fixed4(o.antennaHeight);
    f.strPositionEvery = std::to_string(o.positionEvery);
    if (o.setDescriptors) f.strAntenna = o.antenna;
    f.strSetupId = std::to_string(o.antennaSetupId);
    f.strAntennaSerial = o.antennaSerial;
    f.strReceiverType = o.receiverType;
    f.strFirmware = o.firmware;
    f.strReceiverSerial = o.receiverSerial;
    f.bSend1008 = o.send1008 ? 1 : 0;
    f.strDescriptorEvery = std::to_string(o.descriptorEvery);
    if (o.stationId) f.strStationId = std::to_string(*o.stationId);
    f.bMsm4 = o.msm4 ? 1 : 0;
    f.bDropOther = o.dropOther ? 1 : 0;
    return f;
}

std::optional<rtcm::ShapingOptions> OptionsOf(const ShapingFields& f, const char*& invalid) {
    rtcm::ShapingOptions o;
    // Records the label and returns nullopt, which converts to the function's optional result;
    // because fields are checked in order, invalid names the first bad one.
    const auto fail = [&invalid](const char* label) {
        invalid = label;
        return std::nullopt;
    };
    const auto messages = settings::ParseMessageList(f.strMessages);
    if (!messages) return fail(kMessagesLabel);
    o.messages = *messages;
    if (!Trimmed(f.strPosition).empty()) {
        const auto position = Position(f.strPosition);
        if (!position) return fail(kPositionLabel);
        o.setPosition = true;
        o.position = *position;
    }
    const std::string height = Trimmed(f.strAntennaHeight);
    // An empty height counts as 0. The value is rounded to four decimals after the range check, so
    // "1.23456" becomes 1.2346.
    const auto h = height.empty() ? std::optional<double>(0) : settings::ParseDecimal(height);
    if (!h || *h < 0 || *h > 6.5535) return fail(kAntennaHeightLabel);
    o.antennaHeight = std::round(*h * 1e4) / 1e4;
    // Both interval fields report kEveryLabel, so the label alone does not tell which one failed.
    const auto positionEvery = Integer(f.strPositionEvery, 1, 3600, 10);
    if (!positionEvery) return fail(kEveryLabel);
    o.positionEvery = *positionEvery;

    const std::string antenna = Trimmed(f.strAntenna);
    o.setDescriptors = !antenna.empty();
    o.antenna = antenna;
    o.antennaSerial = Trimmed(f.strAntennaSerial);
    o.receiverType = Trimmed(f.strReceiverType);
    o.firmware = Trimmed(f.strFirmware);
    o.receiverSerial = Trimmed(f.strReceiverSerial);
    // An over-long serial, receiver type or firmware is also reported under kAntennaLabel.
    for (const std::string* text :
         {&o.antenna, &o.antennaSerial, &o.receiverType, &o.firmware, &o.receiverSerial}) {
        if (text->size() > kMaxText) return fail(kAntennaLabel);
    }
    const auto setupId = Integer(f.strSetupId, 0, 255, 0);
    if (!setupId) return fail(kSetupIdLabel);
    o.antennaSetupId = *setupId;
    o.send1008 = f.bSend1008 != 0;
    const auto descriptorEvery = Integer(f.strDescriptorEvery, 1, 3600, 10);
    if (!descriptorEvery) return fail(kEveryLabel);
    o.descriptorEvery = *descriptorEvery;

    // An empty station ID leaves stationId unset; the nullopt passed below as the empty value is
    // never reached, since emptiness is checked first.
    if (!Trimmed(f.strStationId).empty()) {
        const auto id = Integer(f.strStationId, 0, 4095, std::nullopt);
        if (!id) return fail(kStationIdLabel);
        o.stationId = *id;
    }
    o.msm4 = f.bMsm4 != 0;
    o.dropOther = f.bDropOther != 0;
    return o;
}

}  // namespace settings
