#pragma once
// The optional dictionary files read at start from the program's data folder:
// colour names ("colors.dic"), the links menu ("links.dic"), flag shapes
// ("flags.dic"), name lists ("names.dic") and ship-type templates
// ("types.dic"). A file that cannot be opened leaves its dictionary empty.
// Plain values, filled on the user-interface thread before the workers start;
// the program hands the colour names on to the views' own table.
#include <QString>
#include <map>
#include <utility>
#include <vector>

#include "client/foundation/FontsAndColors.h"
#include "client/records/MapFlags.h"
#include "client/turndata/GameFormulas.h"

struct S_LINK {
    QString text;     // menu text; empty: a separator
    QString target;   // what the link opens
    int command = 0;  // set when the links menu is built
};

struct CDictionaries {
    std::map<QString, COLORREF> colorNames;
    std::vector<S_LINK> links;
    std::map<QString, FlagShape> flagShapes;
    // Three tables (1 to 3) of named lists of names.
    std::array<std::map<QString, QStringList>, 3> nameTables;
    std::map<std::u16string, S_SHIPTEMPLATE> shipTemplates;

    // Reads the five files from the folder (ending in "/" or not).
    void Load(const QString& folder);

    // The parsers, one file's text each.
    static std::map<QString, COLORREF> ParseColors(const QString& text);
    static std::vector<S_LINK> ParseLinks(const QString& text);
    // Adds to the tables as the file says (the tables are not emptied first).
    static void ParseNames(const QString& text, std::array<std::map<QString, QStringList>, 3>& tables);
    static std::map<QString, FlagShape> ParseFlags(const QString& text);
    static std::map<std::u16string, S_SHIPTEMPLATE> ParseShipTemplates(const QString& text);
};
