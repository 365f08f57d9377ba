// The caster's request parser fed any bytes, as they arrive in pieces: the first byte picks
// the piece size. A verdict once reached must not change as more bytes come, a complete
// request must lie within the limit, and its head alone must parse to the same request.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "serving/CasterTexts.h"

namespace {

bool Same(const serving::CasterRequest& a, const serving::CasterRequest& b) {
    return a.method == b.method && a.mountpoint == b.mountpoint && a.version == b.version &&
           a.authorization == b.authorization && a.length == b.length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const auto whole = serving::ParseCasterRequest(bytes);
    // What the caster sees: the bytes so far, until a verdict.
    for (std::size_t end = piece;; end += piece) {
        const auto sofar = serving::ParseCasterRequest(bytes.substr(0, end));
        if (sofar.status != serving::RequestStatus::kIncomplete) {
            if (sofar.status != whole.status) std::abort();
            if (sofar.status == serving::RequestStatus::kComplete &&
                !Same(sofar.request, whole.request)) {
                std::abort();
            }
            break;
        }
        if (end >= bytes.size()) {
            if (whole.status != serving::RequestStatus::kIncomplete) std::abort();
            break;
        }
    }
    if (whole.status == serving::RequestStatus::kComplete) {
        const auto& request = whole.request;
        if (request.length > bytes.size() || request.length > serving::kMaxRequestBytes) {
            std::abort();
        }
        const auto head = serving::ParseCasterRequest(bytes.substr(0, request.length));
        if (head.status != serving::RequestStatus::kComplete || !Same(head.request, request)) {
            std::abort();
        }
        const auto action = serving::ChooseCasterAction(request, "BASE", "bob", "secret");
        (void)action;
        (void)serving::ErrorAnswer(request.version, 401, request.mountpoint);
    }
    return 0;
}
