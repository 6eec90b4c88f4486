#pragma once
// How the options record is filled from the live settings and written back.
// CollectOptions copies the application's tables (each under its own lock,
// one lock at a time) and every open game's settings into a record;
// ApplyOptions writes a record back in a fixed order and tells the windows.
// The transport's own records (default connection settings, chat
// superusers) are reached through IOptionsTransport, which the program
// installs, because the shell does not link the transport.
//
// Threads: user-interface thread only.
#include <QByteArray>
#include <vector>

#include "client/shell/OptionsRecord.h"

class CAppSettings;
class CZELKDoc;
class IGameWindows;
class QWidget;

class IOptionsTransport {
public:
    virtual ~IOptionsTransport() = default;
    // The records in their archive form, each read and written under the
    // transport's lock for it.
    virtual QByteArray GetDefaults() = 0;
    virtual void SetDefaults(const QByteArray& defaults) = 0;
    virtual QByteArray GetChatSuperusers() = 0;
    virtual void SetChatSuperusers(const QByteArray& superusers) = 0;
    // The transport takes changed default settings.
    virtual void UpdateConfig(const QByteArray& defaults) = 0;
};
// The program's link (null: the transport's records are left alone).
void SetOptionsTransport(IOptionsTransport* transport);
IOptionsTransport* GetOptionsTransport();

// What the record is filled from and written to.
struct S_OPTIONSTARGETS {
    CAppSettings* settings = nullptr;
    std::vector<CZELKDoc*> documents;  // the open games
    IOptionsTransport* transport = nullptr;
    QWidget* mainWindow = nullptr;  // gets the settings-changed message, with its descendants
};

// The open game documents of the program's games.
std::vector<CZELKDoc*> OpenDocuments(IGameWindows* games);

// One game's settings, from and to its document. Race entries the document
// took from reports keep their names locked.
S_GAMECONFIGURATION GetGameConfiguration(const CZELKDoc& doc);
void SetGameConfiguration(CZELKDoc& doc, const S_GAMECONFIGURATION& config);

// Fills every field but CurrentTile and CustomColors (the dialog's own state
// in the profile, LoadOptionsDialogState). A game open in two documents has one entry.
void CollectOptions(S_CONFIGURATION& config, const S_OPTIONSTARGETS& from);
// Writes the record back; a game without an entry in the record (opened
// while the dialog showed) keeps its settings. Sends WM_OPTIONSCHANGED to the
// main window's descendants (0) and then to the main window (1 when the
// default transport settings changed, else 0). Answers that change.
bool ApplyOptions(const S_CONFIGURATION& config, const S_OPTIONSTARGETS& to);
