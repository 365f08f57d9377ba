#include "tests/rtcm/UbxRawxLog.h"

#include <cstring>

namespace rtcmtest {

namespace {

template <typename T>
void PutLittle(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // x86 and ARM Linux are little-endian
    out.append(bytes, sizeof(T));
}

std::string UbxFrame(std::uint8_t cls, std::uint8_t id, const std::string& payload) {
    std::string body;
    body += static_cast<char>(cls);
    body += static_cast<char>(id);
    PutLittle<std::uint16_t>(body, static_cast<std::uint16_t>(payload.size()));
    body += payload;
    std::uint8_t a = 0, b = 0;
    for (unsigned char c : body) {
        a = static_cast<std::uint8_t>(a + c);
        b = static_cast<std::uint8_t>(b + a);
    }
    return std::string("\xB5\x62") + body + static_cast<char>(a) + static_cast<char>(b);
}

}  // namespace

std::string MakeRawxLog(const std::vector<RawxMeasurement>& measurements, double towSeconds,
                        int week, int epochs) {
    std::string log;
    for (int epoch = 0; epoch < epochs; ++epoch) {
        std::string p;
        PutLittle<double>(p, towSeconds + epoch);
        PutLittle<std::uint16_t>(p, static_cast<std::uint16_t>(week));
        PutLittle<std::int8_t>(p, 18);  // leap seconds
        PutLittle<std::uint8_t>(p, static_cast<std::uint8_t>(measurements.size()));
        PutLittle<std::uint8_t>(p, 1);  // receiver status: leap seconds known
        PutLittle<std::uint8_t>(p, 1);  // message version
        p.append(2, '\0');
        for (const auto& m : measurements) {
            const double range = 21000000.0 + m.svId * 1000.0 + epoch * 100.0;
            PutLittle<double>(p, range);         // pseudorange, m
            PutLittle<double>(p, range / 0.19);  // carrier phase, cycles
            PutLittle<float>(p, 100.0f);         // Doppler, Hz
            PutLittle<std::uint8_t>(p, static_cast<std::uint8_t>(m.gnssId));
            PutLittle<std::uint8_t>(p, static_cast<std::uint8_t>(m.svId));
            PutLittle<std::uint8_t>(p, static_cast<std::uint8_t>(m.sigId));
            PutLittle<std::uint8_t>(p, m.gnssId == 6 ? 8 : 0);  // GLONASS frequency slot + 7
            PutLittle<std::uint16_t>(p, 5000);                  // lock time, ms
            PutLittle<std::uint8_t>(p, 45);                     // C/N0
            PutLittle<std::uint8_t>(p, 2);                      // standard deviations
            PutLittle<std::uint8_t>(p, 2);
            PutLittle<std::uint8_t>(p, 2);
            PutLittle<std::uint8_t>(p, 0x0F);  // tracking: range and phase valid
            PutLittle<std::uint8_t>(p, 0);
        }
        log += UbxFrame(0x02, 0x15, p);
    }
    return log;
}

}  // namespace rtcmtest
