// libFuzzer target: the input is a response to a download's request. The
// first four bytes seed where it is split, as a socket splits what a server
// sends; the rest goes through the response reader once whole and once in
// those pieces. Both must end alike and, when the body is taken, store the
// same body.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "network/http_response.h"

namespace {
struct Outcome {
    HttpProgress progress;
    bool endsAtClose;
    std::string body;
};

// Feeds bytes in pieces of at most piece(): until the reader is done or the
// bytes end, as the download reads.
template <typename Piece>
Outcome Read(const char* bytes, size_t size, Piece piece) {
    Outcome outcome{HttpProgress::kMore, false, {}};
    HttpResponse response([&outcome](const char* part, size_t length) {
        outcome.body.append(part, length);
        return true;
    });
    for (size_t at = 0; at < size && outcome.progress == HttpProgress::kMore;) {
        size_t length = std::min<size_t>(piece(), size - at);
        outcome.progress = response.Take(bytes + at, length);
        at += length;
    }
    outcome.endsAtClose = response.EndsAtClose();
    return outcome;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t state = (data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24) | 1;
    const char* bytes = reinterpret_cast<const char*>(data + 4);
    size -= 4;
    const Outcome whole = Read(bytes, size, [] { return SIZE_MAX; });
    const Outcome split = Read(bytes, size, [&state] {
        // xorshift32; pieces of 1 to 64 bytes, now and then a whole read.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (state & 15) == 0 ? 4095u : 1 + state % 64;
    });
    if (whole.progress != split.progress) std::abort();
    if (whole.progress == HttpProgress::kFailed) return 0;
    if (whole.endsAtClose != split.endsAtClose || whole.body != split.body) std::abort();
    return 0;
}
