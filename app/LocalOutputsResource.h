#pragma once
// Numbers of the local outputs' rows of the connection options (the range 1700-1799).
#include <cstddef>

namespace app {

// Controls of local output row `row` (0..3).
enum class LocalField {
    kEnabled,
    kKind,
    kListen,
    kTarget,
    kBaud,
    kMountpoint,
    kIdentifier,
    kCountry,
    kUser,
    kPassword,
    kMaxClients,
    kTls,
    kCertFile,
    kKeyFile,
    kClients,  // the live client count
    kShaping,  // 整形…
};
constexpr int LocalControlId(std::size_t row, LocalField field) {
    return 1700 + static_cast<int>(row) * 20 + static_cast<int>(field);
}

}  // namespace app
