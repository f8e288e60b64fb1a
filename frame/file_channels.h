// Eight numbered file channels and the file and folder commands.
//
// Channel files are little-endian; a double is stored as two 32-bit words,
// the high word first, each low byte first. Bad channel numbers end the
// program with error 7, failed transfers with error 3.
#pragma once

#include <cstdio>

#include "runtime/runtime_string.h"

struct FileChannel {
    FILE* file;
    int size;      // measured when opened for reading, else 0
    int position;  // bytes consumed by reads since the channel opened
};

constexpr int kFileChannelCount = 8;
extern FileChannel fileChannels[kFileChannelCount];

bool OpenChannelForReading(FileChannel& channel, const char* name);
// Deletes name first, so an existing file is emptied even if nothing follows.
bool OpenChannelForWriting(FileChannel& channel, const char* name);
void CloseChannel(FileChannel& channel);
void CloseAllChannels();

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
void DUPLICATEFILE(const RuntimeString& source, const RuntimeString& target);
void ERASEFILE(const RuntimeString& file);
RuntimeString CURRENTFOLDER();
double ENTERFOLDER(const RuntimeString& path);
int FOLDERPRESENT(const char* path);
