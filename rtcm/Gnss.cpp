#include "rtcm/Gnss.h"

#include "common/TextMark.h"

namespace rtcm {

std::string_view GnssName(Gnss gnss) {
    switch (gnss) {
        case Gnss::kGps:
            return "GPS";
        case Gnss::kGlonass:
            return "GLONASS";
        case Gnss::kGalileo:
            return "Galileo";
        case Gnss::kSbas:
            return "SBAS";
        case Gnss::kQzss:
            return "QZSS";
        case Gnss::kBeidou:
            return TrNoop("北斗");
        case Gnss::kNavic:
            return "NavIC";
    }
    return "?";
}

int MsmKind(int messageNumber) {
    if (messageNumber < 1071 || messageNumber > 1137) return 0;
    const int kind = (messageNumber - 1070) % 10;
    return kind >= 1 && kind <= 7 ? kind : 0;
}

bool IsLegacyObservation(int messageNumber) {
    return (messageNumber >= 1001 && messageNumber <= 1004) ||
           (messageNumber >= 1009 && messageNumber <= 1012);
}

bool IsEphemeris(int messageNumber) {
    switch (messageNumber) {
        case 1019:
        case 1020:
        case 1042:
        case 1044:
        case 1045:
        case 1046:
            return true;
        default:
            return false;
    }
}

std::optional<Gnss> GnssOfMessage(int messageNumber) {
    if (MsmKind(messageNumber) != 0) {
        constexpr Gnss kMsmOrder[] = {Gnss::kGps,  Gnss::kGlonass, Gnss::kGalileo, Gnss::kSbas,
                                      Gnss::kQzss, Gnss::kBeidou,  Gnss::kNavic};
        return kMsmOrder[(messageNumber - 1071) / 10];
    }
    if (messageNumber >= 1001 && messageNumber <= 1004) return Gnss::kGps;
    if (messageNumber >= 1009 && messageNumber <= 1012) return Gnss::kGlonass;
    switch (messageNumber) {
        case 1019:
            return Gnss::kGps;
        case 1020:
            return Gnss::kGlonass;
        case 1042:
            return Gnss::kBeidou;
        case 1044:
            return Gnss::kQzss;
        case 1045:
        case 1046:
            return Gnss::kGalileo;
        default:
            return std::nullopt;
    }
}

}  // namespace rtcm
