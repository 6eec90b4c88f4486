/*
 * Stores a whole game as a plain sequence of fields in a CSecureFile and loads it back. The fields
 * carry no tags, so a value is known by its position alone: the read and write functions must keep
 * the same order and the same version conditions. The format version, near the start, decides
 * which later fields exist, and the rules version decides a few more. MaskedIn and MaskedOut turn
 * the file into typed fields for the record functions below, which the two public methods call
 * after the game header, planets first and races second. Bad counts and cut strings throw
 * CArchiveException; other unusable content makes the read return false.
 */
#include "server/kernel/MaskedGameFile.h"

#include <cstring>

#include "platform/Archive.h"
#include "server/kernel/Game.h"
#include "server/kernel/GameDatabase.h"
#include "server/kernel/SecureFile.h"

namespace VORLAX_KERNEL {

namespace {

// Smallest stored sizes of the records, bounding the counts taken from a file.
constexpr size_t kMinPlayerBytes = 24;
// An empty name and an empty list, at 4 bytes each. The sizes here count an empty string or list
// as its 4-byte length.
constexpr size_t kMinTeamBytes = 8;
constexpr size_t kMinTreatyBytes = 16;
constexpr size_t kMinSignatureBytes = 16;
constexpr size_t kMinPasswordBytes = 20;
// Up to the name 28 bytes, nine doubles 72, production 8, four routes 16, spent production 8, two
// battle rounds 8 and two counts 8: 148. The rules 3 fields are left out because older files lack
// them.
constexpr size_t kMinPlanetBytes = 148;
// One flag 4, six strings 24, eleven integers 44, nine doubles 72, four sets 16 and four record
// counts 16: 176. Fields that depend on a version must not be added, or valid older files would be
// refused. The relations are left out too, as their number varies.
constexpr size_t kMinRaceBytes = 176;
constexpr size_t kMinBombingBytes = 64;
constexpr size_t kMinShipTypeBytes = 40;
constexpr size_t kMinScienceBytes = 36;
constexpr size_t kMinGroupBytes = 112;
constexpr size_t kMinFleetBytes = 48;

// Reads typed values in file order. It holds a reference, so the file must outlive it, and each
// call moves the file's position for whoever reads next.
class MaskedIn {
public:
    explicit MaskedIn(CSecureFile& file) : m_file(file) {}

    int32_t Int() { return m_file.ReadInt(); }
    uint32_t UInt() { return m_file.ReadUInt(); }
    double Double() { return m_file.ReadDouble(); }
    // A flag takes a full 32-bit word on file; any value but 0 is true.
    bool Bool() { return Int() != 0; }
    std::string String() {
        std::string text;
        // Thrown here so that the record readers can take strings one after another without
        // testing each.
        if (!m_file.ReadString(text)) throw CArchiveException(CArchiveException::endOfFile, "masked file truncated");
        return text;
    }
    // Reads the number of elements that follow and checks it before the caller allocates for them.
    // With 100 bytes left and 8 per team, 12 teams pass and 13 throw.
    size_t Count(size_t minElementBytes) {
        int32_t n = Int();
        if (n < 0) throw CArchiveException(CArchiveException::badIndex, "negative count");
        CheckRoom(static_cast<size_t>(n), minElementBytes);
        return static_cast<size_t>(n);
    }
    void CheckRoom(size_t count, size_t minElementBytes) const {
        // Dividing the room avoids the overflow that count * minElementBytes could run into.
        // minElementBytes must not be 0.
        if (count > m_file.RemainingBytes() / minElementBytes)
            throw CArchiveException(CArchiveException::badIndex, "count larger than the file");
    }
    std::set<int32_t> IntSet() {
        std::set<int32_t> values;
        // Count runs once, as the loop starts. Repeated values merge, so the set can end up
        // smaller than the stored count, but the file still advances past all of them.
        for (size_t i = Count(4); i > 0; --i) values.insert(Int());
        return values;
    }
    std::vector<int32_t> IntList() {
        std::vector<int32_t> values(Count(4));
        for (int32_t& v : values) v = Int();
        return values;
    }
    // The nine 32-bit fields are read as one block, not by nine calls of Int, to match the single
    // block that MaskedOut::Time writes.
    SScheduleTime Time() {
        uint8_t block[SScheduleTime::kBytes];
        m_file.ReadMasked(block, sizeof block);
        std::array<int32_t, 9> fields{};
        std::memcpy(fields.data(), block, sizeof block);  // the host is little-endian, as the file is
        return SScheduleTime::FromFields(fields);
    }
    void Seed() { m_file.ReadSeed(); }

private:
    CSecureFile& m_file;
};

// The writing counterpart of MaskedIn. A failed string does not stop the writing; it is remembered
// in m_failed, which WriteGameFile asks for at the end.
class MaskedOut {
public:
    explicit MaskedOut(CSecureFile& file) : m_file(file) {}

    void Int(int32_t v) { m_file.WriteInt(v); }
    void UInt(uint32_t v) { m_file.WriteUInt(v); }
    void Double(double v) { m_file.WriteDouble(v); }
    void Bool(bool v) { Int(v ? 1 : 0); }
    // WriteString returns true on failure. The call stands first in the expression so that it
    // still runs after an earlier failure; the other way round, || would skip it.
    void String(const std::string& text) { m_failed = m_file.WriteString(text) || m_failed; }
    void Count(size_t n) { Int(static_cast<int32_t>(n)); }
    // The set is written in ascending order, so equal sets give the same sequence of values.
    void IntSet(const std::set<int32_t>& values) {
        Count(values.size());
        for (int32_t v : values) Int(v);
    }
    void IntList(const std::vector<int32_t>& values) {
        Count(values.size());
        for (int32_t v : values) Int(v);
    }
    void Time(const SScheduleTime& t) {
        std::array<int32_t, 9> fields = t.Fields();
        m_file.WriteBlock(fields.data(), SScheduleTime::kBytes);
    }
    void Seed() { m_file.WriteSeed(); }
    bool Failed() const { return m_failed; }

private:
    CSecureFile& m_file;
    bool m_failed = false;
};

// The field order here is the file's and must match WritePlayer. One integer and five strings make
// up the 24 bytes of kMinPlayerBytes.
void ReadPlayer(MaskedIn& in, SPlayerEntry& p) {
    p.number = in.Int();
    p.name = in.String();
    p.password = in.String();
    p.address = in.String();
    p.codepage = in.String();
    p.archiver = in.String();
}

void WritePlayer(MaskedOut& out, const SPlayerEntry& p) {
    out.Int(p.number);
    out.String(p.name);
    out.String(p.password);
    out.String(p.address);
    out.String(p.codepage);
    out.String(p.archiver);
}

void ReadTreaty(MaskedIn& in, STreaty& t) {
    // Read unsigned and cast, as WriteTreaty writes it: the 32 bits stay the same in both
    // directions.
    t.value1 = static_cast<int32_t>(in.UInt());
    t.value2 = in.Int();
    t.members = in.IntList();
    t.signatures.assign(in.Count(kMinSignatureBytes), STreatySignature());
    for (STreatySignature& s : t.signatures) {
        // The order on file is b, value, a, c, which WriteTreaty repeats.
        s.b = in.Int();
        s.value = in.Int();  // 32 bits on file, sign-extended
        s.a = in.Int();
        s.c = in.Int();
    }
}

void WriteTreaty(MaskedOut& out, const STreaty& t) {
    out.UInt(static_cast<uint32_t>(t.value1));
    out.Int(t.value2);
    out.IntList(t.members);
    out.Count(t.signatures.size());
    for (const STreatySignature& s : t.signatures) {
        out.Int(s.b);
        // The file has room for 32 bits, so the cast keeps the low half of a wider value.
        out.Int(static_cast<int32_t>(s.value));
        out.Int(s.a);
        out.Int(s.c);
    }
}

// The rules version a reader of the file will take: files up to version 2
// store none, and their reader takes the format version for it.
double RulesVersionOnFile(const Game& game) {
    // With format version 2 this gives 2.0 even if the game in memory has rules version 3. The
    // writers then leave out the rules 3 fields, which a reader of that file would not expect and
    // would take for the fields after them.
    return game.FormatVersion > 2 ? game.RulesVersion : static_cast<double>(game.FormatVersion);
}

// False when the bombing count is out of range.
bool ReadPlanet(MaskedIn& in, Planet& p, Game& game) {
    // Needs game.RulesVersion from the header, which decides whether the previous production is on
    // file.
    p.SetParent(&game);
    p.number = in.Int();
    p.x = in.Double();
    p.y = in.Double();
    p.owner = in.Int();
    p.name = in.String();
    // The order of these nine values is part of the format and is repeated in WritePlanet; a new
    // field cannot simply be slipped in between.
    for (double* v : {&p.size, &p.population, &p.industry, &p.resources, &p.capital, &p.materials, &p.colonists, &p.L,
                      &p.shipProgress})
        *v = in.Double();
    p.productionKind = in.Int();
    p.productionSubject = in.String();
    if (game.RulesVersion >= 3.0) {
        p.previousProductionKind = in.Int();
        p.previousProductionSubject = in.String();
    }
    // The list gives the file order as indexes into routes: the first word goes to routes[2], the
    // second to routes[0]. WritePlanet uses the same list.
    for (int kind : {2, 0, 1, 3}) p.routes[kind] = in.Int();  // COL, CAP, MAT, EMP on file
    p.spentProduction = in.Double();
    p.battleInRound1 = in.Int();
    p.battleInRound2 = in.Int();
    // The outer count is checked at 4 bytes per element, the size of an empty set. The sets then
    // check their own counts as they are read.
    p.battleShipTypes.assign(in.Count(4), {});
    for (auto& set : p.battleShipTypes) set = in.IntSet();
    // Read with Int and not Count, since a count outside 0 to kMaxBombings is answered with false
    // and not with an exception. A count within the limit that the file has no room for still
    // throws, in CheckRoom.
    int32_t bombings = in.Int();
    if (bombings < 0 || bombings > MaskedGameFile::kMaxBombings) return false;
    in.CheckRoom(static_cast<size_t>(bombings), kMinBombingBytes);
    p.bombings.clear();
    for (int32_t i = 0; i < bombings; ++i) {
        PlanetBombing b;
        b.attacker = in.Int();
        b.victim = in.Int();
        for (double* v : {&b.population, &b.industry, &b.capital, &b.colonists, &b.power, &b.materials})
            *v = in.Double();
        b.productionSubject = in.String();
        // Any nonzero word becomes 1, so wiped holds 0 or 1 after loading.
        b.wiped = in.Bool() ? 1 : 0;
        p.bombings.push_back(std::move(b));
    }
    return true;
}

void WritePlanet(MaskedOut& out, const Planet& p, const Game& game) {
    // Taken from what the file will say, not from game.RulesVersion, so that the reader makes the
    // same choice.
    const bool rules3 = RulesVersionOnFile(game) >= 3.0;
    out.Int(p.number);
    out.Double(p.x);
    out.Double(p.y);
    out.Int(p.owner);
    out.String(p.name);
    for (double v :
         {p.size, p.population, p.industry, p.resources, p.capital, p.materials, p.colonists, p.L, p.shipProgress})
        out.Double(v);
    out.Int(p.productionKind);
    out.String(p.productionSubject);
    if (rules3) {
        out.Int(p.previousProductionKind);
        out.String(p.previousProductionSubject);
    }
    for (int kind : {2, 0, 1, 3}) out.Int(p.routes[kind]);
    out.Double(p.spentProduction);
    out.Int(p.battleInRound1);
    out.Int(p.battleInRound2);
    out.Count(p.battleShipTypes.size());
    for (const auto& set : p.battleShipTypes) out.IntSet(set);
    // No limit is applied here, while ReadPlanet refuses a planet with more than kMaxBombings
    // entries.
    out.Count(p.bombings.size());
    for (const PlanetBombing& b : p.bombings) {
        out.Int(b.attacker);
        out.Int(b.victim);
        for (double v : {b.population, b.industry, b.capital, b.colonists, b.power, b.materials}) out.Double(v);
        out.String(b.productionSubject);
        out.Bool(b.wiped != 0);
    }
}

// False when a group with ships names a ship type the race does not have.
bool ReadRace(MaskedIn& in, Race& r, Game& game) {
    // The format version and rules version must be loaded already. The race count sets how many
    // relations are read below, so ReadGameFile gives Races its final size before it reads the
    // first race.
    const int32_t v = game.FormatVersion;
    const bool rules3 = game.RulesVersion >= 3.0;
    const int raceCount = game.GetRaceCount();
    r.isOut = in.Bool();
    for (std::string* s : {&r.name, &r.password, &r.address, &r.idText, &r.pack, &r.codepage}) *s = in.String();
    for (int32_t* n :
         {&r.descriptionFlag, &r.descriptionId, &r.voteFor, &r.number, &r.ordersThisTurn, &r.privateMessagesThisTurn,
          &r.wallMessagesThisTurn, &r.hypercastsThisTurn, &r.spareCounter, &r.queryReportsThisTurn})
        *n = in.Int();
    in.Int();  // spare word
    r.votes = in.Double();
    r.totalPopulation = in.Double();
    r.totalIndustry = in.Double();
    r.x = in.Double();
    r.y = in.Double();
    r.drive = in.Double();
    r.weapons = in.Double();
    r.shields = in.Double();
    r.cargo = in.Double();
    // From here down to sleepTime, fields of newer formats stand before those of older ones, so
    // the version limits fall from 21 to 0. A field that the file lacks keeps the value of a newly
    // built Race. With version 12, for example, hatred is read but ordersTime is not.
    if (v > 21) r.favoured = in.Int() > 0;
    if (v > 17) r.flameLimit = in.Int();
    if (v > 14) r.trust = in.IntSet();
    if (v > 12) r.ordersTime = in.Int();
    if (v > 10) r.hatred = in.IntSet();
    if (v > 9) {
        r.team = in.Int();
        r.captainOf = in.IntSet();
    }
    if (v > 5) r.punishment = in.Int();
    // These 32 bytes must still be consumed, or the flags that follow would be read from the wrong
    // place. WriteRace fills them with zeros.
    if (v > 4)
        for (int i = 0; i < 4; ++i) in.Double();  // four values no longer kept
    if (v > 3) {
        r.ready = in.Bool();
        r.isBot = in.Bool();
        r.lastReportTurn = in.Int();
        r.aiConfig = in.Int();
    }
    if (rules3) {
        r.origin.x = in.Double();
        r.origin.y = in.Double();
        r.homePlanet = in.Int();
    }
    if (v > 0) r.sleepTime = in.Int();
    r.ownedPlanets = in.IntSet();
    // No count is stored: there is one relation for each race of the game, so a wrong race count
    // would shift everything after this point.
    r.relations.assign(raceCount, 0);
    for (int32_t& rel : r.relations) rel = in.Int();
    // The previous relations are not on file, so they start equal to the current ones; engagedBy
    // is not stored either and starts at zero.
    r.previousRelations = r.relations;
    r.engagedBy.assign(raceCount, 0);
    r.bombedPlanets = in.IntSet();
    r.battlesRound1 = in.IntSet();
    r.battlesRound2 = in.IntSet();
    if (rules3) r.spareList = in.IntList();

    // Deleted types at the end are dropped after the loop, while those in the middle stay, so the
    // remaining types keep their positions. This must happen before the groups are read, because a
    // group holds its type as an index into this list.
    r.shipTypes.assign(in.Count(kMinShipTypeBytes), ShipType());
    for (ShipType& t : r.shipTypes) {
        t.drive = in.Double();
        t.weapons = in.Double();
        t.shields = in.Double();
        t.cargo = in.Double();
        t.armament = in.Int();
        t.name = in.String();
        if (v > 20) {
            t.deleted = in.Int();
            t.locked = 0;
        } else {
            // Up to version 20 the file has no deletion mark. An empty name stands for a deleted
            // type, and the types of such a file are loaded as locked.
            t.deleted = t.name.empty() ? 1 : 0;
            t.locked = 1;
        }
    }
    while (!r.shipTypes.empty() && r.shipTypes.back().IsDeleted()) r.shipTypes.pop_back();

    r.sciences.assign(in.Count(kMinScienceBytes), Science());
    for (Science& s : r.sciences) {
        s.drive = in.Double();
        s.weapons = in.Double();
        s.shields = in.Double();
        s.cargo = in.Double();
        s.name = in.String();
    }

    r.groups.assign(in.Count(kMinGroupBytes), Group());
    for (Group& g : r.groups) {
        g.SetParent(&game);
        // The file names the ship type and does not store its index, so the name is kept here
        // until the whole group has been read.
        const std::string typeName = in.String();
        g.fleetName = in.String();
        g.number = in.Int();
        g.x = in.Double();
        g.y = in.Double();
        g.ships = in.Int();
        g.cargoType = in.Int();
        g.origin = in.Int();
        g.destination = in.Int();
        g.distanceLeft = in.Double();
        g.cargoLoad = in.Double();
        g.owner = in.Int();
        g.state = in.Int();
        g.drive = in.Double();
        g.weapons = in.Double();
        g.shields = in.Double();
        g.cargo = in.Double();
        if (v > 13) g.builder = in.Int();
        g.shipType = r.FindShipType(typeName);
        // A group without ships may keep an index below 0; code that looks up its type must be
        // ready for null, as the next line is.
        if (g.shipType < 0 && g.ships > 0) return false;
        // When a group uses a type marked deleted, the type's own design is set again. A copy is
        // passed, so the argument is not the object being changed.
        if (ShipType* t = r.GetShipType(g.shipType); t && t->IsDeleted()) t->SetDesign(ShipType(*t));
        g.RaiseFractionalLevels();
    }

    r.fleets.assign(in.Count(kMinFleetBytes), Fleet());
    for (Fleet& f : r.fleets) {
        f.name = in.String();
        f.number = in.Int();
        f.x = in.Double();
        f.y = in.Double();
        f.origin = in.Int();
        f.destination = in.Int();
        f.distanceLeft = in.Double();
        f.owner = in.Int();
        f.state = in.Int();
    }
    r.AttachToGame(&game);
    return true;
}

// Has to follow ReadRace field by field, including the version conditions. Values that ReadRace
// fills in by itself, such as previousRelations and engagedBy, are not written.
void WriteRace(MaskedOut& out, const Race& r, const Game& game) {
    const int32_t v = game.FormatVersion;
    const bool rules3 = RulesVersionOnFile(game) >= 3.0;
    out.Bool(r.isOut);
    for (const std::string* s : {&r.name, &r.password, &r.address, &r.idText, &r.pack, &r.codepage}) out.String(*s);
    for (int32_t n :
         {r.descriptionFlag, r.descriptionId, r.voteFor, r.number, r.ordersThisTurn, r.privateMessagesThisTurn,
          r.wallMessagesThisTurn, r.hypercastsThisTurn, r.spareCounter, r.queryReportsThisTurn})
        out.Int(n);
    // The spare word that ReadRace skips; it must stay, or votes would be read 4 bytes too early.
    out.Int(0);
    for (double d : {r.votes, r.totalPopulation, r.totalIndustry, r.x, r.y, r.drive, r.weapons, r.shields, r.cargo})
        out.Double(d);
    if (v > 21) out.Bool(r.favoured);
    if (v > 17) out.Int(r.flameLimit);
    if (v > 14) out.IntSet(r.trust);
    // The file holds the time in 32 bits.
    if (v > 12) out.Int(static_cast<int32_t>(r.ordersTime));
    if (v > 10) out.IntSet(r.hatred);
    if (v > 9) {
        out.Int(r.team);
        out.IntSet(r.captainOf);
    }
    if (v > 5) out.Int(r.punishment);
    if (v > 4)
        for (int i = 0; i < 4; ++i) out.Double(0.0);
    if (v > 3) {
        out.Bool(r.ready);
        out.Bool(r.isBot);
        out.Int(r.lastReportTurn);
        out.Int(r.aiConfig);
    }
    if (rules3) {
        out.Double(r.origin.x);
        out.Double(r.origin.y);
        out.Int(r.homePlanet);
    }
    if (v > 0) out.Int(r.sleepTime);
    out.IntSet(r.ownedPlanets);
    // Writes exactly one value per race, because the reader takes that many without a count. A
    // race with 3 relations in a game of 5 races gets its 3 values and two zeros.
    for (int i = 0; i < game.GetRaceCount(); ++i)
        out.Int(i < static_cast<int>(r.relations.size()) ? r.relations[i] : 0);
    out.IntSet(r.bombedPlanets);
    out.IntSet(r.battlesRound1);
    out.IntSet(r.battlesRound2);
    if (rules3) out.IntList(r.spareList);

    out.Count(r.shipTypes.size());
    for (const ShipType& t : r.shipTypes) {
        for (double d : {t.drive, t.weapons, t.shields, t.cargo}) out.Double(d);
        out.Int(t.armament);
        out.String(t.name);
        if (v > 20) out.Int(t.deleted);
    }
    out.Count(r.sciences.size());
    for (const Science& s : r.sciences) {
        for (double d : {s.drive, s.weapons, s.shields, s.cargo}) out.Double(d);
        out.String(s.name);
    }
    out.Count(r.groups.size());
    for (const Group& g : r.groups) {
        const ShipType* type = r.GetShipType(g.shipType);
        // A group whose type cannot be found gets an empty name. ReadRace accepts an unresolved
        // name for a group without ships and returns false for one that has ships.
        out.String(type ? type->name : std::string());
        out.String(g.fleetName);
        out.Int(g.number);
        out.Double(g.x);
        out.Double(g.y);
        out.Int(g.ships);
        out.Int(g.cargoType);
        out.Int(g.origin);
        out.Int(g.destination);
        out.Double(g.distanceLeft);
        out.Double(g.cargoLoad);
        out.Int(g.owner);
        out.Int(g.state);
        for (double d : {g.drive, g.weapons, g.shields, g.cargo}) out.Double(d);  // own levels, not effective ones
        if (v > 13) out.Int(g.builder);
    }
    out.Count(r.fleets.size());
    for (const Fleet& f : r.fleets) {
        out.String(f.name);
        out.Int(f.number);
        out.Double(f.x);
        out.Double(f.y);
        out.Int(f.origin);
        out.Int(f.destination);
        out.Double(f.distanceLeft);
        out.Int(f.owner);
        out.Int(f.state);
    }
}

}  // namespace

// Fills both records as it goes: after false or an exception, game and schedule are partly
// overwritten and must not be used as a loaded game. Text and counts come first, then the planets
// and races, then the checks and values that need the whole game.
bool MaskedGameFile::ReadGameFile(CSecureFile& file, Game& game, SGameScheduleRecord& schedule) {
    MaskedIn in(file);
    game.Name = in.String();
    schedule.gameName = game.Name;
    // Read this early because nearly every later field depends on it; v keeps it for the
    // conditions below.
    const int32_t v = game.FormatVersion = in.Int();
    game.ExtraValue = in.Int();
    if (v > 0) {
        game.Options = in.String();
        game.Completed = in.Bool();
        schedule.completed = game.Completed;
    }
    if (v > 2)
        game.RulesVersion = in.Double();
    else
        game.RulesVersion = v;
    if (v > 3) {
        // Has to be read at the very point where WriteGameFile writes it, before the seven pairs
        // of day strings.
        in.Seed();
        for (int d = 0; d < 7; ++d) {
            schedule.dayTimes[d] = in.String();
            schedule.dayRecords[d] = in.String();
        }
        uint32_t stamp = in.UInt();
        // The schedule's stamp moves forward only: with 50 in the record, a file with 40 leaves it
        // at 50, and a file with 60 raises it to 60.
        if (static_cast<uint32_t>(schedule.TimeStamp) < stamp) schedule.TimeStamp = stamp;
        game.ListNotFinished = in.Bool();
        game.WaitingForPlayers = in.Bool();
        game.RequiredPlayers = in.Int();
        game.PlanetCount = in.Int();
        for (auto* list : {&game.JoinedPlayers, &game.PresetPlayers}) {
            // assign replaces the earlier entries, so loading into a used Game does not add to its
            // old player lists.
            list->assign(in.Count(kMinPlayerBytes), SPlayerEntry());
            for (SPlayerEntry& p : *list) ReadPlayer(in, p);
        }
    }
    if (v > 6) {
        game.EarlyTurnMade = in.Bool();
        SScheduleTime start = in.Time();
        // A start time with year 0 means that none is set. StartTime then keeps its old content,
        // so look at StartTimeSet before using it.
        schedule.StartTimeSet = start.year != 0;
        if (schedule.StartTimeSet) schedule.StartTime = start;
    }
    if (v > 7) game.WallMessageCount = in.Int();
    if (v > 8) {
        game.GMPassword = in.String();
        game.GMAddress = in.String();
        game.StatisticsTurns = in.IntSet();
    }
    if (v > 9) {
        game.Teams.assign(in.Count(kMinTeamBytes), STeam());
        for (STeam& t : game.Teams) {
            t.name = in.String();
            t.members = in.IntList();
        }
    }
    if (v > 11) game.Anonymizer = in.Bool();
    if (v > 15) {
        game.Treaties.assign(in.Count(kMinTreatyBytes), STreaty());
        for (STreaty& t : game.Treaties) ReadTreaty(in, t);
    }
    if (v > 16) game.AddrDisabled = in.Bool();
    if (v > 18) {
        game.TempPasswords.clear();
        for (size_t i = in.Count(kMinPasswordBytes); i > 0; --i) {
            std::string key = in.String();
            STempPassword entry;
            entry.raceName = in.String();
            entry.text = in.String();
            entry.firstTurn = in.Int();
            entry.lastTurn = in.Int();
            // If a key occurs twice in the file, the later entry replaces the earlier one.
            game.TempPasswords[std::move(key)] = std::move(entry);
        }
    }
    if (v > 19) game.GameType = in.Int();
    if (v > 21) {
        game.FavourableEvent = in.Int();
        game.UnfavourableEvent = in.Int();
    }
    // The race count comes first on file although the planets are stored before the races. Each
    // count is checked by itself against the bytes left, so the two together may still exceed
    // them.
    const size_t raceCount = in.Count(kMinRaceBytes);
    const size_t planetCount = in.Count(kMinPlanetBytes);
    game.Size = in.Double();
    game.Turn = in.Int();
    schedule.turn = game.Turn;
    in.Int();  // spare word

    game.Planets.assign(planetCount, Planet());
    for (Planet& p : game.Planets)
        if (!ReadPlanet(in, p, game)) return false;
    game.Races.clear();
    // Clearing first makes every race a new one, so fields missing from an older file hold their
    // initial values and nothing from an earlier load.
    game.Races.resize(raceCount);
    for (Race& r : game.Races)
        if (!ReadRace(in, r, game)) return false;
    // An empty result means that no broken reference was found. The check waits until planets and
    // races are both loaded, and comes before the fleets are updated.
    if (!GameDatabase::FindBrokenReference(game).empty()) return false;
    for (Race& r : game.Races)
        for (Fleet& f : r.fleets) f.Update();
    // Not stored in the file but worked out from the races just loaded.
    schedule.allReady = game.AreAllRacesReady();
    return true;
}

// The game's own FormatVersion picks the layout, so a game loaded from an old file is written back
// in that old format, without the fields it has no place for. After false the file must be taken
// as incomplete.
bool MaskedGameFile::WriteGameFile(CSecureFile& file, const Game& game, const SGameScheduleRecord& schedule) {
    MaskedOut out(file);
    const int32_t v = game.FormatVersion;
    out.String(game.Name);
    out.Int(v);
    out.Int(game.ExtraValue);
    if (v > 0) {
        out.String(game.Options);
        out.Bool(game.Completed);
    }
    // Up to version 2 no rules version is written; ReadGameFile then uses the format version in
    // its place.
    if (v > 2) out.Double(game.RulesVersion);
    if (v > 3) {
        out.Seed();
        for (int d = 0; d < 7; ++d) {
            out.String(schedule.dayTimes[d]);
            out.String(schedule.dayRecords[d]);
        }
        out.UInt(static_cast<uint32_t>(schedule.TimeStamp));
        out.Bool(game.ListNotFinished);
        out.Bool(game.WaitingForPlayers);
        out.Int(game.RequiredPlayers);
        out.Int(game.PlanetCount);
        for (const auto* list : {&game.JoinedPlayers, &game.PresetPlayers}) {
            out.Count(list->size());
            for (const SPlayerEntry& p : *list) WritePlayer(out, p);
        }
    }
    if (v > 6) {
        out.Bool(game.EarlyTurnMade);
        // With no start time a default SScheduleTime is written. ReadGameFile recognises that by
        // the year, so the default year has to be 0.
        out.Time(schedule.StartTimeSet ? schedule.StartTime : SScheduleTime());
    }
    if (v > 7) out.Int(game.WallMessageCount);
    if (v > 8) {
        out.String(game.GMPassword);
        out.String(game.GMAddress);
        out.IntSet(game.StatisticsTurns);
    }
    if (v > 9) {
        out.Count(game.Teams.size());
        for (const STeam& t : game.Teams) {
            out.String(t.name);
            out.IntList(t.members);
        }
    }
    if (v > 11) out.Bool(game.Anonymizer);
    if (v > 15) {
        out.Count(game.Treaties.size());
        for (const STreaty& t : game.Treaties) WriteTreaty(out, t);
    }
    if (v > 16) out.Bool(game.AddrDisabled);
    if (v > 18) {
        out.Count(game.TempPasswords.size());
        for (const auto& [key, entry] : game.TempPasswords) {
            out.String(key);
            out.String(entry.raceName);
            out.String(entry.text);
            out.Int(entry.firstTurn);
            out.Int(entry.lastTurn);
        }
    }
    if (v > 19) out.Int(game.GameType);
    if (v > 21) {
        out.Int(game.FavourableEvent);
        out.Int(game.UnfavourableEvent);
    }
    // Races before planets here, but the records below go the other way round; ReadGameFile
    // expects just this order.
    out.Count(game.Races.size());
    out.Count(game.Planets.size());
    out.Double(game.Size);
    out.Int(game.Turn);
    out.Int(0);
    for (const Planet& p : game.Planets) WritePlanet(out, p, game);
    for (const Race& r : game.Races) WriteRace(out, r, game);
    // The failure mark covers strings alone, so the state of the file is asked for as well. Flush
    // comes last and is not tried when a string has failed or the file is not open.
    return !out.Failed() && file.IsOpen() && file.Flush();
}

}  // namespace VORLAX_KERNEL
