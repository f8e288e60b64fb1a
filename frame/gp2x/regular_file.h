// Opening a file to read it only when it is a regular file. Opening a FIFO
// for reading waits for a writer, and a device may wait or never end: the
// engine reads its files whole, and neither is such a file.
#pragma once

#include <cstdio>

// fopen(path, "rb") for a regular file, a link followed; null for anything
// else (a FIFO, a device, a socket, a folder), found out without waiting.
FILE* OpenRegularFile(const char* path);
