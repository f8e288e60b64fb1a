// Writing a file so that a failed write never costs the old one: the bytes go
// to a temporary file beside it, which takes the old file's place only once
// every byte is written and the file is closed.
#pragma once

#include <cstdio>
#include <string>

struct FileReplacement {
    FILE* file = nullptr;   // the temporary file, open for writing
    std::string target;     // the file it will replace
    std::string temporary;  // its own name
};

// Creates the temporary file. The target is path itself or, when only a file
// whose name differs in letter case exists, that file (the one a
// case-insensitive open would have written). false when nothing can be
// created there.
bool BeginReplacement(FileReplacement& replacement, const char* path);

// Closes the temporary file and renames it over the target. When a write, the
// close or the rename failed, the temporary file is removed, the target stays
// as it was, and the answer is false.
bool CommitReplacement(FileReplacement& replacement);

// Closes and removes the temporary file; the target stays as it was.
void AbandonReplacement(FileReplacement& replacement);
