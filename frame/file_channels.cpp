/*
 * Implements the numbered file channels and the file and folder commands. Each channel command
 * checks its number through TestChannel and then works on the shared fileChannels table, and Write
 * and Read end the program with a file error on any short transfer. A channel opened for writing
 * writes into a FileReplacement whose temporary file takes the target's name only when
 * CloseChannel commits it, so closing is where a write can still fail. Reads advance position,
 * which CHANNELATEND compares with the size measured at opening.
 */
#include "frame/file_channels.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "frame/file_open.h"
#include "frame/runtime_error.h"
#include "frame/truncate.h"
#include "runtime/number_text.h"

FileChannel fileChannels[kFileChannelCount];

namespace {
constexpr int kLineLimit = 1024;
constexpr int kLineChunk = 64;
constexpr size_t kCopyBlock = 4096;

// NaN fails both comparisons and is a bad channel too.
FileChannel& TestChannel(double channel) {
    if (!(channel >= 0.0 && channel < kFileChannelCount)) FatalRuntimeError(kErrorArgument);
    return fileChannels[TruncateToInt(channel)];
}

FileChannel& OpenedChannel(double channel) {
    FileChannel& c = TestChannel(channel);
    // A channel that is closed, or whose open failed, has a null file, so any transfer through it
    // is a file error rather than a null dereference.
    if (c.file == nullptr) FatalRuntimeError(kErrorFile);
    return c;
}

void Write(double channel, const void* bytes, size_t count) {
    FileChannel& c = OpenedChannel(channel);
    // A zero count writes nothing and cannot fail, even on an empty text.
    if (count != 0 && std::fwrite(bytes, 1, count, c.file) != count) {
        // The part written so far must not replace the file when termination
        // closes the channels.
        if (c.replacement != nullptr) {
            AbandonReplacement(*c.replacement);
            // The reset leaves no replacement on the channel, so CloseAllChannels at termination
            // has nothing left to commit for it.
            c = FileChannel{};
        }
        FatalRuntimeError(kErrorFile);
    }
}

void Read(FileChannel& c, void* bytes, size_t count) {
    // The requested count is added before the read, so a short read still advances position; the
    // program ends then anyway.
    c.position += static_cast<int>(count);
    if (std::fread(bytes, 1, count, c.file) != count) FatalRuntimeError(kErrorFile);
}

void PutUnsigned(double channel, double value, int count) {
    uint32_t v = TruncateToUnsigned(value);
    uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    // Only the low count bytes are written: for 0x1234, PUTBYTE stores 34 and PUTSHORT stores 34
    // 12.
    Write(channel, bytes, count);
}

double GetUnsigned(double channel, int count) {
    // Zeroed so that a 1- or 2-byte read leaves the upper bytes 0: bytes 34 12 give 0x1234, which
    // is 4660.
    uint8_t bytes[4] = {};
    Read(OpenedChannel(channel), bytes, count);
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void WriteLine(double channel, const RuntimeString& text) {
    // Appends to a copy, so the caller's text does not gain the CR LF ending.
    RuntimeString line(text);
    line.Append("\r\n");
    Write(channel, line.data, line.length);
}

long RemainingBytes(FILE* file) {
    struct stat info;
    // When the size cannot be learned, LONG_MAX lets any count through to the read, which then
    // fails by itself if the bytes are missing.
    if (fstat(fileno(file), &info) != 0) return LONG_MAX;
    // A position past the end counts as 0 bytes left rather than a negative count.
    return std::max<long>(0, info.st_size - std::ftell(file));
}

long MeasureSize(FILE* file) {
    // The current position is restored, so measuring does not move where the next read starts.
    long here = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return size;
}

void ReportUnwritten(const char* name) {
    std::printf("can't write to file: %s\n", name);
}
}  // namespace

bool CloseChannel(FileChannel& channel) {
    bool closed = true;
    // Only a commit can report failure; a plain reading channel counts as closed whatever fclose
    // returns.
    if (channel.replacement != nullptr)
        closed = CommitReplacement(*channel.replacement);
    else if (channel.file != nullptr)
        std::fclose(channel.file);
    // The reset happens whether or not the commit succeeded, so even a failed channel ends up
    // closed and free for reuse.
    channel = FileChannel{};
    return closed;
}

// Reached at exit and when the process is about to be replaced, where no
// fatal error can end it any more: the loss is reported instead.
void CloseAllChannels() {
    for (int i = kFileChannelCount - 1; i >= 0; --i) {
        FileChannel& channel = fileChannels[i];
        // The target name is copied first because the reset inside CloseChannel drops the
        // replacement that holds it.
        std::string target = channel.replacement != nullptr ? channel.replacement->target : "";
        if (!CloseChannel(channel)) {
            ReportUnwritten(target.c_str());
            SetRuntimeError(kErrorFile);
        }
    }
}

bool OpenChannelForReading(FileChannel& channel, const char* name) {
    // Called from OPENCHANNEL the channel is already closed, so this close does nothing there.
    CloseChannel(channel);
    channel.file = fopen_case(name, "rb");
    // Only readers get a size; writers keep 0, so CHANNELATEND reports them at their end.
    if (channel.file != nullptr) channel.size = static_cast<int>(MeasureSize(channel.file));
    return channel.file != nullptr;
}

bool OpenChannelForWriting(FileChannel& channel, const char* name) {
    CloseChannel(channel);
    // The replacement passes to the channel only once it has begun; on failure it is dropped here
    // and the channel stays empty.
    auto replacement = std::make_unique<FileReplacement>();
    if (!BeginReplacement(*replacement, name)) {
        ReportUnwritten(name);
        return false;
    }
    channel.file = replacement->file;
    channel.replacement = std::move(replacement);
    return true;
}

double OPENCHANNEL(double channel, const RuntimeString& file, double mode) {
    FileChannel& c = TestChannel(channel);
    // A previous writing channel whose commit fails ends the program before the new file is
    // opened.
    if (!CloseChannel(c)) FatalRuntimeError(kErrorFile);
    // A nonzero mode opens for reading, zero for writing.
    bool open = mode != 0 ? OpenChannelForReading(c, file.GetCString())
                          : OpenChannelForWriting(c, file.GetCString());
    return open ? 1.0 : 0.0;
}

void CLOSECHANNEL(double channel) {
    if (!CloseChannel(TestChannel(channel))) FatalRuntimeError(kErrorFile);
}

// A number outside the table names no open file, so it stands at its end.
double CHANNELATEND(double channel) {
    if (!(channel >= 0.0 && channel < kFileChannelCount)) return 1.0;
    const FileChannel& c = fileChannels[TruncateToInt(channel)];
    // Position 10 with size 10 is at the end; an unopened channel has 0 and 0 and is at the end
    // too.
    return static_cast<uint32_t>(c.position) >= static_cast<uint32_t>(c.size) ? 1.0 : 0.0;
}

void PUTBYTE(double channel, double value) {
    PutUnsigned(channel, value, 1);
}
void PUTSHORT(double channel, double value) {
    PutUnsigned(channel, value, 2);
}
void PUTLONG(double channel, double value) {
    PutUnsigned(channel, value, 4);
}

void PUTDOUBLE(double channel, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    uint8_t bytes[8];
    // Bits 63..32 go to bytes 0..3 and bits 31..0 to bytes 4..7, each low byte first: 1.0, bits
    // 0x3FF0000000000000, is stored as 00 00 F0 3F 00 00 00 00.
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(bits >> (32 + 8 * i));
        bytes[4 + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    Write(channel, bytes, 8);
}

void PUTTEXT(double channel, const RuntimeString& text) {
    Write(channel, text.data, text.length);
}
void PUTTEXTLINE(double channel, const RuntimeString& text) {
    WriteLine(channel, text);
}
void PUTNUMBERLINE(double channel, double value) {
    WriteLine(channel, NumberToText(value));
}

void GETBYTE(double channel, double& value) {
    value = GetUnsigned(channel, 1);
}
void GETSHORT(double channel, double& value) {
    value = GetUnsigned(channel, 2);
}
void GETLONG(double channel, double& value) {
    value = GetUnsigned(channel, 4);
}

void GETDOUBLE(double channel, double& value) {
    uint8_t bytes[8];
    Read(OpenedChannel(channel), bytes, 8);
    uint64_t bits = 0;
    // Undoes PUTDOUBLE's word order, so a double written and read back keeps all its bits.
    for (int i = 0; i < 4; ++i) {
        bits |= static_cast<uint64_t>(bytes[i]) << (32 + 8 * i);
        bits |= static_cast<uint64_t>(bytes[4 + i]) << (8 * i);
    }
    std::memcpy(&value, &bits, 8);
}

void GETTEXT(double channel, RuntimeString& text, double n) {
    // The negated test also catches NaN; such a count clears the text without checking the
    // channel, even a closed one.
    if (!(n > 0)) {
        text = "";
        return;
    }
    FileChannel& c = OpenedChannel(channel);
    uint32_t count = TruncateToUnsigned(n);
    // More than the file still holds can never arrive whole; refusing first
    // keeps an absurd count from allocating.
    if (count > static_cast<unsigned long>(RemainingBytes(c.file)))
        FatalRuntimeError(kErrorFile);
    char* buffer = text.GetBuffer(count);
    // The byte after count is zeroed too, and it ends the text.
    std::memset(buffer, 0, count + 1);
    Read(c, buffer, count);
    text.RecountLength();
}

void GETTEXTLINE(double channel, RuntimeString& text) {
    FileChannel& c = OpenedChannel(channel);
    // One byte beyond the longest line, so a line without an end still has a
    // terminator.
    char* buffer = text.GetBuffer(kLineLimit);
    std::memset(buffer, 0, kLineLimit + 1);
    int got = 0;
    int lineEnd = -1;
    // Reads in chunks of at most 64 bytes; once a chunk holds a line feed, the bytes read past it
    // are handed back by seeking, so the next call starts on the next line. A line of 1024 bytes
    // or more without a line feed is cut at 1024, and the rest waits for the next call.
    while (got < kLineLimit) {
        size_t n = std::fread(buffer + got, 1, std::min(kLineChunk, kLineLimit - got), c.file);
        c.position += static_cast<int>(n);
        if (n == 0) {
            // Only end of file with nothing read is an error; a last line without an ending
            // returns what it has.
            if (got == 0) FatalRuntimeError(kErrorFile);
            break;
        }
        const char* lf = static_cast<const char*>(std::memchr(buffer + got, '\n', n));
        got += static_cast<int>(n);
        if (lf != nullptr) {
            lineEnd = static_cast<int>(lf - buffer);
            // A line feed at index 5 of a first 64-byte chunk gives after = 58, and position ends
            // at 6, just past the line feed.
            int after = got - lineEnd - 1;
            std::fseek(c.file, -after, SEEK_CUR);
            c.position -= after;
            break;
        }
    }
    int length = lineEnd >= 0 ? lineEnd : got;
    // A trailing CR is dropped only when a line feed ended the line or the file has ended; a line
    // cut at the limit keeps it, since its line feed may still be unread.
    if (length > 0 && buffer[length - 1] == '\r' && (lineEnd >= 0 || std::feof(c.file))) --length;
    buffer[length] = 0;
    text.RecountLength();
}

void GETNUMBERLINE(double channel, double& value) {
    RuntimeString line;
    GETTEXTLINE(channel, line);
    value = TextToNumber(line);
}

double FILEPRESENT(const RuntimeString& file) {
    // Present means openable for reading, so a file that cannot be read counts as absent.
    FILE* f = fopen_case(file.GetCString(), "rb");
    if (f == nullptr) return 0.0;
    std::fclose(f);
    return 1.0;
}

double SIZEOFFILE(const RuntimeString& file) {
    FILE* f = fopen_case(file.GetCString(), "rb");
    if (f == nullptr) return 0.0;
    // A missing file and an empty one both give 0.
    uint32_t size = static_cast<uint32_t>(MeasureSize(f));
    std::fclose(f);
    return size;
}

void DUPLICATEFILE(const RuntimeString& source, const RuntimeString& target) {
    FILE* from = fopen_case(source.GetCString(), "rb");
    // A missing source does nothing: no message is printed and the target is untouched.
    if (from == nullptr) return;
    // A source named like a temporary file of the target (a copy of what a
    // killed save left) is in use while its lock is held: the target's
    // replacement leaves it alone.
    flock(fileno(from), LOCK_SH | LOCK_NB);
    // Even a copy onto the source itself is safe: the source is read whole
    // before the copy takes its name.
    FileReplacement to;
    if (!BeginReplacement(to, target.GetCString())) {
        std::fclose(from);
        ReportUnwritten(target.GetCString());
        return;
    }
    // A source whose size cannot be told (beyond 2 GiB, where a long has 32
    // bits) would copy as empty and put an empty file in the target's place.
    bool ok = std::fseek(from, 0, SEEK_END) == 0;
    long left = ok ? std::ftell(from) : -1;
    ok = left >= 0 && std::fseek(from, 0, SEEK_SET) == 0;
    char block[kCopyBlock];
    // Copies in 4096-byte blocks; a short read or write stops the loop with ok false.
    while (ok && left > 0) {
        size_t n = std::min<size_t>(kCopyBlock, left);
        ok = std::fread(block, 1, n, from) == n && std::fwrite(block, 1, n, to.file) == n;
        left -= static_cast<long>(n);
    }
    std::fclose(from);
    if (ok) {
        ok = CommitReplacement(to);
    } else {
        // Abandoning leaves the target's old bytes in place.
        AbandonReplacement(to);
    }
    if (!ok) ReportUnwritten(target.GetCString());
}

void ERASEFILE(const RuntimeString& file) {
    // Any failure, such as a missing file, is ignored.
    std::remove(file.GetCString());
}

RuntimeString CURRENTFOLDER() {
    char buffer[260];
    // A working folder whose path does not fit in 260 bytes gives the empty path, which is
    // returned as "/".
    if (getcwd(buffer, sizeof(buffer)) == nullptr) buffer[0] = 0;
    RuntimeString folder(buffer);
    folder.ForwardSlashes();
    // Ensures exactly one trailing slash so that a file name can be appended; "/" itself stays as
    // it is.
    if (folder.length == 0 || folder.data[folder.length - 1] != '/') folder.Append("/");
    return folder;
}

double ENTERFOLDER(const RuntimeString& path) {
    int changed = chdir(path.GetCString()) == 0 ? 1 : 0;
    // Each call logs its path and result on standard output.
    std::printf("chdir(\"%s\") = %d\n", path.GetCString(), changed);
    return changed;
}

int FOLDERPRESENT(const char* path) {
    struct stat info;
    // A path that does not exist and a path that names a file both give 0.
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}
