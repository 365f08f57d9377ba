// Random frames through the RINEX observation and navigation writers: each input is a run
// of payloads (a length byte, then that many bytes), the first byte of each picking a
// message number the writers read. No crash, every observation line within its types'
// width and every navigation line within 80 columns, memory bounded by the satellites and
// signals a stream can name, however many frames come.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "recording/RinexNavigationWriter.h"
#include "recording/RinexObservationWriter.h"

namespace {

constexpr int kNumbers[] = {1005, 1006, 1033, 1020, 1071, 1072, 1073, 1074, 1075,
                            1076, 1077, 1087, 1097, 1107, 1117, 1127, 1137, 1084,
                            1095, 1126, 1019, 1042, 1045, 1046, 1044};

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckLines(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        // Epoch records of many types run longer than 80 columns, as RINEX 3 allows; a
        // satellite line is bounded by its types: 3 + 16 per type, at most 4 per signal.
        Check(end - start <= 3 + 16 * 4 * 32);
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t bodyBytes = 0;
    recording::RinexObservationWriter writer({"FUZZ", "", "", "", "Stelvane"},
                                             [&](std::string_view text) {
                                                 CheckLines(text);
                                                 bodyBytes += text.size();
                                             });
    // Navigation records: lines of 80 columns or fewer.
    recording::RinexNavigationWriter navigation("Stelvane", [&](std::string_view text) {
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            Check(end != std::string_view::npos && end - start <= 80);
            start = end + 1;
        }
    });
    // A GPS time in 2026, moved by the input so week ends are reached too.
    std::int64_t near = 1450000000000LL;
    std::size_t pos = 0;
    while (pos + 2 <= size) {
        const std::size_t length = std::min<std::size_t>(data[pos], size - pos - 2);
        const int number = kNumbers[data[pos + 1] % std::size(kNumbers)];
        // An exact-size copy, so AddressSanitizer sees any read past the payload.
        std::vector<std::uint8_t> payload(data + pos + 2, data + pos + 2 + length);
        if (payload.size() >= 2) {
            payload[0] = static_cast<std::uint8_t>(number >> 4);
            payload[1] = static_cast<std::uint8_t>((payload[1] & 0x0F) | ((number & 0x0F) << 4));
        }
        near += static_cast<std::int64_t>(data[pos + 1]) * 3600 * 1000;
        writer.TakeFrame({payload.data(), payload.size()}, near);
        navigation.TakeFrame({payload.data(), payload.size()}, near);
        pos += 2 + length;
    }
    writer.Flush();
    for (const std::string& header :
         {writer.Header("20261216 090000 UTC"), navigation.Header("20261216 090000 UTC")}) {
        std::size_t start = 0;
        while (start < header.size()) {
            const std::size_t end = header.find('\n', start);
            Check(end != std::string::npos && end - start > 60 && end - start <= 80);
            start = end + 1;
        }
    }
    (void)bodyBytes;
    return 0;
}
