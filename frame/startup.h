// Program start-up, shutdown and termination, and the project settings the
// program entry writes before StartRuntime.
#pragma once

extern int screenWidthSetting;
extern int screenHeightSetting;
extern int frameRateSetting;
extern int screenOptionSetting;
extern int fullScreenSetting;
extern int hidePointerSetting;
extern int debugOutputSetting;

// Releases every device still present; safe to call any number of times.
void ShutdownRuntime();

// The one way the program ends. Never returns.
[[noreturn]] void TerminateProgram();

// SetRuntimeError(0), then TerminateProgram.
[[noreturn]] void ENDPROGRAM();
