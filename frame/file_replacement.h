// Writing a file so that a failed write never costs the old one: the bytes go
// to a temporary file beside it, which takes the old file's place only once
// every byte is written, on the disk and the file closed. Whenever the
// process dies, the target holds either its old bytes or all the new ones,
// never a cut target.
//
// Where the file system can make a file without a name, the temporary file
// gets one (the target's name, ".~gp2x-save-" and six random letters or
// digits) only at the commit, just before it is renamed over the target: a
// writer killed before leaves nothing behind. Elsewhere it has that name from
// the start. What a killed writer left under such a name, the next
// replacement of the same target removes, and nothing else: only a regular
// file with that name, of the user who saves, under no other name and locked
// by nobody.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct FileReplacement {
    FILE* file = nullptr;   // the temporary file, open for writing
    std::string target;     // the file it will replace
    std::string temporary;  // its own name; "" while it has none
    // The folder of both, held open: a change of the current directory
    // before the commit must not send a relative name elsewhere.
    int folder = -1;
    // The temporary file's own descriptor and lock, held until it is renamed
    // or removed: a temporary file of the target that nobody holds was left
    // by a writer that died, and the next replacement removes it.
    int lock = -1;
    // Whether the target was there when the replacement began: one made
    // since is judged again at the commit.
    bool existed = false;
};

// Creates the temporary file, after removing those that dead writers of the
// same target left (above). The target is path itself or, when only a file
// whose name differs in letter case exists, that file (the one a
// case-insensitive open would have written); a link is followed to the file
// it names, even one not there yet, and the temporary file is made beside
// the file the link leads to. In a folder that is sticky and world-writable
// (like /tmp), a link is followed and an existing file replaced only when it
// belongs to the saving user or to the folder's owner, each link of a chain
// judged in its own folder. An existing target keeps its permissions; a new
// one gets those fopen would give it. false, with nothing created, when path
// names no file ("", a folder's path ending in '/', links in a circle), when
// a link or file is not taken as above, when the target is not a regular
// file (a directory, a device) or is read-only, or when nothing can be
// created in its folder.
bool BeginReplacement(FileReplacement& replacement, const char* path);

// Flushes the temporary file to the disk, closes it, names it when it has no
// name yet, renames it over the target and puts the rename on the disk.
// When a write, the flush, the close, the naming or the rename failed, or
// when a target that was not there at the beginning has been made since and
// may not be taken (in a sticky, world-writable folder, one of neither the
// saving user nor the folder's owner), the temporary file is removed, the
// target stays as it was, and the answer is false. When only the rename
// could not be put on the disk, the target holds the new bytes, but the
// answer is false all the same: a crash could still bring the old ones back.
bool CommitReplacement(FileReplacement& replacement);

// Closes and removes the temporary file; the target stays as it was.
void AbandonReplacement(FileReplacement& replacement);

// The three steps for bytes that are all at hand: true when path now holds
// exactly them.
bool ReplaceFileWith(const char* path, const void* bytes, size_t size);
