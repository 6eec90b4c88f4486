#include "client/turndata/orders/OrderContext.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "client/turndata/FleetFigures.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/OrderHelpers.h"

QString FormatFloat2(double value) {
    if (!std::isfinite(value)) value = 0;
    // The shortest way to the same text as QString::number(value, 'f', 2)
    // (lines give many figures): both round the exact value to two
    // decimals, and differ only where it lies exactly halfway, an odd number
    // of eighths, which Qt rounds away from zero. Those, values that round
    // towards a signed zero and the very large are left to Qt.
    const double magnitude = std::fabs(value);
    const double eighths = magnitude * 8;
    if (magnitude >= 0.01 && magnitude < 1e15 && !(eighths == std::floor(eighths) && std::fmod(eighths, 2) == 1)) {
        char digits[32];
        const std::to_chars_result end =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
        if (end.ec == std::errc()) return QString::fromLatin1(digits, qsizetype(end.ptr - digits));
    }
    return QString::number(value, 'f', 2);
}

COrderContext::COrderContext(CGameDBView& view, S_ORDERSESSION* session)
    : m_View(view), m_Options(view.Options()), m_Session(session) {}

const std::u16string& COrderContext::RaceName() const { return m_View.DB().GetRaceName(); }

S_STORAGELINK COrderContext::FindRace(const std::u16string& name) {
    S_STORAGELINK link;
    m_View.FindRace(name, link);
    return link;
}

S_STORAGELINK COrderContext::FindPlanet(const std::u16string& word) {
    S_STORAGELINK link;
    m_View.FindPlanet(word, link);
    return link;
}

S_STORAGELINK COrderContext::OwnRace() {
    if (!m_Session) return FindRace(RaceName());
    if (!m_Session->ownRaceFound) {
        m_Session->ownRace = FindRace(RaceName());
        m_Session->ownRaceFound = true;
    }
    return m_Session->ownRace;
}

const std::vector<std::pair<S_STORAGELINK, std::u16string>>& COrderContext::Races() {
    const bool read = m_Session ? m_Session->racesRead : !m_Races.empty();
    std::vector<std::pair<S_STORAGELINK, std::u16string>>& races = m_Session ? m_Session->races : m_Races;
    if (read) return races;
    m_View.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& link, S_RACESTATE*) {
        const S_RACESTATE* r = m_View.Newest<RK_RACE>(link);
        races.emplace_back(link, r ? m_View.ReadString(r->name) : std::u16string());
        return true;
    });
    if (m_Session) m_Session->racesRead = true;
    return races;
}

std::u16string COrderContext::RaceNameOf(const S_STORAGELINK& race) {
    if (!m_Session) return m_View.NameOfRace(race);
    auto [it, added] = m_Session->raceNames.try_emplace(race);
    if (added) it->second = m_View.NameOfRace(race);
    return it->second;
}

S_STORAGELINK COrderContext::FindGroup(const S_STORAGELINK& race, int32_t number) {
    S_STORAGELINK link;
    if (race.IsNone()) return link;
    if (!m_Session) {
        m_View.FindGroupOfRace(m_View.NameOfRace(race), number, link);
        return link;
    }
    if (const S_ORDERSESSION::S_CHAININDEX* index = ChainIndex(RaceChain(race, RC_GROUPS)))
        if (const S_STORAGELINK* found = index->numbers.find(number)) link = *found;
    return link;
}

S_STORAGELINK COrderContext::FindFleet(const S_STORAGELINK& race, const std::u16string& name) {
    S_STORAGELINK link;
    const S_STORAGELINK chain = RaceChain(race, RC_FLEETS);
    if (chain.IsNone()) return link;
    if (!m_Session) {
        m_View.FindFleetInChain(chain, name, link);
        return link;
    }
    // The lines of an import name fleets often: the chain is read once.
    if (name == u"-") return link;
    auto known = m_Session->fleetNames.find(chain);
    if (known == m_Session->fleetNames.end()) {
        known = m_Session->fleetNames.emplace(chain, CGameDBNameIndex()).first;
        ForEachInPages<RK_FLEET>(m_View, chain, [&](const S_STORAGELINK& l, const S_FLEETRECORD*) {
            // A name's first fleet in chain order is the one found.
            if (S_STORAGELINK& first = known->second[m_View.NameOfFleet(l)]; first.IsNone()) first = l;
            return true;
        });
    }
    if (const S_STORAGELINK* found = known->second.Find(name)) link = *found;
    return link;
}

S_STORAGELINK COrderContext::FindShipType(const S_STORAGELINK& race, const std::u16string& name) {
    S_STORAGELINK link;
    if (race.IsNone()) return link;
    if (!m_Session) {
        m_View.FindShipTypeOfRace(m_View.NameOfRace(race), name, link);
        return link;
    }
    // Named, not a structured binding: clang does not let the lambda below capture a binding.
    const auto emplaced = m_Session->shipTypes.try_emplace(race);
    auto& names = emplaced.first->second;
    if (emplaced.second)
        m_View.ForEach<RK_SHIPTYPE>(RaceChain(race, RC_SHIPTYPES), [&](const S_STORAGELINK& l, S_SHIPTYPERECORD*) {
            const S_SHIPTYPERECORD* t = m_View.Newest<RK_SHIPTYPE>(l);
            if (t && t->status != DS_DELETED) names[m_View.ReadString(t->name)] = l;
            return true;
        });
    const auto it = names.find(name);
    if (it != names.end()) link = it->second;
    return link;
}

bool COrderContext::MatchesOwnShipType(const S_STORAGELINK& shipType) {
    if (!m_Session) return COrderHelpers(m_View).MatchesOwnShipType(shipType);
    const S_SHIPTYPERECORD* type = Newest<RK_SHIPTYPE>(shipType);
    if (!type) return false;
    const S_SHIPTYPERECORD design = *type;
    const S_STORAGELINK own = FindShipType(OwnRace(), Text(design.name));
    if (own.IsNone()) return true;
    const S_SHIPTYPERECORD* newest = Newest<RK_SHIPTYPE>(own);
    return newest && ShipTypeBlocksEqual(*newest, design);
}

S_STORAGELINK COrderContext::FindDeletedShipType(const S_STORAGELINK& race, const std::u16string& name) const {
    S_STORAGELINK found;
    m_View.ForEach<RK_SHIPTYPE>(RaceChain(race, RC_SHIPTYPES), [&](const S_STORAGELINK& link, S_SHIPTYPERECORD*) {
        const S_SHIPTYPERECORD* t = m_View.Newest<RK_SHIPTYPE>(link);
        if (t && t->status == DS_DELETED && m_View.ReadString(t->name) == name) found = link;
        return true;
    });
    return found;
}

S_STORAGELINK COrderContext::FindScience(const S_STORAGELINK& race, const std::u16string& name) {
    S_STORAGELINK link;
    if (!race.IsNone()) m_View.FindScienceOfRace(RaceNameOf(race), name, link);
    return link;
}

namespace {
S_STORAGELINK& ChainField(S_RACESTATE& r, ERaceChain which) {
    switch (which) {
        case RC_SHIPTYPES:
            return r.shipTypes;
        case RC_SCIENCES:
            return r.sciences;
        case RC_GROUPS:
            return r.groups;
        default:
            return r.fleets;
    }
}
ERecordKind ChainKind(ERaceChain which) {
    switch (which) {
        case RC_SHIPTYPES:
            return RK_SHIPTYPE;
        case RC_SCIENCES:
            return RK_SCIENCE;
        case RC_GROUPS:
            return RK_GROUP;
        default:
            return RK_FLEET;
    }
}
}  // namespace

S_STORAGELINK COrderContext::RaceChain(const S_STORAGELINK& race, ERaceChain which) const {
    const auto lookUp = [&] {
        S_STORAGELINK chain;
        if (S_RACESTATE* r = InChain<RK_RACE>(race)) {
            chain = ChainField(*r, which);
            const S_PAGEHEADER* h = chain.IsNone() ? nullptr : m_View.PageOfEntry(chain);
            if (!h || h->kind != ChainKind(which)) chain = S_STORAGELINK();
        }
        return chain;
    };
    if (!m_Session || race.IsNone()) return lookUp();
    // Lines mostly ask for the chains of the race the line before asked for.
    S_ORDERSESSION::S_LASTRACE& last = m_Session->lastRace;
    if (last.race != race) {
        last.race = race;
        last.chains = m_Session->raceChains[race];
    }
    const uint8_t bit = uint8_t(1u << which);
    if (!(last.chains.known & bit)) {
        last.chains.chain[which] = lookUp();
        last.chains.known |= bit;
        m_Session->raceChains[race] = last.chains;
    }
    return last.chains.chain[which];
}

S_STORAGELINK COrderContext::StartRaceChain(const S_STORAGELINK& race, ERaceChain which) {
    S_STORAGELINK chain = RaceChain(race, which);
    if (!chain.IsNone() || !InChain<RK_RACE>(race)) return chain;
    chain = m_View.NewPage(ChainKind(which), kKeyReport);
    if (chain.IsNone()) return chain;
    S_RACESTATE probe;
    const size_t offset =
        size_t(reinterpret_cast<uint8_t*>(&ChainField(probe, which)) - reinterpret_cast<uint8_t*>(&probe));
    if (!m_View.NoteChainStarted(race, offset)) return {};
    // The link goes into the report's record and into every newer copy, so that
    // a reader of either finds the chain.
    S_STORAGELINK at = race;
    for (int hops = 0; hops < 64 && !at.IsNone(); ++hops) {
        S_RACESTATE* r = m_View.RecordAt<RK_RACE>(at);
        if (!r) break;
        ChainField(*r, which) = chain;
        if (m_Session) {
            S_ORDERSESSION::S_RACECHAINS& known = m_Session->raceChains[at];
            known.chain[which] = chain;
            known.known |= uint8_t(1u << which);
            if (m_Session->lastRace.race == at) m_Session->lastRace.chains = known;
        }
        at = r->newer;
    }
    // A new chain holds nothing a lookup could have missed.
    CountsChanged(race);
    return chain;
}

int32_t COrderContext::MaxGroupNumber(const S_STORAGELINK& groupChain) {
    if (!m_Session) return COrderHelpers(m_View).GetMaxGroupNumber(groupChain);
    const auto it = m_Session->maxGroup.find(groupChain);
    if (it != m_Session->maxGroup.end()) return it->second;
    // The importing race's chain is indexed by one walk with the highest
    // number; another race's (a receiver of gifts) is only walked for it.
    if (groupChain.IsNone()) return -1;
    if (groupChain == RaceChain(OwnRace(), RC_GROUPS) && ChainIndex(groupChain)) return m_Session->maxGroup[groupChain];
    const int32_t highest = COrderHelpers(m_View).GetMaxGroupNumber(groupChain);
    m_Session->maxGroup.emplace(groupChain, highest);
    return highest;
}

S_ORDERSESSION::S_CHAININDEX* COrderContext::ChainIndex(const S_STORAGELINK& groupChain) {
    if (!m_Session || groupChain.IsNone()) return nullptr;
    auto it = m_Session->chains.find(groupChain);
    if (it != m_Session->chains.end()) return &it->second;
    S_ORDERSESSION::S_CHAININDEX& index = m_Session->chains[groupChain];
    // Counted first: the lists are then made once at their size.
    const size_t groups = RecordsInPages<RK_GROUP>(m_View, groupChain);
    index.links.reserve(groups);
    index.numbers.reserve(groups);
    int32_t highest = -1;
    // The fleets' groups are noted first: each fleet's positions then fill
    // one list of the right size, in order.
    std::vector<std::pair<S_STORAGELINK, size_t>> inFleets;
    ForEachInPages<RK_GROUP>(m_View, groupChain, [&](const S_STORAGELINK& link, const S_GROUPTECHSTATE* inChain) {
        const size_t i = index.links.size();
        // Groups mostly follow the one before on its page.
        if (index.byPages &&
            !(i > 0 && link.page == index.links[i - 1].page && link.slot == index.links[i - 1].slot + 1) &&
            !index.NotePage(link, i))
            index.byPages = false;
        index.links.push_back(link);
        // Groups no line changed yet are their own newest copies.
        const S_GROUPTECHSTATE* g = inChain->newer.IsNone() ? inChain : NewestOf<RK_GROUP>(link);
        if (!g) return true;
        highest = std::max(highest, int32_t(g->number));
        index.numbers.add(int32_t(g->number), link);
        if (!g->fleet.IsNone()) inFleets.emplace_back(g->fleet, i);
        return true;
    });
    index.numbers.seal();
    // Each fleet is numbered as first met and its groups counted; the lists
    // are then made at their sizes and filled by number, in one look-up per fleet.
    CLinkTable<uint32_t> numbers;  // fleet -> its number + 1
    std::vector<S_STORAGELINK> fleets;
    std::vector<uint32_t> sizes, numberOf(inFleets.size());
    for (size_t k = 0; k < inFleets.size(); ++k) {
        uint32_t& number = numbers[inFleets[k].first];
        if (!number) {
            fleets.push_back(inFleets[k].first);
            sizes.push_back(0);
            number = uint32_t(fleets.size());
        }
        ++sizes[number - 1];
        numberOf[k] = number - 1;
    }
    // Room for every fleet first: the lists stay where they are while they are filled.
    index.members.reserve(fleets.size());
    std::vector<S_ORDERSESSION::CPositions*> lists(fleets.size());
    for (size_t f = 0; f < fleets.size(); ++f) {
        lists[f] = &index.members[fleets[f]];
        lists[f]->reserve(sizes[f]);
    }
    for (size_t k = 0; k < inFleets.size(); ++k) lists[numberOf[k]]->insert(inFleets[k].second);
    if (!index.byPages) PlaceByTable(groupChain, index);
    m_Session->maxGroup.try_emplace(groupChain, highest);
    return &index;
}

void COrderContext::PlaceByTable(const S_STORAGELINK& groupChain, S_ORDERSESSION::S_CHAININDEX& index) {
    index.byPages = false;
    index.pageStarts.clear();
    m_Session->positions.reserve(m_Session->positions.size() + index.links.size());
    for (size_t i = 0; i < index.links.size(); ++i) m_Session->positions[index.links[i]] = {groupChain, i};
}

void COrderContext::GroupAdded(const S_STORAGELINK& chain, const S_STORAGELINK& group, const S_GROUPTECHSTATE& r) {
    if (!m_Session) return;
    // An added group is the last of its chain, as a walk of the chain reads it.
    if (auto it = m_Session->groupMasses.find(chain); it != m_Session->groupMasses.end()) {
        S_GROUPMASS m;
        if (COrderHelpers(m_View).GroupMass(group, r, m)) it->second.push_back(m);
        m_Session->massChains[group].chain = chain;
    }
    if (auto it = m_Session->maxGroup.find(chain); it != m_Session->maxGroup.end())
        it->second = std::max(it->second, int32_t(r.number));
    auto it = m_Session->chains.find(chain);
    if (it == m_Session->chains.end()) return;
    S_ORDERSESSION::S_CHAININDEX& index = it->second;
    const size_t at = index.links.size();
    index.links.push_back(group);
    // The group is the last of its chain: it wins its number.
    index.numbers.set(int32_t(r.number), group);
    if (!index.byPages)
        m_Session->positions[group] = {chain, at};
    else if (!index.NotePage(group, at))
        PlaceByTable(chain, index);
    if (!r.fleet.IsNone()) index.members[r.fleet].insert(at);
}

void COrderContext::GroupMassChanged(const S_STORAGELINK& group) {
    if (!m_Session || m_Session->groupMasses.empty()) return;
    if (const S_ORDERSESSION::S_PLACE* where = m_Session->massChains.find(group))
        m_Session->groupMasses.erase(where->chain);
}

bool COrderContext::ShiftGroupMasses(const S_STORAGELINK& groupChain, bool toWar) {
    COrderHelpers helpers(m_View);
    if (!m_Session) return helpers.ShiftGroupMasses(groupChain, toWar);
    auto [it, added] = m_Session->groupMasses.try_emplace(groupChain);
    if (added) {
        helpers.GroupMasses(groupChain, it->second);
        m_Session->massChains.reserve(m_Session->massChains.size() + it->second.size());
        for (const S_GROUPMASS& m : it->second) m_Session->massChains[m.group].chain = groupChain;
    }
    if (helpers.ShiftMasses(it->second, toWar, m_Session->planetCopies)) return true;
    // A planet without its copy is looked up again by the next change, as for a line on its own.
    m_Session->groupMasses.erase(it);
    return false;
}

void COrderContext::FleetChanged(const S_STORAGELINK& group, const S_STORAGELINK& before, const S_STORAGELINK& after) {
    if (!m_Session) return;
    S_ORDERSESSION::S_CHAININDEX* index = nullptr;
    size_t at = 0;
    for (auto& [chain, chainIndex] : m_Session->chains) {
        if (!chainIndex.byPages) continue;
        const size_t* start = chainIndex.pageStarts.find(S_STORAGELINK(group.page, 0));
        if (!start) continue;
        at = *start + group.slot;
        if (at < chainIndex.links.size() && chainIndex.links[at] == group) index = &chainIndex;
        break;
    }
    if (!index) {
        const S_ORDERSESSION::S_PLACE* where = m_Session->positions.find(group);
        if (!where) return;
        index = &m_Session->chains[where->chain];
        at = where->at;
    }
    if (!before.IsNone()) index->members[before].erase(at);
    if (!after.IsNone()) index->members[after].insert(at);
}

std::vector<S_STORAGELINK> COrderContext::FleetGroups(const S_STORAGELINK& fleet, const S_STORAGELINK& groupChain) {
    std::vector<S_STORAGELINK> groups;
    ForEachFleetGroup(fleet, groupChain, [&](const S_STORAGELINK& l, const S_GROUPTECHSTATE&) {
        groups.push_back(l);
        return true;
    });
    return groups;
}

std::vector<S_STORAGELINK> COrderContext::GroupsLinkedToFleet(const S_STORAGELINK& fleet,
                                                              const S_STORAGELINK& groupChain) {
    std::vector<S_STORAGELINK> groups;
    if (S_ORDERSESSION::S_CHAININDEX* index = ChainIndex(groupChain)) {
        if (const S_ORDERSESSION::CPositions* positions = index->members.find(fleet))
            for (size_t at : *positions)
                if (const S_GROUPTECHSTATE* g = NewestOf<RK_GROUP>(index->links[at]); g && g->fleet == fleet)
                    groups.push_back(index->links[at]);
        return groups;
    }
    std::vector<S_STORAGELINK> links;
    m_View.CollectLinks(groupChain, links);
    for (const S_STORAGELINK& link : links)
        if (const S_GROUPTECHSTATE* g = m_View.Newest<RK_GROUP>(link); g && g->fleet == fleet) groups.push_back(link);
    return groups;
}

void COrderContext::FleetAdded(const S_STORAGELINK& chain, const S_STORAGELINK& fleet, const S_FLEETRECORD& r) {
    if (!m_Session) return;
    const auto it = m_Session->fleetNames.find(chain);
    if (it == m_Session->fleetNames.end()) return;
    if (S_STORAGELINK& first = it->second[m_View.ReadString(r.name)]; first.IsNone()) first = fleet;
}

void COrderContext::RecomputeFleet(const S_STORAGELINK& fleet, const S_STORAGELINK& groupChain) {
    if (fleet.IsNone()) return;
    if (!m_Session) {
        COrderHelpers(m_View).ComputeFleetSpeeds(fleet, groupChain, true);
        return;
    }
    // Taking the copy may grow the file: the groups are read after it.
    const S_STORAGELINK copy = CopyLink(RK_FLEET, fleet);
    if (!m_View.RecordAt<RK_FLEET>(copy)) return;
    // A fleet's place is that of its first group, and stays where it was when
    // the fleet has none left: a fleet emptied by a later line keeps the
    // place of this one's figures, so the place is written now.
    ForEachFleetGroup(fleet, groupChain, [&](const S_STORAGELINK&, const S_GROUPTECHSTATE& g) {
        S_FLEETRECORD* f = m_View.RecordAt<RK_FLEET>(copy);
        f->x = g.x;
        f->y = g.y;
        f->origin = g.origin;
        f->destination = g.destination;
        return false;
    });
    m_Session->staleFleets[fleet] = {groupChain, copy};
}

S_STORAGELINK COrderContext::CopyLink(ERecordKind kind, const S_STORAGELINK& link) {
    if (!m_Session) return m_View.WritableCopyLink(kind, link);
    if (const S_STORAGELINK* known = m_Session->copies.find(link)) return *known;
    const S_STORAGELINK copy = m_View.WritableCopyLink(kind, link);
    if (!copy.IsNone()) m_Session->copies[link] = copy;
    return copy;
}

void COrderContext::FigureFleet(const S_STORAGELINK& fleet, const S_ORDERSESSION::S_STALEFLEET& stale) {
    static const S_SHIPTYPERECORD noType{};
    std::vector<S_FLEETMEMBER> members;
    ForEachFleetGroup(fleet, stale.groupChain, [&](const S_STORAGELINK&, const S_GROUPTECHSTATE& g) {
        const S_SHIPTYPERECORD* t = NewestOf<RK_SHIPTYPE>(g.shipType);
        members.push_back({&g, t ? t : &noType});
        return true;
    });
    S_FLEETRECORD figures{};
    ComputeFleetFigures(figures, members, HasOption(GO_FLEETTRANSPORTING));
    WriteFleetFigures(m_View.RecordAt<RK_FLEET>(stale.copy), figures);
}

void COrderContext::SettleFleet(const S_STORAGELINK& fleet) const {
    if (!m_Session || m_Session->staleFleets.empty()) return;
    const auto it = m_Session->staleFleets.find(fleet);
    if (it == m_Session->staleFleets.end()) return;
    const S_ORDERSESSION::S_STALEFLEET stale = it->second;
    m_Session->staleFleets.erase(it);
    // Reading a fleet settles what is owed to it: the index the groups are
    // found by is the import's, not this reader's.
    const_cast<COrderContext*>(this)->FigureFleet(fleet, stale);
}

void COrderContext::SettleFleets() {
    if (!m_Session) return;
    for (const auto& [fleet, stale] : m_Session->staleFleets) FigureFleet(fleet, stale);
    m_Session->staleFleets.clear();
}

float COrderContext::MapSize() const {
    const S_STORAGELINK entry = m_View.FindDirEntry(kKeyReport, RK_HEADER);
    const S_GAMEDBHEADER* h = m_View.RecordAt<RK_HEADER>(S_STORAGELINK(m_View.EntryPage(entry), 0));
    return h ? h->mapSize : 0.0f;
}

float COrderContext::DistanceSquared(float x1, float y1, float x2, float y2) const {
    const float dx = x2 - x1, dy = y2 - y1;
    // With this option the map does not wrap round.
    if (HasOption(GO_ORIGINPOSITIONS)) return float(double(dx) * dx + double(dy) * dy);
    return WrappedDistanceSquared(dx, dy, MapSize());
}

float COrderContext::Distance(float x1, float y1, float x2, float y2) const {
    return float(std::sqrt(double(DistanceSquared(x1, y1, x2, y2))));
}

bool COrderContext::WithinDriveRange(const S_STORAGELINK& race, const S_STORAGELINK& planet, float& reach) {
    const S_RACESTATE* r = Newest<RK_RACE>(race);
    reach = r ? 40.0f * r->tech[0] : 0.0f;
    const S_PLANETSTATE* p = Newest<RK_PLANET>(planet);
    if (!p) return false;
    if (p->state == 2 && p->owner == race) return true;
    // Each planet keeps its distance to the race's nearest planet (the map's
    // size when the race has none), so no line walks the planets.
    const float mapSize = MapSize();
    if (r && r->planets == 0 && mapSize > 0 && p->nearestDistance >= mapSize) return false;
    const float nearest = mapSize > 0 ? std::min(p->nearestDistance, mapSize / 2) : p->nearestDistance;
    return double(reach) >= double(nearest);
}

bool COrderContext::IsHeroType(const S_STORAGELINK& race, const S_STORAGELINK& shipType) const {
    if (shipType.IsNone()) return false;
    bool hero = false;
    m_View.ForEachOfKind<RK_HERO>(kKeyReport, [&](const S_STORAGELINK&, S_HERORECORD* h) {
        // An artefact is carried, not flown: it keeps to the drive's reach.
        hero = h->race == race && h->shipType == shipType && h->kind != 2;
        return !hero;
    });
    return hero;
}

float COrderContext::ShipMass(const S_GROUPTECHSTATE& g) const {
    const S_SHIPTYPERECORD* t = Newest<RK_SHIPTYPE>(g.shipType);
    return CalcShipMass(t ? *t : S_SHIPTYPERECORD(), g);
}

float COrderContext::ShipSpeed(const S_GROUPTECHSTATE& g) const {
    const S_SHIPTYPERECORD* t = Newest<RK_SHIPTYPE>(g.shipType);
    return t ? CalcShipSpeed(*t, g) : 0.0f;
}

void COrderContext::AddOwnMass(const S_STORAGELINK& planet, float mass) {
    if (mass != 0) Change<RK_PLANET>(planet, [&](S_PLANETSTATE& p) { p.ownMass += mass; });
}

bool COrderContext::GrowPlanet(const S_STORAGELINK& planet, const S_STORAGELINK& race, bool addToRace) {
    const S_PLANETSTATE* now = Newest<RK_PLANET>(planet);
    if (!now) return false;
    S_PLANETSTATE grown = *now;
    std::array<float, 3> gain{0, 0, 0};
    // Computed on a copy first: a planet that does not grow gets no newer copy.
    if (!ComputePlanetGrowth(m_Options, grown, gain)) return false;
    Change<RK_PLANET>(planet, [&](S_PLANETSTATE& w) {
        w.colonists = grown.colonists;
        w.population = grown.population;
        w.capital = grown.capital;
        w.industry = grown.industry;
        w.freeProduction = grown.freeProduction;
    });
    if (addToRace)
        Change<RK_RACE>(race, [&](S_RACESTATE& r) {
            r.population += gain[0];
            r.industry += gain[1];
        });
    return true;
}

void COrderContext::DropRaceCaches(const S_STORAGELINK& race) {
    if (m_Session) m_Session->shipTypes.erase(race);
    for (auto& [name, entry] : m_View.DB().m_Races)
        if (entry && entry->m_Link == race) entry->MarkStale();
}

void COrderContext::CountsChanged(const S_STORAGELINK& race) {
    if (!m_Session) DropRaceCaches(race);
}

void COrderContext::NoteGroupAdded(const S_STORAGELINK& race, int32_t number, const S_STORAGELINK& group) {
    if (!m_Session) return DropRaceCaches(race);
    // The group is the last of its chain: it wins its number, as a refill would make it.
    for (auto& [name, entry] : m_View.DB().m_Races)
        if (entry && entry->m_Link == race && !entry->m_GroupNumbersStale) entry->m_GroupNumbers.set(number, group);
}

void COrderContext::NoteShipTypeAdded(const S_STORAGELINK& race, const std::u16string& name,
                                      const S_STORAGELINK& type) {
    if (!m_Session) return DropRaceCaches(race);
    if (const auto known = m_Session->shipTypes.find(race); known != m_Session->shipTypes.end())
        known->second[name] = type;
    for (auto& [raceName, entry] : m_View.DB().m_Races)
        if (entry && entry->m_Link == race && !entry->m_ShipTypesStale) entry->m_ShipTypes[name].link = type;
}

void COrderContext::NoteScienceAdded(const S_STORAGELINK& race, const std::u16string& name,
                                     const S_STORAGELINK& science) {
    if (!m_Session) return DropRaceCaches(race);
    for (auto& [raceName, entry] : m_View.DB().m_Races)
        if (entry && entry->m_Link == race && !entry->m_SciencesStale) entry->m_Sciences[name].link = science;
}

void COrderContext::DropPlanetNames() {
    m_View.DB().m_PlanetNames.clear();
    m_View.DB().m_PlanetNamesStale = true;
}

void COrderContext::BeforeRename() {
    if (m_Session && m_Session->planetNamesRead) return;
    DropPlanetNames();
    if (!m_Session) return;
    const size_t planets = RecordsInPages<RK_PLANET>(m_View, m_View.FindDirEntry(kKeyReport, RK_PLANET));
    m_Session->planetNames.reserve(planets);
    m_Session->planetsNamed.reserve(planets);
    m_Session->planetAt.reserve(planets);
    m_View.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& l, S_PLANETSTATE*) {
        const size_t at = m_Session->planetNames.size();
        m_Session->planetNames.emplace_back(l, m_View.NameOfPlanet(l));
        m_Session->planetsNamed[m_Session->planetNames.back().second].push_back(at);
        m_Session->planetAt[l] = at;
        return true;
    });
    m_Session->planetNamesRead = true;
}

void COrderContext::AfterRename(const S_STORAGELINK& planet) {
    if (!m_Session || !m_Session->planetNamesRead) return DropPlanetNames();
    const std::u16string now = m_View.NameOfPlanet(planet);
    // The names whose planets changed: the new one and the one it replaced.
    std::u16string touched[2] = {now, {}};
    if (const size_t* found = m_Session->planetAt.find(planet)) {
        const size_t at = *found;
        std::u16string& name = m_Session->planetNames[at].second;
        if (name != now) {
            std::vector<size_t>& before = m_Session->planetsNamed[name];
            before.erase(std::lower_bound(before.begin(), before.end(), at));
            std::vector<size_t>& after = m_Session->planetsNamed[now];
            after.insert(std::lower_bound(after.begin(), after.end(), at), at);
            touched[1] = name;
            name = now;
        }
    }
    CGameDB& db = m_View.DB();
    if (db.m_PlanetNamesStale) return;  // read anew, renames included, at the next lookup
    for (const std::u16string& name : touched) {
        if (name.empty()) continue;  // a planet without a name (or no name replaced) is not in the cache
        // The last planet in chain order that bears the name.
        const auto named = m_Session->planetsNamed.find(name);
        const S_STORAGELINK last = named == m_Session->planetsNamed.end() || named->second.empty()
                                       ? S_STORAGELINK()
                                       : m_Session->planetNames[named->second.back()].first;
        // A name no planet bears any more finds nothing, as if it were not there.
        if (!last.IsNone() || db.m_PlanetNames.Find(name)) db.m_PlanetNames[name] = last;
    }
}

void COrderContext::DropRaceAreas() {
    m_View.DB().m_RaceAreas.clear();
    m_View.DB().m_RaceAreasStale = true;
}

QString COrderContext::GroupWord(const S_STORAGELINK& group, int32_t number, int32_t highest) const {
    const S_GROUPTECHSTATE* report = InChain<RK_GROUP>(group);
    if (HasOption(OO_MAXINORDERS) && number == highest && report && report->state == GS_CREATEDBYORDER)
        return QStringLiteral("max");
    return QString::number(number);
}

QString COrderContext::ReportName(const S_STORAGELINK& planet) const {
    const S_PLANETSTATE* p = InChain<RK_PLANET>(planet);
    return p ? QText(p->name) : QString();
}

int32_t COrderContext::PlanetNumber(const S_STORAGELINK& planet) const {
    const S_PLANETSTATE* p = Newest<RK_PLANET>(planet);
    return p ? p->number : 0;
}

bool COrderContext::PlanetRenamed(const S_STORAGELINK& planet) const {
    const S_PLANETSTATE* p = Newest<RK_PLANET>(planet);
    if (!p) return false;
    const S_PLANETSTATE* report = InChain<RK_PLANET>(planet);
    // A copy that still links the report's name bears it.
    if (report && p->name == report->name) return false;
    return Text(p->name) != (report ? Text(report->name) : std::u16string());
}

QString COrderContext::PlanetWord(const S_STORAGELINK& planet, bool forSend) const {
    const QString name = ReportName(planet);
    const auto byNumber = [&] { return QStringLiteral("#") + QString::number(PlanetNumber(planet)); };
    // A planet without a name in the report can only be named by its number.
    if (name.isEmpty()) return byNumber();
    if (HasOption(GO_HASHNUMBERSARENAMES)) return name;
    if (HasOption(OO_PLANETSBYNUMBER) || PlanetRenamed(planet)) return byNumber();
    if (forSend) {
        const S_PLANETSTATE* p = Newest<RK_PLANET>(planet);
        auto* self = const_cast<COrderContext*>(this);
        if (!p || p->state != 2 || p->owner == self->OwnRace() || p->dataOrigin == 1) return byNumber();
    }
    return name;
}
