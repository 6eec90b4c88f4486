/*
 * Turns two bits of a settings byte into display switches for the table views. The views' present
 * options are read back first, so an unchanged pair causes no call.
 */
#include "client/TableDisplayLink.h"

#include "client/shell/AppSettings.h"

namespace {
constexpr uint8_t kAutoWidths = 0x02;
constexpr uint8_t kKeepRowColors = 0x04;
}  // namespace

S_TABLEDISPLAYOPTIONS TableDisplayOptionsOf(const CAppSettings& settings) {
    S_TABLEDISPLAYOPTIONS options;
    // A byte of 0x06 sets both options, 0x04 only the second.
    options.autoWidths = (settings.mapFlags[2] & kAutoWidths) != 0;
    options.keepRowColors = (settings.mapFlags[2] & kKeepRowColors) != 0;
    return options;
}

void ApplyTableDisplayOptions(const CAppSettings& settings) {
    const S_TABLEDISPLAYOPTIONS wanted = TableDisplayOptionsOf(settings);
    const S_TABLEDISPLAYOPTIONS current = CTableView::DisplayOptions();
    if (wanted.autoWidths == current.autoWidths && wanted.keepRowColors == current.keepRowColors) return;
    CTableView::SetDisplayOptions(wanted);
}
