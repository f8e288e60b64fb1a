// What is not a regular file, named where the engine reads a file: a pipe,
// which would keep an open for reading waiting for a writer, a socket, a
// folder and a device. Every reader refuses them at once, as it refuses a
// file that does not open, and a reader that saves back never writes over
// them. The pipe, the socket and the folder are made in the test's own
// folders; the device is named by its own path and only given to readers
// that never write. Each read runs in a child process under an alarm, so
// that a reader that waits fails the test instead of holding up the suite.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// What fopen_case says when the name itself does not open; '@' stands for
// the path.
constexpr char kRefused[] = "fopen(\"@\", \"rb\") failed. Mode is rb";

void Print(const char* what, double value) {
    std::printf("%s %g\n", what, value);
}

// Each reader prints lines that only a refusal gives: a reader that took a
// device for a file would open it, find it present, copy it, read its bytes
// as lines or hand it to SDL_mixer, which leaves an error of its own; and
// fopen_case, through which most open, says that the name did not open.
struct Reader {
    const char* what;
    // Where the file is read: in the scratch folder, or at this handheld path.
    const char* handheldPath;
    void (*read)(const char* path);
    std::vector<const char*> answers;  // lines it prints; '@' stands for the path
    // Then saves back to the same path; never given a device.
    void (*save)(const char* path) = nullptr;
    const char* saved = nullptr;
    // A folder as the archive is the program's folder of a program that
    // named none: an archive without entries, not a refusal.
    bool folderMeant = false;
};

const Reader kReaders[] = {
    {"channel",
     nullptr,
     [](const char* path) { Print("open", OPENCHANNEL(1, path, 1)); },
     {"open 0", kRefused}},
    {"FILEPRESENT",
     nullptr,
     [](const char* path) { Print("present", FILEPRESENT(path)); },
     {"present 0", kRefused}},
    {"SIZEOFFILE",
     nullptr,
     [](const char* path) { Print("size", SIZEOFFILE(path)); },
     {"size 0", kRefused}},
    {"DUPLICATEFILE",
     nullptr,
     [](const char* path) {
         DUPLICATEFILE(path, "copy.bin");
         Print("copied", access("copy.bin", F_OK) == 0);
     },
     {"copied 0", kRefused}},
    // There but unreadable: loaded empty, and never written over.
    {"INI table",
     nullptr,
     [](const char* path) { INILOAD(path); },
     {kRefused},
     [](const char*) {
         INIWRITE("S", "k", "v");
         INILOAD("other.ini");
     },
     "can't write to file: @"},
    {"line file",
     nullptr,
     [](const char* path) {
         RuntimeString text;
         LINEFILEREAD(path, 0, text);
         std::printf("%s, error %g\n", text.GetCString(), errorCode);
     },
     {"NO_FILE, error 3", kRefused},
     [](const char* path) {
         errorCode = 0;
         LINEFILEWRITE(path, 0, "x");
         Print("write error", errorCode);
     },
     "write error 3"},
    {"image",
     nullptr,
     [](const char* path) {
         RgbaImage image;
         Print("image", ReadImageFile(image, path, kNoKey));
     },
     {"image 0", kRefused}},
    {"mesh",
     nullptr,
     [](const char* path) {
         MeshObject mesh;
         Print("mesh", ReadMeshFile(mesh, path, false));
     },
     {"mesh 0", kRefused}},
    {"text mesh",
     nullptr,
     [](const char* path) {
         TextMesh mesh;
         Print("text mesh", ReadTextMeshFile(mesh, path));
     },
     {"text mesh 0", kRefused}},
    {"archive",
     nullptr,
     [](const char* path) {
         primaryArchive = new Archive;
         USEARCHIVE(path, "");
         char out[kResolvedPathMinimum];
         ResolvePackedFile(primaryArchive, "a.png", out, sizeof out);
         ReleaseArchive(primaryArchive);
     },
     {"can't open(1): a.png", kRefused},
     nullptr,
     nullptr,
     true},
    {"sample",
     nullptr,
     [](const char* path) {
         SoundSlot slot;
         Mix_SetError("untouched");
         LoadSampleFile(slot, nullptr, path, 0);
         std::printf("sample %d, %s\n", slot.chunk != nullptr, Mix_GetError());
     },
     {"sample 0, untouched"}},
    {"music",
     nullptr,
     [](const char* path) {
         PLAYMUSIC(path);
         Print("music", musicHandle != nullptr);
     },
     {"music 0", "Couldn't open '@'"}},
    // Read by the platform layer's touch panel and by the input device.
    {"touch calibration",
     "/etc/pointercal",
     [](const char*) {
         Settings().touchscreen = true;
         InputDevice device;
         device.OpenInput(0, 0, 0);
         Print("divisor", touchCalibration[6]);
         device.CloseInput();
     },
     {"divisor 65536"}},
};

// Each maker puts its odd file at path; held is a descriptor that keeps it
// as it is while the reader runs, closed afterwards.
bool MakePipe(const char* path, int&) {
    return mkfifo(path, 0644) == 0;
}

// A pipe a calibration waits in, held open for writing: a reader that takes
// it for a file reads the numbers.
bool MakeFilledPipe(const char* path, int& held) {
    static const char kNumbers[] = "1 2 3 4 5 6 7 ";
    if (mkfifo(path, 0644) != 0) return false;
    held = open(path, O_RDWR);  // not waiting for a reader
    return held >= 0 && write(held, kNumbers, sizeof kNumbers - 1) == sizeof kNumbers - 1;
}

// A socket's file, left behind by a server that has gone. Bound under a
// short name in the current folder, which any path may exceed, then moved.
bool MakeSocket(const char* path, int&) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket.tmp");
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound && rename(address.sun_path, path) == 0;
}

bool MakeFolder(const char* path, int&) {
    return mkdir(path, 0755) == 0;
}

// How each odd file is made at path, or the device named by its own path:
// nothing makes it, and it is given neither to a reader that saves nor at a
// handheld path, where only a link could put it.
struct OddFile {
    const char* what;
    bool (*make)(const char* path, int& held);
    const char* device;
};

const OddFile kOddFiles[] = {
    {"pipe", MakePipe, nullptr},
    {"pipe with bytes waiting", MakeFilledPipe, nullptr},
    {"socket", MakeSocket, nullptr},
    {"folder", MakeFolder, nullptr},
    // Endless zero bytes: a reader that takes it for a file finds it there
    // and readable, and one that reads it to its end never ends.
    {"device", nullptr, "/dev/zero"},
};

std::string Named(std::string line, const std::string& path) {
    if (line.find('@') != std::string::npos) line.replace(line.find('@'), 1, path);
    return line;
}

using OddFilesTest = ScratchFolderTest;

TEST_F(OddFilesTest, EveryReaderRefusesThemAtOnce) {
    const std::string etc = TestPlatformFolder() + "/etc";
    ASSERT_TRUE(mkdir(etc.c_str(), 0755) == 0 || errno == EEXIST);
    for (const OddFile& odd : kOddFiles) {
        for (const Reader& reader : kReaders) {
            if (odd.device != nullptr && reader.handheldPath != nullptr) continue;
            if (odd.make == MakeFolder && reader.folderMeant) continue;
            SCOPED_TRACE(std::string(odd.what) + " as " + reader.what);
            const bool saves = odd.device == nullptr && reader.save != nullptr;
            std::string path = odd.device != nullptr            ? odd.device
                               : reader.handheldPath != nullptr ? HandheldPath(reader.handheldPath)
                                                                : "odd";
            int held = -1;
            if (odd.make != nullptr) {
                ASSERT_TRUE(odd.make(path.c_str(), held)) << std::strerror(errno);
            }
            ChildResult child = RunInChild([&] {
                alarm(kHangSeconds);
                reader.read(path.c_str());
                if (saves) reader.save(path.c_str());
                std::fflush(stdout);
                _exit(0);  // what the reader answered is all there is to know
            });
            if (held >= 0) close(held);
            struct stat left;
            if (odd.make != nullptr) {
                EXPECT_EQ(lstat(path.c_str(), &left), 0);
                EXPECT_FALSE(S_ISREG(left.st_mode)) << "written over";
                EXPECT_EQ(std::remove(path.c_str()), 0);
            }
            std::remove("copy.bin");
            EXPECT_TRUE(child.exited) << "the reader waited";
            EXPECT_EQ(child.status, 0);
            for (const char* answer : reader.answers)
                EXPECT_THAT(child.lines, Contains(Named(answer, path)));
            if (saves) {
                EXPECT_THAT(child.lines, Contains(Named(reader.saved, path)));
            }
        }
    }
}
}  // namespace
