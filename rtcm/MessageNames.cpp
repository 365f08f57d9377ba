#include "rtcm/MessageNames.h"

#include "common/TextMark.h"
#include "rtcm/Gnss.h"

namespace rtcm {

namespace {

const char* FixedName(int messageNumber) {
    switch (messageNumber) {
        case 1001:
            return TrNoop("GPS L1 观测值");
        case 1002:
            return TrNoop("GPS L1 扩展观测值");
        case 1003:
            return TrNoop("GPS L1/L2 观测值");
        case 1004:
            return TrNoop("GPS L1/L2 扩展观测值");
        case 1005:
            return TrNoop("基准站坐标");
        case 1006:
            return TrNoop("基准站坐标及天线高");
        case 1007:
            return TrNoop("天线描述");
        case 1008:
            return TrNoop("天线描述及序列号");
        case 1009:
            return TrNoop("GLONASS L1 观测值");
        case 1010:
            return TrNoop("GLONASS L1 扩展观测值");
        case 1011:
            return TrNoop("GLONASS L1/L2 观测值");
        case 1012:
            return TrNoop("GLONASS L1/L2 扩展观测值");
        case 1013:
            return TrNoop("系统参数");
        case 1019:
            return TrNoop("GPS 星历");
        case 1020:
            return TrNoop("GLONASS 星历");
        case 1029:
            return TrNoop("Unicode 文本");
        case 1033:
            return TrNoop("接收机与天线描述");
        case 1042:
            return TrNoop("北斗星历");
        case 1044:
            return TrNoop("QZSS 星历");
        case 1045:
            return TrNoop("Galileo F/NAV 星历");
        case 1046:
            return TrNoop("Galileo I/NAV 星历");
        case 1230:
            return TrNoop("GLONASS 码相位偏差");
        default:
            return nullptr;
    }
}

}  // namespace

std::string MessageName(int messageNumber) {
    if (const char* name = FixedName(messageNumber)) return name;
    if (const int kind = MsmKind(messageNumber)) {
        return std::string(GnssName(*GnssOfMessage(messageNumber))) + " MSM" + std::to_string(kind);
    }
    if (messageNumber >= 4001 && messageNumber <= 4095) return TrNoop("厂商专用");
    return {};
}

std::string MessageLabel(int messageNumber) {
    std::string label = std::to_string(messageNumber);
    const std::string name = MessageName(messageNumber);
    if (!name.empty()) label += " " + name;
    return label;
}

}  // namespace rtcm
