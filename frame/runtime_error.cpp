#include "frame/runtime_error.h"

#include "frame/startup.h"

double errorCode = 0;
double errorLine = 0;
double currentPositionTag = 0;
double currentLine = 0;

void SetRuntimeError(double code) {
    errorCode = code;
    errorLine = currentLine;
}

void SetSourcePosition(double tag, double line) {
    currentPositionTag = tag;
    currentLine = line;
}

void FatalRuntimeError(double code) {
    SetRuntimeError(code);
    TerminateProgram();
}
