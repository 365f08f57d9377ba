#include "recording/RinexSignals.h"

namespace recording {

namespace {

using rtcm::Gnss;

// Index: the MSM signal id less one. The codes RINEX 3.04 gives the signals of each
// system's MSM signal table.
constexpr std::string_view kGps[32] = {
    "",   "1C", "1P", "1W", "", "",   "",   "2C", "2P", "2W", "", "", "", "",   "2S", "2L",
    "2X", "",   "",   "",   "", "5I", "5Q", "5X", "",   "",   "", "", "", "1S", "1L", "1X"};
constexpr std::string_view kGlonass[32] = {"", "1C", "1P", "", "", "", "", "2C", "2P"};
constexpr std::string_view kGalileo[32] = {"",   "1C", "1A", "1B", "1X", "1Z", "",   "6C",
                                           "6A", "6B", "6X", "6Z", "",   "7I", "7Q", "7X",
                                           "",   "8I", "8Q", "8X", "",   "5I", "5Q", "5X"};
constexpr std::string_view kSbas[32] = {"", "1C", "", "", "", "", "", "", "", "",   "",   "",
                                        "", "",   "", "", "", "", "", "", "", "5I", "5Q", "5X"};
constexpr std::string_view kQzss[32] = {
    "",   "1C", "", "", "", "",   "",   "",   "6S", "6L", "6X", "", "", "",   "2S", "2L",
    "2X", "",   "", "", "", "5I", "5Q", "5X", "",   "",   "",   "", "", "1S", "1L", "1X"};
constexpr std::string_view kBeidou[32] = {
    "", "2I", "2Q", "2X", "", "",   "",   "6I", "6Q", "6X", "", "", "", "7I", "7Q", "7X",
    "", "",   "",   "",   "", "5D", "5P", "5X", "7D", "",   "", "", "", "1D", "1P", "1X"};
constexpr std::string_view kNavic[32] = {"", "", "", "", "", "", "", "9A", "", "", "",
                                         "", "", "", "", "", "", "", "",   "", "", "5A"};

constexpr double kMHz = 1e6;

}  // namespace

char RinexSystem(Gnss gnss) {
    switch (gnss) {
        case Gnss::kGps:
            return 'G';
        case Gnss::kGlonass:
            return 'R';
        case Gnss::kGalileo:
            return 'E';
        case Gnss::kSbas:
            return 'S';
        case Gnss::kQzss:
            return 'J';
        case Gnss::kBeidou:
            return 'C';
        case Gnss::kNavic:
            return 'I';
    }
    return '?';
}

std::string_view RinexSignalCode(Gnss gnss, int signalId) {
    if (signalId < 1 || signalId > 32) return {};
    const auto i = static_cast<std::size_t>(signalId - 1);
    switch (gnss) {
        case Gnss::kGps:
            return kGps[i];
        case Gnss::kGlonass:
            return kGlonass[i];
        case Gnss::kGalileo:
            return kGalileo[i];
        case Gnss::kSbas:
            return kSbas[i];
        case Gnss::kQzss:
            return kQzss[i];
        case Gnss::kBeidou:
            return kBeidou[i];
        case Gnss::kNavic:
            return kNavic[i];
    }
    return {};
}

std::optional<double> CarrierFrequency(Gnss gnss, std::string_view code,
                                       std::optional<int> glonassChannel) {
    if (code.empty()) return std::nullopt;
    const char band = code[0];
    if (gnss == Gnss::kGlonass) {
        if (!glonassChannel) return std::nullopt;
        if (band == '1') return 1602.0 * kMHz + *glonassChannel * 0.5625 * kMHz;
        if (band == '2') return 1246.0 * kMHz + *glonassChannel * 0.4375 * kMHz;
        return std::nullopt;
    }
    if (gnss == Gnss::kBeidou) {
        switch (band) {
            case '2':
                return 1561.098 * kMHz;
            case '1':
                return 1575.42 * kMHz;
            case '5':
                return 1176.45 * kMHz;
            case '6':
                return 1268.52 * kMHz;
            case '7':
                return 1207.14 * kMHz;
            default:
                return std::nullopt;
        }
    }
    switch (band) {
        case '1':
            return 1575.42 * kMHz;
        case '2':
            return 1227.60 * kMHz;
        case '5':
            return 1176.45 * kMHz;
        case '6':
            return 1278.75 * kMHz;  // Galileo E6 and QZSS L6 alike
        case '7':
            return 1207.14 * kMHz;
        case '8':
            return 1191.795 * kMHz;
        case '9':
            return 2492.028 * kMHz;
        default:
            return std::nullopt;
    }
}

}  // namespace recording
