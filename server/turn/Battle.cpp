/*
 * Fights one planet's battle and turns it into two gzip files, log lines and race records. The
 * groups standing at the planet are first tested pairwise for hostility; if no pair can hurt the
 * other, nothing is fired and no file is made. Otherwise passes of shots run until one fires
 * nothing or the battle stalls. The protocol is written during the shots and the table after them,
 * since the table shows what is left. Both texts go through a buffer that hands them to worker
 * threads when a packer is given. Moving artefacts and heroes comes last, because it can
 * invalidate the group pointers used before it.
 */
#include "server/turn/Battle.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/kernel/Game.h"
#include "server/kernel/GroupMigration.h"
#include "server/kernel/HeroRecords.h"
#include "server/kernel/KernelFunctors.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/KernelText.h"
#include "server/reports/ReportTable.h"
#include "server/reports/TurnReportWriter.h"
#include "server/turn/Explosions.h"
#include "server/turn/OrderArguments.h"

namespace VORLAX_TURN {

using namespace VORLAX_KERNEL;

namespace {

// Writes the whole text into the gzip file (gzwrite takes an unsigned count).
bool GzWriteAll(gzFile file, std::string_view text) {
    // Pieces of at most 1 GiB fit both the unsigned count and the int that gzwrite returns: 2.5
    // GiB goes out as 1, 1 and 0.5. An empty text skips the loop and succeeds.
    size_t done = 0;
    while (done < text.size()) {
        const unsigned piece = static_cast<unsigned>(std::min<size_t>(text.size() - done, size_t(1) << 30));
        const int written = gzwrite(file, text.data() + done, piece);
        // Zero counts as failure too; going on after it would repeat the same piece forever.
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// A battle's gzip file, opened at once. Its text is gathered in memory and
// kept in the game for the reports when the file is closed, then packed by
// the round's packer or here; deflate gives the same bytes for a text packed
// whole as written piece by piece. A text that grows past kMaxHeldText goes
// to the file as it is written instead, and the reports read the file.
class GzText {
public:
    // 32 MiB. Two texts of this size just fill the packer's 64 MiB of waiting room.
    static constexpr size_t kMaxHeldText = size_t(32) << 20;

    GzText(Game& game, const std::filesystem::path& path, BattleFilePacker* packer, int planet, const char* what)
        : m_game(game),
          m_name(path.filename().string()),
          m_file(gzopen(path.c_str(), "wb")),
          m_packer(packer),
          m_planet(planet),
          m_what(what) {}
    // Covers a battle that leaves without closing; after an explicit Close it does nothing.
    ~GzText() { Close(); }
    GzText(const GzText&) = delete;
    GzText& operator=(const GzText&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    void Write(const std::string& text) { Write({std::string_view(text)}); }
    // A line of a protocol in its pieces, without a string made for it.
    void Write(std::initializer_list<std::string_view> parts) {
        if (!m_file) return;
        if (m_streaming) {
            // Joined first so that a line costs one gzwrite call rather than one for each piece.
            std::string text;
            for (std::string_view part : parts) text += part;
            // The write stands before m_ok in the condition, so later text is still tried after a
            // failure while the failure stays remembered.
            if (!text.empty()) m_ok = GzWriteAll(m_file, text) && m_ok;
            return;
        }
        for (std::string_view part : parts) m_text.Append(part);
        if (m_text.size() > kMaxHeldText) {
            m_ok = GzWriteAll(m_file, m_text.View()) && m_ok;
            // Frees the held text, which is now in the file. From here on the object streams, and
            // Close must not write it a second time.
            m_text = BattleText();
            m_streaming = true;
        }
    }
    void Write(const ReportTable& table) {
        // A table without rows leaves nothing in the file, not even its title.
        if (!m_file || !table.HasRows()) return;
        if (m_streaming)
            m_ok = table.PrintGz(m_file) && m_ok;
        else
            Write(table.ToText());
    }
    // With a packer the file is its to finish and tell about: true here.
    bool Close() {
        // A file that did not open still answers true here, so the caller logs the failed opening
        // and not a second line about an incomplete file.
        if (!m_file) return m_ok;
        gzFile file = m_file;
        // Cleared before the file is handed on, so that neither a second Close nor the destructor
        // touches a handle that now belongs to the packer or is closed.
        m_file = nullptr;
        // A streamed file is finished here even when there is a packer, and its text is not kept
        // in the game.
        if (m_streaming) return m_ok = gzclose(file) == Z_OK && m_ok;
        // Shared ownership lets the reports and a packer thread read the same text without a copy;
        // const keeps both from changing it.
        auto text = std::make_shared<const BattleText>(std::move(m_text));
        m_game.BattleFileTexts.Keep(m_name, text);
        if (m_packer) {
            m_packer->Pack(file, std::move(text), m_planet, m_what);
            return m_ok;
        }
        m_ok = GzWriteAll(file, text->View()) && m_ok;
        return m_ok = gzclose(file) == Z_OK && m_ok;
    }

private:
    Game& m_game;
    std::string m_name;
    gzFile m_file = nullptr;
    BattleFilePacker* m_packer;
    int m_planet;
    const char* m_what;
    BattleText m_text;
    bool m_streaming = false;
    bool m_ok = true;
};

// startShips is taken before the first shot because group->ships falls during the battle; the
// table shows both. The pointer leads into a race's own groups and does not own them.
struct Participant {
    Group* group;
    int startShips;
};

void Log(Game& game, const std::string& text) { game.TurnLog.push_back("! " + text); }

std::vector<int32_t>& Engaged(Race& race, int races) {
    // The vector grows to one entry per race, new ones 0, and is not shrunk. The caller gets the
    // race's own vector, so what it writes there stays after the battle.
    if (static_cast<int>(race.engagedBy.size()) < races) race.engagedBy.resize(races, 0);
    return race.engagedBy;
}

// Largest attack and smallest defence of a race's groups that are not being upgraded.
double BestAttack(const std::vector<Participant>& all, int race) {
    // Stays 0 when the race has no group that counts, which the caller reads as unable to attack.
    double a = 0;
    for (const Participant& p : all)
        if (p.group->owner == race && p.group->state != Upgrade) a = std::max(a, p.group->GetAttack());
    return a;
}
// The smallest defence of a race's groups that are not being upgraded; false
// when it has none.
bool WeakestDefence(const std::vector<Participant>& all, int race, double& d) {
    MinDefenceFinder finder(race);
    for (const Participant& p : all) finder(*p.group);
    d = finder.Minimum();
    return !finder.First();
}

// What a battle looks up for every shot, computed once: attack, defence and
// the protocol name of each participant.
struct BattleView {
    // The three vectors share one index with the list of participants and with the list of groups
    // given to ChooseTarget, so none of them may be reordered or filtered alone.
    std::vector<double> attack;
    std::vector<double> defence;
    std::vector<std::string> label;
};

// Any round other than 1 lands in the second set.
void AddBattlePlanet(Race& race, int round, int planet) {
    (round == 1 ? race.battlesRound1 : race.battlesRound2).insert(planet);
}

// The kernel's post-battle rules: the races with groups left in orbit keep
// their heroes and artefacts whole; an artefact of a race with nothing left
// here migrates to one of them; a wiped-out hero of the resurrecting kind
// comes back at a random planet.
void AfterBattle(Game& game, const std::vector<Participant>& all) {
    HeroRegeneration data;
    // The races still in orbit must be known in full before the first hero is looked at, hence two
    // passes instead of one.
    for (const Participant& p : all) p.group->AddOwnerIfInOrbit(data.races);
    for (const Participant& p : all) p.group->RegenerateHero(data);
    if (data.waiting.empty()) return;
    // Migration adds groups to the heirs, which moves their groups: `all` is not used after it.
    GroupMigration(game, {data.waiting.begin(), data.waiting.end()}, {data.races.begin(), data.races.end()}).Run();
}

}  // namespace

namespace {
// FightBattle asks this again for the list it is given, since a list made for a whole round can be
// older than the battle and a group may have lost its ships meanwhile.
bool InBattlePosition(const Group& g) { return g.ships > 0 && (g.state == In_Orbit || g.state == Upgrade); }
}  // namespace

// The outer index is the planet number, and planets without groups keep an empty list. A
// destination with no planet is left out, which also keeps the index in range. The pointers last
// only as long as no groups are added to the races.
std::vector<std::vector<Group*>> GroupsInBattlePosition(Game& game) {
    std::vector<std::vector<Group*>> byPlanet(game.Planets.size());
    for (Race& r : game.Races) {
        if (r.isOut) continue;
        for (Group& g : r.groups)
            if (InBattlePosition(g) && game.PlanetAt(g.destination)) byPlanet[g.destination].push_back(&g);
    }
    return byPlanet;
}

// Gathers the groups of this one planet itself and passes no packer, so both files are complete on
// disk, or logged, when it returns.
bool FightBattle(Game& game, Planet& planet, int round, const std::filesystem::path& dataFolder) {
    std::vector<Group*> present;
    for (Race& r : game.Races) {
        if (r.isOut) continue;
        for (Group& g : r.groups)
            if (InBattlePosition(g) && g.destination == planet.number) present.push_back(&g);
    }
    return FightBattle(game, planet, round, dataFolder, present);
}

bool FightBattle(Game& game, Planet& planet, int round, const std::filesystem::path& dataFolder,
                 const std::vector<Group*>& present, BattleFilePacker* packer) {
    const int races = game.GetRaceCount();
    // Reset before the early returns, so a planet without a battle does not leave the marks of the
    // previous one standing.
    for (Race& r : game.Races) r.inBattle = 0;
    std::vector<Participant> all;
    for (Group* g : present)
        if (InBattlePosition(*g)) all.push_back({g, g->ships});
    if (all.empty()) return false;
    if (static_cast<int>(planet.battleShipTypes.size()) < races) planet.battleShipTypes.resize(races);
    // Strengths and ship types are recorded before hostility is known, so a peaceful meeting also
    // adds to the planet's battleShipTypes. battleDamage starts from zero because kills add to it.
    for (const Participant& p : all) {
        p.group->ComputeBattleStrength();
        p.group->battleDamage = TechState(0, 0, 0, 0);
        if (p.group->owner >= 0 && p.group->owner < races)
            planet.battleShipTypes[p.group->owner].insert(p.group->shipType);
    }

    // A race with no group here neither engages nor is engaged: only the pairs
    // of races present are asked about peace.
    std::vector<uint8_t> here(static_cast<size_t>(std::max(races, 0)));
    for (const Participant& p : all)
        if (p.group->owner >= 0 && p.group->owner < races) here[p.group->owner] = 1;
    bool battle = false;
    for (Race& o : game.Races) {
        if (o.isOut) continue;
        std::vector<int32_t>& engaged = Engaged(o, races);
        for (Race& w : game.Races) {
            // Cleared before the presence test, so the entries of races that are not at this
            // planet do not carry over from another battle.
            engaged[w.number] = 0;
            if (!here[o.number] || !here[w.number]) continue;
            // Peace is asked from o's side only; the loops reach the same pair the other way round
            // later, and either direction can start the battle.
            if (w.number == o.number || game.IsAtPeace(o.number, w.number) || w.isOut) continue;
            const double a = BestAttack(all, o.number);
            double d = 0;
            // When w has nothing here but groups being upgraded, the entry stays 0 and o does not
            // engage it.
            if (!WeakestDefence(all, w.number, d)) continue;
            // The limit is the one the shots use: with a best attack of 10, a weakest defence of
            // 39 gives 3.9 and engages, while 40 gives 4 and does not. Testing a > 0 first avoids
            // the division by zero.
            if (a > 0 && d / a < 4) {
                engaged[w.number] = 1;
                battle = true;
                o.inBattle = w.inBattle = 1;
            } else if (a > 0) {
                // o cannot get through w's shields, but it is engaged if w is armed. With o's
                // attack at 10 against a defence of 50 the ratio is 5; if w has attack 20 against
                // o's weakest defence of 60, the ratio is 3 and the battle starts from w's side.
                // At 80 or more the entry is still set, but this pair starts nothing.
                const double a2 = BestAttack(all, w.number);
                double d2 = 0;
                const bool armed = WeakestDefence(all, o.number, d2);
                if (a2 > 0) {
                    engaged[w.number] = 1;
                    if (armed && d2 / a2 < 4) {
                        battle = true;
                        o.inBattle = w.inBattle = 1;
                    }
                }
            }
        }
    }
    if (!battle) return false;
    for (const Participant& p : all) p.group->SetInBattle();

    const int turn = game.Turn;
    GzText protocol(game, dataFolder / BattleProtocolFileName(turn, planet.number, round), packer, planet.number,
                    "protocol");
    // Writing to a file that did not open is ignored, so the battle goes on without further
    // checks.
    if (!protocol.IsOpen())
        Log(game, "The battle protocol at planet " + IntToString(planet.number) + " can't be written.");
    protocol.Write("\n\t\tBattle Protocol\n\n");
    const bool bombs = game.HasBombs();
    // Owner and number of bomb groups already blown up: a group of five bombs that loses three
    // ships here adds one explosion, not three.
    std::set<std::pair<int, int>> exploded;

    std::vector<Group*> groups;
    BattleView view;
    // Attack and defence are read once before the first shot and hold for the whole battle,
    // whatever the losses. Destroyed groups keep their place so that the indexes stay valid.
    for (const Participant& p : all) {
        groups.push_back(p.group);
        view.attack.push_back(p.group->GetAttack());
        view.defence.push_back(p.group->GetDefence());
        const Race* r = game.RaceAt(p.group->owner);
        const ShipType* t = p.group->GetShipType();
        view.label.push_back((r ? r->name : std::string()) + " " + (t ? t->name : std::string()));
    }
    const WarTable war(game);
    bool firedOnce = false;
    int64_t shotsWithoutKill = 0;
    int64_t shotsInAll = 0;
    bool stalemate = false;
    // Every shot draws from the kernel's generator, a few times: the shots
    // hold it rather than lock it for each draw.
    std::optional<KernelRandomHold> draws;
    // An optional, so that the hold can be given up right after the last shot while the rest of
    // the function goes on.
    draws.emplace();
    // One turn of this loop is a pass in which the ships of armed groups get their chance to fire.
    // A pass without a shot ends the battle.
    for (bool fired = true; fired && !stalemate;) {
        fired = false;
        // Groups without weapons start at 0, so they have no ships waiting to fire.
        for (Group* g : groups) g->unfiredShips = g->GetWeapons() != 0 ? g->ships : 0;
        int counter = 0;
        for (;;) {
            const int a = ChooseFiringGroup(groups);
            if (a < 0) break;
            Group& attacker = *groups[a];
            // A group without a ship type has no guns; its ships are still used up one by one
            // below, so the pass ends.
            const ShipType* type = attacker.GetShipType();
            const int guns = type ? type->armament : 0;
            for (int gun = 0; gun < guns; ++gun) {
                // The target is chosen anew for each gun, so one ship can spread its shots over
                // several groups.
                const int t = attacker.ChooseTarget(groups, view.defence.data(), &war);
                if (t < 0) {
                    // With nothing to shoot at, the other ships of this group give up for the pass
                    // too instead of searching in vain one after another.
                    attacker.unfiredShips = 0;
                    break;
                }
                fired = firedOnce = true;
                ++shotsInAll;
                Group& target = *groups[t];
                // A target with four times the attack or more cannot be destroyed: the shot counts
                // as fired and towards the stalemate, but TryKill is not asked and no line is
                // written.
                if (view.defence[t] / view.attack[a] < 4) {
                    const ShipType* targetType = target.GetShipType();
                    auto line = [&](std::string_view verdict) {
                        protocol.Write({view.label[a], " fires on ", view.label[t], " : ", verdict, "\n"});
                    };
                    if (attacker.TryKill(target, Group::KillProbability(view.attack[a], view.defence[t]))) {
                        shotsWithoutKill = 0;
                        line("Destroyed");
                        // The attacker is credited with the target's strength in the four
                        // technologies, once per ship destroyed.
                        for (int k = 0; k < 4; ++k)
                            attacker.battleDamage.GetLevel(k) += target.battleStrength.GetLevel(k);
                        if (bombs && targetType && targetType->IsBomb() &&
                            exploded.insert({target.owner, target.number}).second)
                            AddBattleExplosion(game, planet.number, target.owner, target.number, attacker.owner);
                    } else {
                        ++shotsWithoutKill;
                        // Lines about kills are not limited, those about shields are. The counter
                        // rises by one per shot and by one more per ship, so with single-gun ships
                        // the shield lines stop after 50000 shots of a pass.
                        if (counter < kMaxProtocolShotsPerRound) line("Shields");
                    }
                } else {
                    ++shotsWithoutKill;
                }
                // Clamped before adding, so the counter cannot overflow in a long pass.
                counter = std::min(counter, kMaxProtocolShotsPerRound) + 1;
                // Both counts run across passes; a kill sets back only the first of them.
                if (shotsWithoutKill >= kMaxShotsWithoutKill || shotsInAll >= kMaxShotsPerBattle) {
                    stalemate = true;
                    break;
                }
            }
            if (stalemate) break;
            // The test keeps the count from going below zero after the group gave up for lack of
            // targets.
            if (attacker.unfiredShips > 0) --attacker.unfiredShips;
            ++counter;
        }
    }
    // Released before the protocol is closed, because Close may have to wait for room in the
    // packer.
    draws.reset();
    if (stalemate)
        game.TurnLog.push_back("* The battle at planet " + IntToString(planet.number) +
                               " ended in a stalemate: its shots no longer destroyed anything.");
    if (!protocol.Close() && std::filesystem::exists(dataFolder))
        Log(game, "The battle protocol at planet " + IntToString(planet.number) + " was not written whole.");

    // Experience is for groups with ships left, and it is applied before the table reads their
    // technologies.
    if (game.IsCollectingExperience())
        for (Group* g : groups)
            if (g->ships > 0) g->ApplyExperience();

    GzText header(game, dataFolder / BattleHeaderFileName(turn, planet.number, round), packer, planet.number, "table");
    if (!header.IsOpen()) Log(game, "The battle table at planet " + IntToString(planet.number) + " can't be written.");
    header.Write(StringPrintf("\n\t\tBattle at (#%d) %s\n", planet.number, planet.name.c_str()));
    ReportTable table;
    for (Race& r : game.Races) {
        if (r.isOut) continue;
        // The title, columns and records are made at a race's first group, so a race with none
        // here gets no section.
        bool first = true;
        for (const Participant& p : all) {
            if (p.group->owner != r.number) continue;
            if (first) {
                first = false;
                table.Reset(r.name + " Groups");
                // The column check makes this work whether or not Reset keeps the columns of the
                // race before. The order must match the cells added below.
                for (auto [h, kind] : {std::pair{'#', ReportTable::IntegerColumn},
                                       {'T', ReportTable::TextColumn},
                                       {'D', ReportTable::RealColumn},
                                       {'W', ReportTable::RealColumn},
                                       {'S', ReportTable::RealColumn},
                                       {'C', ReportTable::RealColumn},
                                       {'T', ReportTable::TextColumn},
                                       {'Q', ReportTable::RealColumn},
                                       {'L', ReportTable::RealColumn},
                                       {' ', ReportTable::TextColumn}})
                    if (table.ColumnCount() < 10) table.AddColumn(h, kind);
                AddBattlePlanet(r, round, planet.number);
                // The living members of the team get the planet in their records as well, even
                // those without a group here.
                if (game.IsTeamMode())
                    if (const STeam* team = game.GetTeam(r.team))
                        for (int m : team->members)
                            if (Race* member = game.RaceAt(m); member && !member->isOut)
                                AddBattlePlanet(*member, round, planet.number);
            }
            const Group& g = *p.group;
            const ShipType* t = g.GetShipType();
            // The first cell is the count before the battle and the ninth the count after it: a
            // group of 10 that lost 7 shows 10 and 3.
            table.AddCell(p.startShips)
                .AddCell(t ? t->name : std::string())
                .AddCell(g.GetDrive())
                .AddCell(g.GetWeapons())
                .AddCell(g.GetShields())
                .AddCell(g.GetCargo())
                .AddCell(g.GetCargoTypeName())
                .AddCell(g.cargoLoad)
                .AddCell(g.ships)
                .AddCell(g.inBattle ? "In_Battle" : "Out_Battle");
        }
        if (!first) header.Write(table);
    }
    if (!header.Close() && std::filesystem::exists(dataFolder))
        Log(game, "The battle table at planet " + IntToString(planet.number) + " was not written whole.");
    // The planet's owner is told of the battle even if it had no ships in it.
    if (Race* owner = game.RaceAt(planet.owner)) AddBattlePlanet(*owner, round, planet.number);
    AfterBattle(game, all);
    // Hostility alone is not enough: a battle can open and write its files and still return false
    // when no gun found a target.
    return firedOnce;
}

// ---- the round's packer --------------------------------------------------------------------

BattleFilePacker::BattleFilePacker(Game& game, std::filesystem::path dataFolder)
    : m_game(game),
      m_dataFolder(std::move(dataFolder)),
      m_mostThreads(std::min<size_t>(kMaxThreads, std::max(1u, std::thread::hardware_concurrency()))) {}

// Destroying a std::thread that was not joined ends the program, so the destructor has to wait as
// Finish does.
BattleFilePacker::~BattleFilePacker() { Finish(); }

void BattleFilePacker::Pack(gzFile file, std::shared_ptr<const BattleText> text, int planet, const char* what) {
    if (!file) return;
    // A missing text still gets a job, so the file is closed in the usual way.
    if (!text) text = std::make_shared<const BattleText>();
    const size_t size = text->size();
    std::unique_lock lock(m_lock);
    // A thread runs whenever texts wait, so the room comes.
    m_room.wait(lock, [&] { return m_waitingBytes == 0 || m_waitingBytes + size <= kMaxWaitingBytes; });
    Job& job = m_jobs.emplace_back();
    job.file = file;
    job.text = std::move(text);
    job.planet = planet;
    job.what = what;
    m_waitingBytes += size;
    // A thread is added only when more jobs wait than there are threads: the first job starts one,
    // and a second starts another if the first has not been taken yet. Small rounds thus stay on
    // few threads.
    if (m_threads.size() < m_mostThreads && m_threads.size() < m_jobs.size() - m_next)
        m_threads.emplace_back(&BattleFilePacker::Work, this);
    m_wake.notify_one();
}

void BattleFilePacker::Work() {
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [&] { return m_next < m_jobs.size() || m_closing; });
            // Reached with closing set and nothing left to take; jobs still queued at closing are
            // packed first.
            if (m_next >= m_jobs.size()) return;
            job = &m_jobs[m_next++];
        }
        // Packing runs without the lock, so other threads can take jobs and Pack can add them
        // meanwhile. The job belongs to this thread since m_next moved past it.
        bool ok = GzWriteAll(job->file, job->text->View());
        ok = gzclose(job->file) == Z_OK && ok;
        {
            std::lock_guard lock(m_lock);
            job->file = nullptr;
            job->ok = ok;
            // The size must be read before the text is let go on the next line.
            m_waitingBytes -= job->text->size();
            job->text.reset();
        }
        m_room.notify_all();
    }
}

void BattleFilePacker::Finish() {
    {
        std::lock_guard lock(m_lock);
        // Set under the lock so that a thread between its test and its sleep cannot miss the
        // wake-up.
        m_closing = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
    m_threads.clear();
    // Every thread drained the jobs before it ended.
    for (const Job& job : m_jobs)
        if (!job.ok && std::filesystem::exists(m_dataFolder))
            Log(m_game, std::string("The battle ") + job.what + " at planet " + IntToString(job.planet) +
                            " was not written whole.");
    // Back to the starting state, so the packer can take another round and a second Finish finds
    // nothing to do.
    m_jobs.clear();
    m_next = 0;
    m_waitingBytes = 0;
    m_closing = false;
}

}  // namespace VORLAX_TURN
