// Message and record layouts, byte for byte against Python's struct, and
// what a receiver makes of bytes from a peer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "network/net_game.h"
#include "network/net_game_commands.h"
#include "support/python_oracle.h"

namespace {
// Each byte becomes two lowercase hex digits, the same form as Python's bytes.hex(), so both sides
// can be compared as text; the three-char buffer holds the two digits and snprintf's terminator.
std::string Hex(const uint8_t* bytes, size_t count) {
    std::string hex;
    char two[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        hex += two;
    }
    return hex;
}

TEST(NetMessageTest, HeaderPayloadAndTrailerMatchPythonStruct) {
    struct Row {
        uint8_t type;
        int32_t target;
        int32_t sender;
        std::string payload;
    };
    // The rows cover the int32 extremes; the minimum is written as -2147483647 - 1 because the
    // literal 2147483648 does not fit an int, and the 4-argument string keeps the embedded zero
    // byte.
    const std::vector<Row> rows = {
        {kMsgText, -1, 101, "hello"},
        {kMsgPlayerLeft, 0, 2147483647, ""},
        {kMsgJoin, -2147483647 - 1, 0, std::string("\x01\x00\x00\x80", 4)},
        {kMsgPlayerName, 105, 0, std::string(1024, 'n')},
    };
    std::vector<std::string> input, ours;
    for (const Row& row : rows) {
        NetMessage message;
        message.Start(row.type);
        message.SetTarget(row.target);
        message.SetSender(row.sender);
        message.SetLength(static_cast<uint32_t>(row.payload.size()));
        std::memcpy(message.Payload(), row.payload.data(), row.payload.size());
        // A message is its length + 20 bytes.
        ours.push_back(Hex(message.bytes, row.payload.size() + kNetMessageMinimum));
        // An empty payload gives no fourth field, which the script reads as b''.
        input.push_back(std::to_string(row.type) + " " + std::to_string(row.target) + " " +
                        std::to_string(row.sender) + " " +
                        Hex(reinterpret_cast<const uint8_t*>(row.payload.data()), row.payload.size()));
    }
    // The script packs a 17-byte little-endian header, then the payload, then three zero bytes;
    // each printed line must equal our hex for the same row, in order.
    EXPECT_EQ(RunPython(R"(
import struct, sys
for line in sys.stdin:
    fields = line.split()
    kind, target, sender = (int(f) for f in fields[:3])
    payload = bytes.fromhex(fields[3]) if len(fields) > 3 else b''
    print((struct.pack('<4sBIii', b'QVNN', kind, len(payload), target, sender) + payload + bytes(3)).hex())
)",
                        input),
              ours);
}

TEST(NetMessageTest, PlayerRecordWireFormMatchesPythonStruct) {
    PlayerEntry* entry = NewPlayerEntry(kMachineKind, "bob");
    uint8_t wire[kPlayerRecordWireSize];
    WritePlayerRecord(entry->record, wire);
    delete entry;
    // The packed record is 4+4+1+1+128+14 = 152 bytes, so the hex matches only if the wire buffer
    // has that size and its name is zero-padded.
    EXPECT_EQ(RunPython("import struct\nprint(struct.pack('<iiBB128s14x', -1, -1, 1, 0, b'bob').hex())\n", {}),
              std::vector<std::string>{Hex(wire, sizeof wire)});
}

TEST(NetMessageTest, OnlyBytesThatFormAMessageAreTakenAndTextEndsInside) {
    struct Case {
        const char* name;
        const char* magic;
        uint32_t length;
        int received;
        bool message;
    };
    // received counts the bytes read; for example, 20 header bytes plus a 1024 payload is 1044,
    // while a length of 6 needs 26 bytes, one more than the 25 read.
    const Case cases[] = {
        {"empty payload", "QVNN", 0, 20, true},
        {"text of 5", "QVNN", 5, 25, true},
        {"longest payload", "QVNN", 1024, 1044, true},
        {"19 bytes", "QVNN", 0, 19, false},
        {"wrong magic", "QVNX", 0, 20, false},
        {"length beyond the bytes read", "QVNN", 6, 25, false},
        {"length 0xFFFFFFFF", "QVNN", 0xFFFFFFFFu, 1044, false},
        {"more bytes than a buffer", "QVNN", 0, 1045, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetMessage message;
        // The filler 'x' shows where decoding writes: strlen stops at the length only if a
        // terminator was put right after the payload, and failures must leave every byte past the
        // header as 'x'.
        std::memset(message.bytes, 'x', sizeof message.bytes);
        std::memcpy(message.bytes, c.magic, 4);
        message.SetLength(c.length);
        EXPECT_EQ(DecodeNetMessage(message, c.received), c.message);
        if (c.message) {
            EXPECT_EQ(std::strlen(message.PayloadText()), c.length);
        } else {
            // Nothing is stored for bytes that are no message.
            for (int i = kNetMessageHeaderSize; i < kNetMessageBufferSize; ++i) ASSERT_EQ(message.bytes[i], 'x');
        }
    }
}

TEST(NetMessageTest, AnnouncedRecordsNeedTheirFieldsAndGetATerminatedName) {
    NetMessage message;
    message.Start(kMsgAddPlayer);
    message.SetLength(kPlayerRecordWireSize);
    // No byte is zero, so the name is never terminated in the payload; byte 8 follows the two
    // 4-byte ints and holds the kind.
    std::memset(message.Payload(), 'A', kPlayerRecordWireSize);
    message.Payload()[8] = kPlayerKind;
    PlayerRecord record{};
    ASSERT_TRUE(ReadPlayerRecord(message, record));
    EXPECT_EQ(record.kind, kPlayerKind);
    // The 128-byte name field is cut to 127 characters so that the terminator fits.
    EXPECT_EQ(std::string(record.name), std::string(127, 'A'));
    // The fields end with the name at payload byte 138.
    message.SetLength(138);
    EXPECT_TRUE(ReadPlayerRecord(message, record));
    // One byte short of the name's end must be refused.
    message.SetLength(137);
    EXPECT_FALSE(ReadPlayerRecord(message, record));

    // A name longer than the field is cut to 127 characters as well.
    PlayerEntry* entry = NewPlayerEntry(kPlayerKind, std::string(300, 'n').c_str());
    EXPECT_EQ(std::string(entry->record.name), std::string(127, 'n'));
    delete entry;
}

TEST(NetMessageTest, PortTexts) {
    // Zero, negative, non-numeric and empty texts fall back to 26000; 70000 gives 70000 - 65536 =
    // 4464; a leading space is skipped and a fraction is cut off.
    const std::pair<const char*, int> cases[] = {
        {"0", 26000}, {"-5", 26000}, {"x", 26000},   {"", 26000},
        {"70000", 4464}, {" 123", 123}, {"26001.9", 26001}, {"65535", 65535},
    };
    for (const auto& c : cases) EXPECT_EQ(NetGamePort(RuntimeString(c.first)), c.second) << c.first;
}
}  // namespace
