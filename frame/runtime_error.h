// RuntimeErrorState, the compiled program's runtime error record: four
// doubles. Fatal errors are always SetRuntimeError followed at once by the
// program's end (FatalRuntimeError).
#pragma once

extern double errorCode;
extern double errorLine;
extern double currentPositionTag;
extern double currentLine;

void SetRuntimeError(double code);
void SetSourcePosition(double tag, double line);

// How the program ends after a fatal error: start-up installs termination
// here, so that the libraries below it can end the program without knowing
// it. Until one is installed a fatal error ends the process with status 0.
using ProgramEnd = void (*)();
void SetProgramEnd(ProgramEnd end);

// SetRuntimeError(code), then the program's end; never returns.
[[noreturn]] void FatalRuntimeError(double code);
