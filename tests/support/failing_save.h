// Saves that fail part way, each in a child process: under a file size limit
// (with SIGXFSZ ignored, so that the write itself reports the failure),
// killed by the same limit at their first write (SIGXFSZ's default action),
// or on a small file system that is full (a tmpfs, which only root may
// mount).
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frame/runtime_error.h"

enum class SaveFailure {
    kSizeLimit,  // no file may grow beyond kSaveSizeLimit bytes
    kKilled,     // the process dies at its first byte written to a file
    kFullDisk,   // nothing limited: the folder is full
};

constexpr long kSaveSizeLimit = 100;

struct SaveEnd {
    bool killed = false;  // by SIGXFSZ
    bool exited = false;
    // Standard output and error, then "fatal error N" when the save ended
    // the program, else "error N" with the runtime error code it left.
    std::string output;
};

// Runs save in a child process with the failure given.
template <class Save>
SaveEnd RunFailingSave(SaveFailure failure, Save save) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        SetProgramEnd([] {
            std::printf("fatal error %g\n", errorCode);
            std::fflush(stdout);
            _exit(0);
        });
        errorCode = 0;
        if (failure != SaveFailure::kFullDisk) {
            signal(SIGXFSZ, failure == SaveFailure::kKilled ? SIG_DFL : SIG_IGN);
            const rlim_t limit = failure == SaveFailure::kKilled ? 0 : kSaveSizeLimit;
            const rlimit fileSize = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &fileSize);
        }
        save();
        std::printf("error %g\n", errorCode);
        std::fflush(stdout);
        _exit(0);
    }
    close(pipeEnds[1]);
    SaveEnd end;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) end.output.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return end;
    end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
    end.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return end;
}

// The entries of folder whose names start with prefix and go on: the
// temporary files that a replacement of prefix would leave.
inline std::vector<std::string> FilesStartingWith(const std::string& folder,
                                                  const std::string& prefix) {
    std::vector<std::string> found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
                found.push_back(name);
        }
        closedir(dir);
    }
    return found;
}

// A small tmpfs mounted at path (a new folder) for the life of the object;
// Fill then takes every byte left. mounted is false where the process may
// not mount (not root): the tests that need it skip.
class FullFolder {
  public:
    explicit FullFolder(const std::string& path) : path(path) {
        mounted = geteuid() == 0 && mkdir(path.c_str(), 0755) == 0 &&
                  mount("tmpfs", path.c_str(), "tmpfs", 0, "size=128k") == 0;
    }
    ~FullFolder() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    void Fill() const {
        FILE* filler = std::fopen((path + "/filler").c_str(), "wb");
        if (filler == nullptr) return;
        std::setvbuf(filler, nullptr, _IONBF, 0);
        static const char kBlock[512] = {};
        while (std::fwrite(kBlock, 1, sizeof kBlock, filler) == sizeof kBlock) {
        }
        while (std::fwrite(kBlock, 1, 1, filler) == 1) {
        }
        std::fclose(filler);
    }

    bool mounted = false;

  private:
    std::string path;
};
