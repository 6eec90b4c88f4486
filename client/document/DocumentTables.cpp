// The document's small tables and settings: selection by the views,
// descriptions of races and ship types, race colours, planet developments,
// the game settings exchanged with the options dialog, the turn steps the
// views may take, the shared script variables and the script context.
#include <QString>

#include "client/document/ZELKDoc.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/Text.h"
#include "client/turndata/readers/TurnReader.h"

// ---- race colours --------------------------------------------------------------------------

S_RACECOLORS CZELKDoc::GetDefaultRaceColors(bool raceItems, bool ownRace) const {
    S_RACECOLORS c;
    auto item = [this](int id) { return m_Host.ColorItem(id); };
    if (ownRace) {
        const auto own = item(4);
        c.colors[0] = c.colors[1] = own.first;
        c.colors[2] = c.colors[3] = own.second;
        return c;
    }
    const auto f = item(raceItems ? 27 : 5);
    const auto h = item(raceItems ? 28 : 6);
    c.colors[0] = f.first;
    c.colors[1] = h.first;
    c.colors[2] = f.second;
    c.colors[3] = h.second;
    return c;
}

S_RACECOLORS CZELKDoc::GetRaceColors(const std::u16string& race, bool raceItems) const {
    if (auto chosen = m_Descriptions.Colors(race)) return *chosen;
    return GetDefaultRaceColors(raceItems, race == m_Selection.Key().raceName);
}

// ---- game settings -------------------------------------------------------------------------

S_GAMESETTINGS CZELKDoc::GetGameSettings() const {
    S_GAMESETTINGS s;
    auto registry = GetGameDBRegistry();
    s.options = registry ? registry->GetOptions() : 0;
    s.background = m_Data.m_BackgroundImage.Get();
    s.ai = m_Data.m_AISettings.Get();
    s.schedule = m_Data.GetSchedule();
    s.connection = m_Data.GetConnectionMode();
    s.races = m_Races.All();
    s.colors = m_Descriptions.AllColors();
    return s;
}

void CZELKDoc::SetGameSettings(const S_GAMESETTINGS& s) {
    m_Descriptions.SetAllColors(s.colors);
    m_Data.m_BackgroundImage.Set(s.background);
    m_Data.m_AISettings.Set(s.ai);
    m_Data.SetSchedule(s.schedule);
    if (auto registry = GetGameDBRegistry()) registry->SetOptions(s.options);
    IDocumentTransport* transport = m_Host.Transport();
    const std::u16string game = m_Paths.GetGameName();
    bool changed;
    {
        CSingleLock lock(m_Data.m_ConnectionLock);
        CMemStream a, b;
        CArchive aa(a, CArchive::store), bb(b, CArchive::store);
        S_TRANSPORT_CONNECTION_MODE mine = m_Data.m_ConnectionMode, theirs = s.connection;
        mine.Serialize(aa);
        theirs.Serialize(bb);
        changed = a.Bytes() != b.Bytes();
        m_Data.m_ConnectionMode = s.connection;
    }
    if (changed && transport) transport->UpdateConfig(game, s.connection);
    m_Races.SetAll(s.races);
    if (transport) {
        std::vector<S_TRANSPORT_RACE_INFORMATION> races;
        for (const auto& r : s.races)
            if (!r.hidden) races.push_back(r.info);
        transport->UpdateRaces(game, races);
    }
    SetModifiedFlag();
    // The views show the new colours and the map its new background picture.
    m_Windows.Post([](IDocumentUi& ui) { ui.TurnDataChanged(); });
}

// ---- race colours of a turn ---------------------------------------------------------------

std::map<std::u16string, uint32_t> CZELKDoc::GetRaceColorMap(const S_GAMEKEY& key) const {
    std::map<std::u16string, uint32_t> out;
    auto registry = GetGameDBRegistry();
    auto db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return out;
    std::map<std::u16string, bool> hostile;
    {
        CObjectLock lock(db.Get());
        CTurnReader reader(*db);
        std::vector<std::u16string> names;
        reader.GetRaceNames(names, false);
        for (const auto& name : names)
            if (name != key.raceName) {
                DROP::S_DROPRACE record;
                hostile[name] = reader.GetRaceByName(name, record) && record.race.relation == 0;
            }
    }
    const auto chosen = m_Descriptions.AllColors();
    for (const auto& [name, war] : hostile) {
        auto it = chosen.find(name);
        out[name] = it != chosen.end() ? it->second.colors[war ? 1 : 0] : m_Host.ColorItem(war ? 6 : 5).first;
    }
    return out;
}

// ---- closing -------------------------------------------------------------------------------

void CZELKDoc::OnCloseGame() {
    const std::u16string game = m_Paths.GetGameName();
    const QString path = m_Paths.GetPathName();
    bool remove = false;
    if (m_Data.m_nServerKind == 1 && !m_Host.PersonalServerBusy())
        remove = m_Host.Ask(
                     STRID::RemoveGameFromServerQuestion,
                     QStringLiteral("Remove the game %1 from the personal server as well?").arg(WStringToCString(game)),
                     EAnswer::Cancel) == EAnswer::Yes;
    m_Host.CloseOnServer(game, path, remove);
    if (remove)
        m_DeleteLocalOnClose =
            m_Host.Ask(kDeleteLocalDataQuestion,
                       QStringLiteral("Also delete the turns, mail and notes of %1 from this computer? "
                                      "This cannot be undone.")
                           .arg(WStringToCString(game)),
                       EAnswer::No) == EAnswer::Yes;
    OnCloseDocument();
}

void CZELKDoc::OnCloseDocument() {
    // Lines the windows posted just before the close are written into the turn first.
    m_Orders.FlushOrders();
    const std::u16string game = m_Paths.GetGameName();
    if (IDocumentTransport* transport = m_Host.Transport()) transport->CloseGame(game);
    SaveModified();
    if (m_DeleteLocalOnClose) {
        m_DeleteLocalOnClose = false;
        m_Host.DeleteGameData(game, m_Paths.GetPathName());
    }
}
