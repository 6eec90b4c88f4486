// What the document keeps beside its turn databases for views and scripts:
// sums of race values over turns, the race history, the per-turn planet
// summaries, the mail index and the scripts started in mini consoles.
#include <QFile>

#include "client/document/ZELKDoc.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/tools/RaceLists.h"

namespace {
std::tuple<uint16_t, uint16_t, std::u16string> SummaryKey(const S_GAMEKEY& key) {
    return {key.turn, key.revision,
            QString::fromUtf16(key.raceName.data(), qsizetype(key.raceName.size())).toLower().toStdU16String()};
}
}  // namespace

void CZELKDoc::SumRaceValues(std::map<std::u16string, float>& out, const S_GAMEKEY& key, int count) const {
    out.clear();
    auto registry = GetGameDBRegistry();
    if (!registry || !registry->Find(key)) return;
    for (int back = 0; back <= count && back <= int(key.turn); ++back) {
        const S_GAMEKEY k(uint16_t(key.turn - back), back == 0 ? key.revision : uint16_t(0), key.raceName);
        auto db = registry->Find(k);
        if (!db) continue;
        CObjectLock lock(db.Get());
        SumRaceValuesByName(*db, out);
    }
}

void CZELKDoc::SetHistoryRace(const S_GAMEKEY& key, const S_STORAGELINK& race) {
    if (race.IsNone()) {
        m_strHistoryRace.Set(std::u16string());
        return;
    }
    auto db = FindDatabase(key);
    if (!db) return;
    std::u16string name;
    {
        CObjectLock lock(db.Get());
        if (!CTurnReader(*db).GetRaceName(race, name)) return;
    }
    m_strHistoryRace.Set(name);
}

void CZELKDoc::GetRaceHistory(std::map<int16_t, S_RACEHISTORY>& out, std::u16string& race) {
    race = m_strHistoryRace.Get();
    if (race.empty()) return;
    CObjectLock lock(&m_RaceHistory);
    auto& turns = m_RaceHistory.Value()[race];
    auto registry = GetGameDBRegistry();
    std::vector<S_GAMEKEY> keys;
    if (registry) registry->GetKeys(keys);
    for (const S_GAMEKEY& key : keys) {
        S_RACEHISTORY& entry = turns[int16_t(key.turn)];
        if (!entry.pending) continue;
        auto db = registry->Find(S_GAMEKEY(key.turn, registry->GetLastRevision(key.turn), key.raceName));
        if (!db) continue;
        CObjectLock dbLock(db.Get());
        DROP::S_DROPRACE record;
        if (CTurnReader(*db).GetRaceByName(race, record)) entry.race = record.race;
    }
    const S_RACEHISTORY* previous = nullptr;
    for (auto& [turn, entry] : turns) {
        if (entry.pending) {
            if (previous) ComputeRaceChanges(entry, *previous);
            entry.pending = 0;
        }
        previous = &entry;
    }
    out = turns;
}

S_PLANETMASSENTRY CZELKDoc::PlanetSummaryEntry(CGameDB& db, const S_GAMEKEY& key, const S_STORAGELINK& planet) {
    const auto cacheKey = SummaryKey(key);
    {
        CSingleLock lock(m_PlanetSummaryLock);
        auto it = m_PlanetSummaries.find(cacheKey);
        if (it != m_PlanetSummaries.end()) return it->second.planets[planet];
    }
    // Built outside the summary lock (the caller holds only the database's); a
    // summary another thread stored meanwhile is as good as this one.
    S_GROUPMASSSUMMARY summary;
    CollectGroupMasses(db, summary);
    CSingleLock lock(m_PlanetSummaryLock);
    if (m_PlanetSummaries.size() >= 16) m_PlanetSummaries.clear();
    auto& stored = m_PlanetSummaries.emplace(cacheKey, std::move(summary)).first->second;
    return stored.planets[planet];
}

void CZELKDoc::OnOrdersAdded(const S_GAMEKEY& key) {
    CSingleLock lock(m_PlanetSummaryLock);
    m_PlanetSummaries.erase(SummaryKey(key));
}

bool CZELKDoc::RunMacroInMiniConsole(const std::u16string& macro, const std::u16string& parameter) {
    VARIABLE_SCOPE scope;
    FillScriptContext(scope);
    auto run = m_Host.StartMiniConsole(scope, macro, parameter, std::u16string());
    if (run) m_MiniConsoles.push_back(run);
    std::erase_if(m_MiniConsoles, [](const auto& c) { return !c->IsRunning(); });
    return run != nullptr;
}

bool CZELKDoc::RunTextInMiniConsole(const std::u16string& text) {
    VARIABLE_SCOPE scope;
    FillScriptContext(scope);
    auto run = m_Host.StartMiniConsole(scope, std::u16string(), std::u16string(), text);
    if (run) m_MiniConsoles.push_back(run);
    std::erase_if(m_MiniConsoles, [](const auto& c) { return !c->IsRunning(); });
    return run != nullptr;
}

void CZELKDoc::LoadMailIndex() {
    CSingleLock lock(m_MailIndex.cs);
    m_MailIndex.path = MailFolder() + QStringLiteral("index.xml");
    m_MailIndex.document.reset();
    QFile file(m_MailIndex.path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    const pugi::xml_parse_result result = m_MailIndex.document.load_buffer(bytes.constData(), size_t(bytes.size()));
    if (!result) {
        m_Host.WriteLog(QStringLiteral("! The mail index %1 cannot be read: %2")
                            .arg(m_MailIndex.path, QString::fromUtf8(result.description())));
        m_MailIndex.document.reset();
    }
}
