#pragma once
// What one output makes of the stream (rtcm/ShapingOptions.h) as a person types it: the
// texts and check boxes of the window's shaping dialog and of the console's Settings page,
// and their reading, checked field by field. The position is typed as ECEF X Y Z in metres or
// as latitude, longitude (degrees) and ellipsoidal height, and kept as ECEF. Pure; any
// thread.
#include <optional>
#include <string>

#include "common/TextMark.h"
#include "rtcm/ShapingOptions.h"

namespace settings {

// The labels that name a field when it cannot be used (untranslated; shown through Tr).
inline constexpr const char* kMessagesLabel = TrNoop("消息");
inline constexpr const char* kPositionLabel = TrNoop("位置");
inline constexpr const char* kAntennaHeightLabel = TrNoop("天线高(米)");
inline constexpr const char* kEveryLabel = TrNoop("间隔(秒)");
inline constexpr const char* kAntennaLabel = TrNoop("天线");
inline constexpr const char* kSetupIdLabel = TrNoop("设置ID");
inline constexpr const char* kStationIdLabel = TrNoop("基准站ID");

// The fields as typed.
struct ShapingFields {
    std::string strMessages;
    std::string strPosition;
    std::string strAntennaHeight;
    std::string strPositionEvery;
    std::string strAntenna;
    std::string strSetupId;
    std::string strAntennaSerial;
    std::string strReceiverType;
    std::string strFirmware;
    std::string strReceiverSerial;
    int bSend1008 = 0;
    std::string strDescriptorEvery;
    std::string strStationId;
    int bMsm4 = 0;
    int bDropOther = 0;

    friend bool operator==(const ShapingFields&, const ShapingFields&) = default;
};

ShapingFields FieldsOf(const rtcm::ShapingOptions& options);
// The options of the fields; none when a field cannot be used, whose label `invalid` then
// names (the first such field).
std::optional<rtcm::ShapingOptions> OptionsOf(const ShapingFields& fields, const char*& invalid);

}  // namespace settings
