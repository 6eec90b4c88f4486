/*
 * Carries the options between one S_CONFIGURATION record and the places where they are in force:
 * the application settings, the open game documents and the transport. CollectOptions fills the
 * record and ApplyOptions writes it back, each passing over a target whose pointer is null.
 * ApplyOptions ends with the notifications, in the order transport, applied hook, windows. The
 * registered transport, panel factories and hook are shared by the whole process.
 */
#include "client/shell/options/OptionsBridge.h"

#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <iterator>

#include "client/document/DocumentGameData.h"
#include "client/document/DocumentPaths.h"
#include "client/document/DocumentSelection.h"
#include "client/document/GameParts.h"
#include "client/document/GameSettings.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/base/GameWindows.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/WindowInterfaces.h"

namespace {
// These pointers are not owned: nothing here deletes them, so whoever registers an object has to
// keep it alive or register null before it goes.
IOptionsTransport* g_OptionsTransport = nullptr;
IOptionsTransportPanelFactory* g_PanelFactory = nullptr;
IOptionsChatPanelFactory* g_ChatPanelFactory = nullptr;

// A static inside the function is built on first use, so a hook can be set even while the globals
// of other files are still being constructed.
std::function<void()>& AppliedHook() {
    static std::function<void()> hook;
    return hook;
}

constexpr uint8_t kEscapeClosesMap = 0x08;

// Where each of the five map drawing switches lives: byte of MapFlags, bit.
constexpr std::pair<int, uint8_t> kMapFlagBits[5] = {{1, 0x80}, {2, 0x01}, {2, 0x02}, {2, 0x04}, {2, 0x08}};

// Gives an empty list when the document has no registry or the registry finds nothing for the
// selected key. The lock is declared after db, so it is released before db goes away.
std::vector<std::u16string> CurrentRaceNames(const CGameParts& doc) {
    std::vector<std::u16string> names;
    auto registry = doc.GameData().Registry();
    if (!registry) return names;
    auto db = registry->Find(doc.Selection().Key());
    if (!db) return names;
    CObjectLock lock(db.Get());
    CTurnReader reader(*db);
    reader.GetRaceNames(names, false);
    return names;
}
}  // namespace

void SetOptionsTransport(IOptionsTransport* transport) { g_OptionsTransport = transport; }
IOptionsTransport* GetOptionsTransport() { return g_OptionsTransport; }
void SetOptionsTransportPanelFactory(IOptionsTransportPanelFactory* factory) { g_PanelFactory = factory; }
IOptionsTransportPanelFactory* GetOptionsTransportPanelFactory() { return g_PanelFactory; }
void SetOptionsChatPanelFactory(IOptionsChatPanelFactory* factory) { g_ChatPanelFactory = factory; }
IOptionsChatPanelFactory* GetOptionsChatPanelFactory() { return g_ChatPanelFactory; }
void SetOptionsAppliedHook(std::function<void()> hook) { AppliedHook() = std::move(hook); }

std::vector<CGameParts*> OpenDocuments(IGameWindows* games) {
    std::vector<CGameParts*> docs;
    if (!games) return docs;
    for (const QString& path : games->OpenGamePaths()) {
        // completeBaseName drops the folder and only the last suffix: "games/A.B.ext" gives "A.B".
        const QString game = QFileInfo(path).completeBaseName();
        if (!games->IsGameOpen(game)) continue;  // never opens a game of its own accord
        CGameParts* doc = games->FindGameDocument(game, QString());
        // Paths that lead to the same document list it once.
        if (doc && std::find(docs.begin(), docs.end(), doc) == docs.end()) docs.push_back(doc);
    }
    return docs;
}

S_GAMECONFIGURATION GetGameConfiguration(const CGameParts& doc) {
    const S_GAMESETTINGS s = doc.GetGameSettings();
    S_GAMECONFIGURATION c;
    c.Connection = s.connection;
    c.Options = s.options;
    for (const S_RACEENTRY& r : s.races) c.Races.push_back(S_OPTRACEENTRY{r.info, r.first != 0, r.hidden != 0});
    c.RaceColors = s.colors;
    // The names come from the turn data, not from the settings, so SetGameConfiguration has
    // nothing to write them back to.
    c.RaceNames = CurrentRaceNames(doc);
    c.AI = s.ai;
    c.Schedule = s.schedule;
    c.Background = s.background;
    return c;
}

void SetGameConfiguration(CGameParts& doc, const S_GAMECONFIGURATION& c) {
    // Starts from a fresh record instead of the document's present settings, so a field not copied
    // here would lose its value. A new setting has to be added both here and in
    // GetGameConfiguration.
    S_GAMESETTINGS s;
    s.options = c.Options;
    s.background = c.Background;
    s.ai = c.AI;
    s.schedule = c.Schedule;
    s.connection = c.Connection;
    for (const S_OPTRACEENTRY& r : c.Races) {
        S_RACEENTRY e;
        e.info = r.info;
        e.first = r.NameLocked ? 1 : 0;
        e.hidden = r.Removed ? 1 : 0;
        s.races.push_back(e);
    }
    s.colors = c.RaceColors;
    doc.SetGameSettings(s);
}

bool IsMapSwitchOn(const CAppSettings& settings, int index) {
    // The index picks a pair of byte and bit: 2 reads bit 0x02 of byte 2. An index outside 0 to 4
    // counts as switched off.
    if (index < 0 || index >= int(std::size(kMapFlagBits))) return false;
    return settings.drawMapMode.Bit(kMapFlagBits[index].first, kMapFlagBits[index].second);
}

void CollectOptions(S_CONFIGURATION& config, const S_OPTIONSTARGETS& from) {
    if (IOptionsTransport* transport = from.transport) {
        config.TransportDefaults = transport->GetDefaults();
        config.ChatSuperusers = transport->GetChatSuperusers();
    }
    if (CAppSettings* settings = from.settings) {
        config.AIDefaults = settings->ai.Get();
        config.MapQuality = settings->drawMapMode.mapQuality;
        config.ObjectsSize = settings->drawMapMode.objectsSize;
        config.ZoomStep = settings->drawMapMode.zoomStep;
        config.RadiusNum = settings->drawMapMode.radiusNum;
        config.Confirmations = settings->confirmations;
        for (size_t i = 0; i < 5; ++i) config.MapFlags[i] = IsMapSwitchOn(*settings, int(i));
        config.CloseMapOnEscape = (settings->flags & kEscapeClosesMap) != 0;
        config.BackgroundImage = settings->background;
        config.Hotkeys = settings->hotKeys;
        config.Colors = settings->display.colors.All();
        config.Fonts.clear();
        for (const S_FONTDEFAULT& f : g_FontDefaults)
            config.Fonts[QString::fromStdU16String(f.displayName)] = settings->display.fonts.Get(f.index);
    }
    config.Games.clear();
    for (CGameParts* doc : from.documents) {
        if (!doc) continue;
        const std::u16string game = doc->Paths().GetGameName();
        // Several documents may belong to one game. The first supplies the record; ApplyOptions
        // then writes that record to each of them.
        if (!config.Games.count(game)) config.Games[game] = GetGameConfiguration(*doc);
    }
}

bool ApplyOptions(const S_CONFIGURATION& config, const S_OPTIONSTARGETS& to) {
    CAppSettings* settings = to.settings;
    if (settings) settings->background = config.BackgroundImage;
    for (CGameParts* doc : to.documents) {
        if (!doc) continue;
        auto it = config.Games.find(doc->Paths().GetGameName());
        if (it != config.Games.end()) SetGameConfiguration(*doc, it->second);
    }
    if (settings) {
        for (const S_FONTDEFAULT& f : g_FontDefaults) {
            auto it = config.Fonts.find(QString::fromStdU16String(f.displayName));
            if (it != config.Fonts.end()) settings->display.fonts.Set(f.index, it->second);
        }
        settings->display.colors.Replace(config.Colors);
    }
    if (settings && &config.Hotkeys != &settings->hotKeys) settings->hotKeys = config.Hotkeys;
    if (settings) {
        for (size_t i = 0; i < 5; ++i)
            settings->drawMapMode.SetBit(kMapFlagBits[i].first, kMapFlagBits[i].second, config.MapFlags[i]);
        // Only this one bit changes, the other flags stay. The casts are there because | and & on
        // uint8_t yield int.
        settings->flags = config.CloseMapOnEscape ? uint8_t(settings->flags | kEscapeClosesMap)
                                                  : uint8_t(settings->flags & ~kEscapeClosesMap);
        // Values from the record are forced into range before they are stored: a ZoomStep of 0
        // becomes 1, one of 12 becomes 9.
        settings->drawMapMode.mapQuality = std::clamp(config.MapQuality, 0, 2);
        settings->drawMapMode.objectsSize = std::clamp(config.ObjectsSize, 1, 9);
        settings->drawMapMode.zoomStep = std::clamp(config.ZoomStep, 1, 9);
        settings->drawMapMode.radiusNum = std::clamp(config.RadiusNum, 1, 8);
    }
    bool transportChanged = false;
    // A record filled while no transport was linked holds no transport records: nothing to write.
    if (IOptionsTransport* transport = to.transport) {
        if (!config.TransportDefaults.isEmpty()) {
            // The whole record is compared: a changed password or time-out must reach the transport too.
            transportChanged = transport->GetDefaults() != config.TransportDefaults;
            // The comparison above needs the old defaults, so they are replaced only now.
            transport->SetDefaults(config.TransportDefaults);
        }
        if (!config.ChatSuperusers.isEmpty()) transport->SetChatSuperusers(config.ChatSuperusers);
    }
    if (settings) {
        settings->confirmations = config.Confirmations;
        settings->ai.Set(config.AIDefaults);
    }
    // to.transport cannot be null here, since the flag is set only in the branch that tested it.
    // The call waits until the superusers, confirmations and AI defaults are stored.
    if (transportChanged) to.transport->UpdateConfig(config.TransportDefaults);
    // The first pair of parentheses fetches the hook, the second calls it. It runs only when
    // settings were given, after all of them are written.
    if (settings && AppliedHook()) AppliedHook()();
    if (to.mainWindow) {
        // Windows below the main one are told false whatever happened; the main window is called
        // after them and is the one that learns whether the transport changed.
        ForEachDescendantAs<IOptionsListener>(to.mainWindow, [](auto& window) { window.OnOptionsChanged(false); });
        if (auto* main = dynamic_cast<IOptionsListener*>(to.mainWindow)) main->OnOptionsChanged(transportChanged);
    }
    return transportChanged;
}
