// Six races play ten turns of the server's turn engine; after every turn the
// first race's report is imported into that race's client game document,
// which then shows the turn. The races graph's votes pie and planet bars,
// the selector's choices, and the history of a race marked in the races
// frame are checked against the server's figures of each turn, also for a
// race that leaves the game; a game of a single turn is shown too.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "client/objectviews/windows/RacesFrame.h"
#include "client/objectviews/windows/RacesGraph.h"
#include "client/objectviews/windows/RacesHistoryTable.h"
#include "client/objectviews/windows/RacesHistoryView.h"
#include "client/objectviews/windows/RacesSelector.h"
#include "client/objectviews/windows/RacesTable.h"
#include "client/objectviews/windows/RacesView.h"
#include "client/objectviews/windows/tests/ObjectViewsTestSupport.h"
#include "client/script/TableCatalog.h"
#include "client/testsupport/TableRefill.h"
#include "client/widgets/tests/TestApp.h"
#include "server/reports/TurnReportWriter.h"
#include "server/reports/tests/RandomReportGame.h"
#include "server/turn/TurnEngine.h"

using namespace VORLAX_KERNEL;

namespace {

constexpr int kTurns = 10;
constexpr size_t kLeaver = 4;    // this race leaves the game
constexpr int kLeavesAfter = 6;  // ... in the seventh turn played

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The games manager's part in a turn.
class EngineHost : public VORLAX_TURN::ITurnHost {
public:
    explicit EngineHost(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    std::filesystem::path DataFolder(const Game&) override { return m_folder; }
    std::filesystem::path PendingFolder(const Game&) override {
        std::filesystem::create_directories(m_folder / "pending");
        return m_folder / "pending";
    }
    void SendServerBroadcast(Game&, const std::string&, const std::string&) override {}
    void SendServerMessage(Game&, const std::string&, int) override {}
    void SendServerHypercast(Game&, const std::string&, int, int) override {}
    void Log(const Game&, const std::string&) override {}

private:
    std::filesystem::path m_folder;
};

// A race's figures in a turn as the server's report gives them (printed with two decimals).
struct S_FIGURES {
    std::string name;  // as reported: "_RIP" once out of the game
    double population = 0;
    double drive = 0;
    int planets = 0;
};

double Printed(double v) { return std::round(v * 100) / 100; }

QString CellText(CTableCatalog& catalog, int32_t tableId, const TableRow& row, int columnId) {
    const int index = catalog.Header(tableId).GetCellIndex(columnId);
    if (index < 0 || size_t(index) >= row->m_cells.size()) return QStringLiteral("<none>");
    S_TABLECELL c = row->m_cells[size_t(index)];
    c.UpdateText();
    return QString::fromStdU16String(c.m_text);
}

// Fewer than 16 colours on a coarse grid: a blank picture.
size_t Colours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 16; y += 3)
        for (int x = 0; x < image.width() && colours.size() < 16; x += 3) colours.insert(image.pixel(x, y));
    return colours.size();
}

class RacesGraphGame : public ::testing::Test {
protected:
    void SetUp() override {
        objviewstest::App();
        m_folder = std::filesystem::path(m_dir.path().toStdString()) / "server";
        std::filesystem::create_directories(m_folder);
        timing.aiLockPath = m_dir.filePath(QStringLiteral("ai.lock"));
        doc = std::make_unique<CZELKDoc>(host, timing);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        registry = doc->GameData().Registry();
        ASSERT_TRUE(registry);
    }
    void TearDown() override {
        registry.Release();
        doc.reset();
    }

    // Builds the seeded game of six races; turns run with Play.
    void MakeGame() {
        reporttest::RandomGameShape shape;
        shape.planets = 40;
        shape.battles = 0;  // the engine fights them
        shape.options = "b";
        reporttest::BuildRandomGame(game, 3141, shape, {});
        game.Random.Seed(3141);
        game.ElectionShare1 = game.ElectionShare2 = 1.01;  // nobody wins within the test
        reader = U16(game.Races[0].name);
        // Every race gets a colour of its own, as players give them.
        static const uint32_t kColours[] = {0x3050E0, 0x30C050, 0xE0A020, 0xC03090, 0x20B0C0, 0x808080};
        for (size_t i = 0; i < game.Races.size(); ++i) {
            S_RACECOLORS c;
            c.colors[0] = c.colors[1] = RGB(kColours[i] >> 16, (kColours[i] >> 8) & 0xFF, kColours[i] & 0xFF);
            doc->Descriptions().SetColors(U16(game.Races[i].name), c);
            doc->Descriptions().SetColors(U16(game.Races[i].name + "_RIP"), c);
        }
    }

    // One turn of the engine, the reader's report imported as the document's new current turn.
    void Play(bool leave) {
        for (Race& r : game.Races) {
            if (r.isOut) continue;
            r.sleepTime = 0;  // orders came
            for (Group& g : r.groups)
                if (g.ships > 0 && g.state == In_Orbit && !g.IsInFleet() && orders() % 3 == 0)
                    g.SendTo(static_cast<int>(orders() % game.Planets.size()));
        }
        if (leave) game.Races[kLeaver].sleepTime = 10;  // idle too long: leaves at the turn's start
        EngineHost engine(m_folder);
        ASSERT_TRUE(VORLAX_TURN::ProcessTurn(game, engine));
        ImportReport();
    }

    void ImportReport() {
        ReportWriterHooks hooks;
        hooks.dataFolder = [this](const Game&) { return m_folder; };
        std::ostringstream out;
        ASSERT_TRUE(TurnReportWriter(hooks).WriteRaceReportText(game.Races[0], "Z", out));
        const uint16_t turn = uint16_t(game.Turn);
        ASSERT_NE(registry->Create(reader, turn, 0), 0xFFFF);
        auto db = registry->Find(S_GAMEKEY(turn, 0, reader));
        ASSERT_TRUE(db);
        const std::string text = WithCrLf(out.str());
        {
            CObjectLock<CGameDB> lock(db.Get());
            QString error;
            ASSERT_TRUE(::ImportReport(*db, text, &error)) << error.toStdString();
            UpdateDerivedValues(*db);
        }
        // The game's options come from the report file, as the program's import reads them.
        const QString path = m_dir.filePath(QStringLiteral("turn%1.rep").arg(turn));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text.data(), qint64(text.size()));
        }
        registry->ReadGameOptions(path);
        doc->Selection().SetKey(S_GAMEKEY(turn, 0, reader));
        std::vector<S_FIGURES>& figures = turns[game.Turn];
        for (const Race& r : game.Races)
            figures.push_back(
                S_FIGURES{r.GetReportName(), Printed(r.totalPopulation), Printed(r.drive), int(r.ownedPlanets.size())});
    }

    std::vector<std::u16string> ReportedNames(int turn) {
        std::vector<std::u16string> names;
        for (const S_FIGURES& f : turns.at(turn)) names.push_back(U16(f.name));
        return names;
    }

    // The server's shares of the votes in whole percent, and the total votes.
    static std::map<QString, int> ExpectedShares(const std::vector<S_FIGURES>& figures, double& total) {
        total = 0;
        for (const S_FIGURES& f : figures) total += f.population * 0.001;
        std::map<QString, int> shares;
        for (const S_FIGURES& f : figures)
            shares[Q(f.name)] = total > 0 ? int(f.population * 0.001 / total * 100 + 0.5) : 0;
        return shares;
    }

    QTemporaryDir m_dir;
    std::filesystem::path m_folder;
    objviewstest::CRecordingHost host{m_dir.path()};
    S_DOCUMENTTIMING timing;
    std::unique_ptr<CZELKDoc> doc;
    AUTO::CSmartPtr<CGameDBRegistry> registry;
    CEvent abort = CEvent::ManualReset();
    Game game;
    std::u16string reader;
    std::mt19937 orders{3141};
    std::map<int, std::vector<S_FIGURES>> turns;  // by turn number
};

TEST_F(RacesGraphGame, GraphHistoryAndSelectorFollowEveryTurnOfTheServer) {
    MakeGame();
    CRacesFrame frame(host.catalog, doc.get());
    for (CTableView* v : std::vector<CTableView*>{frame.Races(), frame.History()})
        v->SetRefillRequest([this](CTableView& view) { RefillInLine(view, *doc, abort); });
    CRacesGraph* graph = frame.Graph();

    int leftIn = -1;
    for (int played = 1; played <= kTurns; ++played) {
        Play(played == kLeavesAfter + 1);
        if (HasFatalFailure()) return;
        if (game.Races[kLeaver].isOut && leftIn < 0) leftIn = game.Turn;
        SCOPED_TRACE("turn " + std::to_string(game.Turn));
        const std::vector<S_FIGURES>& figures = turns.at(game.Turn);
        CRacesGraphCore::SetChosenRaces(*doc, ReportedNames(game.Turn));

        // The votes pie: every race with its share, "Others" only for what rounding leaves.
        CRacesGraphCore::SetMode(*doc, CRacesGraphCore::MODE_VOTES);
        frame.OnGameDataChanged();
        double total = 0;
        const std::map<QString, int> shares = ExpectedShares(figures, total);
        std::map<QString, int> shown;
        int sum = 0;
        for (const auto& s : graph->Model().Segments()) {
            shown[s.label] = s.percent;
            sum += s.percent;
        }
        std::map<QString, int> expected;
        int expectedSum = 0;
        for (const auto& [name, share] : shares)
            if (share > 0) {
                expected[name] = share;
                expectedSum += share;
            }
        if (expectedSum <= 99) expected[QStringLiteral("Others")] = 100 - expectedSum;
        EXPECT_EQ(shown, expected);
        EXPECT_LE(sum, 100);
        EXPECT_EQ(graph->Model().Caption(), QString::asprintf("Main race: %s, current turn: %d, total votes: %.02f",
                                                              game.Races[0].name.c_str(), game.Turn, total));

        // The planet bars: one series per race in the chosen order, its planets as the server counts them.
        graph->RunCommand(CRacesGraphCore::CMD_PLANETS);
        const auto& series = graph->Model().Series();
        ASSERT_EQ(series.size(), figures.size());
        std::vector<std::u16string> chosen = CRacesGraphCore::ChosenRaces(*doc);
        for (size_t i = 0; i < series.size(); ++i) {
            const auto it = std::find_if(figures.begin(), figures.end(),
                                         [&](const S_FIGURES& f) { return U16(f.name) == chosen[i]; });
            ASSERT_NE(it, figures.end());
            EXPECT_EQ(series[i].label, Q(it->name));
            EXPECT_EQ(series[i].values, std::vector<int>{it->planets}) << it->name;
        }
    }
    ASSERT_EQ(turns.size(), size_t(kTurns));
    ASSERT_GT(leftIn, 0) << "the race did not leave";
    EXPECT_EQ(turns.at(leftIn)[kLeaver].name, game.Races[kLeaver].name + "_RIP");

    // The selector: two races chosen, the graph shows just them.
    graph->SetSelectorRunner([](CRacesSelector& dialog) {
        for (int i = 0; i < dialog.List()->count(); ++i)
            dialog.List()->item(i)->setCheckState(i == 1 || i == 2 ? Qt::Checked : Qt::Unchecked);
        dialog.accept();
        return true;
    });
    graph->RunCommand(CRacesGraphCore::CMD_CHOOSE_RACES);
    const std::vector<std::u16string> two = CRacesGraphCore::ChosenRaces(*doc);
    ASSERT_EQ(two.size(), 2u);
    ASSERT_EQ(graph->Model().Series().size(), 2u);
    EXPECT_EQ(graph->Model().Series()[0].label, QString::fromStdU16String(two[0]));
    graph->RunCommand(CRacesGraphCore::CMD_VOTES);
    EXPECT_LE(graph->Model().Segments().size(), 3u);
    // With dead races hidden the selector no longer offers the race that left.
    {
        CRacesSelector dialog(doc.get(), graph);
        dialog.SetHideDead(true);
        for (int i = 0; i < dialog.List()->count(); ++i)
            EXPECT_FALSE(dialog.List()->item(i)->text().endsWith(QStringLiteral("_RIP")));
        EXPECT_EQ(dialog.List()->count(), int(game.Races.size()) - 1);
        dialog.SetHideDead(false);
        EXPECT_EQ(dialog.List()->count(), int(game.Races.size()));
        dialog.reject();
    }

    // The history of a race marked in the races table of a turn: its changes turn by turn.
    const auto mark = [&](const std::string& name, int turn) {
        doc->Selection().SetKey(S_GAMEKEY(uint16_t(turn), 0, reader));
        CRacesView* races = frame.Races();
        RefillInLine(*races, *doc, abort);
        races->State().ClearMarks();
        const auto& rows = races->State().Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (CellText(host.catalog, CRacesTable::kTableId, rows[i], 40012) == Q(name))
                races->State().SetMark(int(i), true);
        races->UpdateStatusLine();
    };
    const auto checkHistory = [&](size_t race) {
        const std::string name = game.Races[race].name;
        SCOPED_TRACE("history of " + name);
        mark(name, turns.begin()->first);
        EXPECT_EQ(doc->Summaries().GetHistoryRace(), U16(name));
        const TableRows& rows = frame.History()->State().Rows();
        ASSERT_EQ(rows.size(), size_t(kTurns));
        // The race's figures under the followed name; a race not found under it (out of
        // the game, "_RIP" now) counts 0.
        std::vector<std::pair<int, S_FIGURES>> values;
        for (const auto& [turn, figures] : turns)
            values.emplace_back(turn, figures[race].name == name ? figures[race] : S_FIGURES{});
        for (size_t i = 0; i < values.size(); ++i) {
            const TableRow& r = rows[i];
            const int turn = values[i].first;
            EXPECT_EQ(CellText(host.catalog, CRacesHistoryTable::kTableId, r, 40187), QString::number(turn));
            const double population = i ? values[i].second.population - values[i - 1].second.population : 0;
            const int planets = i ? values[i].second.planets - values[i - 1].second.planets : 0;
            const double drive = i ? values[i].second.drive - values[i - 1].second.drive : 0;
            const QString p = CellText(host.catalog, CRacesHistoryTable::kTableId, r, 40048);
            const QString n = CellText(host.catalog, CRacesHistoryTable::kTableId, r, 40061);
            const QString d = CellText(host.catalog, CRacesHistoryTable::kTableId, r, 40014);
            EXPECT_NEAR(p.isEmpty() ? 0.0 : p.toDouble(), population, 0.02) << "turn " << turn;
            EXPECT_EQ(n.isEmpty() ? 0 : n.toInt(), planets) << "turn " << turn;
            EXPECT_NEAR(d.isEmpty() ? 0.0 : d.toDouble(), drive, 0.02) << "turn " << turn;
            if (i == 0) {
                EXPECT_TRUE(p.isEmpty() && n.isEmpty() && d.isEmpty()) << "the oldest turn has no changes";
            }
        }
    };
    checkHistory(2);
    checkHistory(kLeaver);  // the race that left: its last figures fall to nothing
    {
        S_MARKEDROWS none;
        none.key = doc->Selection().Key();
        ForEachDescendantAs<IFrameMarksListener>(&frame, [&none](auto& window) { window.OnRacesMarked(none); });
        EXPECT_TRUE(frame.History()->State().Rows().empty()) << "nothing marked: an empty history";
    }

    // Pictures for a look (scripts/screens.sh): the frame with the votes pie, the planet bars alone.
    mark(game.Races[2].name, game.Turn);
    CRacesGraphCore::SetChosenRaces(*doc, ReportedNames(game.Turn));
    graph->RunCommand(CRacesGraphCore::CMD_VOTES);
    frame.resize(1000, 680);
    frame.show();
    QCoreApplication::processEvents();
    const QImage picture(GrabToPng(frame, QStringLiteral("racesgraph_frame")));
    EXPECT_GE(Colours(picture), 16u) << "the frame looks blank";
    graph->RunCommand(CRacesGraphCore::CMD_PLANETS);
    QCoreApplication::processEvents();
    const QImage bars(GrabToPng(*graph, QStringLiteral("racesgraph_planets")));
    EXPECT_GE(Colours(bars), 16u) << "the bars look blank";
    // The bars themselves, not only the legend: the reader's bar in its colour.
    ASSERT_GT(turns.at(game.Turn)[0].planets, 0);
    int readerPixels = 0;
    for (int y = 0; y < bars.height(); ++y)
        for (int x = 0; x < bars.width(); ++x) readerPixels += (bars.pixel(x, y) & 0xFFFFFF) == 0x3050E0;
    EXPECT_GT(readerPixels, 400) << "no bar in the reader's colour";
}

// A game of one turn: the graph, the selector and the history show it without a crash.
TEST_F(RacesGraphGame, AGameOfOneTurn) {
    MakeGame();
    Play(false);
    ASSERT_FALSE(HasFatalFailure());
    CRacesFrame frame(host.catalog, doc.get());
    for (CTableView* v : std::vector<CTableView*>{frame.Races(), frame.History()}) {
        v->SetRefillRequest([this](CTableView& view) { RefillInLine(view, *doc, abort); });
        RefillInLine(*v, *doc, abort);
    }
    CRacesGraph* graph = frame.Graph();
    graph->SetSelectorRunner([](CRacesSelector& dialog) {
        dialog.ToggleAll();
        dialog.accept();
        return true;
    });
    graph->RunCommand(CRacesGraphCore::CMD_CHOOSE_RACES);
    EXPECT_EQ(CRacesGraphCore::ChosenRaces(*doc).size(), game.Races.size());
    EXPECT_FALSE(graph->Model().Segments().empty());
    graph->RunCommand(CRacesGraphCore::CMD_PLANETS);
    EXPECT_EQ(graph->Model().Series().size(), game.Races.size());

    CRacesView* races = frame.Races();
    ASSERT_FALSE(races->State().Rows().empty());
    races->State().SetMark(0, true);
    races->UpdateStatusLine();
    ASSERT_EQ(frame.History()->State().Rows().size(), 1u);
    const TableRow& only = frame.History()->State().Rows()[0];
    EXPECT_EQ(CellText(host.catalog, CRacesHistoryTable::kTableId, only, 40187), QString::number(game.Turn));
    for (int column : {40014, 40048, 40049, 40061, 40062, 40013})
        EXPECT_TRUE(CellText(host.catalog, CRacesHistoryTable::kTableId, only, column).isEmpty()) << column;
}

}  // namespace
