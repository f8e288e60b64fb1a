// Questions a program asks about the machine, and the shell command.
#pragma once

#include <cstdint>

#include "runtime/runtime_string.h"

// By key, compared in upper case: "" the platform name, "GLEXT:..." graphics
// extensions (none), "ID" the device identity, "DEVICE" the model, "TIME"
// the local date and time; "NO_DATA" for anything else.
RuntimeString QueryPlatformInfo(const RuntimeString& key);

// Reads the 24-byte identity from the EEPROM on the I2C bus into buffer
// (at least 25 bytes, NUL-terminated after every byte read); 1 when all 24
// were read, 0 when the bus stopped answering or is not mapped.
int ReadDeviceId(char* buffer);

// 1 when the bus's transfer-done flag came up within kI2cWaitPolls polls.
int WaitI2cReady();
constexpr int kI2cWaitPolls = 10000000;

// I2C registers in the I/O block.
constexpr uint32_t kI2cControl = 0x0D00;
constexpr uint32_t kI2cStatus = 0x0D02;
constexpr uint32_t kI2cOwnAddress = 0x0D04;
constexpr uint32_t kI2cData = 0x0D06;
constexpr uint16_t kI2cDone = 0x10;

// Runs command through the system shell, in the background unless wait is
// not 0; status gets what the system call returned. Always 1.0.
double RUNSHELL(const RuntimeString& command, double wait, double unused, double& status);
