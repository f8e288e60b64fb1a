// A Python program run beside a test as a network peer: its standard output
// comes back line by line, and it can be stopped at any time.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

class PythonProcess {
  public:
    // Runs program with the arguments; its standard input is empty.
    PythonProcess(const std::string& program, const std::vector<std::string>& arguments) {
        char path[] = "/tmp/python-peer-XXXXXX";
        int fd = mkstemp(path);
        if (fd < 0) return;
        close(fd);
        scriptPath = path;
        std::ofstream(scriptPath) << program;
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(pipeEnds[1], 1);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            std::vector<char*> argv{const_cast<char*>("/usr/bin/python3"), const_cast<char*>("-u"),
                                    const_cast<char*>(scriptPath.c_str())};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(pipeEnds[1]);
        output = fdopen(pipeEnds[0], "r");
    }

    ~PythonProcess() {
        Stop();
        if (!scriptPath.empty()) unlink(scriptPath.c_str());
    }

    // The next line of output without its line end; "" once the output ended.
    std::string ReadLine() {
        std::string line;
        if (output == nullptr) return line;
        for (int c; (c = std::fgetc(output)) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
        return line;
    }

    // Waits for the program to end; the rest of its output, line by line.
    std::vector<std::string> Finish(int* status = nullptr) {
        std::vector<std::string> lines;
        if (output != nullptr) {
            for (std::string line; !(line = ReadLine()).empty() || !std::feof(output);)
                lines.push_back(line);
        }
        int code = Wait();
        if (status != nullptr) *status = code;
        return lines;
    }

    void Stop() {
        if (pid > 0) kill(pid, SIGKILL);
        Wait();
    }

  private:
    int Wait() {
        int status = -1;
        if (pid > 0) {
            waitpid(pid, &status, 0);
            pid = -1;
        }
        if (output != nullptr) {
            std::fclose(output);
            output = nullptr;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string scriptPath;
    pid_t pid = -1;
    FILE* output = nullptr;
};
