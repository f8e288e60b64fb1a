// Runs a piece of a test in a forked child whose standard output goes to a
// file, for code that ends the process or may only run once per process.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

struct ChildResult {
    bool exited = false;
    int status = -1;
    std::vector<std::string> lines;  // standard output, line by line
};

// body runs in the child; when it returns, the child exits normally with
// status 0, through every exit handler.
template <typename Body>
ChildResult RunInChild(Body body) {
    std::string path = TestFilePath("child-" + std::to_string(getpid()) + ".out");
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (std::freopen(path.c_str(), "w", stdout) == nullptr) _exit(98);
        body();
        std::exit(0);
    }
    ChildResult result;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return result;
    result.exited = WIFEXITED(status);
    result.status = WEXITSTATUS(status);
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) result.lines.push_back(line);
    std::remove(path.c_str());
    return result;
}
