#pragma once
// How the options record is filled from the live settings and written back.
// CollectOptions copies the application's tables (each under its own lock,
// one lock at a time) and every open game's settings into a record;
// ApplyOptions writes a record back in a fixed order and tells the windows.
// The transport's own records (default connection settings, chat
// superusers) are reached through IOptionsTransport, which the program
// installs, because the shell does not link the transport (OptionsLinks.h).
//
// Threads: user-interface thread only.
#include <QByteArray>
#include <vector>

#include "client/shell/options/OptionsLinks.h"
#include "client/shell/options/OptionsRecord.h"

class CAppSettings;
class CGameParts;
class IGameWindows;
class QWidget;

// What the record is filled from and written to.
struct S_OPTIONSTARGETS {
    CAppSettings* settings = nullptr;
    std::vector<CGameParts*> documents;  // the open games
    IOptionsTransport* transport = nullptr;
    QWidget* mainWindow = nullptr;  // hears that the options changed, with its descendants
};

// The open game documents of the program's games.
std::vector<CGameParts*> OpenDocuments(IGameWindows* games);

// One game's settings, from and to its document. Race entries the document
// took from reports keep their names locked.
S_GAMECONFIGURATION GetGameConfiguration(const CGameParts& doc);
void SetGameConfiguration(CGameParts& doc, const S_GAMECONFIGURATION& config);

// Fills every field but CurrentTile and CustomColors (the dialog's own state
// in the profile, LoadOptionsDialogState). A game open in two documents has one entry.
void CollectOptions(S_CONFIGURATION& config, const S_OPTIONSTARGETS& from);

// The map drawing switches of the General page (S_CONFIGURATION::MapFlags),
// each a bit of the settings' MapFlags bytes; two of them rule the table views.
enum EMapSwitch { MS_AUTOWIDTHS = 2, MS_KEEPROWCOLORS = 3 };
bool IsMapSwitchOn(const CAppSettings& settings, int index);
// Writes the record back; a game without an entry in the record (opened
// while the dialog showed) keeps its settings. After the applied hook
// (OptionsLinks.h) every window below the main window that listens hears that
// the options changed, and then the main window itself, with whether the
// default transport settings changed. Answers that change.
bool ApplyOptions(const S_CONFIGURATION& config, const S_OPTIONSTARGETS& to);
