// Opening files whatever the letter case of their last path component.
//
// The game's files were named on a case-insensitive file system; on the
// handheld's Linux a request for "Level1.TXT" must still find "level1.txt".
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

// fopen, falling back to a directory entry whose name differs from the last
// component of path only in letter case. Directory names are not matched.
// Only a regular file opens: anything else there (a FIFO, a device, a
// folder) is refused at once, as a file that cannot be read is.
// Prints its diagnostic lines to standard output.
FILE* fopen_case(const char* path, const char* mode);

// The path fopen_case would fall back to: path with its last component
// replaced by the first case-insensitively equal entry of its directory, or
// "" when none exists. Quiet.
std::string FindCaseVariant(const char* path);

// What path names when something is there, a link followed: path itself,
// else its case variant; info then holds its state. "" when neither is there,
// as for a link to a file not there yet.
std::string FindPresent(const char* path, struct stat* info);

// Whether something is at path (FindPresent): a file that fails to open may
// still be there, and must not be taken for one that is missing.
bool PathPresent(const char* path);
