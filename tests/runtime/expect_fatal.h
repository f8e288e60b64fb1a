// Death-test helper for the runtime's fatal errors: the child turns the end
// report on and sends it to stderr, where EXPECT_EXIT reads the error code.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include "frame/startup.h"

#define EXPECT_FATAL_ERROR(statement, code) \
    EXPECT_EXIT(                            \
        {                                   \
            debugOutputSetting = 1;         \
            dup2(2, 1);                     \
            statement;                      \
        },                                  \
        ::testing::ExitedWithCode(0), "-End On Line\n" #code "\n")
