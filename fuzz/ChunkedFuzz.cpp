// The chunked decoder on outside bytes: fed whole and fed in pieces cut where the input's
// first byte says, it must give the same data and state, never more data than it was fed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/ChunkedDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = data[0] % 17 + 1;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    common::ChunkedDecoder whole;
    std::string wholeData;
    const auto wholeState = whole.Feed(input, wholeData);

    common::ChunkedDecoder pieces;
    std::string piecesData;
    auto piecesState = common::ChunkedDecoder::State::kBody;
    for (std::size_t at = 0; at < input.size(); at += step) {
        piecesState = pieces.Feed(input.substr(at, step), piecesData);
    }
    if (input.empty()) piecesState = pieces.GetState();
    if (wholeData != piecesData || wholeState != piecesState) std::abort();
    if (wholeData.size() > input.size()) std::abort();
    return 0;
}
