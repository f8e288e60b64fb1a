// Whole-file writes of the runtime's text tables (INI tables, line files).
#pragma once

#include <string>

// Replaces the file name with bytes, or leaves it as it was: prints "can't
// write to file: %s\n" and returns false when not every byte reached it.
bool SaveTextFile(const char* name, const std::string& bytes);
