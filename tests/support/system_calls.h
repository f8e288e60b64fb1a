// System calls that fail or end the process, for the tests of what code does
// then: the kernel's own filter (seccomp) answers them, so the code under
// test runs unchanged. A filter stays for the life of the process and its
// children: install one in a child process only.
#pragma once

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace system_calls {
inline bool Install(std::vector<sock_filter> program) {
    const sock_fprog filter = {static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

constexpr sock_filter kLoadNumber = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
constexpr sock_filter kAllow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
}  // namespace system_calls

// Every open that asks for a file without a name (O_TMPFILE) fails with
// error, as on a file system or kernel that has none. The flags are read
// from their low 32 bits, where O_TMPFILE is.
inline bool RefuseUnnamedFiles(int error) {
    using namespace system_calls;
    return Install({
        kLoadNumber,
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA)),
        kAllow,
    });
}

// Every call of call fails with error, or only those whose first argument
// is the descriptor fd when fd is not -1 (read from its low 32 bits).
inline bool FailCalls(long call, int error, int fd = -1) {
    using namespace system_calls;
    std::vector<sock_filter> program = {
        kLoadNumber,
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0,
                 static_cast<uint8_t>(fd < 0 ? 1 : 3)),
    };
    if (fd >= 0) {
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(fd), 0, 1));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA)));
    program.push_back(kAllow);
    return Install(program);
}

// The process is killed with SIGKILL at its first call of any of these
// system calls, before the call does anything.
inline bool KillAt(const std::vector<long>& calls) {
    using namespace system_calls;
    struct sigaction trapped = {};
    trapped.sa_handler = [](int) { kill(getpid(), SIGKILL); };
    if (sigaction(SIGSYS, &trapped, nullptr) != 0) return false;
    std::vector<sock_filter> program = {kLoadNumber};
    for (size_t i = 0; i < calls.size(); ++i) {
        const auto past = static_cast<uint8_t>(calls.size() - i);  // the jumps left, then kAllow
        program.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(calls[i]), past, 0));
    }
    program.push_back(kAllow);
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
    return Install(program);
}

// The system calls that give a file a new name, as this machine has them.
inline std::vector<long> LinkCalls() {
    return {
#ifdef __NR_link
        __NR_link,
#endif
        __NR_linkat};
}

inline std::vector<long> RenameCalls() {
    return {
#ifdef __NR_rename
        __NR_rename,
#endif
#ifdef __NR_renameat
        __NR_renameat,
#endif
        __NR_renameat2};
}
