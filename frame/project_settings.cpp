/*
 * Storage for the project settings, each zero until the program entry sets it.
 */
#include "frame/project_settings.h"

int screenWidthSetting = 0;
int screenHeightSetting = 0;
int frameRateSetting = 0;
int screenOptionSetting = 0;
int fullScreenSetting = 0;
int hidePointerSetting = 0;
int debugOutputSetting = 0;
