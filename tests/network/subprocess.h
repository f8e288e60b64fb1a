// A program run beside a test as a network peer: lines go to its standard
// input, its standard output comes back line by line, and it can be stopped
// at any time. PythonProcess runs a Python program given as text.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

class Subprocess {
  public:
    // quiet: the program's standard error goes nowhere.
    explicit Subprocess(const std::vector<std::string>& argv, bool quiet = false) { Start(argv, quiet); }
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;
    virtual ~Subprocess() { Stop(); }

    void WriteLine(const std::string& line) {
        if (input == nullptr) return;
        std::fputs((line + "\n").c_str(), input);
        std::fflush(input);
    }

    // The next line of output without its line end; "" once the output ended.
    std::string ReadLine() {
        std::string line;
        if (output == nullptr) return line;
        for (int c; (c = std::fgetc(output)) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
        return line;
    }

    // Whether output waits to be read: then ReadLine waits at most for the
    // rest of a line that the program is writing.
    bool HasOutput() {
        if (output == nullptr) return false;
        pollfd ready{fileno(output), POLLIN, 0};
        return poll(&ready, 1, 0) == 1;
    }

    std::string Ask(const std::string& line) {
        WriteLine(line);
        return ReadLine();
    }

    // Closes the program's input, waits for it to end; the rest of its
    // output, line by line.
    std::vector<std::string> Finish(int* status = nullptr) {
        CloseInput();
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

    // SIGSTOP holds the program, SIGCONT lets it go on.
    void Signal(int signal) {
        if (pid > 0) kill(pid, signal);
    }

  protected:
    Subprocess() = default;

    void Start(const std::vector<std::string>& argv, bool quiet = false) {
        // Close-on-exec: a program started later must not hold this one's
        // input open, or this one would never see it end.
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
            if (quiet && std::freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input = fdopen(in[1], "w");
        output = fdopen(out[0], "r");
        // Nothing is read ahead of the lines taken, so that HasOutput can ask
        // the pipe.
        if (output != nullptr) std::setvbuf(output, nullptr, _IONBF, 0);
    }

  private:
    void CloseInput() {
        if (input != nullptr) std::fclose(input);
        input = nullptr;
    }

    int Wait() {
        CloseInput();
        int status = -1;
        if (pid > 0) {
            waitpid(pid, &status, 0);
            pid = -1;
        }
        if (output != nullptr) std::fclose(output);
        output = nullptr;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid = -1;
    FILE* input = nullptr;
    FILE* output = nullptr;
};

class PythonProcess : public Subprocess {
  public:
    PythonProcess(const std::string& program, const std::vector<std::string>& arguments) {
        std::string path = TempParent() + "python-peer-XXXXXX";
        int fd = mkstemp(&path[0]);
        if (fd < 0) return;
        close(fd);
        scriptPath = path;
        std::ofstream(scriptPath) << program;
        std::vector<std::string> argv{"/usr/bin/python3", "-u", scriptPath};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Start(argv);
    }

    ~PythonProcess() override {
        Stop();
        if (!scriptPath.empty()) unlink(scriptPath.c_str());
    }

  private:
    std::string scriptPath;
};

// Another program that tries to take addresses as a stranger would.
class AddressProbe : public PythonProcess {
  public:
    AddressProbe()
        : PythonProcess(R"(
import errno, socket, struct, sys
def address(text):
    host, port = text.rsplit(':', 1)
    return host, int(port)
for line in sys.stdin:
    command, *texts = line.split()
    s = socket.socket()
    try:
        if command == 'bind':
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind(address(texts[0]))
            print('bound')
        else:
            host, port = address(texts[0])
            # IP_LOCAL_PORT_RANGE: connect gives this socket no other port.
            s.setsockopt(socket.IPPROTO_IP, 51, struct.pack('I', port << 16 | port))
            # IP_BIND_ADDRESS_NO_PORT: the address now, the port at connect.
            s.setsockopt(socket.IPPROTO_IP, 24, 1)
            s.bind((host, 0))
            s.connect(address(texts[1]))
            print('connected')
    except OSError as e:
        print(errno.errorcode.get(e.errno, e.errno))
    s.close()
)",
                        {}) {}

    // "bound", or the name of the error, for binding "a.b.c.d:port" while
    // asking the system to share it (SO_REUSEADDR).
    std::string Bind(const std::string& address) { return Ask("bind " + address); }
    // "connected", or the name of the error, for a connection to "to" from
    // "from", both "a.b.c.d:port", whose port the system gives at connect as
    // it gives any connection a port. ENOPROTOOPT: the system cannot be told
    // the port (Linux before 6.3).
    std::string ConnectFrom(const std::string& from, const std::string& to) {
        return Ask("connect " + from + " " + to);
    }
};
