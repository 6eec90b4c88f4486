// What the turn destroyed and what the universe says: battles copied from
// their files, bombings, explosions, the broadcast notices and the scenario
// state (hyperchannels, fields, unreachable planets, roles and heroes).
#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string_view>

#include "server/kernel/KernelFunctors.h"
#include "server/kernel/KernelTables.h"
#include "server/reports/ReportSectionHelpers.h"
#include "server/reports/TurnReportWriter.h"

namespace VORLAX_KERNEL {

namespace {

// Reads one line of a gzip file (at most 4095 characters, its line feed included).
std::string GzLine(gzFile file) {
    char buffer[4096];
    // At the end of the file or on a read error gzgets gives null and the caller gets an empty
    // string; an empty line in the file still comes back as its line feed.
    if (!gzgets(file, buffer, sizeof buffer)) return std::string();
    return buffer;
}

// Both the race's and the game master's bombings start from this table, so one change of columns
// reaches both; AddBombingRow has to add its cells in the same order.
ReportTable BombingsTable() {
    ReportTable t{std::string(Vocabulary::kBombings)};
    t.AddColumns(Vocabulary::kBombingColumns);
    return t;
}

// The caller chooses the number and the name, so the same row serves a reader's view and the true
// one. A race that RaceAt does not find is written as "-", which keeps the later cells in their
// columns.
void AddBombingRow(ReportTable& t, const Game& game, const PlanetBombing& b, int shownNumber,
                   const std::string& planetName) {
    const Race* attacker = game.RaceAt(b.attacker);
    const Race* victim = game.RaceAt(b.victim);
    t.AddCell(attacker ? attacker->name : std::string("-")).AddCell(victim ? victim->name : std::string("-"));
    t.AddCell(shownNumber).AddCell(planetName).AddCell(b.population).AddCell(b.industry);
    t.AddCell(WordOrDash(b.productionSubject)).AddCell(b.capital).AddCell(b.materials).AddCell(b.colonists);
    t.AddCell(b.power).AddCell(b.wiped ? "Wiped" : "Damaged");
}

// "#3,#7" of planet numbers, each as the reader sees it (or true numbers).
template <class Container>
std::vector<int32_t> PlanetList(const Container& planets, const Race* reader) {
    // The result keeps the container's order, that of the true numbers; the shown numbers are not
    // sorted again.
    std::vector<int32_t> shown;
    for (int n : planets) shown.push_back(reader ? reader->GetVisiblePlanetNumber(n) : n);
    return shown;
}

// The prefix of a planet's number in a list ("#3,#5").
constexpr const char* kPlanetPrefix = "#";

// Looks through both action lists and stops at the first match. The tests passed here see the kind
// of an action and not the turn, so a match does not promise that a row follows.
template <class Test>
bool AnyAction(const Game& game, Test test) {
    return std::any_of(game.PreActions.begin(), game.PreActions.end(), test) ||
           std::any_of(game.Actions.begin(), game.Actions.end(), test);
}

// Hyperchannels, fields and unreachable planets: the same in both reports
// except for the planet numbers (reader null: true numbers).
void WriteScenarioPlanetTables(const Game& game, const Race* reader, std::ostream& out) {
    // A channel gets its row when AllowsB is false for the current turn. Set2 is written before
    // Set1, and the actions of PreActions come before those of Actions.
    if (AnyAction(game, IsHyperchannel)) {
        ReportTable t{std::string(Vocabulary::kHyperchannels)};
        t.AddColumns(Vocabulary::kHyperchannelColumns);
        for (const std::vector<ScenarioAction>* list : {&game.PreActions, &game.Actions})
            for (const ScenarioAction& a : *list)
                if (!a.AllowsB(game.Turn))
                    t.AddNumberListCell(PlanetList(a.Set2, reader), kPlanetPrefix)
                        .AddNumberListCell(PlanetList(a.Set1, reader), kPlanetPrefix)
                        .AddCell(a.Amount);
        t.Print(out);
    }
    // Fields follow the same pattern with AllowsA, but have one planet list, Values, and show
    // their flag as 1 or 0.
    if (AnyAction(game, IsField)) {
        ReportTable t{std::string(Vocabulary::kFields)};
        t.AddColumns(Vocabulary::kFieldColumns);
        for (const std::vector<ScenarioAction>* list : {&game.PreActions, &game.Actions})
            for (const ScenarioAction& a : *list)
                if (!a.AllowsA(game.Turn))
                    t.AddCell(a.Flag ? 1 : 0)
                        .AddCell(a.Amount)
                        .AddNumberListCell(PlanetList(a.Values, reader), kPlanetPrefix);
        t.Print(out);
    }
    // The kind of a mark decides whether the table is made, while IsKind6Or7 with the current turn
    // decides which marks get a row.
    if (std::any_of(game.Conditions.begin(), game.Conditions.end(), IsUnreachableMark)) {
        ReportTable t{std::string(Vocabulary::kUnreachable)};
        t.AddColumns(Vocabulary::kUnreachableColumns);
        for (const ScenarioCondition& c : game.Conditions)
            if (c.IsKind6Or7(game.Turn))
                t.AddCell(RoleLetter(static_cast<uint8_t>(c.Kind)))
                    .AddCell(ReportInt(reader ? reader->GetVisiblePlanetNumber(c.Planet) : c.Planet));
        t.Print(out);
    }
}

// Each letter of kHeroSetHeaders heads four number columns, one for each level that AddHeroFigures
// writes for a set. The lead columns come first and take the kind, type and holder cells that the
// callers add before the figures.
ReportTable HeroTable() {
    ReportTable t{std::string(Vocabulary::kHeroes)};
    t.AddColumns(Vocabulary::kHeroLeadColumns);
    for (char c : Vocabulary::kHeroSetHeaders) {
        t.AddColumn(c, ReportTable::RealColumn);
        // The other three columns of a set have a blank heading, so the letter stands over the
        // first of the four.
        for (int i = 0; i < 3; ++i) t.AddColumn(' ', ReportTable::RealColumn);
    }
    return t;
}

// The four technology sets of role play: K and C act with positive karma and
// experience (the multiplier and addend towards friends), k and c with
// negative karma (towards enemies).
void AddHeroFigures(ReportTable& t, const Group& g) {
    // Four sets of four levels make 16 cells. Their order, friends before enemies and multiplier
    // before addend, has to match the letters in the heading.
    for (const TechState* set : {&g.friendsModifier.multiplier, &g.friendsModifier.addend,
                                 &g.enemiesModifier.multiplier, &g.enemiesModifier.addend})
        for (int k = 0; k < 4; ++k) t.AddCell(set->GetLevel(k));
}

}  // namespace

// ---- battles ------------------------------------------------------------------------------

std::string BattleHeaderFileName(int turn, int planet, int round) {
    // Turn 12, planet 345 and round 1 give "01203451.bth". The widths are minimums, so a larger
    // number makes the name longer and is not cut; three ints and the ending fit well within 64
    // characters.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%03d%04d%d.bth", turn, planet, round);
    return buffer;
}

// Must build its name just as BattleHeaderFileName does except for the ending, since CopyBattle
// pairs the two by turn, planet and round: "01203451.btp" belongs to "01203451.bth".
std::string BattleProtocolFileName(int turn, int planet, int round) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%03d%04d%d.btp", turn, planet, round);
    return buffer;
}

// Copies from the current position to the end, so a caller can read some lines first and pass on
// the rest. It leaves the file open for the caller to close. False means a null file or a read
// error, and what was read before the error is already in the stream.
bool CopyGzToStream(gzFile file, std::ostream& out) {
    if (!file) return false;
    char buffer[4096];
    for (;;) {
        const int n = gzread(file, buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        // Writes by count and not as a C string, so zero bytes in the data do not cut the block
        // short.
        out.write(buffer, n);
    }
}

namespace {
// The next line of a text as gzgets reads it from the file: through its line
// feed, at most 4,095 characters, and shown up to a zero byte.
std::string_view TakeLine(std::string_view& rest) {
    // The limit equals what GzLine's buffer holds beside its closing zero, so a kept text and a
    // file split into the same lines. From "ab\ncd" this takes "ab\n" and leaves "cd"; from an
    // empty rest it takes nothing.
    const size_t most = std::min<size_t>(rest.size(), 4095);
    const size_t lf = rest.substr(0, most).find('\n');
    const size_t length = lf == std::string_view::npos ? most : lf + 1;
    std::string_view line = rest.substr(0, length);
    // The whole line is consumed before the cut at a zero byte, so the next call starts after the
    // line feed and not in the hidden part.
    rest.remove_prefix(length);
    return line.substr(0, line.find('\0'));
}
}  // namespace

// Writes the header's first line, a title made for the reader in place of its second line, the
// rest of the header and then the protocol. Header and protocol are looked up separately, so one
// may come from memory and the other from a file. False is returned when the header has to come
// from a file that does not open; a protocol that does not open is left out and the result is
// still true.
bool TurnReportWriter::CopyBattle(const Game& game, int planet, int round, int shownNumber, std::ostream& out) const {
    const int turn = game.Turn - 1;  // the battle was fought before the turn counter advanced
    // With game.Turn 13, planet 345 and round 2 these are "01203452.bth" and "01203452.btp". The
    // names use the true planet number; shownNumber goes into the title alone.
    const std::string headerName = BattleHeaderFileName(turn, planet, round);
    const std::string protocolName = BattleProtocolFileName(turn, planet, round);
    // The texts the battles kept this turn, else the files.
    const BattleText* headerText = game.BattleFileTexts.Find(headerName);
    const BattleText* protocolText = game.BattleFileTexts.Find(protocolName);
    const Planet* p = game.PlanetAt(planet);
    const std::string title = Vocabulary::BattleTitle(shownNumber, p ? p->name : std::string());
    std::filesystem::path folder;
    // The data folder is asked for when at least one of the two texts was not kept in memory.
    if (!headerText || !protocolText) folder = DataFolder(game);
    if (headerText) {
        std::string_view rest = headerText->View();
        // The line taken still has its own line feed, so the added one leaves an empty line above
        // the title.
        out << TakeLine(rest) << '\n';
        TakeLine(rest);  // the line with the true planet number
        out << "\t\t" << title << '\n';
        out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
    } else {
        gzFile header = gzopen((folder / headerName).c_str(), "rb");
        // Nothing has been written at this point, so a battle whose header does not open leaves no
        // trace in the report.
        if (!header) return false;
        out << GzLine(header) << '\n';
        GzLine(header);  // the line with the true planet number
        out << "\t\t" << title << '\n';
        // The two lines read above have moved the file on, so the copy begins at the third line.
        CopyGzToStream(header, out);
        gzclose(header);
    }
    if (protocolText) {
        const std::string_view text = protocolText->View();
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    } else if (gzFile protocol = gzopen((folder / protocolName).c_str(), "rb")) {
        CopyGzToStream(protocol, out);
        gzclose(protocol);
    }
    return true;
}

// Goes by the reader's own lists of battles, one for each round, so the battles of round 1 all
// come before those of round 2. The planet's flag must confirm the battle as well. The result of
// CopyBattle is not used: a battle that cannot be opened is skipped and the others follow.
bool TurnReportWriter::WriteRaceBattles(Race& reader, std::ostream& out) {
    const Game& game = *reader.GetParent();
    for (int32_t n : reader.battlesRound1)
        if (const Planet* p = game.PlanetAt(n); p && p->battleInRound1)
            CopyBattle(game, n, 1, reader.GetVisiblePlanetNumber(n), out);
    for (int32_t n : reader.battlesRound2)
        if (const Planet* p = game.PlanetAt(n); p && p->battleInRound2)
            CopyBattle(game, n, 2, reader.GetVisiblePlanetNumber(n), out);
    return true;
}

// Goes planet by planet, so the two rounds at one planet stand together, and passes the true
// number as the shown one.
bool TurnReportWriter::WriteGmBattles(Game& game, std::ostream& out) {
    for (const Planet& p : game.Planets) {
        if (p.battleInRound1) CopyBattle(game, p.number, 1, p.number, out);
        if (p.battleInRound2) CopyBattle(game, p.number, 2, p.number, out);
    }
    return true;
}

// ---- bombings and explosions --------------------------------------------------------------

bool TurnReportWriter::WriteRaceBombings(Race& reader, std::ostream& out) {
    const Game& game = *reader.GetParent();
    ReportTable t = BombingsTable();
    for (const Planet& p : game.Planets) {
        if (p.bombings.empty()) continue;
        // The choice is made for the planet as a whole: once it is shown, its records are all
        // listed, also those between two other races.
        if (!BombingsShownTo(game, reader, p)) continue;
        for (const PlanetBombing& b : p.bombings)
            AddBombingRow(t, game, b, reader.GetVisiblePlanetNumber(p.number), KnownPlanetName(reader, p.number));
    }
    t.Print(out);
    return true;
}

// Takes the records of all planets with true numbers. A planet without a name is "-" here, while
// the race's table falls back to its number.
bool TurnReportWriter::WriteGmBombings(Game& game, std::ostream& out) {
    ReportTable t = BombingsTable();
    for (const Planet& p : game.Planets)
        for (const PlanetBombing& b : p.bombings) AddBombingRow(t, game, b, p.number, WordOrDash(p.name));
    t.Print(out);
    return true;
}

// Every explosion of the turn gets a row, whether or not the reader sees the planet; just the
// number and the name are put as the reader knows them. PlanetsNamedByNumber counts on this and
// adds all these planets.
bool TurnReportWriter::WriteRaceExplosions(Race& reader, std::ostream& out) {
    const Game& game = *reader.GetParent();
    ReportTable t{std::string(Vocabulary::kDamages)};
    t.AddColumns(Vocabulary::kDamageColumns);
    for (const Explosion& x : game.Explosions) {
        const Race* bomber = game.RaceAt(x.place.race);
        // The report name: a bomb of a race that left the game is found under it.
        t.AddCell(bomber ? bomber->GetReportName() : std::string("-"))
            .AddCell(x.distance)
            .AddCell(x.fraction * 100)
            .AddCell(reader.GetVisiblePlanetNumber(x.place.planet))
            .AddCell(KnownPlanetName(reader, x.place.planet));
        // These cells continue the row begun above, with the share of damage already turned into
        // per cent: a fraction of 0.25 stands as 25.
        t.AddCell(x.sizeLost).AddCell(x.resourcesGained).AddCell(x.populationLost).AddCell(x.industryLost);
        t.AddCell(x.capitalLost).AddCell(x.materialsLost).AddCell(x.colonistsLost).AddCell(x.shipMass);
        t.AddCell(x.destroyed ? "Wiped" : "Damaged");
    }
    t.Print(out);
    return true;
}

// ---- broadcast notices ---------------------------------------------------------------------

void WriteExplosionNotice(const Explosion& x, const Race& reader, std::ostream& out) {
    const Game& game = *reader.GetParent();
    // The planet may not be found; the text is then made from the number the reader would see.
    const Planet* at = game.PlanetAt(x.place.planet);
    const std::string planet =
        at ? at->GetNumberTextFor(reader) : PlanetNumberText(reader.GetVisiblePlanetNumber(x.place.planet));
    // Distance 0 marks the planet the bomb went off on, and its notice names the race. Planets at
    // a distance get the range and the damage instead, without a race: a fraction of 0.5 is a
    // damage level of 50%.
    if (x.distance == 0) {
        const Race* bomber = game.RaceAt(x.place.race);
        out << "The bomb of race \"" << (bomber ? bomber->GetReportName() : std::string()) << "\""
            << " has been exploded on the planet " << planet << ", " << ReportFixed2(x.shipMass) << " mass lost.\n";
    } else {
        out << "The planet " << planet << " has been " << (x.destroyed ? "wiped" : "damaged") << " by explosion in "
            << ReportFixed2(x.distance) << " range. Damage level is " << ReportFixed2(x.fraction * 100) << "%, "
            << ReportFixed2(x.shipMass) << " mass lost.\n";
    }
}

// Writes up to four kinds of notice in a fixed order: the unstable universe, races about to quit,
// scenario messages and explosions. The broadcast heading is written by whichever comes first, so
// a turn without notices adds nothing to the report.
bool TurnReportWriter::WriteUnstableUniverseAlert(Race& reader, std::ostream& out) {
    const Game& game = *reader.GetParent();
    bool headingPending = true;
    // Has to be called before each notice's own text; after the first call it does nothing.
    auto heading = [&] {
        if (headingPending) out << "\n\t\t" << Vocabulary::kBroadcast << "\n\n";
        headingPending = false;
    };
    if (game.IsUniverseUnstableNow()) {
        heading();
        out << "\t=== Unstable Universe Alert! ===\n\n";
        // Event 9 has a text of its own and no lists of races.
        if (game.UnfavourableEvent == 9) {
            out << "Times deformation is happened!\n\n";
        } else {
            // Races still in the game fall into one of two lists by IsFavoured. Sorting by name
            // makes the order independent of the race numbers.
            std::vector<std::string> lucky, unlucky;
            for (const Race& r : game.Races)
                if (!r.isOut) (r.IsFavoured() ? lucky : unlucky).push_back(r.name);
            std::stable_sort(lucky.begin(), lucky.end());
            std::stable_sort(unlucky.begin(), unlucky.end());
            out << "The follow races have a \"" << ArtefactName(game.FavourableEvent) << "\":\n\n\t";
            // The tab written after each name indents the next one, and the tab for the first name
            // ends the sentence above.
            for (const std::string& name : lucky) out << name << "\n\t";
            out << "\nand the follow races have a \"" << DisasterName(game.UnfavourableEvent) << "\":\n\n\t";
            for (const std::string& name : unlucky) out << name << "\n\t";
            out << '\n';
        }
    }
    bool attentionPending = true;
    for (const Race& r : game.Races) {
        // The warning starts at a sleepTime of 7, which gives 10 - 7 = 3 turns left; 9 gives 1.
        if (r.isOut || r.sleepTime < 7) continue;
        heading();
        if (attentionPending) out << "\t\t=== ATTENTION! ===\n";
        attentionPending = false;
        out << "Race " << r.name << " will quit after " << 10 - r.sleepTime << " turn(s)\n";
    }
    for (const ScenarioMessage& m : game.ScenarioMessages) {
        // Messages of another kind, or not active on the current turn, are passed over before the
        // heading can be written.
        if (m.Kind != 1 || !m.IsActiveAt(game.Turn)) continue;
        heading();
        out << "\t\t-- *** --\n\n" << m.Text << '\n';
    }
    for (const Explosion& x : game.Explosions) {
        heading();
        WriteExplosionNotice(x, reader, out);
    }
    return true;
}

// ---- scenario state ------------------------------------------------------------------------

bool TurnReportWriter::WriteRaceExtras(Race& reader, std::ostream& out) {
    const Game& game = *reader.GetParent();
    WriteScenarioPlanetTables(game, &reader, out);
    // A reader without a role gets no role table, though the heroes below are still listed.
    if (!reader.roleMode.empty()) {
        ReportTable t{std::string(Vocabulary::kRoleState)};
        t.AddColumns(Vocabulary::kRoleStateColumns);
        t.AddCell(reader.name).AddCell(reader.roleMode).AddCell(reader.karma).AddCell(reader.experience);
        // When the reader and the race it votes for vote for each other, the partner's name, role,
        // karma and experience follow in the same order as the reader's own.
        if (game.AreMutualVoters(reader.number, reader.voteFor)) {
            const Race& other = game.GetRace(reader.voteFor);
            t.AddCell(other.name).AddCell(WordOrDash(other.roleMode)).AddCell(other.karma).AddCell(other.experience);
        }
        t.Print(out);
    }
    if (std::any_of(game.Races.begin(), game.Races.end(), [](const Race& r) { return r.HasHero(); })) {
        ReportTable t = HeroTable();
        // Shared by all races in the loop: if two races hold an artefact of the same type, the
        // first one found gives the row and its figures, and the second is skipped before any cell
        // is added.
        std::set<std::string> artefactsListed;
        for (const Race& r : game.Races)
            for (const Group& g : r.groups) {
                if (!g.isHero) continue;
                const std::string type = TypeName(g);
                if (g.heroKind == 2) {
                    // Who holds an artefact is not told; each kind of artefact stands once.
                    if (!artefactsListed.insert(type).second) continue;
                    t.AddCell("artefact").AddCell(type).AddCell("-");
                } else {
                    // Any kind other than 0 and 2 is written as immortal. Unlike an artefact, a
                    // hero is listed with the race that holds it.
                    t.AddCell(g.heroKind == 0 ? "normal" : "immortal").AddCell(type).AddCell(r.GetReportName());
                }
                AddHeroFigures(t, g);
            }
        t.Print(out);
    }
    return true;
}

// The null reader makes the scenario tables use true planet numbers. There is no role table here.
bool TurnReportWriter::WriteGmExtras(Game& game, std::ostream& out) {
    WriteScenarioPlanetTables(game, nullptr, out);
    if (std::any_of(game.Races.begin(), game.Races.end(), [](const Race& r) { return r.HasHero(); })) {
        ReportTable t = HeroTable();
        for (const Race& r : game.Races)
            for (const Group& g : r.groups) {
                if (!g.isHero) continue;
                // The game master sees more than a race does: artefacts are listed for each holder
                // without merging, and a hero of kind 0 with no ships left is "dead", where the
                // race's table says "normal".
                const char* kind = g.heroKind == 2   ? "artefact"
                                   : g.heroKind == 0 ? (g.ships > 0 ? "normal" : "dead")
                                                     : "immortal";
                t.AddCell(kind).AddCell(TypeName(g)).AddCell(r.GetReportName());
                AddHeroFigures(t, g);
            }
        t.Print(out);
    }
    return true;
}

}  // namespace VORLAX_KERNEL
