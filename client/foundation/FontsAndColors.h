#pragma once
// The records, ids and built-in values of the program's fonts and colours,
// and their stored text forms. The values the program shows are a
// CDisplaySettings (DisplaySettings.h) the application's settings own.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "client/foundation/ObjectLock.h"

// A colour as red in the low byte, then green, then blue.
using COLORREF = uint32_t;
constexpr COLORREF RGB(uint32_t r, uint32_t g, uint32_t b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr uint32_t GetRValue(COLORREF c) { return c & 0xFF; }
constexpr uint32_t GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr uint32_t GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

struct S_FONTSETTING {
    int32_t size = 0;  // character height
    std::u16string face;
    bool bold = false;
    bool italic = false;

    bool operator==(const S_FONTSETTING&) const = default;
};

class CLockedFont : public CLockedValue<S_FONTSETTING> {};

// Indexes of the program fonts, in the order of the font options page.
enum ProgramFontIndex : int {
    FONT_TABLE_HEADER = 0,
    FONT_TABLE_GROUPING,
    FONT_TABLE_FOOTER,
    FONT_TABLE_BODY,
    FONT_MAP,
    FONT_MAP_FOOTER,
    FONT_ORDER,
    FONT_BROADCASTS,
    FONT_BATTLE_VIEWER,
    FONT_BATTLE_SIMULATOR,
    FONT_BATTLE_SIMULATOR_HEADER,
    FONT_LISTS_HEADER,
    FONT_TEXT_EDITORS_HEADER,
    FONT_LOG_VIEWER,
    FONT_CONSOLE,
    FONT_MAIL_EDITOR,
    FONT_NOTES,
    FONT_CHAT,
    FONT_COUNT
};

struct S_FONTDEFAULT {
    int index;
    const char16_t* displayName;
    int32_t size;
    const char16_t* face;
    bool bold;
    bool italic;
};

// The defaults of the 18 program fonts in index order.
extern const std::array<S_FONTDEFAULT, FONT_COUNT> g_FontDefaults;
S_FONTSETTING DefaultFont(int index);

struct S_COLORITEM {
    COLORREF screen = 0;
    COLORREF printer = 0;
    uint8_t hasPrinterColor = 1;  // the options page shows the printer colour only then
    int32_t id = -1;

    bool operator==(const S_COLORITEM&) const = default;
};

struct S_COLORDEFAULT {
    S_COLORITEM item;
    const char16_t* displayName;
};

// Colour ids the views use by name.
enum ProgramColorId : int32_t {
    COLOR_BACKGROUND = 0,
    COLOR_MAP_BORDER = 1,
    COLOR_UNIDENTIFIED_PLANETS = 2,
    COLOR_UNINHABITED_PLANETS = 3,
    COLOR_YOUR_PLANETS = 4,
    COLOR_FRIENDLY_PLANETS = 5,
    COLOR_HOSTILE_PLANETS = 6,
    COLOR_GRID = 7,
    COLOR_TABLE_ODD = 8,
    COLOR_TABLE_EVEN = 9,
    COLOR_TABLE_SELECTED = 10,
    COLOR_TABLE_GRID = 11,
    COLOR_TABLE_FOREGROUND = 12,
    COLOR_TABLE_FOREGROUND_SELECTED = 13,
    COLOR_YOUR_GROUPS = 14,
    COLOR_ENEMY_GROUPS = 15,
    COLOR_INCOMING_GROUPS = 16,
    COLOR_UNIDENTIFIED_GROUPS = 17,
    COLOR_UNIDENTIFIED_TRACKS = 18,
    COLOR_ROUTES = 19,
    COLOR_SHOOT_LINE = 20,
    COLOR_TABLE_LAUNCHED = 21,
    COLOR_TABLE_IN_SPACE = 22,
    COLOR_TABLE_UPGRADE = 23,
    COLOR_ARCHIVE_EMPTY = 24,
    COLOR_ARCHIVE_FRIENDLY = 25,
    COLOR_ARCHIVE_HOSTILE = 26,
    COLOR_FRIENDLY_RACES = 27,
    COLOR_HOSTILE_RACES = 28,
    COLOR_YOUR_PLANETS_ARCHIVE = 29,
    COLOR_PLANETS_MOVEMENT = 30,
    COLOR_HYPOCENTERS = 31,
    COLOR_INCREDIBLE_SHOOTS = 32,
    COLOR_FIELDS = 33,
    COLOR_HYPERCHANNELS = 34,
};

constexpr size_t kColorCount = 35;
// The 35 colours in the order of the colour options page.
extern const std::array<S_COLORDEFAULT, kColorCount> g_ColorDefaults;
// The built-in entry of the id; none for an id that is not a program colour.
std::optional<S_COLORITEM> DefaultColor(int32_t id);

// A colour written by a user: "#RRGGBB" or "r,g,b".
struct S_COLORTEXT {
    QString text;
    COLORREF color = 0;
    bool invalid = true;
    bool empty = false;
};
S_COLORTEXT ParseColorText(const QString& text);

// One stored font text read over the defaults of the index.
S_FONTSETTING ParseFontText(const QString& text, int index);
QString FontText(const S_FONTSETTING& font);
