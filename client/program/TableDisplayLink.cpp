/*
 * Builds the table views' options from the application settings and hands them over only when they
 * differ from what the views already hold.
 */
#include "client/program/TableDisplayLink.h"

#include "client/shell/base/AppSettings.h"
#include "client/shell/options/OptionsBridge.h"

S_TABLEDISPLAYOPTIONS TableDisplayOptionsOf(const CAppSettings& settings) {
    S_TABLEDISPLAYOPTIONS options;
    options.autoWidths = IsMapSwitchOn(settings, MS_AUTOWIDTHS);
    options.keepRowColors = IsMapSwitchOn(settings, MS_KEEPROWCOLORS);
    // The options carry the address of the settings' own member, not a copy, so they are usable
    // only while that settings object lives.
    options.display = &settings.display;
    return options;
}

void ApplyTableDisplayOptions(const CAppSettings& settings, CTableViews& views) {
    const S_TABLEDISPLAYOPTIONS wanted = TableDisplayOptionsOf(settings);
    const S_TABLEDISPLAYOPTIONS current = views.DisplayOptions();
    if (wanted.autoWidths == current.autoWidths && wanted.keepRowColors == current.keepRowColors &&
        wanted.display == current.display)
        return;
    views.SetDisplayOptions(wanted);
}
