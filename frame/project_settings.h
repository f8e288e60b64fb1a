// The project settings: plain globals that the program entry writes before
// start-up and that start-up, termination and a few commands read.
#pragma once

extern int screenWidthSetting;
extern int screenHeightSetting;
extern int frameRateSetting;
extern int screenOptionSetting;
extern int fullScreenSetting;
extern int hidePointerSetting;
// Non-zero: termination prints the "-End On Line" report, and some commands
// draw or print what they do.
extern int debugOutputSetting;
