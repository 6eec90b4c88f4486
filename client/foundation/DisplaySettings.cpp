/*
 * Answers font and colour queries from the settings given, or from fallbacks when the pointer is
 * null.
 */
#include "client/foundation/DisplaySettings.h"

S_FONTSETTING FontOf(const CDisplaySettings* display, int index) {
    return display ? display->fonts.Get(index) : S_FONTSETTING{};
}

std::map<int32_t, S_COLORITEM> ColorsOf(const CDisplaySettings* display) {
    if (display) return display->colors.All();
    std::map<int32_t, S_COLORITEM> colors;
    // Keyed by id, because the table's rows are not in id order.
    for (const S_COLORDEFAULT& d : g_ColorDefaults) colors[d.item.id] = d.item;
    return colors;
}

COLORREF ScreenColorOf(const CDisplaySettings* display, int32_t id) {
    if (display) return display->colors.Screen(id);
    // An id without a built-in colour gives 0, black.
    const std::optional<S_COLORITEM> item = DefaultColor(id);
    return item ? item->screen : 0;
}
