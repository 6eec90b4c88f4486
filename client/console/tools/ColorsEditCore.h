#pragma once
// CColorsEditCore: what the colour-rules editor adds to the expression
// editor's helper: the colour an expression's result names ("#RRGGBB",
// "r,g,b" or a name of the colour dictionary; anything else black), the four
// backgrounds the sample can stand on, the colour literals the editor
// inserts, and the settings it keeps (the chosen background under
// "Dialog\341"/"BKGRMode", the colour dialog's sixteen custom colours under
// "Current"/"CustomColors", 64 bytes). UI thread; testable without a display.
#include <QString>
#include <array>

#include "client/console/expressions/ExpressionsHelper.h"
#include "client/foundation/DisplaySettings.h"

class CProfile;
class CTableSettings;

class CColorsEditCore : public CExpressionsHelper {
public:
    static constexpr int kDialogId = 341;
    static constexpr int kDefaultBackgroundMode = 2;

    struct S_BACKGROUNDMODE {
        const char* text;
        int32_t colorId;  // of the program colour table
    };
    static const std::array<S_BACKGROUNDMODE, 4> kBackgroundModes;

    // tables: the application's table settings, whose colour names the editor knows (none: no names).
    CColorsEditCore(CTableCatalog& catalog, const CTableSettings* tables, CGameParts* doc, int32_t viewId)
        : CExpressionsHelper(catalog, doc, viewId), m_tables(tables) {}

    // The colour of an evaluated result: a colour text, else a dictionary name, else black.
    static COLORREF ColorOfResult(const QString& result, const CTableSettings* tables);
    // The colour of the text on the picked object; error gets the compile
    // message when the text does not compile (the colour is then black).
    COLORREF EvaluateColor(const QString& text, QString* error = nullptr);
    // The screen colour of a background mode (black for an index out of range).
    static COLORREF BackgroundColor(const CDisplaySettings* display, int mode);
    // "\"#RRGGBB\"" and "\"name\"", the texts the picker and the name list insert.
    static QString ColorLiteral(COLORREF color);
    static QString NameLiteral(const QString& name);
    // The names of the colour dictionary, in its order.
    std::vector<QString> ColorNames() const;

    static QString Section();
    static int LoadBackgroundMode(const CProfile* profile);
    static void SaveBackgroundMode(CProfile* profile, int mode);
    // False (colours unchanged) unless exactly 64 bytes are stored.
    static bool LoadCustomColors(const CProfile* profile, std::array<COLORREF, 16>& colors);
    static void SaveCustomColors(CProfile* profile, const std::array<COLORREF, 16>& colors);

private:
    const CTableSettings* m_tables;
};
