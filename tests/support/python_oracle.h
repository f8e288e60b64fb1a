// Runs a small Python program as an outside oracle: the input lines go to its
// standard input, its standard output comes back as lines.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

// Returns the program's output lines with each trailing newline dropped, or an empty list if a
// temporary file cannot be made.
inline std::vector<std::string> RunPython(const std::string& program,
                                          const std::vector<std::string>& input) {
    std::string inPath = TempParent() + "oracle-in-XXXXXX";
    // mkstemp fills in the XXXXXX in place, hence the writable buffer; the descriptor is only
    // closed, and the text goes through a separate ofstream.
    int fd = mkstemp(&inPath[0]);
    if (fd < 0) return {};
    {
        std::ofstream in(inPath);
        for (const std::string& line : input) in << line << '\n';
    }
    close(fd);
    std::string scriptPath = TempParent() + "oracle-py-XXXXXX";
    int sfd = mkstemp(&scriptPath[0]);
    if (sfd < 0) return {};
    {
        std::ofstream script(scriptPath);
        script << program;
    }
    close(sfd);
    std::string command = "/usr/bin/python3 " + scriptPath + " < " + inPath;
    std::vector<std::string> lines;
    if (FILE* out = popen(command.c_str(), "r")) {
        char buffer[4096];
        // A line longer than 4095 bytes comes back split across entries.
        while (fgets(buffer, sizeof buffer, out)) {
            std::string line(buffer);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            lines.push_back(line);
        }
        pclose(out);
    }
    // pclose has waited for python, so both temporary files can go.
    unlink(inPath.c_str());
    unlink(scriptPath.c_str());
    return lines;
}
