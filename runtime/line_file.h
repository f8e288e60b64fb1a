// Line files: a small text file used as an array of up to 256 lines of up to
// 1,023 bytes. One file at a time is held in memory; naming another file, and
// the normal process exit, write a changed one back with CR LF line ends.
//
// Also the runtime's static set-up, which empties its global tables at
// program load and registers their exit handlers.
#pragma once

#include <cstdint>

#include "runtime/runtime_string.h"

constexpr int kLineFileLines = 256;
constexpr int kLineFileLineBytes = 1024;  // text and its NUL

struct LineFile {
    char fileName[1024];  // "" when no file is held
    char lines[kLineFileLines][kLineFileLineBytes];
    int lastLine;  // write-back writes lines 0..lastLine
    uint8_t dirty;
    // 1 when the file did not fit the table (more lines, a longer line, a NUL
    // byte), failed to read or is there but did not open: writing it back
    // would lose the rest, so LINEFILEWRITE refuses it with error 3.
    uint8_t partial;

    // Switches to the file name, writing back the one held when it changed;
    // null only writes back and empties the table. Returns 0.0, or 3.0 with
    // runtime error 3 recorded when the new file cannot be read.
    double Open(const char* name);
};

extern LineFile globalLineFile;

// Line numbers outside 0..255 record runtime error 7 and answer "NO_DATA".
// A file that cannot be read answers "NO_FILE"; an empty line "NO_DATA".
void LINEFILEREAD(const RuntimeString& file, double line, RuntimeString& text);
void LINEFILEREAD(const RuntimeString& file, double line, double& number);
// Records error 3 and changes nothing when the line could not be written
// back whole: no file name, or a file the table does not hold entirely.
void LINEFILEWRITE(const RuntimeString& file, double line, const RuntimeString& text);
void LINEFILEWRITE(const RuntimeString& file, double line, double number);

void FlushLineFileAtExit();
// Saves what the exit handlers would (the INI table, the open channels, the
// line file), for an end that replaces the process and so runs none of them.
void SaveRuntimeFiles();
void DestroyCommandLine();
void InitRuntimeTables();
