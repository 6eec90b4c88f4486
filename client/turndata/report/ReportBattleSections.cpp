// Battle sections of the report parser: a battle, the groups tables of its
// races and its shot protocol.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/report/ChainAppender.h"
#include "client/turndata/report/ReportScan.h"
#include "client/turndata/report/ReportSectionParser.h"
#include "client/turndata/report/ReportWords.h"
#include "platform/report/ReportVocabulary.h"

namespace {

namespace V = ReportVocabulary;
// A battle's groups rows read every column the writer gives them, in its order.
static_assert(V::BattleGroupColumn::Count == 10);

constexpr CFixedRowFormat kBattleGroupRow("%d %s %f %f %f %f %s %f %d %s");

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

}  // namespace

void CReportSectionParser::Battle() {
    const S_STORAGELINK chain = KindChain(RK_BATTLE);
    std::string_view line;
    if (!NextLine(line)) return;
    std::string word, name;
    int32_t number = 0;
    if (ScanReportLine(line, "%s at (#%d) %s", {&word, &number, &name}) != 3 || !ReportEqualNoCase(word, "battle"))
        return Reject(line, "battle line expected");
    S_BATTLERECORD battle;
    battle.planet = FindPlanetByNumber(number);
    if (battle.planet.IsNone()) return Reject(line, "unknown planet");
    CChainAppender battles(m_View, RK_BATTLE, chain);
    m_Result = battles.Append(battle);
    if (m_Result.IsNone()) return;
    S_PLANETSTATE* planet = m_View.RecordAt<RK_PLANET>(battle.planet);
    if (!planet) return;
    if (planet->battles < 0xFF)  // a count, not a wrapping byte
        ++planet->battles;
    if (planet->state == 0 && planet->name.IsNone()) {
        const std::u16string given = Text1251(name);
        const S_STORAGELINK text = m_View.WriteString(given, kKeyReport);
        S_PLANETSTATE* p = m_View.RecordAt<RK_PLANET>(battle.planet);
        if (p) p->name = text;
        // Later sections may name the planet by its new name. A name no other
        // planet has joins the names found already, as finding them all anew
        // would add it; anything else has them found anew.
        if (p && p->newer.IsNone() && !text.IsNone() && !given.empty() && !m_DB.m_PlanetNamesStale &&
            !m_DB.m_PlanetNames.Find(given))
            m_DB.m_PlanetNames[given] = battle.planet;
        else
            m_DB.m_PlanetNamesStale = true;
    }
}

void CReportSectionParser::BattleGroups() {
    const S_STORAGELINK race = FindRace(Text1251(TitleWord()), true);
    if (race.IsNone()) return Reject(m_Text.substr(0, m_Text.find('\n')), "unknown race");
    const std::u16string raceName = RaceName(race);
    S_STORAGELINK planet;
    if (const S_BATTLERECORD* b = m_View.RecordAt<RK_BATTLE>(m_Battle)) planet = b->planet;
    SkipLines(3);
    CChainAppender groups(m_View, RK_BATTLEGROUP,
                          OwnedChain(RK_BATTLE, m_Battle, offsetof(S_BATTLERECORD, groups), RK_BATTLEGROUP));
    MarkRaceCachesStale(race, false, false, true);
    ForRows(m_LineCount, [&](std::string_view line) {
        int32_t ships = 0, left = 0;
        std::string_view type, cargo, state;
        float t[4] = {}, load = 0;
        if (ScanReportRow<kBattleGroupRow>(line, &ships, &type, &t[0], &t[1], &t[2], &t[3], &cargo, &load, &left,
                                           &state) != 10)
            return Reject(line, "10 fields expected");
        if (ships < 0 || left < 0) return Reject(line, "negative ship count");
        S_GROUPTECHSTATE group;
        group.shipType = FindShipType(raceName, Text1251(type));
        const S_SHIPTYPERECORD* shipType = m_View.RecordAt<RK_SHIPTYPE>(group.shipType);
        if (!shipType) return Reject(line, "unknown ship type");
        std::copy(t, t + 4, group.tech);
        group.ships = ships;
        group.shipsLeft = left;
        group.load = load;
        group.number = -1;
        group.origin = group.destination = planet;
        group.range = 0;
        group.owner = race;
        group.cargo = CargoFromWord(cargo);
        group.state = BattleGroupStateFromWord(state);
        group.speed = CalcShipSpeed(*shipType, group);
        groups.Append(group);
    });
}

void CReportSectionParser::Protocol() {
    if (!m_InBattle || m_Battle.IsNone()) return;
    CChainAppender shots(m_View, RK_SHOT, OwnedChain(RK_BATTLE, m_Battle, offsetof(S_BATTLERECORD, shots), RK_SHOT));
    SkipLines(2);
    std::string_view previous;
    S_STORAGELINK previousShot;
    // Lines read before, by their text in the report (which outlives the section).
    ShotLines own;
    ShotLines& parsed = m_ShotLines ? *m_ShotLines : own;
    std::map<S_STORAGELINK, float> typeMass;
    std::map<S_STORAGELINK, float> lost;
    int32_t lines = 0, records = 0;
    std::string_view line;
    while (NextLine(line)) {
        line = WithoutLineEnd(line);
        if (line.size() < 2) continue;
        S_SHOTRECORD shot;
        if (!previousShot.IsNone() && line == previous) {
            S_SHOTRECORD* r = m_View.RecordAt<RK_SHOT>(previousShot);
            if (!r) continue;
            ++r->repetitions;
            shot = *r;
            ++lines;
        } else {
            auto known = parsed.find(line);
            const bool seen = known != parsed.end();
            if (seen) {
                shot = known->second;
            } else {
                std::string ar, at, tr, tt, result;
                if (ScanReportLine(line, "%s %s fires on %s %s : %s", {&ar, &at, &tr, &tt, &result}) != 5) {
                    Reject(line, "shot line expected");
                    previousShot = {};
                    continue;
                }
                shot.attackerRace = FindRace(Text1251(ar), true);
                shot.targetRace = FindRace(Text1251(tr), true);
                if (!shot.attackerRace.IsNone())
                    shot.attackerType = FindShipType(RaceName(shot.attackerRace), Text1251(at));
                if (!shot.targetRace.IsNone()) shot.targetType = FindShipType(RaceName(shot.targetRace), Text1251(tt));
                shot.result = ShotResultFromWord(result);
                if (shot.attackerType.IsNone() || shot.targetType.IsNone() || shot.result < 0) {
                    Reject(line, "unknown race, ship type or result");
                    previousShot = {};
                    continue;
                }
            }
            shot.repetitions = 1;
            previousShot = shots.Append(shot);
            if (previousShot.IsNone()) continue;
            if (!seen) parsed.emplace(line, shot);
            ++lines;
            ++records;
        }
        previous = line;
        if (shot.result == 0 || shot.result == 2) {
            auto mass = typeMass.find(shot.targetType);
            if (mass == typeMass.end()) {
                const S_SHIPTYPERECORD* t = m_View.RecordAt<RK_SHIPTYPE>(shot.targetType);
                mass = typeMass.emplace(shot.targetType, t ? EmptyShipMass(*t) : 0.f).first;
            }
            lost[shot.targetRace] += mass->second;
        }
    }
    if (S_BATTLERECORD* b = m_View.RecordAt<RK_BATTLE>(m_Battle)) {
        b->shotLines += lines;
        b->shotRecords += records;
    }
    for (const auto& [race, mass] : lost)
        if (S_RACESTATE* r = m_View.RecordAt<RK_RACE>(race)) r->massLost += mass;
}
