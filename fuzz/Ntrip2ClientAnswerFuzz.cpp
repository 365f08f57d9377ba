// A caster's HTTP/1.1 answer to the NTRIP client input, from outside bytes: fed whole and fed in
// pieces cut where the input's first byte says, the reader must give the same body and failure,
// never more body than it was fed, and a failure at most once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/Ntrip2AnswerReader.h"

namespace {

struct Outcome {
    std::string body;
    std::string failure;
    int failures = 0;
};

void Take(app::Ntrip2AnswerReader::Result result, Outcome& outcome) {
    outcome.body += result.body;
    if (result.failure) {
        outcome.failure = *result.failure;
        ++outcome.failures;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = data[0] % 23 + 1;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    app::Ntrip2AnswerReader whole;
    Outcome wholeOutcome;
    Take(whole.Feed(input), wholeOutcome);
    Take(whole.EndOfAnswer(), wholeOutcome);

    app::Ntrip2AnswerReader pieces;
    Outcome piecesOutcome;
    for (std::size_t at = 0; at < input.size(); at += step) {
        Take(pieces.Feed(input.substr(at, step)), piecesOutcome);
    }
    Take(pieces.EndOfAnswer(), piecesOutcome);

    if (wholeOutcome.body != piecesOutcome.body || wholeOutcome.failure != piecesOutcome.failure ||
        wholeOutcome.failures > 1 || piecesOutcome.failures > 1 ||
        wholeOutcome.body.size() > input.size()) {
        std::abort();
    }
    return 0;
}
