// Where the test programs make their temporary files and folders: the folder
// that TEST_TMPDIR, else TMPDIR names (testing::TempDir), else /tmp. When
// that is no folder the test may write in, the program ends at once with a
// line saying which setting is wrong and status 1, instead of failing later
// and saying nothing.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

[[noreturn]] inline void TempFolderUnusable(const std::string& parent, int error) {
    for (const char* variable : {"TEST_TMPDIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || value[0] == 0) continue;
        std::fprintf(stderr,
                     "%s=%s: the tests cannot make their files there (%s); name a folder "
                     "they may write in, or unset %s to use /tmp\n",
                     variable, value, std::strerror(error), variable);
        std::exit(1);
    }
    std::fprintf(stderr, "%s: the tests cannot make their files there (%s); set TMPDIR\n",
                 parent.c_str(), std::strerror(error));
    std::exit(1);
}

// The folder, ending in '/', once it is known that the test may make files
// there.
inline std::string TempParent() {
    const std::string parent = testing::TempDir();
    if (access(parent.c_str(), W_OK | X_OK) != 0) TempFolderUnusable(parent, errno);
    return parent;
}

// A new folder in TempParent(): prefix followed by six random characters.
inline std::string MakeTempFolder(const std::string& prefix) {
    std::string pattern = TempParent() + prefix + "XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) TempFolderUnusable(TempParent(), errno);
    return pattern;
}
