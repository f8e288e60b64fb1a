// The process entry: what program load sets up, then every argument and a
// blank into the command line.
#include "frame/startup.h"
#include "game/game.h"
#include "runtime/text_commands.h"

int main(int argc, char** argv) {
    LoadRuntime();
    InitProgramGlobals();
    for (int i = 0; i < argc; ++i) {
        commandLine.Append(argv[i]);
        commandLine.Append(" ");
    }
    StartProgram(0, 0, commandLine.GetCString(), 0);
    return 0;
}
