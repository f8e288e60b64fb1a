// Answers a program's questions about the machine it runs on.
#pragma once

#include "runtime/runtime_string.h"

// The empty key gives the platform name "GP2X"; keys this build does not
// know give "NO_DATA".
RuntimeString QueryPlatformInfo(const RuntimeString& key);
