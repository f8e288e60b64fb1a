/*
 * Implements the scratch fixture and the shared folders: each ScratchFolderTest gets a new
 * temporary folder as its working directory, and TearDown returns to the previous directory and
 * removes the folder. Two process-wide folders, the platform folder exported as GP2X_ROOT and the
 * folder behind TestFilePath, are made once on first use and removed by an atexit handler, but
 * only in the process that made them. A global test environment creates the platform folder before
 * any test runs.
 */
#include "support/scratch_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/temp_folder.h"

namespace {
// Removes the whole tree through the shell; any failure is ignored.
void RemoveTree(const std::string& path) {
    std::system(("rm -rf '" + path + "'").c_str());
}

// Set before any test runs, since the platform folder is read once.
class PlatformFolderEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { TestPlatformFolder(); }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new PlatformFolderEnvironment);

// A folder of this process's own goes when the process that made it exits,
// even from inside a test, as a death test's fresh run of the program does;
// a forked child shares the folder and leaves it alone.
struct OwnedFolder {
    pid_t owner = 0;
    char path[PATH_MAX] = "";
};
OwnedFolder platformFolder, programFolder;

void RemoveOwnedFolders() {
    for (const OwnedFolder* f : {&platformFolder, &programFolder})
        if (f->owner == getpid()) RemoveTree(f->path);
}

std::string MakeOwnedFolder(const char* prefix, OwnedFolder& owned) {
    std::string f = MakeTempFolder(prefix);
    std::snprintf(owned.path, sizeof owned.path, "%s", f.c_str());
    // The static makes RemoveOwnedFolders register only once, however many folders are made.
    static const bool registered = std::atexit(RemoveOwnedFolders) == 0;
    (void)registered;
    // owner records the creating process, so a forked child that exits leaves a folder its parent
    // still uses.
    owned.owner = getpid();
    return f;
}
}  // namespace

const std::string& TestPlatformFolder() {
    static const std::string folder = [] {
        std::string f = MakeOwnedFolder("frame_tests_root.", platformFolder);
        // This runs once, as the result is cached in the static; the environment hook calls it
        // before any test, so GP2X_ROOT is set before it is read.
        setenv("GP2X_ROOT", f.c_str(), 1);
        return f;
    }();
    return folder;
}

std::string TestFilePath(const std::string& name) {
    static const std::string folder = MakeOwnedFolder("test_files.", programFolder);
    return folder + "/" + name;
}

std::string TempFolderFiles() {
    std::string names;
    if (DIR* dir = opendir((TestPlatformFolder() + "/mnt/sd").c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names += std::string(entry->d_name) + "\n";
        closedir(dir);
    }
    return names;
}

void ScratchFolderTest::SetUp() {
    char here[4096];
    // Falls back to "/" when the working directory cannot be read, so TearDown always has
    // somewhere to return to.
    previous = getcwd(here, sizeof(here)) != nullptr ? here : "/";
    folder = MakeTempFolder("frame_test.");
    ASSERT_EQ(chdir(folder.c_str()), 0);
}

void ScratchFolderTest::TearDown() {
    ASSERT_EQ(chdir(previous.c_str()), 0);
    RemoveTree(folder);
}

void ScratchFolderTest::RunPython(const std::string& program) {
    WriteFile("fixture.py", program);
    // Runs in the working directory, the scratch folder, so fixture.py and the files it writes
    // land there; a nonzero exit fails the test and prints the program.
    ASSERT_EQ(std::system("/usr/bin/python3 fixture.py"), 0) << program;
    std::remove("fixture.py");
}

std::string ScratchFolderTest::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ScratchFolderTest::WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

bool ScratchFolderTest::Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}
