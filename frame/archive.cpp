#include "frame/archive.h"

#include <fcntl.h>
#include <lzo/lzo1x.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "frame/file_channels.h"
#include "frame/file_open.h"
#include "frame/gp2x/system.h"
#include "runtime/runtime_string.h"

Archive* primaryArchive = nullptr;
Archive* secondaryArchive = nullptr;

namespace {
// LZO1X emits at most 255 bytes per input byte (a zero length-extension
// byte), so a stream announcing more than this many bytes per stored byte
// cannot be whole. Checking first keeps a damaged length from allocating
// gigabytes.
constexpr uint64_t kMaxExpansion = 256;

constexpr int64_t kTrailerSize = 7;
constexpr size_t kMaxEntryName = 255;

// Set on first use. A namespace-scope object is destroyed after every exit
// handler that the program registers, so termination, which runs as one,
// can still reach it.
std::string tempFolder;

const std::string& TempFolder() {
    if (tempFolder.empty()) tempFolder = HandheldPath("/mnt/sd/");
    return tempFolder;
}

bool CopyText(char* out, size_t outSize, const char* text) {
    size_t n = std::strlen(text);
    if (n >= outSize) return false;
    std::memmove(out, text, n + 1);
    return true;
}

void DeleteTempFile(Archive& archive) {
    if (archive.tempPath[0] == 0) return;
    std::remove(archive.tempPath);
    archive.tempPath[0] = 0;
}

bool ReadInt32(FILE* file, int32_t* value) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, file) != 4) return false;
    *value =
        static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
}

const char* BaseName(const char* name) {
    const char* base = name;
    for (const char* p = name; *p != 0; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

// A stored name that carries a directory part or a NUL would let the
// temporary file land outside its folder or under another name.
bool EntryMatches(const std::string& entryName, const char* base) {
    if (entryName.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return false;
    return strcasecmp(entryName.c_str(), base) == 0;
}

struct Entry {
    std::string name;
    int32_t offset = 0;
    int32_t size = 0;
    std::vector<uint8_t> stored;
};

enum class Scan { kNoMark, kNotFound, kFound };

// Finds base in the archive's directory and reads the entry's stored bytes.
// Every position and size is checked against the file: a damaged archive
// reads as "not found", never outside the file.
Scan FindEntry(FILE* file, const char* base, Entry* entry) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0) return Scan::kNotFound;
    const int64_t fileSize = info.st_size;
    if (fileSize < kTrailerSize) return Scan::kNotFound;

    char mark[3];
    int32_t directory;
    if (fseeko(file, fileSize - kTrailerSize, SEEK_SET) != 0 || std::fread(mark, 1, 3, file) != 3)
        return Scan::kNotFound;
    if (std::memcmp(mark, "sbX", 3) != 0) return Scan::kNoMark;
    if (!ReadInt32(file, &directory)) return Scan::kNotFound;

    const bool fromEnd = directory < 0;
    const int64_t origin = fromEnd ? fileSize : 0;
    const int64_t start = origin + directory;
    if (start < 0 || start >= fileSize || fseeko(file, start, SEEK_SET) != 0)
        return Scan::kNotFound;

    for (;;) {
        int nameLength = std::fgetc(file);
        if (nameLength == EOF || nameLength == 0) return Scan::kNotFound;
        char name[kMaxEntryName];
        if (std::fread(name, 1, nameLength, file) != static_cast<size_t>(nameLength) ||
            !ReadInt32(file, &entry->offset) || !ReadInt32(file, &entry->size))
            return Scan::kNotFound;
        entry->name.assign(name, nameLength);
        if (EntryMatches(entry->name, base)) break;
    }

    const int64_t dataStart = origin + entry->offset;
    if (entry->size < 0 || dataStart < 0 || dataStart + entry->size > fileSize ||
        fseeko(file, dataStart, SEEK_SET) != 0)
        return Scan::kNotFound;
    entry->stored.resize(entry->size);
    if (std::fread(entry->stored.data(), 1, entry->size, file) != entry->stored.size())
        return Scan::kNotFound;
    return Scan::kFound;
}

void MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0700);
}

// The folder is shared: the file is created anew under exactly this name,
// never opened through a link or a case variant that someone else left there.
bool WriteTempFile(const char* path, const uint8_t* data, size_t length) {
    MakeFolders(TempFolder());
    std::remove(path);
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < length) {
        ssize_t n = write(fd, data + written, length - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    bool ok = close(fd) == 0 && written == length;
    if (!ok) std::remove(path);
    return ok;
}

// "sbx", two letters from the low bytes of the stored offset and size, and
// the stored name, so that distinct entries rarely share a file.
std::string TempPathFor(const Entry& entry) {
    std::string path = TempFolder() + "sbx";
    path += static_cast<char>('A' + (static_cast<uint32_t>(entry.offset) & 0xFF) % 26);
    path += static_cast<char>('A' + (static_cast<uint32_t>(entry.size) & 0xFF) % 26);
    return path + entry.name;
}

int NotFound(const char* name, char* outPath) {
    outPath[0] = 0;
    std::printf("can't open(3): %s\n", name);
    return 0;
}
}  // namespace

Packer::~Packer() {
    ResetPacker(*this);
}

void ResetPacker(Packer& packer) {
    delete[] packer.output;
    packer.output = nullptr;
    packer.outputLength = 0;
}

int Packer::Unpack(const uint8_t* data, int length) {
    static const bool lzoReady = lzo_init() == LZO_E_OK;
    ResetPacker(*this);
    damaged = true;
    if (!lzoReady || method != 1 || data == nullptr || length < 4) return 0;
    const uint32_t unpacked =
        data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
    const lzo_uint streamLength = static_cast<lzo_uint>(length) - 4;
    if (unpacked > INT_MAX || unpacked > kMaxExpansion * streamLength) return 0;
    output = new (std::nothrow) uint8_t[std::max<uint32_t>(unpacked, 1)];
    if (output == nullptr) return 0;
    lzo_uint written = unpacked;
    int result = lzo1x_decompress_safe(data + 4, streamLength, output, &written, nullptr);
    outputLength = static_cast<int>(written);
    if (result != LZO_E_OK || written != unpacked) return 0;
    damaged = false;
    return outputLength;
}

int ResolvePackedFile(Archive* archive, const char* name, char* outPath, size_t outSize) {
    if (archive != nullptr) DeleteTempFile(*archive);
    if (name == nullptr || name[0] == 0) {
        outPath[0] = 0;
        return 0;
    }
    const std::string requested = name;  // outPath may be name's own buffer
    name = requested.c_str();
    if (FILE* direct = fopen_case(name, "rb")) {
        std::fclose(direct);
        if (CopyText(outPath, outSize, name)) return 1;
        outPath[0] = 0;
        return 0;
    }
    if (archive == nullptr || archive->enabled == 0) {
        std::printf("can't open(0): %s\n", name);
        return 0;
    }
    if (archive->path[0] == 0) {
        archive->enabled = 0;
        std::printf("can't open(2): %s\n", name);
        return 0;
    }
    // Every archive is named after the program's folder until the program
    // names one: a folder holds no entry, and the archive stays in use.
    if (FOLDERPRESENT(archive->path) != 0) return NotFound(name, outPath);
    FILE* file = fopen_case(archive->path, "rb");
    if (file == nullptr) {
        archive->enabled = 0;
        std::printf("can't open(1): %s\n", name);
        return 0;
    }
    Entry entry;
    Scan scan = FindEntry(file, BaseName(name), &entry);
    std::fclose(file);
    if (scan == Scan::kNoMark) {
        archive->enabled = 0;
        return 0;
    }
    if (scan == Scan::kNotFound) return NotFound(name, outPath);

    // A damaged entry is not found: half a file under the right name would
    // pass for the real one.
    Packer packer;
    packer.method = 1;
    packer.Unpack(entry.stored.data(), static_cast<int>(entry.stored.size()));
    if (packer.damaged) return NotFound(name, outPath);

    const std::string tempPath = TempPathFor(entry);
    if (tempPath.size() >= sizeof(archive->tempPath) || tempPath.size() >= outSize ||
        !WriteTempFile(tempPath.c_str(), packer.output, packer.outputLength)) {
        std::printf("can't write to file: %s\n", tempPath.c_str());
        outPath[0] = 0;
        return 0;
    }
    CopyText(archive->tempPath, sizeof(archive->tempPath), tempPath.c_str());
    CopyText(outPath, outSize, tempPath.c_str());
    return 1;
}

int ResolveInPlace(RuntimeString& name) {
    // Room for the longest temporary path: folder, "sbx", two letters and a
    // 255-byte entry name.
    const uint32_t room = static_cast<uint32_t>(TempFolder().size() + 5 + kMaxEntryName);
    // A lookup that fails may clear the buffer; the caller keeps its name,
    // which is all it has to report.
    const std::string requested = name.GetCString();
    name.Reserve(std::max<uint32_t>(256, room));
    int result = ResolvePackedFile(primaryArchive, name.data, name.data, name.capacity);
    if (result == 0)
        name.Assign(requested.c_str());
    else
        name.RecountLength();
    return result;
}

namespace {
void NameArchive(Archive* archive, const RuntimeString& name) {
    if (archive == nullptr) return;
    archive->enabled = 1;
    DeleteTempFile(*archive);
    archive->path[0] = 0;
    // A longer name is refused: the archive stays unnamed and the next lookup
    // says so.
    CopyText(archive->path, sizeof(archive->path), name.GetCString());
}
}  // namespace

void USEARCHIVE(const RuntimeString& primary, const RuntimeString& secondary) {
    NameArchive(primaryArchive, primary);
    NameArchive(secondaryArchive, secondary);
}

void ReleaseArchive(Archive*& archive) {
    if (archive == nullptr) return;
    DeleteTempFile(*archive);
    delete archive;
    archive = nullptr;
}
