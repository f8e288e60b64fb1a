// RuntimeErrorState, the compiled program's runtime error record: four
// doubles. Fatal errors are always SetRuntimeError followed at once by the
// program's end (FatalRuntimeError).
#pragma once

extern double errorCode;
extern double errorLine;
extern double currentPositionTag;
extern double currentLine;

// The codes the engine raises; errorCode holds them as numbers.
enum RuntimeErrorCode : int {
    kErrorNormalEnd = 0,
    kErrorFile = 3,       // reading or writing a file failed
    kErrorArgument = 7,   // bad channel or argument, no storage, line number above 255
    kErrorIndex = 9,      // index out of range
    kErrorOutOfData = 20  // no DATA item left
};

void SetRuntimeError(double code);
void SetSourcePosition(double tag, double line);

// How the program ends after a fatal error: start-up installs termination
// here, so that the libraries below it can end the program without knowing
// it. Until one is installed (in a tool, a test program, any program that
// uses the libraries without start-up) a fatal error ends the process at
// once with ProgramEndStatus.
using ProgramEnd = void (*)();
void SetProgramEnd(ProgramEnd end);

// SetRuntimeError(code), then the program's end; never returns.
[[noreturn]] void FatalRuntimeError(double code);

// The exit status, as the platform gives it, of a program that ends now:
// for the fatal error that ends it, if one does, with the record's line and
// position tag, else for a normal end. errorCode alone cannot tell the two
// apart: a recorded error leaves its code there for any later end.
int ProgramEndStatus();
