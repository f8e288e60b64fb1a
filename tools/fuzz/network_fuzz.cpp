// libFuzzer target: the input is what a peer writes on a packet connection.
// The first byte sets the sizes of the pieces in which the stream arrives;
// the rest goes through the frame reader, and every packet through the
// message and player record decoding that the worker applies.
#include <cstdint>
#include <algorithm>
#include <cstring>

#include "network/hawknl/nl_frame.h"
#include "network/net_game.h"

namespace {
void TakePacket(const uint8_t* payload, int length) {
    if (length > kNetMessageBufferSize) return;  // nlRead reports NL_BUFFER_SIZE
    NetMessage message;
    std::memcpy(message.bytes, payload, static_cast<size_t>(length));
    if (!DecodeNetMessage(message, length)) return;
    if (message.Type() == kMsgAddPlayer) {
        PlayerRecord record{};
        ReadPlayerRecord(message, record);
    } else if (message.Length() >= 4) {
        message.Number();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] * 97;
    FrameReader reader;
    for (size_t at = 1; at < size;) {
        int room = 0;
        uint8_t* into = reader.Room(&room);
        size_t count = std::min({piece, size - at, static_cast<size_t>(room)});
        std::memcpy(into, data + at, count);
        reader.Commit(static_cast<int>(count));
        at += count;
        const uint8_t* payload;
        int length;
        for (;;) {
            FrameReader::Found found = reader.Peek(&payload, &length);
            if (found == FrameReader::Found::kBadHeader) return 0;
            if (found == FrameReader::Found::kNothingYet) break;
            TakePacket(payload, length);
            reader.Drop();
        }
    }
    return 0;
}
