#include "server/turn/Battle.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "server/kernel/Game.h"
#include "server/kernel/KernelText.h"
#include "server/reports/ReportTable.h"
#include "server/reports/TurnReportWriter.h"
#include "server/turn/Explosions.h"
#include "server/turn/OrderArguments.h"

namespace VORLAX_TURN {

using namespace VORLAX_KERNEL;

namespace {

// A gzip text file that writes whole strings (no cut at a buffer size) and
// remembers whether every write succeeded.
class GzText {
public:
    explicit GzText(const std::filesystem::path& path) : m_file(gzopen(path.c_str(), "wb")) {}
    ~GzText() { Close(); }
    GzText(const GzText&) = delete;
    GzText& operator=(const GzText&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    void Write(const std::string& text) {
        if (!m_file || text.empty()) return;
        m_ok =
            gzwrite(m_file, text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size()) && m_ok;
    }
    gzFile Handle() const { return m_file; }
    void Failed() { m_ok = false; }
    bool Close() {
        if (!m_file) return m_ok;
        m_ok = gzclose(m_file) == Z_OK && m_ok;
        m_file = nullptr;
        return m_ok;
    }

private:
    gzFile m_file = nullptr;
    bool m_ok = true;
};

struct Participant {
    Group* group;
    int startShips;
};

void Log(Game& game, const std::string& text) { game.TurnLog.push_back("! " + text); }

std::vector<int32_t>& Engaged(Race& race, int races) {
    if (static_cast<int>(race.engagedBy.size()) < races) race.engagedBy.resize(races, 0);
    return race.engagedBy;
}

// Largest attack and smallest defence of a race's groups that are not being upgraded.
double BestAttack(const std::vector<Participant>& all, int race) {
    double a = 0;
    for (const Participant& p : all)
        if (p.group->owner == race && p.group->state != Upgrade) a = std::max(a, p.group->GetAttack());
    return a;
}
bool WeakestDefence(const std::vector<Participant>& all, int race, double& d) {
    bool any = false;
    d = std::numeric_limits<double>::infinity();
    for (const Participant& p : all)
        if (p.group->owner == race && p.group->state != Upgrade) {
            d = std::min(d, p.group->GetDefence());
            any = true;
        }
    return any;
}

// What a battle looks up for every shot, computed once: attack, defence and
// the protocol name of each participant, and which race fires on which.
struct BattleView {
    std::vector<double> attack;
    std::vector<double> defence;
    std::vector<std::string> label;
    std::vector<char> fires;  // races x races
    int races = 0;

    bool Fires(int a, int b) const {
        return a >= 0 && b >= 0 && a < races && b < races && fires[static_cast<size_t>(a) * races + b];
    }
};

// The target of one gun: a group of a race in battle that the attacker's race
// fires on, drawn by ships, provided some candidate can be hurt at all; -1 when none.
int PickTarget(Game& game, const BattleView& view, int attackerIndex, const std::vector<Group*>& groups) {
    const Group& attacker = *groups[attackerIndex];
    const ShipType* type = attacker.GetShipType();
    if (!attacker.inBattle || attacker.GetWeapons() == 0 || !type || type->armament < 1 || attacker.ships <= 0)
        return -1;
    const double attack = view.attack[attackerIndex];
    if (!(attack > 0)) return -1;
    auto candidate = [&](const Group& q) {
        const Race* r = game.RaceAt(q.owner);
        return q.owner != attacker.owner && q.ships > 0 && r && r->inBattle && view.Fires(attacker.owner, q.owner);
    };
    int64_t total = 0;
    bool hurtable = false;
    for (size_t i = 0; i < groups.size(); ++i)
        if (candidate(*groups[i])) {
            total += groups[i]->ships;
            hurtable = hurtable || view.defence[i] / attack < 4;
        }
    if (!hurtable || total <= 0) return -1;
    const int64_t r = game.Random.Int(static_cast<int>(std::min<int64_t>(total, INT32_MAX)));
    int64_t sum = 0;
    for (size_t i = 0; i < groups.size(); ++i)
        if (candidate(*groups[i])) {
            sum += groups[i]->ships;
            if (r < sum) return static_cast<int>(i);
        }
    return -1;
}

void AddBattlePlanet(Race& race, int round, int planet) {
    (round == 1 ? race.battlesRound1 : race.battlesRound2).insert(planet);
}

// Heroes and artefacts after the battle: they keep their ship count; a hero
// whose race has nothing else left here moves to a random planet; an artefact
// of a race without survivors goes to the surviving race with the most ships here.
void AfterBattle(Game& game, Planet& planet, const std::vector<Participant>& all) {
    std::map<int, int64_t> survivors;
    for (const Participant& p : all)
        if (p.group->ships > 0 && p.group->state == In_Orbit && !p.group->isHero)
            survivors[p.group->owner] += p.group->ships;
    // Groups handed over are added after the walk: adding moves the heir's groups, which `all` points to.
    std::vector<std::pair<Race*, Group>> handed;
    for (const Participant& p : all) {
        Group& g = *p.group;
        if (!g.isHero || g.ships >= p.startShips) continue;
        g.ships = p.startShips;
        if (survivors.count(g.owner)) continue;
        if (g.IsHero()) {
            const int to = game.Random.Int(game.GetPlanetCount());
            const Planet& target = game.GetPlanet(to);
            g.origin = g.destination = to;
            g.x = target.x;
            g.y = target.y;
            g.state = In_Orbit;
            g.distanceLeft = 0;
            g.fleetName.clear();
            continue;
        }
        int heir = -1;
        int64_t most = 0;
        for (const auto& [race, ships] : survivors)
            if (ships > most) {
                most = ships;
                heir = race;
            }
        Race* from = game.RaceAt(g.owner);
        Race* to = game.RaceAt(heir);
        const ShipType* type = g.GetShipType();
        if (!from || !to || !type) continue;
        int slot = to->FindShipType(type->name);
        if (slot < 0 || to->shipTypes[slot].DesignDiffers(*type)) {
            to->shipTypes.push_back(*type);
            slot = static_cast<int>(to->shipTypes.size() - 1);
        }
        Group moved = g;
        moved.owner = heir;
        moved.shipType = slot;
        moved.fleetName.clear();
        g.ships = 0;
        handed.emplace_back(to, moved);
    }
    for (auto& [heir, group] : handed) heir->AddGroup(group);
    (void)planet;
}

}  // namespace

namespace {
bool InBattlePosition(const Group& g) { return g.ships > 0 && (g.state == In_Orbit || g.state == Upgrade); }
}  // namespace

std::vector<std::vector<Group*>> GroupsInBattlePosition(Game& game) {
    std::vector<std::vector<Group*>> byPlanet(game.Planets.size());
    for (Race& r : game.Races) {
        if (r.isOut) continue;
        for (Group& g : r.groups)
            if (InBattlePosition(g) && game.PlanetAt(g.destination)) byPlanet[g.destination].push_back(&g);
    }
    return byPlanet;
}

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
                 const std::vector<Group*>& present) {
    const int races = game.GetRaceCount();
    for (Race& r : game.Races) r.inBattle = 0;
    std::vector<Participant> all;
    for (Group* g : present)
        if (InBattlePosition(*g)) all.push_back({g, g->ships});
    if (all.empty()) return false;
    if (static_cast<int>(planet.battleShipTypes.size()) < races) planet.battleShipTypes.resize(races);
    for (const Participant& p : all) {
        p.group->ComputeBattleStrength();
        p.group->battleDamage = TechState(0, 0, 0, 0);
        if (p.group->owner >= 0 && p.group->owner < races)
            planet.battleShipTypes[p.group->owner].insert(p.group->shipType);
    }

    bool battle = false;
    for (Race& o : game.Races) {
        if (o.isOut) continue;
        std::vector<int32_t>& engaged = Engaged(o, races);
        for (Race& w : game.Races) {
            engaged[w.number] = 0;
            if (w.number == o.number || game.IsAtPeace(o.number, w.number) || w.isOut) continue;
            const double a = BestAttack(all, o.number);
            double d = 0;
            if (!WeakestDefence(all, w.number, d)) continue;
            if (a > 0 && d / a < 4) {
                engaged[w.number] = 1;
                battle = true;
                o.inBattle = w.inBattle = 1;
            } else if (a > 0) {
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
    GzText protocol(dataFolder / BattleProtocolFileName(turn, planet.number, round));
    if (!protocol.IsOpen())
        Log(game, "The battle protocol at planet " + IntToString(planet.number) + " can't be written.");
    protocol.Write("\n\t\tBattle Protocol\n\n");
    const bool bombs = game.HasBombs();
    std::set<std::pair<int, int>> exploded;

    std::vector<Group*> groups;
    BattleView view;
    view.races = races;
    view.fires.assign(static_cast<size_t>(races) * races, 0);
    for (int a = 0; a < races; ++a)
        for (int b = 0; b < races; ++b) view.fires[static_cast<size_t>(a) * races + b] = game.AreAtWar(a, b) ? 1 : 0;
    for (const Participant& p : all) {
        groups.push_back(p.group);
        view.attack.push_back(p.group->GetAttack());
        view.defence.push_back(p.group->GetDefence());
        const Race* r = game.RaceAt(p.group->owner);
        const ShipType* t = p.group->GetShipType();
        view.label.push_back((r ? r->name : std::string()) + " " + (t ? t->name : std::string()));
    }
    bool firedOnce = false;
    int64_t shotsWithoutKill = 0;
    int64_t shotsInAll = 0;
    bool stalemate = false;
    for (bool fired = true; fired && !stalemate;) {
        fired = false;
        for (Group* g : groups) g->unfiredShips = g->GetWeapons() != 0 ? g->ships : 0;
        int counter = 0;
        for (;;) {
            const int a = ChooseFiringGroup(groups);
            if (a < 0) break;
            Group& attacker = *groups[a];
            const ShipType* type = attacker.GetShipType();
            const int guns = type ? type->armament : 0;
            for (int gun = 0; gun < guns; ++gun) {
                const int t = PickTarget(game, view, a, groups);
                if (t < 0) {
                    attacker.unfiredShips = 0;
                    break;
                }
                fired = firedOnce = true;
                ++shotsInAll;
                Group& target = *groups[t];
                if (view.defence[t] / view.attack[a] < 4) {
                    const ShipType* targetType = target.GetShipType();
                    auto line = [&](const char* verdict) {
                        return view.label[a] + " fires on " + view.label[t] + " : " + verdict + "\n";
                    };
                    if (attacker.TryKill(target)) {
                        shotsWithoutKill = 0;
                        protocol.Write(line("Destroyed"));
                        for (int k = 0; k < 4; ++k)
                            attacker.battleDamage.GetLevel(k) += target.battleStrength.GetLevel(k);
                        if (bombs && targetType && targetType->IsBomb() &&
                            exploded.insert({target.owner, target.number}).second)
                            AddBattleExplosion(game, planet.number, target.owner, target.number, attacker.owner);
                    } else {
                        ++shotsWithoutKill;
                        if (counter < kMaxProtocolShotsPerRound) protocol.Write(line("Shields"));
                    }
                } else {
                    ++shotsWithoutKill;
                }
                counter = std::min(counter, kMaxProtocolShotsPerRound) + 1;
                if (shotsWithoutKill >= kMaxShotsWithoutKill || shotsInAll >= kMaxShotsPerBattle) {
                    stalemate = true;
                    break;
                }
            }
            if (stalemate) break;
            if (attacker.unfiredShips > 0) --attacker.unfiredShips;
            ++counter;
        }
    }
    if (stalemate)
        game.TurnLog.push_back("* The battle at planet " + IntToString(planet.number) +
                               " ended in a stalemate: its shots no longer destroyed anything.");
    if (!protocol.Close() && std::filesystem::exists(dataFolder))
        Log(game, "The battle protocol at planet " + IntToString(planet.number) + " was not written whole.");

    if (game.IsCollectingExperience())
        for (Group* g : groups)
            if (g->ships > 0) g->ApplyExperience();

    GzText header(dataFolder / BattleHeaderFileName(turn, planet.number, round));
    if (!header.IsOpen()) Log(game, "The battle table at planet " + IntToString(planet.number) + " can't be written.");
    header.Write(StringPrintf("\n\t\tBattle at (#%d) %s\n", planet.number, planet.name.c_str()));
    ReportTable table;
    for (Race& r : game.Races) {
        if (r.isOut) continue;
        bool first = true;
        for (const Participant& p : all) {
            if (p.group->owner != r.number) continue;
            if (first) {
                first = false;
                table.Reset(r.name + " Groups");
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
                if (game.IsTeamMode())
                    if (const STeam* team = game.GetTeam(r.team))
                        for (int m : team->members)
                            if (Race* member = game.RaceAt(m); member && !member->isOut)
                                AddBattlePlanet(*member, round, planet.number);
            }
            const Group& g = *p.group;
            const ShipType* t = g.GetShipType();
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
        if (!first && header.IsOpen() && !table.PrintGz(header.Handle())) header.Failed();
    }
    if (!header.Close() && std::filesystem::exists(dataFolder))
        Log(game, "The battle table at planet " + IntToString(planet.number) + " was not written whole.");
    if (Race* owner = game.RaceAt(planet.owner)) AddBattlePlanet(*owner, round, planet.number);
    AfterBattle(game, planet, all);
    return firedOnce;
}

}  // namespace VORLAX_TURN
