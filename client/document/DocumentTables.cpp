// The document's small tables and settings: selection by the views,
// descriptions of races and ship types, race colours, planet developments,
// the game settings exchanged with the options dialog, the turn steps the
// views may take, the shared script variables and the script context.
#include <QString>

#include "client/document/ZELKDoc.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/Text.h"

bool CZELKDoc::SelectObject(const S_STORAGELINK& link, const S_GAMEKEY& key) {
    if (!m_Selection.SelectOne(link, key)) return false;
    SelectionChanged(true);
    return true;
}

// ---- descriptions --------------------------------------------------------------------------

void CZELKDoc::SetShipTypeDescription(const std::u16string& text, const std::u16string& race,
                                      const std::u16string& shipType) {
    m_Descriptions.SetShipType(race, shipType, text);
}

std::u16string CZELKDoc::GetShipTypeDescription(const std::u16string& race, const std::u16string& shipType) const {
    return m_Descriptions.ShipType(race, shipType);
}

void CZELKDoc::SetRaceDescription(const std::u16string& raceName, const std::u16string& reportRace,
                                  const std::u16string& text) {
    m_Descriptions.SetRace(reportRace, raceName, text);
}

std::u16string CZELKDoc::GetRaceDescription(const std::u16string& reportRace, const std::u16string& raceName) const {
    return m_Descriptions.Race(reportRace, raceName);
}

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
    return GetDefaultRaceColors(raceItems, race == GetCurrentGameKey().raceName);
}

void CZELKDoc::SetRaceColors(const S_RACECOLORS& colors, const std::u16string& race) {
    m_Descriptions.SetColors(race, colors);
}

// ---- planet developments -------------------------------------------------------------------

void CZELKDoc::SetPlanetDevelopment(const CPlanetDevElement& e) {
    m_nCurrentDevPlanet.Set(e.planet.number);
    SetPlanetDevelopment(e.planet.number, e);
    NotifyPlanetDevelopmentChanged();
}

void CZELKDoc::SetPlanetDevelopments(std::vector<CPlanetDevElement>& list) {
    if (list.empty()) return;
    auto registry = GetGameDBRegistry();
    const uint32_t options = registry ? registry->GetOptions() : 0;
    const bool terraforming = (options & GO_OPTIONSREAD) && (options & GO_TERRAFORMING);
    for (auto& e : list) {
        if (e.planet.production == 2 || e.planet.production == 3) {
            const bool keep =
                terraforming && e.planet.production == 2 &&
                WStringToCString(e.production).compare(QStringLiteral("_Terraforming"), Qt::CaseInsensitive) == 0;
            if (!keep) e.planet.production = 5;
        }
        SetPlanetDevelopment(e.planet.number, e);
    }
    m_nCurrentDevPlanet.Set(list.front().planet.number);
    NotifyPlanetDevelopmentChanged();
}

bool CZELKDoc::GetCurrentPlanetDevelopment(CPlanetDevElement& out) const {
    const int32_t planet = GetCurrentDevPlanet();
    if (planet < 0) return false;
    return GetPlanetDevelopment(planet, out);
}

void CZELKDoc::NotifyPlanetDevelopmentChanged() {
    PostToUi([](IDocumentUi& ui) { ui.PlanetDevelopmentChanged(); });
}

// ---- game settings -------------------------------------------------------------------------

S_GAMESETTINGS CZELKDoc::GetGameSettings() const {
    S_GAMESETTINGS s;
    auto registry = GetGameDBRegistry();
    s.options = registry ? registry->GetOptions() : 0;
    s.background = m_BackgroundImage.Get();
    s.ai = m_AISettings.Get();
    s.schedule = GetSchedule();
    s.connection = GetConnectionMode();
    s.races = GetRaces();
    s.colors = m_Descriptions.AllColors();
    return s;
}

void CZELKDoc::SetGameSettings(const S_GAMESETTINGS& s) {
    m_Descriptions.SetAllColors(s.colors);
    m_BackgroundImage.Set(s.background);
    m_AISettings.Set(s.ai);
    SetSchedule(s.schedule);
    if (auto registry = GetGameDBRegistry()) registry->SetOptions(s.options);
    IDocumentTransport* transport = m_Host.Transport();
    const std::u16string game = GetGameName();
    bool changed;
    {
        CSingleLock lock(m_ConnectionLock);
        CMemStream a, b;
        CArchive aa(a, CArchive::store), bb(b, CArchive::store);
        S_TRANSPORT_CONNECTION_MODE mine = m_ConnectionMode, theirs = s.connection;
        mine.Serialize(aa);
        theirs.Serialize(bb);
        changed = a.Bytes() != b.Bytes();
        m_ConnectionMode = s.connection;
    }
    if (changed && transport) transport->UpdateConfig(game, s.connection);
    SetRaces(s.races);
    if (transport) {
        std::vector<S_TRANSPORT_RACE_INFORMATION> races;
        for (const auto& r : s.races)
            if (!r.hidden) races.push_back(r.info);
        transport->UpdateRaces(game, races);
    }
    SetModifiedFlag();
    // The views show the new colours and the map its new background picture.
    PostToUi([](IDocumentUi& ui) { ui.TurnDataChanged(); });
}

// ---- turn steps and record kinds of the shown turn ---------------------------------------------

void CZELKDoc::KeepRecordKinds(const S_GAMEKEY& key, uint32_t kinds) const { m_RecordKinds.Set({key, kinds}); }

bool CZELKDoc::CurrentTurnHasRecords(int32_t kind, bool& known) const {
    known = false;
    if (kind < 0 || kind > 31) return false;
    const S_GAMEKEY key = GetCurrentGameKey();
    const auto [keptKey, kinds] = m_RecordKinds.Get();
    if (keptKey == key && key.IsValid()) {
        known = true;
        return (kinds >> kind) & 1u;
    }
    auto registry = GetGameDBRegistry();
    if (!registry) return false;
    auto db = registry->Find(key);
    if (!db) return false;
    // Asked by the command rules on the UI thread, which never waits for a turn
    // database: a database at work answers "not known" until the load and update
    // thread has kept its kinds.
    if (!db->m_cs.TryLock()) return false;
    uint32_t found = 0;
    try {
        found = RecordKindsOf(*db);
    } catch (...) {
        db->m_cs.Unlock();
        throw;
    }
    db->m_cs.Unlock();
    KeepRecordKinds(key, found);
    known = true;
    return (found >> kind) & 1u;
}

bool CZELKDoc::CanStepToNextTurn() const {
    auto registry = GetGameDBRegistry();
    return registry && !registry->IsLastTurn(GetCurrentGameKey().turn);
}

bool CZELKDoc::CanStepToPreviousTurn() const { return GetCurrentGameKey().turn != 0; }

// ---- shared script variables ---------------------------------------------------------------

void CZELKDoc::BindCommon(const std::vector<std::u16string>& names, const std::u16string& groupName,
                          VARIABLE_SCOPE& scope) {
    m_CommonVariables.BindCommon(names, groupName, scope);
}
void CZELKDoc::Lock(const std::u16string& name) { m_CommonVariables.Lock(name); }
void CZELKDoc::Unlock(const std::u16string& name) { m_CommonVariables.Unlock(name); }
void CZELKDoc::EnumCommon(const Collector& collector, std::vector<std::u16string>& list) {
    m_CommonVariables.EnumCommon(collector, list);
}
void CZELKDoc::GetGroup(const std::u16string& groupName, VARIABLE_SCOPE& scope) {
    m_CommonVariables.GetGroup(groupName, scope);
}
void CZELKDoc::Clear() { m_CommonVariables.Clear(); }
void CZELKDoc::Remove(const std::u16string& name) { m_CommonVariables.Remove(name); }

void CZELKDoc::FillScriptContext(VARIABLE_SCOPE& scope) {
    scope[u"application"] = S_VARIABLE(static_cast<IBasicAccess*>(m_Host.ApplicationCommon()));
    scope[u"common"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<ICommonVarAccess*>(this)));
    scope[u"game"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<IVariablesAccess*>(this)));
    const S_GAMEKEY key = GetCurrentGameKey();
    scope[u"racename"] = S_VARIABLE(key.raceName);
    scope[u"turn"] = S_VARIABLE(float(key.turn));
    scope[u"section"] = S_VARIABLE(float(key.revision));
}

// ---- closing -------------------------------------------------------------------------------

void CZELKDoc::OnCloseGame() {
    const std::u16string game = GetGameName();
    const QString path = GetPathName();
    bool remove = false;
    if (m_nServerKind == 1 && !m_Host.PersonalServerBusy())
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
    FlushOrders();
    const std::u16string game = GetGameName();
    if (IDocumentTransport* transport = m_Host.Transport()) transport->CloseGame(game);
    SaveModified();
    if (m_DeleteLocalOnClose) {
        m_DeleteLocalOnClose = false;
        m_Host.DeleteGameData(game, GetPathName());
    }
}
