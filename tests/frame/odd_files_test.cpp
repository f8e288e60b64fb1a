// What is not a regular file, named where the engine reads a file: a pipe,
// which would keep an open for reading waiting for a writer, and a device.
// Every reader refuses them at once, as it refuses a file that does not
// open. Each read runs in a child process under an alarm, so that a reader
// that waits fails the test instead of holding up the suite.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "child_process.h"
#include "frame/archive.h"
#include "frame/file_channels.h"
#include "frame/gp2x/host_settings.h"
#include "frame/gp2x/system.h"
#include "frame/input_device.h"
#include "frame/runtime_error.h"
#include "frame/sound.h"
#include "graphics2d/image_files.h"
#include "graphics3d/mesh_file.h"
#include "graphics3d/text_mesh_file.h"
#include "runtime/ini_table.h"
#include "runtime/line_file.h"
#include "support/scratch_folder.h"

namespace {
using testing::Contains;

// Far beyond any refusal: only a reader that waits runs into it.
constexpr unsigned kHangSeconds = 20;

void Print(const char* what, double value) {
    std::printf("%s %g\n", what, value);
}

struct Reader {
    const char* what;
    // Where the file is read: in the scratch folder, or at this handheld path.
    const char* handheldPath;
    void (*read)(const char* path);
    const char* answer;  // a line it prints; '@' stands for the path
};

const Reader kReaders[] = {
    {"channel", nullptr, [](const char* path) { Print("open", OPENCHANNEL(1, path, 1)); },
     "open 0"},
    {"FILEPRESENT", nullptr, [](const char* path) { Print("present", FILEPRESENT(path)); },
     "present 0"},
    {"SIZEOFFILE", nullptr, [](const char* path) { Print("size", SIZEOFFILE(path)); }, "size 0"},
    {"DUPLICATEFILE", nullptr,
     [](const char* path) {
         DUPLICATEFILE(path, "copy.bin");
         Print("copied", access("copy.bin", F_OK) == 0);
     },
     "copied 0"},
    // There but unreadable: loaded empty, and never written over.
    {"INI table", nullptr,
     [](const char* path) {
         INILOAD(path);
         INIWRITE("S", "k", "v");
         INILOAD("other.ini");
     },
     "can't write to file: @"},
    {"line file", nullptr,
     [](const char* path) {
         RuntimeString text;
         LINEFILEREAD(path, 0, text);
         errorCode = 0;
         LINEFILEWRITE(path, 0, "x");
         std::printf("%s, error %g\n", text.GetCString(), errorCode);
     },
     "NO_FILE, error 3"},
    {"image", nullptr,
     [](const char* path) {
         RgbaImage image;
         Print("image", ReadImageFile(image, path, kNoKey));
     },
     "image 0"},
    {"mesh", nullptr,
     [](const char* path) {
         MeshObject mesh;
         Print("mesh", ReadMeshFile(mesh, path, false));
     },
     "mesh 0"},
    {"text mesh", nullptr,
     [](const char* path) {
         TextMesh mesh;
         Print("text mesh", ReadTextMeshFile(mesh, path));
     },
     "text mesh 0"},
    {"archive", nullptr,
     [](const char* path) {
         primaryArchive = new Archive;
         USEARCHIVE(path, "");
         char out[kResolvedPathMinimum];
         ResolvePackedFile(primaryArchive, "a.png", out, sizeof out);
         ReleaseArchive(primaryArchive);
     },
     "can't open(1): a.png"},
    {"sample", nullptr,
     [](const char* path) {
         SoundSlot slot;
         LoadSampleFile(slot, nullptr, path, 0);
         Print("sample", slot.chunk != nullptr);
     },
     "sample 0"},
    {"music", nullptr,
     [](const char* path) {
         PLAYMUSIC(path);
         Print("music", musicHandle != nullptr);
     },
     "music 0"},
    // Read by the platform layer's touch panel and by the input device.
    {"touch calibration", "/etc/pointercal",
     [](const char*) {
         Settings().touchscreen = true;
         InputDevice device;
         device.OpenInput(0, 0, 0);
         Print("divisor", touchCalibration[6]);
         device.CloseInput();
     },
     "divisor 65536"},
};

// How each odd file is made at path.
struct OddFile {
    const char* what;
    int (*make)(const char* path);
};

const OddFile kOddFiles[] = {
    {"pipe", [](const char* path) { return mkfifo(path, 0644); }},
    {"device", [](const char* path) { return symlink("/dev/null", path); }},
};

using OddFilesTest = ScratchFolderTest;

TEST_F(OddFilesTest, EveryReaderRefusesThemAtOnce) {
    const std::string etc = TestPlatformFolder() + "/etc";
    ASSERT_TRUE(mkdir(etc.c_str(), 0755) == 0 || errno == EEXIST);
    for (const OddFile& odd : kOddFiles) {
        for (const Reader& reader : kReaders) {
            SCOPED_TRACE(std::string(odd.what) + " as " + reader.what);
            const std::string path =
                reader.handheldPath != nullptr ? HandheldPath(reader.handheldPath) : "odd";
            ASSERT_EQ(odd.make(path.c_str()), 0);
            ChildResult child = RunInChild([&] {
                alarm(kHangSeconds);
                reader.read(path.c_str());
                std::fflush(stdout);
                _exit(0);  // what the reader answered is all there is to know
            });
            std::remove(path.c_str());
            EXPECT_TRUE(child.exited) << "the reader waited";
            EXPECT_EQ(child.status, 0);
            std::string answer = reader.answer;
            if (answer.find('@') != std::string::npos) answer.replace(answer.find('@'), 1, path);
            EXPECT_THAT(child.lines, Contains(answer));
        }
    }
}
}  // namespace
