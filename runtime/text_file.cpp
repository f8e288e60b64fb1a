#include "runtime/text_file.h"

#include <cstdio>

#include "frame/file_channels.h"

bool SaveTextFile(const char* name, const std::string& bytes) {
    FileChannel channel{nullptr, 0, 0};
    if (!OpenChannelForWriting(channel, name)) return false;
    // A full disk shows only in the write or the final flush; either one
    // leaves a shortened file that must not pass for a saved table.
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), channel.file) == bytes.size();
    written = std::fclose(channel.file) == 0 && written;
    if (!written) std::printf("can't write to file: %s\n", name);
    return written;
}
