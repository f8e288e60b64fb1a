#include "frame/runtime_error.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "frame/startup.h"

namespace {

TEST(RuntimeError, RecordsCodeAndLineAtTheMoment) {
    SetSourcePosition(4, 12);
    SetRuntimeError(7);
    SetSourcePosition(5, 30);
    EXPECT_EQ(errorCode, 7);
    EXPECT_EQ(errorLine, 12);
    EXPECT_EQ(currentLine, 30);
    EXPECT_EQ(currentPositionTag, 5);
    SetSourcePosition(0, 0);
    SetRuntimeError(0);
}

// The end report goes to standard output; the child sends it to stderr so
// the death test can read it. Fatal errors end through termination, as
// start-up installs it.
void ReportToStderr() {
    SetProgramEnd(TerminateProgram);
    debugOutputSetting = 1;
    dup2(2, 1);
}

// After the end report and "exit", the PC adds one line with the code and
// the source position, and the status tells the shell.
TEST(RuntimeErrorDeathTest, FatalErrorWithoutSourcePositions) {
    EXPECT_EXIT(
        {
            ReportToStderr();
            FatalRuntimeError(9);
        },
        testing::ExitedWithCode(1),
        "shutdown\n-End On Line\n9\n-1\n0\n0\n(.*\n)*exit\n"
        "runtime error 9 at line 0, position tag 0\n$");
    EXPECT_EXIT(
        {
            ReportToStderr();
            SetSourcePosition(2, 17);
            FatalRuntimeError(20);
        },
        testing::ExitedWithCode(1), "runtime error 20 at line 17, position tag 2\n$");
}

// A program that never started the runtime (a tool, a test program) ends on
// a fatal error with the same line and status as one that did.
TEST(RuntimeErrorDeathTest, FatalErrorBeforeStartUp) {
    EXPECT_EXIT(
        {
            SetProgramEnd(nullptr);
            SetSourcePosition(2, 17);
            FatalRuntimeError(9);
        },
        testing::ExitedWithCode(1), "^runtime error 9 at line 17, position tag 2\n$");
    EXPECT_EXIT(
        {
            SetProgramEnd(nullptr);
            SetSourcePosition(1e12, -1e12);
            FatalRuntimeError(20);
        },
        testing::ExitedWithCode(1),
        "^runtime error 20 at line -2147483648, position tag 2147483647\n$");
}

TEST(RuntimeErrorDeathTest, NonFatalErrorThenNormalEnd) {
    EXPECT_EXIT(
        {
            ReportToStderr();
            SetSourcePosition(3, 41);
            SetRuntimeError(3);
            ENDPROGRAM();
        },
        testing::ExitedWithCode(0), "-End On Line\n0\n40\n41\n3\n");
}

TEST(RuntimeErrorDeathTest, NoReportWithoutDebugOutput) {
    EXPECT_EXIT(
        {
            SetProgramEnd(TerminateProgram);
            debugOutputSetting = 0;
            dup2(2, 1);
            FatalRuntimeError(20);
        },
        testing::ExitedWithCode(1),
        "^shutdown\nget pid\nread link\n([^-\n][^\n]*\n)*exit\nruntime error 20 at line 0, "
        "position tag 0\n$");
}

}  // namespace
