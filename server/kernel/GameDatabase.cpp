/*
 * Turns a game and the stored part of its schedule into one untagged byte stream and back, so
 * writing and reading must name the same fields in the same order. The format version comes right
 * after the magic because it decides which lists and values follow the races. Reading fills the
 * game first, copies the schedule out once planet and race numbers pass, then takes the
 * version-dependent tail. Last, with every list in place, the numbers by which objects refer to
 * each other are checked against the list sizes.
 */
#include "server/kernel/GameDatabase.h"

#include "server/kernel/Game.h"

namespace VORLAX_KERNEL {

namespace {

// The stored size of a record with every list empty and every text blank:
// no element of that kind can take fewer bytes, which bounds the counts a
// damaged file can announce before anything is allocated.
template <class T, class WriteFn>
size_t MinRecordBytes(WriteFn write) {
    // The size is measured by running the record's own Write on a default-made sample, so it
    // follows a change to the record's layout without a constant to update here.
    GameDbWriter out;
    T sample;
    write(sample, out);
    return out.Bytes().size();
}

// No count goes out with the fields: ReadTime takes back exactly nine int32 values, 36 bytes, so
// Fields must give nine, in the order FromFields expects.
void WriteTime(GameDbWriter& out, const SScheduleTime& t) {
    for (int32_t v : t.Fields()) out.WriteInt32(v);
}

SScheduleTime ReadTime(GameDbReader& in) {
    std::array<int32_t, 9> f{};
    for (int32_t& v : f) v = in.ReadInt32();
    return SScheduleTime::FromFields(f);
}

template <class T>
void WriteGameList(GameDbWriter& out, const std::vector<T>& list, const Game& game) {
    // The count precedes the records because the reader has to check it and reserve room before it
    // reads the first one.
    out.WriteCount(list.size());
    for (const T& item : list) item.Write(out, game);
}

template <class T>
void ReadGameList(GameDbReader& in, std::vector<T>& list, Game& game) {
    // With a blank record of 20 bytes and 100 bytes left, a count of 5 passes and 6 raises "Bad
    // count". The game is handed to Write, so its FormatVersion must already be set here.
    size_t minBytes = MinRecordBytes<T>([&](const T& t, GameDbWriter& o) { t.Write(o, game); });
    in.ReadRecords(list, in.ReadCount(minBytes), game);
}

template <class T>
void WritePlainList(GameDbWriter& out, const std::vector<T>& list) {
    out.WriteCount(list.size());
    for (const T& item : list) item.Write(out);
}

template <class T>
void ReadPlainList(GameDbReader& in, std::vector<T>& list) {
    size_t minBytes = MinRecordBytes<T>([](const T& t, GameDbWriter& o) { t.Write(o); });
    in.ReadRecords(list, in.ReadCount(minBytes));
}

}  // namespace

// A field added here needs its twin at the same place in ReadGameStream. It also needs a test for
// a new format version and a higher kNewestFormat, or the files already stored would be read out
// of step from that field on.
bool GameDatabase::WriteGameStream(GameDbWriter& out, const Game& game, const SGameScheduleRecord& schedule) {
    out.WriteInt32(kMagic);
    out.WriteInt32(game.FormatVersion);
    out.WriteInt32(game.ExtraValue);
    out.WriteDouble(game.RulesVersion);
    out.WriteString(game.Name);
    out.WriteString(game.Options);
    out.WriteBool(game.Completed);
    // Neither list of texts carries a count; the reader takes exactly seven of each, all the times
    // before all the records.
    for (const std::string& text : schedule.dayTimes) out.WriteString(text);
    for (const std::string& text : schedule.dayRecords) out.WriteString(text);
    out.WriteInt64(schedule.TimeStamp);
    out.WriteBool(game.ListNotFinished);
    out.WriteBool(game.WaitingForPlayers);
    out.WriteInt32(game.RequiredPlayers);
    out.WriteInt32(game.PlanetCount);
    WritePlainList(out, game.JoinedPlayers);
    WritePlainList(out, game.PresetPlayers);
    out.WriteBool(game.EarlyTurnMade);
    // StartTimeSet itself is not stored. The reader takes a nonzero year to mean that the time is
    // set, so the blank time written for an unset one must have year 0.
    WriteTime(out, schedule.StartTimeSet ? schedule.StartTime : SScheduleTime());
    out.WriteInt32(game.WallMessageCount);
    out.WriteString(game.GMPassword);
    out.WriteString(game.GMAddress);
    out.WriteIntSet(game.StatisticsTurns);
    WritePlainList(out, game.Teams);
    out.WriteBool(game.Anonymizer);
    WritePlainList(out, game.Treaties);
    out.WriteBool(game.AddrDisabled);
    out.WriteCount(game.TempPasswords.size());
    // The map key is passed in because it is stored with the entry; on reading, the entry's Read
    // returns it.
    for (const auto& [key, entry] : game.TempPasswords) entry.Write(out, key);
    out.WriteInt32(game.GameType);
    out.WriteInt32(game.FavourableEvent);
    out.WriteInt32(game.UnfavourableEvent);
    out.WriteDouble(game.Size);
    out.WriteInt32(game.Turn);
    WriteGameList(out, game.Planets, game);
    WriteGameList(out, game.Races, game);
    // The tests from here on must match those in ReadGameStream. A game of format 25, for example,
    // gets the scenario lists and the election shares, but neither turn locations nor
    // FinishByScenario.
    if (game.IsFormatAtLeast(23)) {
        WriteGameList(out, game.Conditions, game);
        WriteGameList(out, game.Counters, game);
        WriteGameList(out, game.PreActions, game);
        WriteGameList(out, game.Actions, game);
        WriteGameList(out, game.ScenarioMessages, game);
    }
    if (game.IsFormatAtLeast(24)) {
        out.WriteDouble(game.ElectionShare1);
        out.WriteDouble(game.ElectionShare2);
    }
    if (game.IsFormatAtLeast(30)) WritePlainList(out, game.TurnLocations);
    if (game.IsFormatAtLeast(31)) out.WriteBool(game.FinishByScenario);
    return true;
}

bool GameDatabase::ReadGameStream(GameDbReader& in, Game& game, SGameScheduleRecord& schedule) {
    // The length is tested first so that a stream of, say, 3 bytes gives false instead of raising
    // "EOF" from ReadInt32.
    if (in.Remaining() < 4 || in.ReadInt32() != kMagic) return false;
    // The version goes into the game before any record is read, since the records and the later
    // format tests consult the game. Versions 0 to 31 are accepted.
    game.FormatVersion = in.ReadInt32();
    if (game.FormatVersion < 0 || game.FormatVersion > kNewestFormat) return false;
    game.ExtraValue = in.ReadInt32();
    game.RulesVersion = in.ReadDouble();
    game.Name = in.ReadString();
    game.Options = in.ReadString();
    game.Completed = in.ReadBool();
    // The schedule's texts and times wait in locals until the planet and race numbers have passed,
    // so a false return leaves the caller's schedule as it was. The game is already partly filled
    // by then.
    std::array<std::string, 7> dayTimes, dayRecords;
    for (std::string& text : dayTimes) text = in.ReadString();
    for (std::string& text : dayRecords) text = in.ReadString();
    const int64_t timeStamp = in.ReadInt64();
    game.ListNotFinished = in.ReadBool();
    game.WaitingForPlayers = in.ReadBool();
    game.RequiredPlayers = in.ReadInt32();
    game.PlanetCount = in.ReadInt32();
    ReadPlainList(in, game.JoinedPlayers);
    ReadPlainList(in, game.PresetPlayers);
    game.EarlyTurnMade = in.ReadBool();
    const SScheduleTime startTime = ReadTime(in);
    game.WallMessageCount = in.ReadInt32();
    game.GMPassword = in.ReadString();
    game.GMAddress = in.ReadString();
    game.StatisticsTurns = in.ReadIntSet();
    ReadPlainList(in, game.Teams);
    game.Anonymizer = in.ReadBool();
    ReadPlainList(in, game.Treaties);
    game.AddrDisabled = in.ReadBool();
    game.TempPasswords.clear();
    // Each entry is taken to need at least 20 bytes, so with 100 bytes left a count above 5 is
    // refused.
    const size_t passwordCount = in.ReadCount(20);
    for (size_t i = 0; i < passwordCount; ++i) {
        STempPassword entry;
        std::string key = entry.Read(in);
        // If a key occurs twice, the later entry replaces the earlier one.
        game.TempPasswords[std::move(key)] = std::move(entry);
    }
    game.GameType = in.ReadInt32();
    game.FavourableEvent = in.ReadInt32();
    game.UnfavourableEvent = in.ReadInt32();
    game.Size = in.ReadDouble();
    game.Turn = in.ReadInt32();
    {
        // Every planet and race is read into its place; a race's relations are sized by the race count.
        size_t minPlanet = MinRecordBytes<Planet>([&](const Planet& p, GameDbWriter& o) { p.Write(o, game); });
        in.ReadRecords(game.Planets, in.ReadCount(minPlanet), game);
        game.Races.clear();
        size_t minRace = MinRecordBytes<Race>([&](const Race& r, GameDbWriter& o) { r.Write(o, game); });
        // All races are made before the first is read, so GetRaceCount already gives the final
        // number. ReadRecords would add them one at a time, and the first race would see a count
        // of 1.
        game.Races.resize(in.ReadCount(minRace));
        for (Race& r : game.Races) r.Read(in, game);
    }

    // A bad number of a planet or race itself gives false, whereas a bad reference to one raises
    // further down.
    for (const Planet& p : game.Planets)
        if (p.IsNumberOutOfRange()) return false;
    for (const Race& r : game.Races)
        if (r.HasInvalidNumber()) return false;

    // These four values are not stored a second time for the schedule; they are taken from the
    // game, so the races must have been read before allReady is worked out.
    schedule.gameName = game.Name;
    schedule.turn = game.Turn;
    schedule.allReady = game.AreAllRacesReady();
    schedule.completed = game.Completed;
    schedule.dayTimes = dayTimes;
    schedule.dayRecords = dayRecords;
    schedule.TimeStamp = timeStamp;
    schedule.StartTime = startTime;
    schedule.StartTimeSet = startTime.year != 0;

    if (game.IsFormatAtLeast(23)) {
        ReadGameList(in, game.Conditions, game);
        ReadGameList(in, game.Counters, game);
        ReadGameList(in, game.PreActions, game);
        ReadGameList(in, game.Actions, game);
        ReadGameList(in, game.ScenarioMessages, game);
    }
    // For an older format the members keep what the caller's game held; in a fresh game the shares
    // are 0.67 and 0.75.
    if (game.IsFormatAtLeast(24)) {
        game.ElectionShare1 = in.ReadDouble();
        game.ElectionShare2 = in.ReadDouble();
    }
    if (game.IsFormatAtLeast(30)) ReadPlainList(in, game.TurnLocations);
    if (game.IsFormatAtLeast(31)) game.FinishByScenario = in.ReadBool();
    // A damaged database is not one to fall back from: it raises, so the game
    // is cut off and its files are kept as they are rather than saved over.
    if (!in.AtEnd()) throw GameDbError("Bytes after the last field");
    // This runs last because it needs the final sizes of all lists, including the turn locations.
    // The exception copies the text, so the temporary string may go away.
    if (std::string problem = FindBrokenReference(game); !problem.empty())
        throw GameDbError(("Broken reference: " + problem).c_str());
    return true;
}

namespace {

// Collects the first problem only: Fail ignores later calls, so the walk can go on without testing
// for an earlier failure. Fail("owner of planet", 5, 9) gives "owner of planet of 5 is 9"; a
// negative owner leaves out the "of" part.
struct ReferenceCheck {
    const Game& game;
    std::string problem;

    bool Fail(const std::string& what, int owner, int32_t value) {
        if (problem.empty())
            problem =
                what + (owner >= 0 ? " of " + std::to_string(owner) : std::string()) + " is " + std::to_string(value);
        return false;
    }
    // In these three tests -1 stands for no object: with 3 races, -1, 0, 1 and 2 pass and 3 fails.
    bool RaceOrNone(int32_t n) const { return n == -1 || (n >= 0 && n < game.GetRaceCount()); }
    bool PlanetOrNone(int32_t n) const { return n == -1 || (n >= 0 && n < game.GetPlanetCount()); }
    bool TeamOrNone(int32_t n) const { return n == -1 || (n >= 0 && n < game.GetTeamCount()); }
    // Unlike the single references, a list may not hold -1: every entry must be an existing
    // number. The same goes for Planets.
    bool Races(const std::string& what, int owner, const auto& list) {
        for (int32_t n : list)
            if (n < 0 || n >= game.GetRaceCount()) return Fail(what, owner, n);
        return true;
    }
    bool Planets(const std::string& what, int owner, const auto& list) {
        for (int32_t n : list)
            if (n < 0 || n >= game.GetPlanetCount()) return Fail(what, owner, n);
        return true;
    }
};

}  // namespace

std::string GameDatabase::FindBrokenReference(const Game& game) {
    ReferenceCheck c{game, {}};
    const int raceCount = game.GetRaceCount();
    for (int i = 0; i < game.GetPlanetCount(); ++i) {
        const Planet& p = game.Planets[i];
        // A planet is found by its number as its place in the list: another
        // number would give two planets one number.
        if (p.number != i) c.Fail("number of planet", i, p.number);
        if (!c.RaceOrNone(p.owner)) c.Fail("owner of planet", i, p.owner);
        for (int32_t route : p.routes)
            if (!c.PlanetOrNone(route)) c.Fail("route of planet", i, route);
        for (const PlanetBombing& b : p.bombings) {
            if (!c.RaceOrNone(b.attacker)) c.Fail("bombing attacker at planet", i, b.attacker);
            if (!c.RaceOrNone(b.victim)) c.Fail("bombing victim at planet", i, b.victim);
        }
    }
    for (int i = 0; i < raceCount; ++i) {
        const Race& r = game.Races[i];
        if (r.number < 0 || r.number >= raceCount) c.Fail("number of race", i, r.number);
        // The three relation lists need exactly one entry per race. The value reported is the
        // list's length, not a race number.
        if (static_cast<int>(r.relations.size()) != raceCount)
            c.Fail("relations of race", i, static_cast<int32_t>(r.relations.size()));
        if (static_cast<int>(r.previousRelations.size()) != raceCount)
            c.Fail("previous relations of race", i, static_cast<int32_t>(r.previousRelations.size()));
        if (static_cast<int>(r.engagedBy.size()) != raceCount)
            c.Fail("engagements of race", i, static_cast<int32_t>(r.engagedBy.size()));
        if (!c.RaceOrNone(r.voteFor)) c.Fail("vote of race", i, r.voteFor);
        if (!c.TeamOrNone(r.team)) c.Fail("team of race", i, r.team);
        // Home planet 0 is let through even when the game has no planets, where PlanetOrNone would
        // refuse it.
        if (r.homePlanet != 0 && !c.PlanetOrNone(r.homePlanet)) c.Fail("home planet of race", i, r.homePlanet);
        // A captain leads the races of its team: the set holds race numbers.
        c.Races("captaincy of race", i, r.captainOf);
        c.Races("hatred of race", i, r.hatred);
        c.Races("trust of race", i, r.trust);
        c.Planets("planet owned by race", i, r.ownedPlanets);
        c.Planets("planet bombed by race", i, r.bombedPlanets);
        c.Planets("first round battle of race", i, r.battlesRound1);
        c.Planets("second round battle of race", i, r.battlesRound2);
        // A group's ship type is a place in the shipTypes of the race that holds the group,
        // whatever the group's owner or builder says.
        const int typeCount = static_cast<int>(r.shipTypes.size());
        for (const Group& g : r.groups) {
            if (!c.RaceOrNone(g.owner)) c.Fail("owner of a group of race", i, g.owner);
            if (!c.RaceOrNone(g.builder)) c.Fail("builder of a group of race", i, g.builder);
            if (g.shipType != -1 && (g.shipType < 0 || g.shipType >= typeCount))
                c.Fail("ship type of a group of race", i, g.shipType);
            if (!c.PlanetOrNone(g.origin)) c.Fail("origin of a group of race", i, g.origin);
            if (!c.PlanetOrNone(g.destination)) c.Fail("destination of a group of race", i, g.destination);
        }
        for (const Fleet& f : r.fleets) {
            if (!c.RaceOrNone(f.owner)) c.Fail("owner of a fleet of race", i, f.owner);
            if (!c.PlanetOrNone(f.origin)) c.Fail("origin of a fleet of race", i, f.origin);
            if (!c.PlanetOrNone(f.destination)) c.Fail("destination of a fleet of race", i, f.destination);
        }
    }
    for (int t = 0; t < game.GetTeamCount(); ++t) c.Races("member of team", t, game.Teams[t].members);
    for (const STreaty& treaty : game.Treaties) c.Races("member of a treaty", -1, treaty.members);
    // The key may leave planet or race at -1, but each observer must be a real race. Turn
    // locations have no number of their own, so -1 is passed as the owner.
    for (const STurnLocation& loc : game.TurnLocations) {
        if (!c.PlanetOrNone(loc.key.planet)) c.Fail("planet of a turn location", -1, loc.key.planet);
        if (!c.RaceOrNone(loc.key.race)) c.Fail("race of a turn location", -1, loc.key.race);
        c.Races("observer of a turn location", -1, loc.Observers);
    }
    for (const auto& e : game.Conditions)
        if (!c.PlanetOrNone(e.Planet)) c.Fail("planet of a scenario condition", -1, e.Planet);
    for (const auto& e : game.Counters)
        if (!c.PlanetOrNone(e.Planet)) c.Fail("planet of a scenario counter", -1, e.Planet);
    for (const auto& e : game.ScenarioMessages) {
        if (!c.PlanetOrNone(e.Planet1)) c.Fail("planet of a scenario message", -1, e.Planet1);
        if (!c.PlanetOrNone(e.Planet2)) c.Fail("planet of a scenario message", -1, e.Planet2);
    }
    return c.problem;
}

}  // namespace VORLAX_KERNEL
