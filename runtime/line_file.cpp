#include "runtime/line_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frame/archive.h"
#include "frame/file_channels.h"
#include "frame/file_open.h"
#include "frame/library_lookup.h"
#include "frame/runtime_error.h"
#include "frame/truncate.h"
#include "runtime/ini_table.h"
#include "runtime/number_text.h"
#include "runtime/text_commands.h"
#include "runtime/text_file.h"

LineFile globalLineFile;

namespace {
constexpr int kTextLimit = kLineFileLineBytes - 1;
constexpr int kReadBlock = 64;

// Frees the text's buffer, leaving it empty.
void Release(RuntimeString& text) {
    RuntimeString released(std::move(text));
}

void EndLineAt(char* slot, long at) {
    slot[at] = 0;
    if (at > 0 && slot[at - 1] == '\r') slot[at - 1] = 0;
}

// Fills one slot with the next line of file; false when no byte was left.
// A longer line goes on in the next slot. whole is cleared when the slot
// does not hold its line as the file does (a longer line, a NUL byte).
bool ReadLine(FILE* file, char* slot, bool& whole) {
    int used = 0;
    while (used < kTextLimit) {
        int got = static_cast<int>(
            std::fread(slot + used, 1, std::min(kReadBlock, kTextLimit - used), file));
        if (got == 0) break;
        char* lineFeed = static_cast<char*>(std::memchr(slot + used, '\n', got));
        char* end = lineFeed != nullptr ? lineFeed : slot + used + got;
        if (std::memchr(slot + used, 0, end - (slot + used)) != nullptr) whole = false;
        if (lineFeed != nullptr) {
            std::fseek(file, -static_cast<long>(slot + used + got - lineFeed - 1), SEEK_CUR);
            EndLineAt(slot, lineFeed - slot);
            return true;
        }
        used += got;
    }
    slot[used] = 0;
    if (used < kTextLimit) return used > 0;
    // A line end right behind a full slot is this line's: were it left to
    // start the next slot, a written 1,023-byte line would read back followed
    // by an empty one, shifting every later line down.
    char next[2];
    int got = static_cast<int>(std::fread(next, 1, 2, file));
    int taken = got >= 1 && next[0] == '\n'                      ? 1
                : got == 2 && next[0] == '\r' && next[1] == '\n' ? 2
                                                                 : 0;
    std::fseek(file, taken - got, SEEK_CUR);
    if (taken == 1) EndLineAt(slot, used);
    if (taken == 0 && got > 0) whole = false;
    return true;
}

// Line numbers are taken as unsigned, so negative ones are out of range too.
bool TakeLineNumber(double line, int& n) {
    uint32_t index = static_cast<uint32_t>(TruncateToInt(line));
    if (index >= static_cast<uint32_t>(kLineFileLines)) {
        SetRuntimeError(kErrorArgument);
        return false;
    }
    n = static_cast<int>(index);
    return true;
}
}  // namespace

double LineFile::Open(const char* name) {
    if (name != nullptr && std::strcmp(name, fileName) == 0) return 0.0;
    if (fileName[0] != 0 && dirty != 0) {
        std::string text;
        for (int i = 0; i <= lastLine; ++i) text += std::string(lines[i]) + "\r\n";
        // The table is emptied all the same; the error lets the program know
        // that its changes did not reach the file.
        if (!SaveTextFile(fileName, text)) SetRuntimeError(kErrorFile);
    }
    std::memset(lines, 0, sizeof(lines));
    dirty = 0;
    partial = 0;
    lastLine = 0;
    fileName[0] = 0;
    if (name == nullptr) return 0.0;

    size_t length = std::strlen(name);
    FILE* file = nullptr;
    // A name the table cannot hold stays unheld, so writes to it are refused
    // instead of collected for a file that is never written.
    if (length < sizeof(fileName)) {
        std::memcpy(fileName, name, length + 1);
        std::vector<char> resolved(length + kResolvedPathMinimum);
        if (ResolvePackedFile(primaryArchive, name, resolved.data(), resolved.size()))
            file = fopen_case(resolved.data(), "rb");
    }
    if (file == nullptr) {
        // A file that is there but does not open is not a new one to create.
        if (fileName[0] != 0 && PathPresent(name)) partial = 1;
        SetRuntimeError(kErrorFile);
        return kErrorFile;
    }
    bool whole = true;
    int h = 0;
    for (; h < kLineFileLines && ReadLine(file, lines[h], whole); ++h) lastLine = h;
    if (h == kLineFileLines && std::fgetc(file) != EOF) whole = false;
    // A directory opens but yields no byte; neither it nor a file that
    // failed part way may pass for an empty one, nor be written over.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    partial = whole && !failed ? 0 : 1;
    if (failed) {
        std::memset(lines, 0, sizeof(lines));
        lastLine = 0;
        SetRuntimeError(kErrorFile);
        return kErrorFile;
    }
    return 0.0;
}

void LINEFILEREAD(const RuntimeString& file, double line, RuntimeString& text) {
    int n = 0;
    if (!TakeLineNumber(line, n)) {
        text = "NO_DATA";
        return;
    }
    if (globalLineFile.Open(file.GetCString()) == kErrorFile) {
        text = "NO_FILE";
        return;
    }
    text = globalLineFile.lines[n];
    text.TrimControlTail();
    if (text.length == 0) text = "NO_DATA";
}

void LINEFILEREAD(const RuntimeString& file, double line, double& number) {
    RuntimeString text;
    LINEFILEREAD(file, line, text);
    number = TextToNumber(text);
}

void LINEFILEWRITE(const RuntimeString& file, double line, const RuntimeString& text) {
    int n = 0;
    if (!TakeLineNumber(line, n)) return;
    const char* name = file.GetCString();
    globalLineFile.Open(name);  // an unreadable file leaves an empty table to fill
    // Under no name, or another one, the line would never be written back;
    // into a file that the table does not hold whole, the write-back would
    // drop what the table left out.
    if (name[0] == 0 || std::strcmp(globalLineFile.fileName, name) != 0 ||
        globalLineFile.partial != 0) {
        SetRuntimeError(kErrorFile);
        return;
    }
    char* slot = globalLineFile.lines[n];
    size_t length = std::min<size_t>(std::strlen(text.GetCString()), kTextLimit);
    std::memcpy(slot, text.GetCString(), length);
    slot[length] = 0;
    globalLineFile.lastLine = std::max(globalLineFile.lastLine, n);
    globalLineFile.dirty = 1;
}

void LINEFILEWRITE(const RuntimeString& file, double line, double number) {
    char buffer[64];
    FormatNumber(number, 10, buffer);
    size_t length = std::strlen(buffer);
    if (std::strcmp(buffer, ".0") == 0)
        std::strcpy(buffer, "0");
    else if (length > 0 && buffer[length - 1] == '.')
        buffer[length - 1] = 0;
    LINEFILEWRITE(file, line, RuntimeString(buffer));
}

void FlushLineFileAtExit() {
    globalLineFile.Open(nullptr);
}

// In the order of the exit handlers, which an end that replaces the process
// never runs.
void SaveRuntimeFiles() {
    globalIniTable.Save();
    CloseAllChannels();
    FlushLineFileAtExit();
}

void DestroyCommandLine() {
    Release(commandLine);
}

// Exit handlers run in reverse: the command line goes first, the library
// lists last, after the line file has been written back. Every table is
// constant-initialised and destroyed after the exit handlers that a running
// program registers, so the handlers always find their tables alive.
void InitRuntimeTables() {
    static bool done = false;
    if (done) return;
    done = true;
    libraryHandles.Release();
    libraryNames.Release();
    libraryHandles.growStep = libraryNames.growStep = 128;
    libraryHandles.initialCapacity = libraryNames.initialCapacity = 512;
    std::atexit(ReleaseLibraryLists);

    globalLineFile.fileName[0] = 0;
    globalLineFile.Open(nullptr);
    std::atexit(FlushLineFileAtExit);

    for (FileChannel& channel : fileChannels) channel = FileChannel{};
    std::atexit(CloseAllChannels);

    Release(globalIniTable.fileName);
    globalIniTable.sections.Release();
    globalIniTable.sections.growStep = 128;
    globalIniTable.sections.initialCapacity = 512;
    globalIniTable.dirty = 0;
    std::atexit(CloseIniTable);

    Release(commandLine);
    std::atexit(DestroyCommandLine);
}
