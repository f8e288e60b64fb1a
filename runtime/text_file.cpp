/*
 * Replaces a file with the given bytes through ReplaceFileWith, printing a message and returning
 * false on failure.
 */
#include "runtime/text_file.h"

#include <cstdio>

#include "frame/file_replacement.h"

bool SaveTextFile(const char* name, const std::string& bytes) {
    if (ReplaceFileWith(name, bytes.data(), bytes.size())) return true;
    std::printf("can't write to file: %s\n", name);
    return false;
}
