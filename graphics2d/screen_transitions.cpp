/*
 * Drives frames itself for two commands: a mode change that truncates and stores the settings,
 * applies them to the device and presents five frames, and a cross-fade that captures the screen
 * into slot 2 and loads the picture into slot 1. Each frame of the fade draws both slots with
 * complementary blending until the clock passes the fade time; both slots are then freed and the
 * picture is drawn opaquely from slot 0.
 */
#include "graphics2d/screen_transitions.h"

#include "frame/archive.h"
#include "frame/frame_command.h"
#include "frame/project_settings.h"
#include "frame/truncate.h"
#include "graphics2d/device2d.h"
#include "graphics2d/draw_commands.h"
#include "graphics2d/image_loading.h"

namespace {
// Milliseconds a cross-fade lasts.
constexpr double kFadeMilliseconds = 1500.0;
}  // namespace

void SETSCREENMODE(double width, double height, double fullScreen) {
    screenWidthSetting = TruncateToInt(width);
    screenHeightSetting = TruncateToInt(height);
    fullScreenSetting = TruncateToInt(fullScreen);
    device2D->ApplyScreenMode(screenWidthSetting, screenHeightSetting, fullScreenSetting);
    for (int i = 0; i < 5; ++i) FINISHFRAME();
}

void FADETOBACKGROUND(RuntimeString& file) {
    if (ResolveInPlace(file) == 0) return;
    OpenGLLumiveil& d = *device2D;
    d.CaptureScreenSlot(2);
    d.LoadScreenSlot(1, file.GetCString());
    NoBackground();
    double end = d.MillisecondClock() + kFadeMilliseconds;
    float f = 0.9f;
    do {
        ApplyBlending(f);
        d.DrawScreenSlot(2);
        ApplyBlending(1.0f - f);
        d.DrawScreenSlot(1);
        FINISHFRAME();
        // Remaining time as a fraction of the fade: 750 ms left gives 0.5, while the first frame
        // always uses 0.9.
        f = static_cast<float>((end - d.MillisecondClock()) / kFadeMilliseconds);
    } while (f > 0 && f < 1);
    d.FreeScreenSlot(1);
    d.FreeScreenSlot(2);
    d.LoadScreenSlot(0, file.GetCString());
    ApplyBlending(0);
    d.DrawScreenSlot(0);
    FINISHFRAME();
}
