// Program start-up, shutdown and termination.
#pragma once

#include "frame/project_settings.h"
#include "runtime/runtime_string.h"

// Kept for the host window; nothing on this device reads it.
extern RuntimeString windowCaption;
// Never set; handed to OpenInput and answered by GETHOSTHANDLE.
extern int hostHandle;

// What program load does for the engine, in order: from now on SIGINT and
// SIGTERM only ask the program to stop (CatchStopRequests), then the
// runtime's tables and their exit handlers, the render state, and the
// screen driver's exit handler. The process entry calls it first; later
// calls do nothing.
void LoadRuntime();

// Creates and opens every device in order and shows a "Loading..." frame.
// The second and fourth words and the command line are accepted and
// ignored. Always 0.
int StartRuntime(int hostWindow, int secondWord, const char* commandLineText, int fourthWord,
                 const char* caption);

// Releases every device that start-up created and clears its global; safe
// to call any number of times.
void ShutdownRuntime();

// The one way the program ends: releases the devices, prints the end report
// when debugOutputSetting is on, and hands the process to the handheld's
// menu program (unless the system asked the program to stop), or exits with
// the status ProgramExitStatus gives when no menu program starts: 0 on the
// handheld. Never returns.
[[noreturn]] void TerminateProgram();

// SetRuntimeError(0), then TerminateProgram.
[[noreturn]] void ENDPROGRAM();

// Releases the devices and replaces the process with the program at path;
// when that fails, prints "failed to call: <path>" and ends like ENDPROGRAM.
[[noreturn]] void LAUNCHPROGRAM(const RuntimeString& path);

int GETHOSTHANDLE();

// The directory of the running executable: the target of the link
// linkPath, else the variable "_", else "./", cut before its last separator.
// Prints each step of the search.
RuntimeString FindProgramDirectory();
RuntimeString FindProgramDirectoryFrom(const char* linkPath);
