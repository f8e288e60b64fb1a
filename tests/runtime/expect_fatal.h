// Death-test helper for the runtime's fatal errors: the child installs a
// program end that reports the error code on stderr, where EXPECT_EXIT reads
// it, and ends as termination does, with status 0.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "frame/runtime_error.h"

#define EXPECT_FATAL_ERROR(statement, code)                            \
    EXPECT_EXIT(                                                       \
        {                                                              \
            SetProgramEnd([] {                                         \
                std::fprintf(stderr, "fatal error %g\n", errorCode);   \
                std::exit(0);                                          \
            });                                                        \
            statement;                                                 \
        },                                                             \
        ::testing::ExitedWithCode(0), "fatal error " #code "\n")
