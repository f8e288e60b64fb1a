// Eight numbered file channels and the file and folder commands.
//
// Channel files are little-endian; a double is stored as two 32-bit words,
// the high word first, each low byte first. Bad channel numbers end the
// program with error 7, failed transfers with error 3.
#pragma once

#include <cstdio>
#include <memory>

#include "frame/file_replacement.h"
#include "runtime/runtime_string.h"

struct FileChannel {
    FILE* file = nullptr;
    int size = 0;      // measured when opened for reading, else 0
    int position = 0;  // bytes consumed by reads since the channel opened
    // Open for writing: the bytes go to a temporary file, which replaces the
    // named one when the channel closes.
    std::unique_ptr<FileReplacement> replacement;
};

constexpr int kFileChannelCount = 8;
extern FileChannel fileChannels[kFileChannelCount];

bool OpenChannelForReading(FileChannel& channel, const char* name);
// The file name is replaced when the channel closes, so an existing file is
// emptied even if nothing is written; until then it keeps its old bytes.
bool OpenChannelForWriting(FileChannel& channel, const char* name);
// false when the file of a channel open for writing could not be replaced
// (a write, the flush or the close failed): the old file then stays.
bool CloseChannel(FileChannel& channel);
// Exit handler: a file that cannot be replaced is reported with "can't write
// to file: %s\n" and records error 3.
void CloseAllChannels();

// Closing a channel whose file cannot be replaced is error 3, like any other
// failed transfer; so is opening one that still holds such a channel.
double OPENCHANNEL(double channel, const RuntimeString& file, double mode);
void CLOSECHANNEL(double channel);
double CHANNELATEND(double channel);

void PUTBYTE(double channel, double value);
void PUTSHORT(double channel, double value);
void PUTLONG(double channel, double value);
void PUTDOUBLE(double channel, double value);
void PUTTEXT(double channel, const RuntimeString& text);
void PUTTEXTLINE(double channel, const RuntimeString& text);
void PUTNUMBERLINE(double channel, double value);

void GETBYTE(double channel, double& value);
void GETSHORT(double channel, double& value);
void GETLONG(double channel, double& value);
void GETDOUBLE(double channel, double& value);
void GETTEXT(double channel, RuntimeString& text, double n);
void GETTEXTLINE(double channel, RuntimeString& text);
void GETNUMBERLINE(double channel, double& value);

double FILEPRESENT(const RuntimeString& file);
double SIZEOFFILE(const RuntimeString& file);
// A copy that fails leaves the target as it was and prints "can't write to
// file: %s\n".
void DUPLICATEFILE(const RuntimeString& source, const RuntimeString& target);
void ERASEFILE(const RuntimeString& file);
RuntimeString CURRENTFOLDER();
double ENTERFOLDER(const RuntimeString& path);
int FOLDERPRESENT(const char* path);
