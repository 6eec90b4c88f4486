// Turns joined across reports. The server library plays a game of four races
// for four turns (with its turn engine), saves the game of each turn and
// writes every race's report. The client's report import worker imports all
// those reports, in random order, into one game document. After every import
// each turn database of that turn holds, for every planet, what the races
// imported for the turn can see together, read from the saved game of the
// turn: no fact fewer, none more, each planet once under the reader's own
// number and position (maps of games that hide coordinates are aligned).
// Importing the same reports again leaves every database byte for byte as it
// was. The planets rows and the turns tree show the linked turns. Two maps
// that share no planet are kept apart, and the log says why.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/foundation/Text.h"
#include "client/objectviews/TurnsTreeCore.h"
#include "client/script/TableHeader.h"
#include "client/shell/import/ImportWorker.h"
#include "client/shell/tests/FakeImportFrame.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "server/kernel/GameSaveLoad.h"
#include "server/reports/ReportTextHelpers.h"
#include "server/reports/TurnReportWriter.h"
#include "server/reports/tests/RandomReportGame.h"
#include "server/turn/TurnEngine.h"
#include "testsupport/Wait.h"

using namespace VORLAX_KERNEL;
namespace fs = std::filesystem;

namespace {

constexpr int kRaces = 4;
constexpr int kTurns = 4;

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 20);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string U8(const std::u16string& s) { return WStringToCString(s).toStdString(); }

bool Near(double expected, float actual) { return std::fabs(expected - actual) <= 0.0051 + std::fabs(expected) * 1e-6; }

// The games manager's part in a turn.
class EngineHost : public VORLAX_TURN::ITurnHost {
public:
    explicit EngineHost(fs::path folder) : m_folder(std::move(folder)) {}
    fs::path DataFolder(const Game&) override { return m_folder; }
    fs::path PendingFolder(const Game&) override {
        fs::create_directories(m_folder / "pending");
        return m_folder / "pending";
    }
    void SendServerBroadcast(Game&, const std::string&, const std::string&) override {}
    void SendServerMessage(Game&, const std::string&, int) override {}
    void SendServerHypercast(Game&, const std::string&, int, int) override {}
    void Log(const Game&, const std::string&) override {}

private:
    fs::path m_folder;
};

// One game played on the server: every race's report of every turn, and the
// game as the server saved it after each turn (one games root per turn).
struct S_PLAYEDGAME {
    std::string name;
    std::vector<int> turns;
    std::vector<std::string> races;
    std::map<std::pair<int, int>, std::string> reports;  // (turn, race index) -> text
    std::map<int, fs::path> roots;                       // turn -> games root holding its game.dtb
    // turn -> for each race, the planets it sees: what the turn's reports were
    // written from (a loaded game has no sight until the next turn is made).
    std::map<int, std::vector<std::set<int>>> sees;
    // The game's options list as the server announces the game (its
    // description); race reports do not repeat it.
    std::string options;
};

void SaveTurn(Game& game, const fs::path& root) {
    GameSaveLoad saver(root.string(), [](const std::string&, const std::string& line) { ADD_FAILURE() << line; });
    fs::create_directories(saver.DataFolder(game.Name));
    game.DatabaseState = DbLoaded;
    SGameScheduleRecord schedule{};
    ASSERT_TRUE(saver.SaveGameDatabase(game, schedule));
}

// The game of a turn read back through the kernel.
std::unique_ptr<Game> LoadTurn(const S_PLAYEDGAME& played, int turn) {
    auto game = std::make_unique<Game>();
    game->Name = played.name;
    GameSaveLoad loader(played.roots.at(turn).string(), [](const std::string&, const std::string&) {});
    SGameScheduleRecord schedule{};
    EXPECT_TRUE(loader.LoadGameDatabase(*game, schedule));
    return game;
}

// shape: options, and the drive of every race (its reach decides which
// planets a super-blind report lists).
void PlayGame(const std::string& options, uint32_t seed, int planets, double drive, const fs::path& folder,
              S_PLAYEDGAME& out) {
    reporttest::RandomGameShape shape;
    shape.races = kRaces;
    shape.planets = planets;
    shape.battles = 0;  // the engine fights them
    shape.options = options;
    Game game;
    reporttest::BuildRandomGame(game, seed, shape, {});
    game.Random.Seed(seed);
    game.ElectionShare1 = game.ElectionShare2 = 1.01;  // nobody wins within these turns
    for (Race& r : game.Races) {
        r.drive = drive;
        out.races.push_back(r.name);
    }
    out.name = game.Name;
    std::ostringstream list;
    WriteOptionsList(game, list);
    out.options = WithCrLf(list.str());
    EngineHost host(folder / "battles");
    std::mt19937 orders(seed);
    ReportWriterHooks hooks;
    hooks.dataFolder = [folder](const Game&) { return folder / "battles"; };
    for (int t = 0; t < kTurns; ++t) {
        for (Race& r : game.Races) {
            r.sleepTime = 0;
            for (Group& g : r.groups)
                if (g.ships > 0 && g.state == In_Orbit && !g.IsInFleet() && orders() % 3 == 0)
                    g.SendTo(static_cast<int>(orders() % game.Planets.size()));
        }
        ASSERT_TRUE(VORLAX_TURN::ProcessTurn(game, host));
        const int turn = game.Turn;
        out.turns.push_back(turn);
        out.roots[turn] = folder / ("turn" + std::to_string(turn));
        SaveTurn(game, out.roots[turn]);
        for (Race& r : game.Races) {
            std::ostringstream text;
            ASSERT_TRUE(TurnReportWriter(hooks).WriteRaceReportText(r, "Z", text));
            out.reports[{turn, r.number}] = WithCrLf(text.str());
            // What the race sees, as its report was written from it.
            out.sees[turn].emplace_back();
            for (const Planet& p : game.Planets)
                if (r.SeesPlanet(p.number)) out.sees[turn].back().insert(p.number);
        }
    }
}

struct S_DBPLANET {
    S_PLANETSTATE p;
    std::string name, owner;
};

std::vector<S_DBPLANET> ReadPlanets(CGameDB& db) {
    std::vector<S_DBPLANET> out;
    CObjectLock<CGameDB> lock(&db);
    CGameDBView view(db, CGameDBView::ReadOnly);
    if (!view) return out;
    view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK& link, S_PLANETSTATE*) {
        const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
        if (!p) return true;
        out.push_back(S_DBPLANET{*p, U8(view.ReadString(p->name)), U8(view.NameOfRace(S_STORAGELINK(p->owner)))});
        return true;
    });
    return out;
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The game document, with the route guesses it still has to make in sight.
class CLinkingDoc : public CZELKDoc {
public:
    using CZELKDoc::CZELKDoc;
    using CZELKDoc::RouteGuessesQueued;
};

// The client: one game document, the import worker and its frame.
class Client {
public:
    Client(const QString& folder, const std::string& game, const std::string& firstRace) : host(folder) {
        QDir().mkpath(folder);
        host.m_NewGameAnswer = S_NEWGAME{0, CStringToWString(QString::fromStdString(game)),
                                         CStringToWString(QString::fromStdString(firstRace)), u"pw", u""};
        timing.aiLockPath = folder + QStringLiteral("/ai.lock");
        doc = std::make_unique<CLinkingDoc>(host, timing);
        EXPECT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        frame.doc = doc.get();
        frame.duplicateAnswer = EAnswer::Yes;
        QDir().mkpath(folder + QStringLiteral("/input"));
        input = folder + QStringLiteral("/input/");
    }
    ~Client() { worker.Stop(); }

    void Import(const std::string& fileName, const std::string& text) {
        const QString path = input + QString::fromStdString(fileName);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), qint64(text.size()));
        f.close();
        worker.ImportFile(path, text);
        // The document guesses the new turn's routes on its own thread and
        // stores them in the database: one import at a time, as a user sees
        // it. A guess stays queued until it is stored; the count of guesses
        // alone is no sign, as the document's first look over the game may
        // guess a turn while it is being imported, before the guess the
        // import asks for.
        ++m_Imports;
        ASSERT_TRUE(PollUntil(
            [&] {
                const std::vector<std::string> route = host.Route();
                return std::count(route.begin(), route.end(), "end") >= m_Imports && doc->RouteGuessesQueued() == 0;
            },
            std::chrono::seconds(60)))
            << "the document never took the new turn";
    }
    CGameDBRegistry& Registry() { return *doc->GameData().Registry(); }
    // The game's rules as its description lists them, read as the program
    // reads a received game description.
    void LearnOptions(const std::string& text) {
        const QString path = input + QStringLiteral("options.txt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), qint64(text.size()));
        f.close();
        Registry().ReadGameOptions(path);
    }
    AUTO::CSmartPtr<CGameDB> Database(int turn, const std::string& race) {
        const std::u16string r = CStringToWString(QString::fromStdString(race));
        return Registry().Find(S_GAMEKEY(uint16_t(turn), Registry().GetLastRevision(uint16_t(turn)), r));
    }
    // Every turn database file of the game, by name.
    std::map<QString, QByteArray> Files() {
        std::map<QString, QByteArray> files;
        const QDir folder(Registry().GetFolder());
        for (const QString& name : folder.entryList({QStringLiteral("*.gdd")}, QDir::Files))
            files[name] = FileBytes(folder.filePath(name));
        return files;
    }

    CFakeHost host;
    S_DOCUMENTTIMING timing;
    std::unique_ptr<CLinkingDoc> doc;
    CImportQueue files;
    CConfigNoticeQueue notices;
    CFakeImportFrame frame;
    CImportWorker worker{frame, files, notices, frame.imports, S_IMPORTTIMING{10}};
    QString input;

private:
    long m_Imports = 0;
};

// Checks the database of (turn, reader) against the saved game of the turn,
// when the races `known` (indices) have been imported for it. Counts the
// facts checked into `checked`.
void CheckTurn(Client& client, const Game& game, const std::vector<std::set<int>>& sees, int turn, const Race& reader,
               const std::set<int>& known, int& checked) {
    auto seenBy = [&](int race, int planet) { return sees[size_t(race)].count(planet) != 0; };
    SCOPED_TRACE("turn " + std::to_string(turn) + " database of " + reader.name);
    AUTO::CSmartPtr<CGameDB> db = client.Database(turn, reader.name);
    ASSERT_TRUE(db);
    std::map<int, int> byVisible;  // the reader's number of a planet -> the game's number
    for (const Planet& p : game.Planets) byVisible[reader.GetVisiblePlanetNumber(p.number)] = p.number;
    std::map<int, int> records;  // game planet -> records found for it
    for (const S_DBPLANET& rec : ReadPlanets(*db)) {
        const S_PLANETSTATE& p = rec.p;
        auto it = byVisible.find(p.number);
        ASSERT_NE(it, byVisible.end()) << "a planet numbered " << p.number;
        const Planet& truth = game.GetPlanet(it->second);
        SCOPED_TRACE("planet " + std::to_string(truth.number) + " (" + truth.name + "), numbered " +
                     std::to_string(p.number));
        ++records[truth.number];
        // Each planet at the reader's own position for it, whoever told of it.
        EXPECT_TRUE(Near(reader.ToRelativeX(truth.x), p.x)) << p.x;
        EXPECT_TRUE(Near(reader.ToRelativeY(truth.y), p.y)) << p.y;
        bool seen = false;
        for (int r : known) seen = seen || seenBy(r, truth.number);
        if (!seen) {
            // Nobody imported for this turn sees it: at most what an older turn of the reader knew.
            EXPECT_TRUE(p.state == 0 || p.dataOrigin == 1) << "state " << p.state << " origin " << p.dataOrigin;
            if (p.dataOrigin == 1) {
                EXPECT_LT(p.olderTurn, turn);
            }
            continue;
        }
        ++checked;
        EXPECT_EQ(p.dataOrigin, seenBy(reader.number, truth.number) ? 0 : 2);
        const Race* owner = game.RaceAt(truth.owner);
        EXPECT_EQ(p.state, owner ? 2 : 1);
        EXPECT_EQ(rec.name, truth.name);
        EXPECT_TRUE(Near(truth.size, p.size)) << p.size;
        EXPECT_TRUE(Near(truth.resources, p.resources)) << p.resources;
        EXPECT_TRUE(Near(truth.capital, p.capital)) << p.capital;
        if (owner) {
            EXPECT_EQ(rec.owner, owner->name);
            EXPECT_TRUE(Near(truth.population, p.population)) << p.population;
            EXPECT_TRUE(Near(truth.industry, p.industry)) << p.industry;
        } else {
            EXPECT_EQ(rec.owner, "");
        }
    }
    for (const Planet& truth : game.Planets) {
        bool seen = false;
        for (int r : known) seen = seen || seenBy(r, truth.number);
        // Seen this turn by a race imported for it: the reader's database holds it, once.
        if (seen) {
            EXPECT_EQ(records[truth.number], 1) << "planet " << truth.number << " (" << truth.name << ")";
        }
        if (!seen) {
            EXPECT_LE(records[truth.number], 1) << "planet " << truth.number << " (" << truth.name << ")";
        }
    }
}

class TurnLinking : public ::testing::TestWithParam<const char*> {};

TEST_P(TurnLinking, EveryTurnHoldsWhatTheImportedRacesSeeTogether) {
    const std::string options = GetParam();
    QTemporaryDir dir;
    S_PLAYEDGAME played;
    // Drive 4: a race's reach covers the map, so that a super-blind report
    // lists every planet (by position when unseen) and every planet has a
    // place in every race's map.
    PlayGame(options, 20261214, 40, 4.0, fs::path(dir.filePath(QStringLiteral("server")).toStdString()), played);
    if (HasFatalFailure()) return;
    std::map<int, std::unique_ptr<Game>> games;
    for (int turn : played.turns) games[turn] = LoadTurn(played, turn);

    Client client(dir.filePath(QStringLiteral("client")), played.name, played.races[0]);
    client.LearnOptions(played.options);
    if (options == "bS") {
        EXPECT_TRUE(client.Registry().GetOptions() & GO_SUPERBLIND);
    }
    std::vector<std::pair<int, int>> order;
    for (const auto& [key, text] : played.reports) order.push_back(key);
    std::mt19937 rng(7);
    std::shuffle(order.begin(), order.end(), rng);

    std::map<int, std::set<int>> known;  // turn -> races imported
    int checked = 0;
    for (const auto& [turn, race] : order) {
        SCOPED_TRACE("after importing turn " + std::to_string(turn) + " of " + played.races[size_t(race)]);
        client.Import(played.races[size_t(race)] + std::to_string(turn) + ".rep", played.reports[{turn, race}]);
        known[turn].insert(race);
        const Game& game = *games[turn];
        for (int r : known[turn])
            CheckTurn(client, game, played.sees[turn], turn, game.Races[size_t(r)], known[turn], checked);
        if (HasFatalFailure()) return;
    }
    RecordProperty("facts_checked", checked);
    EXPECT_GT(checked, 0);
    EXPECT_EQ(client.frame.Log().find("cannot be aligned"), std::string::npos) << client.frame.Log();

    // The planets rows show where each row's facts come from; a planet
    // known from an older turn shows that turn.
    int fromOthers = 0, fromOlder = 0;
    CTableHeader header;
    int column = 0;
    for (int id : {40011, 40012, 40222}) header.SetColumn(column++, S_BUILTINCOLUMN{id, 0, 0, 0, 0, 0, 50});
    header.Rebuild();
    for (int turn : played.turns)
        for (const std::string& race : played.races) {
            AUTO::CSmartPtr<CGameDB> db = client.Database(turn, race);
            ASSERT_TRUE(db);
            std::map<int, S_PLANETSTATE> byNumber;
            for (const S_DBPLANET& rec : ReadPlanets(*db)) byNumber[rec.p.number] = rec.p;
            CObjectLock<CGameDB> lock(db.Get());
            CTurnRows rows(*db);
            S_STORAGEITERATOR it = CTurnReader(*db).GetFirstPlanet();
            int32_t kind = 0, marker = 0;
            for (CTableItem row; rows.GetNextPlanetRow(it, row, header, kind, marker); row = CTableItem()) {
                const S_TABLECELL& number = row.GetCell(header.GetCellIndex(40011));
                const S_PLANETSTATE& p = byNumber[number.m_int];
                EXPECT_EQ(marker, p.dataOrigin);
                const S_TABLECELL& older = row.GetCell(header.GetCellIndex(40222));
                if (marker == 1) {
                    ++fromOlder;
                    EXPECT_EQ(older.m_kind, S_TABLECELL::CK_INT);
                    EXPECT_EQ(older.m_int, p.olderTurn);
                }
                if (marker == 2) ++fromOthers;
            }
        }
    EXPECT_GT(fromOthers, 0);
    RecordProperty("rows_from_older_turns", fromOlder);

    // The turns tree: every turn, each with every race.
    std::vector<S_GAMEKEY> keys;
    client.Registry().GetKeys(keys);
    CTurnsTreeCore tree;
    tree.Build(
        keys, client.doc->Selection().Key(), [](const S_GAMEKEY&) { return 0; }, 0);
    ASSERT_EQ(tree.Turns().size(), played.turns.size());
    for (const CTurnsTreeCore::S_TURNNODE& node : tree.Turns()) {
        std::set<std::string> races;
        for (const auto& r : node.races) races.insert(U8(r.race));
        EXPECT_EQ(races, std::set<std::string>(played.races.begin(), played.races.end())) << "turn " << node.turn;
    }

    // The same reports again, in another order: nothing changes.
    const std::map<QString, QByteArray> before = client.Files();
    ASSERT_EQ(before.size(), size_t(kRaces * kTurns));
    std::shuffle(order.begin(), order.end(), rng);
    for (const auto& [turn, race] : order)
        client.Import(played.races[size_t(race)] + std::to_string(turn) + ".again", played.reports[{turn, race}]);
    const std::map<QString, QByteArray> after = client.Files();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before) EXPECT_TRUE(after.at(name) == bytes) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Visibility, TurnLinking, ::testing::Values("b", "bH", "bS"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string o = info.param;
                             return o == "b"    ? std::string("Plain")
                                    : o == "bH" ? std::string("Blind")
                                                : std::string("SuperBlind");
                         });

// Two races of a super-blind game far apart with a short reach: their
// reports share no planet, so their maps cannot be aligned. Each database
// keeps only what its own report shows, and the log says why.
TEST(TurnLinkingApart, MapsSharingNoPlanetAreKeptApartAndTheUserIsTold) {
    QTemporaryDir dir;
    const fs::path folder = fs::path(dir.filePath(QStringLiteral("server")).toStdString());
    fs::create_directories(folder);
    Game game;
    game.Name = "Apart";
    game.Options = "bS";
    game.Size = 400;
    game.Turn = 3;
    reporttest::AddRace(game, "Andromedans");
    reporttest::AddRace(game, "Borgons");
    reporttest::AddPlanet(game, "Andromeda", 50, 50, 0, 1000);
    reporttest::AddPlanet(game, "Anchor", 60.5, 55.25, -1, 300);
    reporttest::AddPlanet(game, "Amber", 44.75, 71, -1, 200);
    reporttest::AddPlanet(game, "Borg", 250, 260, 1, 1000);
    reporttest::AddPlanet(game, "Basalt", 262.25, 251.5, -1, 300);
    reporttest::AddPlanet(game, "Beryl", 239, 276.75, -1, 200);
    reporttest::AddPlanet(game, "Faraway", 150, 380, -1, 100);
    for (Race& r : game.Races) {
        r.drive = 1;
        r.homePlanet = r.number == 0 ? 0 : 3;
        r.x = game.GetPlanet(r.homePlanet).x;
        r.y = game.GetPlanet(r.homePlanet).y;
        r.origin = r;
    }
    game.UpdatePlanetVisibility();
    for (Race& r : game.Races) r.RecalculateTotals();
    for (Race& r : game.Races) r.CountVotes();
    ReportWriterHooks hooks;
    hooks.dataFolder = [folder](const Game&) { return folder; };
    std::string reports[2];
    for (Race& r : game.Races) {
        std::ostringstream text;
        ASSERT_TRUE(TurnReportWriter(hooks).WriteRaceReportText(r, "Z", text));
        reports[r.number] = WithCrLf(text.str());
    }

    Client client(dir.filePath(QStringLiteral("client")), game.Name, "Andromedans");
    std::ostringstream options;
    WriteOptionsList(game, options);
    client.LearnOptions(WithCrLf(options.str()));
    client.Import("andromedans.rep", reports[0]);
    const std::vector<S_DBPLANET> alone = ReadPlanets(*client.Database(game.Turn, "Andromedans"));
    ASSERT_FALSE(alone.empty());
    client.Import("borgons.rep", reports[1]);
    const std::string log = client.frame.Log();
    EXPECT_NE(log.find("cannot be aligned"), std::string::npos) << log;
    EXPECT_NE(log.find("\"Andromedans\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"Borgons\""), std::string::npos) << log;
    // Neither database took a planet from the other.
    for (const char* race : {"Andromedans", "Borgons"})
        for (const S_DBPLANET& rec : ReadPlanets(*client.Database(game.Turn, race)))
            EXPECT_NE(rec.p.dataOrigin, 2) << race << " planet " << rec.p.number;
    const std::vector<S_DBPLANET> after = ReadPlanets(*client.Database(game.Turn, "Andromedans"));
    ASSERT_EQ(after.size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i) {
        EXPECT_EQ(after[i].p.state, alone[i].p.state);
        EXPECT_EQ(after[i].name, alone[i].name);
    }
}

}  // namespace
