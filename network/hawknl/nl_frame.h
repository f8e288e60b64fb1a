// The packet framing of NL_RELIABLE_PACKETS sockets: every packet travels on
// the stream behind a 4-byte header, 'N' 'L' and the payload length as an
// unsigned 16-bit big-endian number. FrameReader puts the stream's bytes back
// together into packets, whatever pieces they arrive in.
#pragma once

#include <cstdint>

#include "network/hawknl/nl.h"

constexpr int kFrameHeaderBytes = 4;
constexpr int kLongestFrame = kFrameHeaderBytes + NL_MAX_PACKET_LENGTH;

// Writes the header of a packet of length bytes (0 .. NL_MAX_PACKET_LENGTH).
void WriteFrameHeader(uint8_t header[kFrameHeaderBytes], int length);

class FrameReader {
  public:
    enum class Found { kNothingYet, kPacket, kBadHeader };

    // Where the next bytes of the stream go, and how many fit. There is
    // always room for at least one whole frame while no whole packet is held.
    uint8_t* Room(int* size);
    // Takes count bytes just written into the room.
    void Commit(int count);

    // Looks at the front of what is held: a whole packet (payload and length
    // set), not yet a whole one, or a header that is not a packet header (the
    // stream cannot be read any further).
    Found Peek(const uint8_t** payload, int* length) const;
    // Drops the packet that Peek found.
    void Drop();

    bool Empty() const { return end == start; }

  private:
    static constexpr int kCapacity = 2 * kLongestFrame;
    uint8_t bytes[kCapacity];
    int start = 0;  // first byte held
    int end = 0;    // one past the last byte held
};
