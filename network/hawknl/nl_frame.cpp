#include "network/hawknl/nl_frame.h"

#include <cstring>

void WriteFrameHeader(uint8_t header[kFrameHeaderBytes], int length) {
    header[0] = 'N';
    header[1] = 'L';
    header[2] = static_cast<uint8_t>(length >> 8);
    header[3] = static_cast<uint8_t>(length);
}

uint8_t* FrameReader::Room(int* size) {
    if (start > 0) {
        std::memmove(bytes, bytes + start, static_cast<size_t>(end - start));
        end -= start;
        start = 0;
    }
    *size = kCapacity - end;
    return bytes + end;
}

void FrameReader::Commit(int count) {
    end += count;
}

FrameReader::Found FrameReader::Peek(const uint8_t** payload, int* length) const {
    int held = end - start;
    if (held < kFrameHeaderBytes) return Found::kNothingYet;
    const uint8_t* header = bytes + start;
    int size = header[2] << 8 | header[3];
    // No HawkNL writer sends more than the longest packet, so such a length
    // means the stream is out of step just as a wrong magic does.
    if (header[0] != 'N' || header[1] != 'L' || size > NL_MAX_PACKET_LENGTH)
        return Found::kBadHeader;
    if (held < kFrameHeaderBytes + size) return Found::kNothingYet;
    *payload = header + kFrameHeaderBytes;
    *length = size;
    return Found::kPacket;
}

void FrameReader::Drop() {
    const uint8_t* header = bytes + start;
    start += kFrameHeaderBytes + (header[2] << 8 | header[3]);
    if (start == end) start = end = 0;
}
