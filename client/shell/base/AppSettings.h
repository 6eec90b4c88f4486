#pragma once
// The application's settings: the values of the profile's "Settings" section,
// the seven data folders and the program-wide tables the profile holds (fonts,
// colours, column sets, mail rules, hot keys, filters, input history, window
// contexts). The application loads them once at start and writes them back at
// exit.
//
// Every store remembers whether it was loaded. Save writes only the stores that
// were, so a start that ended early (a second instance, a missing string table)
// or a store that could not be read never has built-in defaults written over
// the user's real settings. Lists keep their count under the fixed value
// "Count" (an older translated count name is still read).
//
// Threads: Load and Save run on the user-interface thread before the workers
// start and after they stopped; the tables are filled and written under their
// own locks all the same, since workers read them in between.
#include <QString>
#include <QStringList>
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "client/foundation/DisplaySettings.h"
#include "client/foundation/DrawMapMode.h"
#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/InputHistory.h"
#include "client/foundation/MailRule.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/PlayerSettings.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/ViewIds.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableSettings.h"
#include "client/widgets/WindowContext.h"

class CProfile;

// The data folders, each ending in "/"; file names are appended directly.
// Locked strings: workers read them while the user may move the archive folder.
struct S_APPFOLDERS {
    CSyncString db;           // the games
    CSyncString archive;      // game archives (".nga")
    CSyncString server;       // the personal server's root
    CSyncString transport;    // the transport's data
    CSyncString macro;        // macro files
    CSyncString aiData;       // the automated players' data
    CSyncString chatStorage;  // chat histories
};

// The group tables that get the built-in group-class filters on a fresh profile.
constexpr int32_t kGroupTableOwn = VIEWID::Groups;
constexpr std::array<int32_t, 4> kGroupFilterTables = {STRID::GroupsAllRacesTable, kGroupTableOwn,
                                                       STRID::SimulatorGroupsTab, STRID::GroupsOtherRacesTable};

// Every saved history list holds exactly this many entries (empty texts fill it up).
constexpr int kHistorySize = int(CInputHistory::kMaxEntries);

class CAppSettings {
public:
    enum Store {
        Settings,
        Folders,
        Fonts,
        Colors,
        Columns,
        Rules,
        Hotkeys,
        Filters,
        History,
        Contexts,
        Trailers,
        StoreCount
    };

    // ---- "Settings" values, with their built-in defaults ----------------------------------
    uint8_t flags = 0x02;          // bit 0 ship calculator docked, bit 3 the map closes on Escape
    uint8_t confirmations = 0x00;  // bit 0 confirm exit
    // The map windows' shared settings ("MapFlags", "MapQuality", "ObjectsSize", "ZoomStep", "RadiusNum").
    S_DRAWMAPMODE drawMapMode;
    int mru = 8;
    QString defDir;
    CLockedAISettings ai;
    S_BACKGROUNDIMAGE background;
    S_APPFOLDERS folders;
    // The program's fonts ("Fonts") and colours ("Colors"); the hosts of windows hand them to
    // the windows they make.
    CDisplaySettings display;
    // The default mail rules of new games (a game's document reads them while it sorts its mail).
    CLockedVector<S_MAILRULE> mailRules;
    // The hot-key table by hot-key value. User-interface thread only (no lock).
    HotKeyTable hotKeys;
    // The hot keys registered while their windows have the focus; the hosts of
    // windows hand it to them. Not stored. User-interface thread only (no lock).
    CGlobalHotKeys globalHotKeys;
    // What the filter edits and mode dialogs remember, by view or table id.
    CInputHistory history;
    // The remembered layout of every view kind; the hosts of windows hand it to them.
    // User-interface thread only (no lock).
    CWindowContexts windowContexts;
    // The tables' column sets ("Columns"), names and named filters ("Filters"), owned here;
    // the hosts hand it to whatever compiles expressions, fills or shows tables.
    CTableCatalog tableCatalog;
    // The report tables' settings that their fills, dialogs and the documents' hosts read.
    CTableSettings tables;

    CAppSettings();

    // Folder defaults under dataRoot ("<root>/Games/" and so on), then the
    // profile's values ("DB", "ARCHIVE", "SRV", "TRN", "MACRO", "AIData",
    // "ChatStorage"); a stored value without a trailing "/" gets one.
    void LoadFolders(const CProfile& profile, const QString& dataRoot);
    // Creates the seven folders (with their parents); answers the ones that could not be made.
    QStringList CreateFolders() const;
    // The "Settings" scalars, "AI" and "BackgroundImage".
    void LoadSettings(const CProfile& profile);
    // Fonts, colours, column sets, mail rules, hot keys, filters (with the
    // built-in group-class filters on a profile that has none), history and
    // window contexts, in that order.
    void LoadTables(CProfile& profile);
    // Writes back every store that was loaded; nothing else.
    void Save(CProfile& profile) const;

    bool IsLoaded(Store store) const { return m_loaded.test(size_t(store)); }
    void MarkLoaded(Store store, bool loaded = true) { m_loaded.set(size_t(store), loaded); }

    // The built-in group-class filters: name -> condition, sorted by name.
    static const std::map<QString, std::u16string>& DefaultGroupFilters();
    // Adds the built-in filters (replacing entries of the same names) to the
    // four group tables and compiles them; answers the compile messages.
    QStringList InstallDefaultFilters();

    // The individual stores (also used by tests).
    void LoadFilters(CProfile& profile, QStringList* compileMessages = nullptr);
    void SaveFilters(CProfile& profile) const;
    void LoadHistory(const CProfile& profile);
    void SaveHistory(CProfile& profile) const;
    // The custom expression columns of the tables (tables.customColumns), one list per table id.
    void LoadTrailers(CProfile& profile);
    void SaveTrailers(CProfile& profile) const;
    void LoadRules(const CProfile& profile);
    void SaveRules(CProfile& profile) const;
    void LoadHotkeys(const CProfile& profile);
    void SaveHotkeys(CProfile& profile) const;
    void LoadColumns(CProfile& profile);
    void SaveColumns(CProfile& profile) const;

private:
    std::bitset<StoreCount> m_loaded;
};
