// RuntimeErrorState, the compiled program's runtime error record: four
// doubles. Fatal errors are always SetRuntimeError followed at once by
// TerminateProgram (FatalRuntimeError).
#pragma once

extern double errorCode;
extern double errorLine;
extern double currentPositionTag;
extern double currentLine;

void SetRuntimeError(double code);
void SetSourcePosition(double tag, double line);

// SetRuntimeError(code), then TerminateProgram; never returns.
[[noreturn]] void FatalRuntimeError(double code);
