// Writing a file so that a failed write never costs the old one: the bytes go
// to a temporary file beside it, which takes the old file's place only once
// every byte is written, on the disk and the file closed. Whenever the
// process dies, the target holds either its old bytes or all the new ones
// (a kill may leave the temporary file behind, never a cut target; the next
// replacement of the same target removes it).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct FileReplacement {
    FILE* file = nullptr;   // the temporary file, open for writing
    std::string target;     // the file it will replace
    std::string temporary;  // its own name
    // The folder of both, held open: a change of the current directory
    // before the commit must not send a relative name elsewhere.
    int folder = -1;
    // The temporary file's lock, held until it is renamed or removed: a
    // temporary file of the target that nobody holds was left by a writer
    // that died, and the next replacement removes it.
    int lock = -1;
};

// Creates the temporary file, after removing those that dead writers of the
// same target left. The target is path itself or, when only a file whose
// name differs in letter case exists, that file (the one a case-insensitive
// open would have written); a link is followed to the file it names, even
// one not there yet. An existing target keeps its permissions; a new one
// gets those fopen would give it. false, with nothing created, when path
// names no file ("", a folder's path ending in '/', links in a circle), when
// the target is not a regular file (a directory, a device) or is read-only,
// or when nothing can be created in its folder.
bool BeginReplacement(FileReplacement& replacement, const char* path);

// Flushes the temporary file to the disk, closes it and renames it over the
// target. When a write, the flush, the close or the rename failed, the
// temporary file is removed, the target stays as it was, and the answer is
// false.
bool CommitReplacement(FileReplacement& replacement);

// Closes and removes the temporary file; the target stays as it was.
void AbandonReplacement(FileReplacement& replacement);

// The three steps for bytes that are all at hand: true when path now holds
// exactly them.
bool ReplaceFileWith(const char* path, const void* bytes, size_t size);
