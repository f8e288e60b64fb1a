/*
 * Holds the runtime error record and the installed program end. A fatal error records its code at
 * the current line, runs that end, and exits if the end returns.
 */
#include "frame/runtime_error.h"

#include <cstdlib>

#include "frame/gp2x/system.h"
#include "frame/truncate.h"

double errorCode = 0;
double errorLine = 0;
double currentPositionTag = 0;
double currentLine = 0;

namespace {
ProgramEnd programEnd = nullptr;
bool fatalErrorRaised = false;
}  // namespace

void SetRuntimeError(double code) {
    errorCode = code;
    errorLine = currentLine;
}

void SetSourcePosition(double tag, double line) {
    currentPositionTag = tag;
    currentLine = line;
}

void SetProgramEnd(ProgramEnd end) {
    programEnd = end;
}

void FatalRuntimeError(double code) {
    SetRuntimeError(code);
    fatalErrorRaised = true;
    if (programEnd != nullptr) programEnd();
    std::exit(ProgramEndStatus());
}

int ProgramEndStatus() {
    // Only a fatal error reports errorCode; any other end reports a normal end, even if a code was
    // recorded.
    return ProgramExitStatus(fatalErrorRaised ? TruncateToInt(errorCode) : kErrorNormalEnd,
                             TruncateToInt(errorLine), TruncateToInt(currentPositionTag));
}
