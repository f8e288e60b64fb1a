// Whole-file writes of the runtime's text tables (INI tables, line files).
#pragma once

#include <string>

// Replaces the file name with bytes, removing it first and creating it again
// as the file channels do. Prints "can't write to file: %s\n" and returns
// false when the file cannot be created or not every byte reaches it.
bool SaveTextFile(const char* name, const std::string& bytes);
