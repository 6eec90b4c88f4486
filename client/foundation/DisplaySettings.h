#pragma once
// CDisplaySettings: the program's fonts and colours. The application's
// settings own one (CAppSettings::display), load it before the first window is
// made and save it at exit; the options dialog changes it; the hosts of
// windows hand it (or its fonts or colours) to the windows they make, which
// read it on any thread.
#include "client/foundation/ProgramColors.h"
#include "client/foundation/ProgramFonts.h"

class CDisplaySettings {
public:
    CProgramFonts fonts;
    CProgramColors colors;
};

// What a window shows by the settings it was handed; a window handed none (null)
// shows unset fonts (no face) and the built-in colours.
S_FONTSETTING FontOf(const CDisplaySettings* display, int index);
COLORREF ScreenColorOf(const CDisplaySettings* display, int32_t id);
std::map<int32_t, S_COLORITEM> ColorsOf(const CDisplaySettings* display);
