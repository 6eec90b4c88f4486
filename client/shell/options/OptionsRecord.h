#pragma once
// The options dialog's settings record: a private copy of every setting the
// dialog edits, taken from the application's tables and from the open games
// when the dialog opens, edited by the pages, and written back only by Apply
// or OK (OptionsBridge.h). Plain values: the record is copied in and written
// back, never shared with the live settings.
//
// Threads: the record lives on the user-interface thread for the time the
// dialog shows.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/document/DocumentRecords.h"
#include "client/foundation/FontsAndColors.h"
#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/PlayerSettings.h"

class CProfile;

// One race of a game's race list as the options pages edit it.
struct S_OPTRACEENTRY {
    S_TRANSPORT_RACE_INFORMATION info;
    bool NameLocked = false;  // the race's name comes from its reports and cannot be changed
    bool Removed = false;     // hidden here and left out of what the transport gets
};

// The settings of one open game.
struct S_GAMECONFIGURATION {
    S_GAMECONFIGURATION();

    S_TRANSPORT_CONNECTION_MODE Connection;
    uint32_t Options = 0;  // the game's rule bits
    std::vector<S_OPTRACEENTRY> Races;
    std::map<std::u16string, S_RACECOLORS> RaceColors;
    std::vector<std::u16string> RaceNames;  // the races of the current turn (read only)
    S_AISETTINGS AI;
    DOCRECORDS::S_SCHEDULE Schedule;
    S_BACKGROUNDIMAGE Background;
};

struct S_CONFIGURATION {
    S_CONFIGURATION();

    // The page shown last: the titles of its tree path joined by "\".
    QString CurrentTile;
    // The program fonts by display name.
    std::map<QString, S_FONTSETTING> Fonts;
    // The program colour table by colour id.
    std::map<int32_t, S_COLORITEM> Colors;
    HotKeyTable Hotkeys;
    // One entry per open game, by game name.
    std::map<std::u16string, S_GAMECONFIGURATION> Games;
    // The colour pickers' 16 custom colours.
    std::array<COLORREF, 16> CustomColors{};
    // Bit 7 of the second map-flag byte, then bits 0-3 of the third.
    std::array<bool, 5> MapFlags{};
    // Bit 3 of the program flags: the map view closes its window on Escape.
    bool CloseMapOnEscape = false;
    int MapQuality = 1;
    // The transport's own records in their archive form (the shell does not
    // read them; the transport link does).
    QByteArray ChatSuperusers;
    QByteArray TransportDefaults;
    uint8_t Confirmations = 0;
    S_AISETTINGS AIDefaults;
    int ObjectsSize = 5;
    int ZoomStep = 5;
    int RadiusNum = 4;
    S_BACKGROUNDIMAGE BackgroundImage;
};

// "Current"/"CurrentTile" and "Current"/"CustomColors" (16 colours, 64 bytes;
// any other length leaves all 16 at 0).
void LoadOptionsDialogState(S_CONFIGURATION& config, const CProfile& profile);
void SaveOptionsDialogState(const S_CONFIGURATION& config, CProfile& profile);

// A weekday's turn times as the scheduler page shows them ("HH:MM" or
// "HH:MM/n", separated by one blank), and a typed text read back into times.
QString ScheduleDayText(const std::vector<DOCRECORDS::S_SCHEDULETIME>& times);
std::vector<DOCRECORDS::S_SCHEDULETIME> ParseScheduleDay(const QString& text);
