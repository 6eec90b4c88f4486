/*
 * Answers questions about one player's state, keeps that player's totals, roles and karma current,
 * and converts the player to and from two outer forms: the binary database record and a text key
 * map. Whatever depends on other races or planets goes through the parent link to the game, so a
 * race without a game mostly falls back to neutral results such as zero, false or the unchanged
 * input. Write and Read must agree field by field, and Read ends by linking the race, its groups
 * and its fleets to the game. ReadInformation can also change other races, because hatred is kept
 * mutual.
 */
#include "server/kernel/Race.h"

#include <algorithm>
#include <cmath>

#include "server/kernel/Game.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/KernelTables.h"
#include "server/kernel/KernelText.h"
#include "server/kernel/SecureFile.h"

namespace VORLAX_KERNEL {

Race::Race() = default;

// A new race votes for itself: voteFor and number both take the parameter, so the order in which
// the members are declared does not matter.
Race::Race(Game* game, int32_t number, std::string name, std::string password, std::string address,
           const std::string& /*spareText*/, std::string idText, int32_t descriptionId)
    : name(std::move(name)),
      password(std::move(password)),
      address(std::move(address)),
      idText(std::move(idText)),
      descriptionId(descriptionId),
      voteFor(number),
      number(number) {
    SetParent(game);
}

// ---- element access ----

ShipType* Race::GetShipType(int i) {
    // The pointer leads into the vector, so it stays valid only until the vector reallocates or
    // the element moves.
    return i >= 0 && i < static_cast<int>(shipTypes.size()) ? &shipTypes[i] : nullptr;
}
const ShipType* Race::GetShipType(int i) const {
    return i >= 0 && i < static_cast<int>(shipTypes.size()) ? &shipTypes[i] : nullptr;
}
Science* Race::GetScience(int i) { return i >= 0 && i < static_cast<int>(sciences.size()) ? &sciences[i] : nullptr; }
Group* Race::GetGroup(int i) { return i >= 0 && i < static_cast<int>(groups.size()) ? &groups[i] : nullptr; }
const Group* Race::GetGroup(int i) const {
    return i >= 0 && i < static_cast<int>(groups.size()) ? &groups[i] : nullptr;
}
Fleet* Race::GetFleet(int i) { return i >= 0 && i < static_cast<int>(fleets.size()) ? &fleets[i] : nullptr; }

namespace {
// The index of the first element whose HasName accepts the text, -1 when none.
template <class Elements>
int IndexByName(const Elements& elements, const std::string& text) {
    const auto it = std::find_if(elements.begin(), elements.end(), [&](const auto& e) { return e.HasName(text); });
    return it == elements.end() ? -1 : static_cast<int>(it - elements.begin());
}
}  // namespace

int Race::FindShipType(const std::string& text) const { return IndexByName(shipTypes, text); }

int Race::FindScience(const std::string& text) const { return IndexByName(sciences, text); }

// Compares the whole name exactly, unlike the ship type and science searches, which leave the
// match to the element's HasName.
int Race::FindFleet(const std::string& text) const {
    for (size_t i = 0; i < fleets.size(); ++i)
        if (fleets[i].name == text) return static_cast<int>(i);
    return -1;
}

// Keeps the rule that a group's number is its index, replacing whatever number the copied group
// carried. The returned reference is good only until groups grows again.
Group& Race::AddGroup(const Group& group) {
    groups.push_back(group);
    Group& added = groups.back();
    added.number = static_cast<int32_t>(groups.size() - 1);
    return added;
}

// Gains and losses are kept apart, so punishScore is zero or negative: adding 3 and then -2 leaves
// winScore 3 and punishScore -2, not a net 1.
void Race::AddScore(double x) {
    if (x > 0)
        winScore += x;
    else
        punishScore += x;
}

// A launched group still counts at the planet it leaves. A group in another state or without ships
// adds -1, so callers must expect -1 in the set next to real planet numbers.
void Race::CollectPresencePlanets(std::set<int32_t>& planets) const {
    for (const Group& g : groups) {
        if (g.state == In_Orbit && g.ships > 0)
            planets.insert(g.destination);
        else if (g.state == Launched && g.ships > 0)
            planets.insert(g.origin);
        else
            planets.insert(-1);
    }
}

Race* Race::OtherRace(int n) const {
    Game* game = GetParent();
    return game ? game->RaceAt(n) : nullptr;
}

const Planet* Race::PlanetAt(int n) const {
    const Game* game = GetParent();
    return game ? game->PlanetAt(n) : nullptr;
}

// Rebuilds both totals from ownedPlanets instead of adjusting them, so repeated calls do no harm.
// Numbers without a planet are skipped, and without a game both totals end at zero.
void Race::RecalculateTotals() {
    totalPopulation = 0;
    totalIndustry = 0;
    for (int32_t n : ownedPlanets)
        if (const Planet* p = PlanetAt(n)) {
            totalPopulation += p->population;
            totalIndustry += p->industry;
        }
}

// Groups and fleets carry their own parent link, so each must be set along with the race's.
void Race::AttachToGame(Game* game) {
    SetParent(game);
    for (Group& g : groups) g.SetParent(game);
    for (Fleet& f : fleets) f.SetParent(game);
}

// ---- geometry and visibility ----

double Race::WrapCoordinate(double c) const {
    // Wraps by one map size at most, so the input must lie less than one size outside the map.
    // There is no null test here: callers check the game first.
    double size = GetParent()->Size;
    if (c < 0)
        c += size;
    else if (c > size)
        c -= size;
    return c;
}

// In a super blind game the race sees its origin at the centre of the map. With Size 200 and
// origin.x 30, the real x 10 becomes 100 + (10 - 30) = 80, and 180 becomes 250, which wraps to 50.
// Other games keep the coordinate.
double Race::ToRelativeX(double c) const {
    const Game* g = GetParent();
    return g && g->IsSuperBlind() ? WrapCoordinate(g->Size / 2 + (c - origin.x)) : c;
}

double Race::ToRelativeY(double c) const {
    const Game* g = GetParent();
    return g && g->IsSuperBlind() ? WrapCoordinate(g->Size / 2 + (c - origin.y)) : c;
}

// Inverse of ToRelativeX: with Size 200 and origin.x 30, 80 gives 80 + 30 - 100 = 10, and 50 gives
// -20, which wraps to 180.
double Race::FromRelativeX(double c) const {
    const Game* g = GetParent();
    return g && g->IsSuperBlind() ? WrapCoordinate(c + origin.x - g->Size / 2) : c;
}

double Race::FromRelativeY(double c) const {
    const Game* g = GetParent();
    return g && g->IsSuperBlind() ? WrapCoordinate(c + origin.y - g->Size / 2) : c;
}

int Race::GetVisiblePlanetNumber(int n) const {
    const Game* g = GetParent();
    if (!g || !g->IsSuperBlind()) return n;
    int count = g->GetPlanetCount();
    if (count <= 0) return n;
    // Numbers count from the home planet, which becomes 0. With 10 planets and home 7, planet 2
    // gives -5 % 10 = -5, because the remainder keeps the sign, and adding the count makes it 5.
    int v = (n - homePlanet) % count;
    return v < 0 ? v + count : v;
}

// The real name appears only for a planet the race sees. The planet is looked up first because
// SeesPlanet answers true for any number once the game is completed.
std::string Race::GetPlanetName(int n) const {
    const Planet* p = PlanetAt(n);
    if (p && SeesPlanet(n)) return p->name;
    return p ? p->GetNumberTextFor(*this) : PlanetNumberText(GetVisiblePlanetNumber(n));
}

bool Race::SeesPlanet(int i) const {
    const Game* g = GetParent();
    if (!g) return false;
    if (g->IsCompleted()) return true;
    const Planet* p = g->PlanetAt(i);
    // visibleTo is indexed by race number, so a race beyond its end sees nothing.
    if (!p || number < 0 || number >= static_cast<int>(p->visibleTo.size())) return false;
    return p->visibleTo[number] != 0;
}

bool Race::SeesPlanetNamed(const std::string& text) const {
    const Game* g = GetParent();
    if (!g) return false;
    int n = g->FindPlanetNumber(text, *this);
    // The -1 test is needed because in a completed game SeesPlanet would accept even -1, and an
    // unknown name would count as seen.
    return n != -1 && SeesPlanet(n);
}

double Race::DistanceToNearestPlanet(const PointT<double>& point) const {
    const Game* g = GetParent();
    if (!g) return 0.0;
    // Half the map size is the starting value and so the upper limit: it is also the answer for a
    // race without planets.
    double best = g->Size / 2;
    for (int32_t n : ownedPlanets)
        if (const Planet* p = g->PlanetAt(n)) best = std::min(best, g->GetDistance(point, *p));
    return best;
}

// An own planet is always in range, and a race without planets reaches nothing else. Otherwise one
// owned planet within 40 times the drive level is enough: drive 2.5 reaches 100. The caller's
// distance matters only when no owned planet is near enough.
bool Race::IsWithinDriveRange(int planet, double distance) const {
    const Game* g = GetParent();
    const Planet* target = g ? g->PlanetAt(planet) : nullptr;
    if (!target) return false;
    if (target->owner == number) return true;
    if (ownedPlanets.empty()) return false;
    double reach = 40.0 * drive;
    for (int32_t n : ownedPlanets)
        if (const Planet* p = g->PlanetAt(n))
            if (reach >= g->GetDistance(*p, *target)) return true;
    return reach >= distance;
}

// Two names are refused only as a whole, while "Research" is refused anywhere in the text. The
// comparison is case-sensitive.
bool Race::IsNotReservedName(const std::string& text) {
    return text != CapitalName && text != MaterialsName && text.find("Research") == std::string::npos;
}

// ---- votes, roles, karma ----

void Race::CountVotes() {
    const Game* g = GetParent();
    votes = g ? g->CountVotesFor(number) : 0.0;
}

void Race::SetRoleEmperor(int winner) { role = isOut ? "Lost in time" : (number == winner ? "Emperor" : "Barbarian"); }

void Race::SetRoleBarbarian() { role = isOut ? "Lost in time" : "Barbarian"; }

// "Majority" takes both a vote for the president and a nonzero entry for this race in the
// president's own relations. The president's view counts here, not this race's relation to the
// president. A race that is out keeps "Lost in time" whatever it voted.
void Race::SetRolePresident(int president) {
    if (isOut) {
        role = "Lost in time";
    } else if (number == president) {
        role = "President";
    } else {
        const Race* p = OtherRace(president);
        bool atPeace = p && number >= 0 && number < static_cast<int>(p->relations.size()) && p->relations[number] != 0;
        role = voteFor == president && atPeace ? "Majority" : "Opposition";
    }
}

// Refreshes the totals and the votes as a side effect, then tests population, not votes: 2500
// meets a threshold of 2.5. The race must also vote for itself and still be in the game.
bool Race::IsCandidate(double threshold) {
    RecalculateTotals();
    CountVotes();
    return totalPopulation / 1000.0 >= threshold && voteFor == number && !isOut;
}

void Race::IncrementKarma(const std::string& roleName) {
    if (roleMode != roleName) return;
    const Game* g = GetParent();
    Race* v = OtherRace(voteFor);
    int k = karma;
    // A mutual voter with lower positive karma is pulled up by a tenth of the gap, computed from
    // the karma before this race's own step. With 25 against 5 the partner gets 5 + 20 / 10 = 7
    // and this race 26. Integer division makes a gap below 10 add nothing.
    if (g && v && g->AreMutualVoters(number, voteFor) && k > 0 && v->karma > 0 && v->karma < k)
        v->karma = v->karma + (k - v->karma) / 10;
    karma = k + 1;
}

void Race::DecrementKarma(const std::string& roleName) {
    if (roleMode != roleName) return;
    const Game* g = GetParent();
    Race* v = OtherRace(voteFor);
    int k = karma;
    // Mirror case for negative karma: with -25 against -5 the partner drops to -5 + (-20) / 10 =
    // -7, and this race goes to -26.
    if (g && v && g->AreMutualVoters(number, voteFor) && k < 0 && v->karma < 0 && k < v->karma)
        v->karma = v->karma + (k - v->karma) / 10;
    karma = k - 1;
}

void Race::IncrementExperience(const std::string& roleName) {
    if (roleMode == roleName) ++experience;
}

void Race::NormalizeKarma(const std::string& roleName) {
    if (roleMode != roleName || karma == 0) return;
    // Karma moves toward zero by 1, or by 10 for a race without planets. The limit by its absolute
    // value stops it from crossing zero: -4 with step 10 moves by 4 and ends at 0.
    int step = std::min(ownedPlanets.empty() ? 10 : 1, std::abs(karma));
    karma += karma > 0 ? -step : step;
}

// ---- game database record ----

void Race::Write(GameDbWriter& out, const Game& game) const {
    WriteTech(out);
    WritePoint(out);
    out.WriteBool(isOut);
    out.WriteString(name);
    out.WriteString(password);
    out.WriteString(address);
    out.WriteString(idText);
    out.WriteString(pack);
    out.WriteString(codepage);
    out.WriteInt32(descriptionFlag);
    out.WriteInt32(descriptionId);
    out.WriteInt32(voteFor);
    out.WriteInt32(number);
    out.WriteInt32(ordersThisTurn);
    out.WriteInt32(privateMessagesThisTurn);
    out.WriteInt32(wallMessagesThisTurn);
    out.WriteInt32(hypercastsThisTurn);
    out.WriteInt32(spareCounter);
    out.WriteInt32(queryReportsThisTurn);
    // Fills the reserved slot that Read skips; dropping it would shift every later field.
    out.WriteInt32(0);
    out.WriteDouble(votes);
    out.WriteDouble(totalPopulation);
    out.WriteDouble(totalIndustry);
    out.WriteBool(favoured);
    out.WriteInt32(flameLimit);
    out.WriteIntSet(trust);
    out.WriteInt64(ordersTime);
    out.WriteIntSet(hatred);
    out.WriteIntSet(captainOf);
    out.WriteInt32(punishment);
    out.WriteBool(ready);
    out.WriteBool(isBot);
    out.WriteInt32(lastReportTurn);
    out.WriteInt32(aiConfig);
    origin.WritePoint(out);
    out.WriteInt32(homePlanet);
    out.WriteInt32(sleepTime);
    out.WriteIntSet(ownedPlanets);
    const int raceCount = game.GetRaceCount();
    // Exactly one entry per race of the game is written, padded with 0 when the vector is shorter,
    // since Read takes its count from the game and not from the record.
    for (int i = 0; i < raceCount; ++i) out.WriteInt32(i < static_cast<int>(relations.size()) ? relations[i] : 0);
    out.WriteIntSet(bombedPlanets);
    out.WriteIntSet(battlesRound1);
    out.WriteIntSet(battlesRound2);
    out.WriteIntList(spareList);
    out.WriteCount(shipTypes.size());
    for (const ShipType& t : shipTypes) t.Write(out, game);
    out.WriteCount(sciences.size());
    for (const Science& s : sciences) s.Write(out);
    out.WriteCount(groups.size());
    for (const Group& g : groups) g.Write(out, game);
    out.WriteCount(fleets.size());
    for (const Fleet& f : fleets) f.Write(out, game);
    if (game.IsFormatAtLeast(23)) {
        out.WriteInt32(quitTurn);
        out.WriteDouble(winScore);
        out.WriteDouble(punishScore);
    }
    if (game.IsFormatAtLeast(25)) out.WriteInt32(team);
    if (game.IsFormatAtLeast(28))
        for (int i = 0; i < raceCount; ++i)
            out.WriteInt32(i < static_cast<int>(previousRelations.size()) ? previousRelations[i] : 0);
    if (game.IsFormatAtLeast(31)) {
        out.WriteInt32(karma);
        out.WriteInt32(experience);
        out.WriteString(roleMode);
    }
}

void Race::Read(GameDbReader& in, Game& game) {
    ReadTech(in);
    ReadPoint(in);
    isOut = in.ReadBool();
    name = in.ReadString();
    password = in.ReadString();
    address = in.ReadString();
    idText = in.ReadString();
    pack = in.ReadString();
    codepage = in.ReadString();
    descriptionFlag = in.ReadInt32();
    descriptionId = in.ReadInt32();
    voteFor = in.ReadInt32();
    number = in.ReadInt32();
    ordersThisTurn = in.ReadInt32();
    privateMessagesThisTurn = in.ReadInt32();
    wallMessagesThisTurn = in.ReadInt32();
    hypercastsThisTurn = in.ReadInt32();
    spareCounter = in.ReadInt32();
    queryReportsThisTurn = in.ReadInt32();
    in.ReadInt32();  // reserved
    votes = in.ReadDouble();
    totalPopulation = in.ReadDouble();
    totalIndustry = in.ReadDouble();
    favoured = in.ReadBool();
    flameLimit = in.ReadInt32();
    trust = in.ReadIntSet();
    ordersTime = in.ReadInt64();
    hatred = in.ReadIntSet();
    captainOf = in.ReadIntSet();
    punishment = in.ReadInt32();
    ready = in.ReadBool();
    isBot = in.ReadBool();
    lastReportTurn = in.ReadInt32();
    aiConfig = in.ReadInt32();
    origin.ReadPoint(in);
    homePlanet = in.ReadInt32();
    sleepTime = in.ReadInt32();
    ownedPlanets = in.ReadIntSet();
    // The game's race count must already be set when a race is read, as it decides how many
    // relation entries are taken from the stream.
    const int raceCount = game.GetRaceCount();
    relations.assign(raceCount, 0);
    // Not part of the record; only sized here so that it has an entry for each race.
    engagedBy.assign(raceCount, 0);
    for (int i = 0; i < raceCount; ++i) relations[i] = in.ReadInt32();
    bombedPlanets = in.ReadIntSet();
    battlesRound1 = in.ReadIntSet();
    battlesRound2 = in.ReadIntSet();
    spareList = in.ReadIntList();
    // Minimum record sizes bound the counts a damaged file can announce.
    in.ReadRecords(shipTypes, in.ReadCount(44), game);
    in.ReadRecords(sciences, in.ReadCount(36));
    in.ReadRecords(groups, in.ReadCount(104), game);
    in.ReadRecords(fleets, in.ReadCount(48), game);
    if (game.IsFormatAtLeast(23)) {
        quitTurn = in.ReadInt32();
        winScore = in.ReadDouble();
        punishScore = in.ReadDouble();
    }
    if (game.IsFormatAtLeast(25)) team = in.ReadInt32();
    if (game.IsFormatAtLeast(28)) {
        previousRelations.assign(raceCount, 0);
        for (int i = 0; i < raceCount; ++i) previousRelations[i] = in.ReadInt32();
    } else {
        // Layouts before 28 hold no earlier relations, so the current ones stand in and no change
        // shows between the two.
        previousRelations = relations;
    }
    if (game.IsFormatAtLeast(31)) {
        karma = in.ReadInt32();
        experience = in.ReadInt32();
        roleMode = in.ReadString();
    }
    // Comes last because the groups and fleets it links exist only after their records are read.
    AttachToGame(&game);
}

// ---- information record ----

namespace {
std::string NamesOf(const Game* game, const std::set<int32_t>& races) {
    std::string text;
    if (!game) return text;
    for (int32_t n : races)
        if (const Race* r = game->RaceAt(n)) {
            if (!text.empty()) text += ' ';
            text += r->name;
        }
    return text;
}

// Takes the text by value because it may cut it to 4095 bytes. Names for which the game finds no
// race are dropped silently, and duplicates merge in the set.
std::set<int32_t> RacesNamed(const Game* game, std::string value) {
    std::set<int32_t> races;
    if (value.size() > 4095) value.resize(4095);
    if (!game) return races;
    for (const std::string& part : SplitWords(value)) {
        int id = game->FindRaceId(part);
        if (id >= 0) races.insert(id);
    }
    return races;
}
}  // namespace

// Race sets and the team go out as names, not numbers, under the same keys ReadInformation
// accepts. Without a game these entries are empty texts.
void Race::WriteInformation(std::map<std::string, std::string>& info) const {
    const Game* g = GetParent();
    info["name"] = name;
    info["password"] = password;
    info["address"] = address;
    info["pack"] = pack;
    info["codepage"] = codepage;
    info["punishment"] = IntToString(punishment);
    info["sleeptime"] = IntToString(sleepTime);
    info["team"] = g ? g->GetTeamName(team) : std::string();
    info["flamelimit"] = IntToString(flameLimit);
    info["karma"] = IntToString(karma);
    info["experience"] = IntToString(experience);
    info["role_mode"] = roleMode;
    info["tech_drive"] = FormatG(drive);
    info["tech_weapon"] = FormatG(weapons);
    info["tech_shield"] = FormatG(shields);
    info["tech_cargo"] = FormatG(cargo);
    info["captain_of"] = NamesOf(g, captainOf);
    info["hatred"] = NamesOf(g, hatred);
    info["trust"] = NamesOf(g, trust);
}

bool Race::ReadInformation(const std::map<std::string, std::string>& info) {
    auto find = [&](const char* key) -> const std::string* {
        auto it = info.find(key);
        return it == info.end() ? nullptr : &it->second;
    };
    const std::string* newName = find("name");
    const std::string* newPassword = find("password");
    // Tested before the first assignment, so a refused update leaves the race untouched.
    if ((newName && newName->empty()) || (newPassword && newPassword->empty())) return false;
    Game* g = GetParent();
    if (newName) name = *newName;
    if (newPassword) password = *newPassword;
    if (auto v = find("address")) address = *v;
    if (auto v = find("pack")) pack = *v;
    if (auto v = find("codepage")) codepage = *v;
    if (auto v = find("punishment")) punishment = ParseInt(*v);
    if (auto v = find("sleeptime")) sleepTime = ParseInt(*v);
    // Without a game no team can be looked up, and the race ends with team -1.
    if (auto v = find("team")) team = g ? g->FindTeam(*v) : -1;
    if (auto v = find("flamelimit")) flameLimit = ParseInt(*v);
    if (auto v = find("karma")) karma = ParseInt(*v);
    if (auto v = find("experience")) experience = ParseInt(*v);
    if (auto v = find("role_mode")) roleMode = *v;
    if (auto v = find("tech_drive")) ParseFiniteInto(*v, drive);
    if (auto v = find("tech_weapon")) ParseFiniteInto(*v, weapons);
    if (auto v = find("tech_shield")) ParseFiniteInto(*v, shields);
    if (auto v = find("tech_cargo")) ParseFiniteInto(*v, cargo);
    RaiseFractionalLevels();
    if (auto v = find("captain_of")) captainOf = RacesNamed(g, *v);
    if (auto v = find("hatred")) {
        // The named races and this one form a group in which everyone hates everyone: naming 2 and
        // 5 for race 1 gives the pairs 1-2, 1-5 and 2-5. An empty value leaves this race alone in
        // the group, which clears its hatred. Without a game the set is empty, so the loops never
        // touch the null pointer.
        std::set<int32_t> group = RacesNamed(g, *v);
        if (g) group.insert(number);
        // All sets are cleared before any pair is entered; clearing inside the pair loop would
        // erase entries made by earlier pairs.
        for (int32_t a : group)
            if (Race* r = g->RaceAt(a)) r->hatred.clear();
        for (auto ia = group.begin(); ia != group.end(); ++ia) {
            Race* a = g->RaceAt(*ia);
            if (!a) continue;
            // Each member's vote returns to itself, so no vote remains between races that now hate
            // each other.
            a->voteFor = a->number;
            // Starting after ia visits each pair once, so every change below is made in both
            // directions.
            for (auto ib = std::next(ia); ib != group.end(); ++ib) {
                Race* b = g->RaceAt(*ib);
                if (!b) continue;
                a->trust.erase(b->number);
                b->trust.erase(a->number);
                a->hatred.insert(b->number);
                b->hatred.insert(a->number);
                // Current and previous relations are both set to 0, and a vector too short to hold
                // the other race's number is left as it is.
                for (auto* v : {&a->relations, &a->previousRelations})
                    if (b->number < static_cast<int>(v->size())) (*v)[b->number] = 0;
                for (auto* v : {&b->relations, &b->previousRelations})
                    if (a->number < static_cast<int>(v->size())) (*v)[a->number] = 0;
            }
        }
    }
    return true;
}

}  // namespace VORLAX_KERNEL
