/*
 * Reads incoming groups out of a turn database and works out the figures that compare one of them
 * with a ship design. LoadIncomingRows walks the incoming groups once and turns those that pass
 * the mode's filters into display rows. The suggest core keeps a key, an incoming group, a
 * candidate group and a production figure; the Choose methods look a record up by name and pass it
 * to the matching Take method, which changes that state. Figures derives its texts from the state
 * alone, without touching the database.
 */
#include "client/document/windows/IncomingsCore.h"

#include <cmath>

#include "client/foundation/ObjectLock.h"
#include "client/foundation/Text.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/readers/RowFillers.h"
#include "client/turndata/readers/TurnReader.h"
#include "platform/Event.h"

// Speed 0 is answered here because the formula divides by it. The 0.005 in that formula keeps an
// exact multiple from costing an extra turn: distance 60 at speed 20 gives trunc(2.99975) + 1 = 3
// turns.
int32_t IncomingArrivalTurn(int32_t turn, float distance, float speed) {
    return speed == 0.0f ? turn : ArrivalTurn(turn, distance, speed);
}

bool LoadIncomingRows(const AUTO::CSmartPtr<CGameDBRegistry>& gameData, const S_GAMEKEY& key,
                      const S_INCOMINGSVIEWMODE& mode, const std::list<S_SELECTIONITEM>& selection, CEvent* abort,
                      std::vector<S_INCOMINGROW>& rows) {
    rows.clear();
    // This comes before the database lookup, so an empty selection succeeds with no rows even when
    // the turn is not open.
    if (mode.flags[0] && selection.empty()) return true;
    auto db = gameData ? gameData->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return false;
    // Held until the function returns, so the whole walk runs under one lock.
    CObjectLock lock(db.Get());
    CTurnReader reader(*db);
    S_STORAGEITERATOR it = reader.GetFirstIncoming();
    for (;;) {
        S_INCOMINGITEM item;  // fresh each time: a group from nowhere has no origin planet
        // An abort ends the loop like the end of the data does: the rows read so far stay and the
        // answer is still true, so a caller that cares must look at the event itself.
        if ((abort && abort->IsSet()) || !reader.GetNextIncoming(it, item)) break;
        if (mode.flags[0]) {
            bool selected = false;
            for (const auto& s : selection) selected |= s.link == item.destination;
            if (!selected) continue;
        }
        // A group of mass exactly 2 is hidden, one of 2.01 is kept.
        if (mode.flags[1] && item.mass <= 2.0f) continue;
        S_INCOMINGROW row;
        auto planet = [](const S_STORAGELINK& link, const DROP::S_DROPPLANET& p, std::u16string& name,
                         int32_t& number) {
            // The row keeps its defaults here, an empty name and number -1, and the table view
            // turns that -1 into an empty cell.
            if (link.IsNone()) return;  // no such planet: both cells stay empty
            number = p.planet.number;
            name = p.name.empty() ? u"#" + QString::number(number).toStdU16String() : p.name;
        };
        planet(item.origin, item.originPlanet, row.origin, row.originNumber);
        planet(item.destination, item.destinationPlanet, row.destination, row.destinationNumber);
        row.distance = item.distance;
        row.speed = item.speed;
        row.mass = item.mass;
        row.arrival = IncomingArrivalTurn(key.turn, item.distance, item.speed);
        row.link = item.link;
        row.destinationLink = item.destination;
        rows.push_back(std::move(row));
    }
    return true;
}

CIncomingsSuggestCore::CIncomingsSuggestCore(AUTO::CSmartPtr<CGameDBRegistry> gameData, const S_GAMEKEY& key)
    : m_GameData(std::move(gameData)), m_Key(key) {
    // Technologies of 1 and a single ship give the pane values to show before a race or group is
    // chosen.
    for (float& t : m_Candidate.group.tech) t = 1.0f;
    m_Candidate.group.ships = 1;
}

// Looked up on each call and not kept, so a key changed by SetTurn counts from the next call on.
// Null stands both for no registry and for a turn that is not open.
AUTO::CSmartPtr<CGameDB> CIncomingsSuggestCore::Database() const {
    return m_GameData ? m_GameData->Find(m_Key) : AUTO::CSmartPtr<CGameDB>();
}

void CIncomingsSuggestCore::Names(std::vector<std::u16string>& races, std::vector<std::u16string>& planets) {
    races.clear();
    planets.clear();
    auto db = Database();
    if (!db) return;
    CObjectLock lock(db.Get());
    CTurnReader reader(*db);
    reader.GetRaceNames(races, true);
    reader.GetPlanetNames(planets);
}

QStringList CIncomingsSuggestCore::ShipTypesOf(const std::u16string& race) {
    QStringList out;
    auto db = Database();
    if (!db) return out;
    CObjectLock lock(db.Get());
    std::list<QString> names;
    CTurnReader(*db).GetRaceShipTypeNames(race, names);
    for (const auto& n : names) out << n;
    return out;
}

// The record is filled under the lock and taken over only after a successful lookup, so a failure
// leaves the candidate as it was. ChooseShipType and ChoosePlanet follow the same pattern.
bool CIncomingsSuggestCore::ChooseRace(const std::u16string& race) {
    auto db = Database();
    if (!db) return false;
    DROP::S_DROPRACE record;
    {
        CObjectLock lock(db.Get());
        if (!CTurnReader(*db).LookupRaceByName(race, record)) return false;
    }
    TakeRace(record);
    return true;
}

// The design and the load of the candidate stay, so the same ship can be compared under another
// race's technologies.
void CIncomingsSuggestCore::TakeRace(const DROP::S_DROPRACE& race) {
    m_Candidate.owner = race;
    for (int i = 0; i < 4; ++i) m_Candidate.group.tech[i] = race.race.tech[i];
}

bool CIncomingsSuggestCore::ChooseShipType(const std::u16string& race, const std::u16string& type) {
    auto db = Database();
    if (!db) return false;
    DROP::S_DROPSHIPTYPE record;
    {
        CObjectLock lock(db.Get());
        const S_STORAGELINK link = db->FindShipType(race, type);
        if (link.IsNone() || !CTurnReader(*db).GetShipType(link, record)) return false;
    }
    TakeShipType(record);
    return true;
}

void CIncomingsSuggestCore::TakeShipType(const DROP::S_DROPSHIPTYPE& record) {
    m_Candidate.shipType = record.shipType;
    m_Candidate.shipTypeLink = record.shipTypeLink;
    m_Candidate.shipTypeName = record.name;
    // These replace technologies taken earlier from a race or a group. The load is cleared as
    // well, since it belonged to the previous design.
    for (int i = 0; i < 4; ++i) m_Candidate.group.tech[i] = record.owner.race.tech[i];
    m_Candidate.group.load = 0;
}

bool CIncomingsSuggestCore::ChoosePlanet(const std::u16string& planet) {
    auto db = Database();
    if (!db) return false;
    DROP::S_DROPPLANET record;
    {
        CObjectLock lock(db.Get());
        const S_STORAGELINK link = db->FindPlanet(planet);
        if (link.IsNone() || !CTurnReader(*db).GetPlanet(link, record)) return false;
    }
    TakePlanet(record);
    return true;
}

void CIncomingsSuggestCore::TakePlanet(const DROP::S_DROPPLANET& planet) {
    // A free production of 87.3 gives 8.73 per turn.
    m_Production = RoundToHundredths(planet.planet.freeProduction * 0.1f);
}

void CIncomingsSuggestCore::TakeGroup(const DROP::S_DROPGROUP& group) {
    // The number of ships belongs to the pane's own input field, so it is saved before the whole
    // group is overwritten and then put back.
    const int32_t ships = m_Candidate.group.ships;
    m_Candidate = group;
    m_Candidate.group.ships = ships;
}

std::u16string CIncomingsSuggestCore::TakeIncomings(const std::vector<S_INCOMINGITEM>& groups) {
    if (groups.empty()) return {};
    // Points into the caller's list, so the chosen group is copied into the member below. The
    // strict comparison keeps the first of equals: masses 5, 9, 9 choose the second group.
    const S_INCOMINGITEM* heaviest = &groups.front();
    for (const auto& g : groups)
        if (g.mass > heaviest->mass) heaviest = &g;
    m_Incoming = *heaviest;
    m_Production = RoundToHundredths(m_Incoming.originPlanet.planet.freeProduction * 0.1f);
    return m_Incoming.originPlanet.name;
}

std::vector<S_INCOMINGITEM> CIncomingsSuggestCore::ReadIncomings(const std::vector<S_STORAGELINK>& links) {
    std::vector<S_INCOMINGITEM> out;
    auto db = Database();
    if (!db) return out;
    CObjectLock lock(db.Get());
    CTurnReader reader(*db);
    // Links that cannot be read are skipped, so the result may be shorter than the list of links,
    // but it keeps their order.
    for (const auto& link : links) {
        S_INCOMINGITEM item;
        if (reader.GetIncoming(link, item)) out.push_back(item);
    }
    return out;
}

bool CIncomingsSuggestCore::SetTurn(int32_t turn) {
    if (turn == m_Key.turn) return true;
    // The key holds the turn in 16 bits; without the range check 65537 would wrap to turn 1.
    if (turn < 0 || turn > 0xFFFE) return false;
    const S_GAMEKEY key(uint16_t(turn), 0, m_Key.raceName);
    // The new key is stored only once its database is found, so a refused turn leaves the pane on
    // the old one.
    if (!m_GameData || !m_GameData->Find(key)) return false;
    m_Key = key;
    return true;
}

bool CIncomingsSuggestCore::SetShips(int32_t ships) {
    if (ships < 1) return false;
    m_Candidate.group.ships = ships;
    return true;
}

// The incoming group's figures and the technologies are given in any case; the design's own
// figures need a mass above zero, and the building figures a production above zero too.
S_SUGGESTFIGURES CIncomingsSuggestCore::Figures() const {
    auto f2 = [](double v) { return QString::asprintf("%.02f", v); };
    S_SUGGESTFIGURES out;
    const S_SHIPTYPERECORD& d = m_Candidate.shipType;
    const double mass = EmptyShipMass(d);
    out.incomingMass = f2(m_Incoming.mass);
    out.incomingSpeed = f2(m_Incoming.speed);
    for (int i = 0; i < 4; ++i) out.tech[i] = f2(m_Candidate.group.tech[i]);
    if (mass > 0) {
        std::array<float, 3> speeds{};
        ComputeGroupSpeeds(d, m_Candidate.group, speeds);
        const double guns = double(d.weapons) * m_Candidate.group.tech[1];
        out.mass = f2(mass);
        out.speed = f2(speeds[1]);
        out.guns = f2(guns);
        out.defence = f2(CalcShipDefence(d, m_Candidate.group));
        // Attack grows faster than the guns do: guns of 4 with armament 10 give 4 * 10 * (1 + 0.1
        // * 2) = 48.
        out.attack = f2(guns * d.armament * (1 + 0.1 * std::sqrt(guns)));
    } else {
        out.mass = out.speed = out.guns = out.defence = out.attack = QStringLiteral("???");
    }
    // Both values are divisors below. Production 25 and mass 10 give 2.50 ships per turn and 0.40
    // turns per ship.
    if (mass > 0 && m_Production > 0) {
        out.perTurn = f2(m_Production / mass);
        out.turnsPerShip = f2(mass / m_Production);
    } else {
        out.perTurn = out.turnsPerShip = QStringLiteral("0.00");
    }
    return out;
}
