// The packed archive: one ".sbx" file carrying many LZO1X-packed data files.
//
// Layout (little-endian): entry data anywhere, a directory of
// {u8 nameLength, name, i32 offset, i32 size} ended by nameLength 0, and a
// 7-byte trailer "sbX" + i32 directory offset D. D >= 0 counts from the
// start of the file; D < 0 counts back from its end, and then every entry
// offset does too. An entry's stored bytes are a u32 unpacked length followed
// by an LZO1X-1 stream.
//
// A name that does not open beside the program is looked up by base name and
// unpacked into a temporary file under "/mnt/sd/", which lives until the next
// lookup on the same archive.
#pragma once

#include <cstddef>
#include <cstdint>

class RuntimeString;

struct Archive {
    uint8_t enabled = 1;
    char path[1024] = {};
    char tempPath[1024] = {};
};

extern Archive* primaryArchive;    // searched by every lookup
extern Archive* secondaryArchive;  // keeps the second USEARCHIVE name only

// Unpacks one entry's stored bytes.
struct Packer {
    uint8_t* output = nullptr;
    int outputLength = 0;
    int method = 1;
    // Set by Unpack when the stored bytes were not one whole stream of the
    // length they announce; an empty entry and a damaged one both give 0.
    bool damaged = false;

    ~Packer();
    // Returns the number of bytes unpacked into output, 0 when damaged.
    int Unpack(const uint8_t* data, int length);
};

void ResetPacker(Packer& packer);

// Writes into outPath (outSize bytes, at least kResolvedPathMinimum) a path
// that opens: name itself, or the temporary file of the archive entry with
// name's base name. Returns 1 when outPath names such a file, else 0. name
// may be outPath itself.
constexpr size_t kResolvedPathMinimum = 269;
int ResolvePackedFile(Archive* archive, const char* name, char* outPath, size_t outSize);

// The loading commands' form: resolves name through primaryArchive in its own
// buffer, so that it holds the resolved path afterwards. A failed lookup
// leaves the name as it was.
int ResolveInPlace(RuntimeString& name);

void USEARCHIVE(const RuntimeString& primary, const RuntimeString& secondary);

// Deletes the record's temporary file, then the record; archive becomes null.
void ReleaseArchive(Archive*& archive);
