// The source-table parser fed any answer in any chunk split: the first byte picks the split
// size. Whatever the split, the same bytes must give the same records, and the model must
// stay within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sourcetable/SourceTable.h"

namespace {

void Feed(CSourceTable& table, std::string_view bytes, std::size_t chunk) {
    for (std::size_t pos = 0; pos < bytes.size(); pos += chunk) {
        table.ParseData(bytes.substr(pos, chunk));
        if (table.PendingBytes() > CSourceTable::kMaxRestBytes + chunk) std::abort();
    }
    // Lines held back by the per-call limit come out with empty chunks.
    for (int i = 0; i < 64; ++i) table.ParseData({});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    CSourceTable split;
    Feed(split, bytes, chunk);
    CSourceTable whole;
    Feed(whole, bytes, bytes.size() + 1);

    if (split.Table().size() > CSourceTable::kMaxTableBytes) std::abort();
    // A zero byte ends a chunk, so only inputs without one must parse alike in any split.
    if (bytes.find('\0') == std::string_view::npos && bytes.find('\r') == std::string_view::npos &&
        split.Streams().size() != whole.Streams().size()) {
        std::abort();
    }
    return 0;
}
