// What the document keeps beside its turn databases for scripts and views:
// battles judged as war and peace, rows selected for the console, marks on
// planets, the predominant race per turn, the race history, sums over turns,
// the mail index and mini consoles.
#include <gtest/gtest.h>

#include <thread>

#include "DocumentTestSupport.h"
#include "StoredRaceHistory.h"
#include "client/script/CompiledExpression.h"
#include "client/script/ItemsList.h"
#include "client/script/TableCatalog.h"
#include "client/turndata/GameDB.h"

namespace {

// Windows of a game that take every call and keep nothing.
class CQuietWindows : public IDocumentUi {
public:
    void TurnDataChanged() override {}
    void StoreViewStates(std::map<std::u16string, S_VIEWSTATE>&) override {}
    void RestoreViewStates(const std::map<std::u16string, S_VIEWSTATE>&) override {}
    std::vector<int32_t> OpenViewIds() override { return {}; }
    void OpenView(int32_t) override {}
    void RestoreContext() override {}
};

// Stands in for a started run. A test ends it quietly by clearing running, while Stop also sets
// stopped, so a run that was asked to stop can be told from one that finished by itself.
class RunningConsole : public IMiniConsoleRun {
public:
    bool IsRunning() const override { return running; }
    void Stop() override {
        running = false;
        stopped = true;
    }
    bool running = true;
    bool stopped = false;
};

// Starts nothing: it records what the document asked for and keeps the completion callback, so a
// test plays the part of the run by calling lastDone itself and by clearing running on an entry of
// runs.
class DescriptionsHost : public CFakeHost {
public:
    using CFakeHost::CFakeHost;
    // The answer has blue in the third byte, while planet marks keep red there under a full alpha
    // byte. So 0x00800000 for navy has to come out of the document as 0xFF000080, which the planet
    // mark test checks.
    bool ColorOfName(const std::u16string& name, uint32_t& color) override {
        if (name != u"navy") return false;
        color = 0x00800000;  // blue 0x80
        return true;
    }
    std::shared_ptr<IMiniConsoleRun> StartMiniConsole(const VARIABLE_SCOPE& scope, const std::u16string& macro,
                                                      const std::u16string& parameter, const std::u16string& text,
                                                      const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request,
                                                      MiniConsoleDone done) override {
        // A macro is recorded as name(parameter) and a text as it stands, so "scout" with "7"
        // becomes "scout(7)" and a macro without a parameter becomes "optimise()".
        started.push_back(macro.empty() ? text : macro + u"(" + parameter + u")");
        lastScope = scope;
        lastRequest = request;
        lastDone = std::move(done);
        auto run = std::make_shared<RunningConsole>();
        // The host keeps its own share of the run, so a test can still look at stopped after the
        // document has let go of it.
        runs.push_back(run);
        return run;
    }
    std::vector<std::u16string> started;
    VARIABLE_SCOPE lastScope;
    AUTO::CSmartPtr<CSimulatorsOptimizationContext> lastRequest;
    MiniConsoleDone lastDone;
    std::vector<std::shared_ptr<RunningConsole>> runs;
};

class DocumentDescriptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This answer has to be in place before OnNewDocument, which is handed an empty S_NEWGAME
        // and takes the game's name and race from the host.
        host.m_NewGameAnswer = S_NEWGAME{0, u"Desc", u"Zorgons", u"pw", u""};
        doc = std::make_unique<CZELKDoc>(host);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        // Turn 11: a large Krell group stands at Zorgonia; turn 12 is the sample as it is.
        ASSERT_TRUE(ImportEditedTurn(*doc->GameData().Registry(), 11,
                                     {{" 4  Fighter  2.00  1.50  1.20  1.10  -    0.00  Krellhome  10.00",
                                       "90  Fighter  2.00  1.50  1.20  1.10  -    0.00  Zorgonia   10.00"},
                                      {"Krell        2.00  1.50", "Krell        1.00  1.50"}}));
        // The sample keeps the group of 4 at Krellhome and the Krell value 2.00, where turn 11 has
        // 90 at Zorgonia and 1.00. The predominance and history tests depend on these two
        // differences between the turns.
        ASSERT_TRUE(ImportSampleTurn(*doc->GameData().Registry(), 12));
        // The mini console test finds its race name and its turn 12 through this selection.
        doc->Selection().SetKey(key);
    }
    // Looks the race up under the database's lock. The key has to name an open turn, because the
    // database found is used at once; for the closed key there is none.
    S_STORAGELINK RaceLink(const S_GAMEKEY& k, const std::u16string& race) {
        auto db = doc->GameData().Registry()->Find(k);
        CObjectLock lock(db.Get());
        return db->FindRace(race);
    }
    // The order of these members matters: the host is built on the folder's path and the document
    // on the host, and destruction runs the other way, so the document goes first and the folder
    // last.
    QTemporaryDir dir;
    DescriptionsHost host{dir.path()};
    std::unique_ptr<CZELKDoc> doc;
    const S_GAMEKEY key{12, 0, u"Zorgons"};
    const S_GAMEKEY earlier{11, 0, u"Zorgons"};
    // No turn 40 is imported in SetUp, so this key stands for a turn without an open database.
    const S_GAMEKEY closed{40, 0, u"Zorgons"};
};

S_VARIABLE T(const char16_t* s) { return S_VARIABLE(std::u16string(s)); }

TEST_F(DocumentDescriptionsTest, PredominantRaceIsKeptPerTurn) {
    IVariablesAccess& game = doc->Script();
    // Asking about one turn first must not answer the other turn with its summary.
    EXPECT_EQ(game.GetPredominateRace(earlier, T(u"Zorgonia")).Text(), u"Krell");
    EXPECT_EQ(game.GetPredominateRace(key, T(u"Zorgonia")).Text(), u"Zorgons");
    EXPECT_EQ(game.GetPredominateRace(earlier, T(u"#1")).Text(), u"Krell");
    EXPECT_EQ(game.GetPredominateRace(key, T(u"Nowhere land")).Text(), u"Not found");
    // The kind of the result tells the two failures apart: an unknown planet in an open turn gives
    // the text "Not found", a turn that is not open gives the number 0.
    S_VARIABLE none = game.GetPredominateRace(closed, T(u"Zorgonia"));
    EXPECT_EQ(none.Kind(), VK_NUMBER);
    EXPECT_FLOAT_EQ(none.Number(), 0.0f);
}

TEST_F(DocumentDescriptionsTest, PlanetMarksFromTheUpdateStatement) {
    IVariablesAccess& game = doc->Script();
    // The cases run in order on one document, and each expects what the ones before it left. The
    // colour set by navy, for example, is still expected after the unknown colour word and after
    // both commentary cases.
    const struct {
        const char16_t* keyword;
        const char16_t* text;
        uint32_t color;
        const char16_t* comment;
    } cases[] = {
        {u"COLOR", u"Zorgonia #FF0000", 0xFFFF0000u, u""},
        {u"color", u"Zorgonia 0,255,0", 0xFF00FF00u, u""},
        {u"Color", u"Zorgonia navy", 0xFF000080u, u""},     // a colour name of the dictionary
        {u"color", u"Zorgonia nothing", 0xFF000080u, u""},  // neither: the colour stays
        {u"commentary", u"Zorgonia   home world  ", 0xFF000080u, u"home world"},
        {u"commentary", u"Zorgonia", 0xFF000080u, u"home world"},  // no blank: nothing changes
        {u"size", u"Zorgonia 12", 0xFF000080u, u"home world"},     // another keyword: nothing
    };
    for (const auto& c : cases) {
        game.UpdateObjectField(c.keyword, c.text, key);
        const auto marks = doc->Data().GetPlanetMarks();
        ASSERT_EQ(marks.size(), 1u) << QString::fromStdU16String(c.text).toStdString();
        // Marks are keyed by planet number, and Zorgonia is planet 1. Repeated updates therefore
        // change one entry, and the count stays at 1 throughout the loop.
        const S_PLANETMARK& mark = marks.at(1);
        EXPECT_EQ(mark.planet, 1);
        EXPECT_EQ(mark.planetName, u"Zorgonia");
        EXPECT_EQ(mark.colors[1], c.color) << QString::fromStdU16String(c.text).toStdString();
        EXPECT_EQ(mark.text, c.comment);
    }
    // A wait of 0 polls without blocking: the updates above must already have signalled the map.
    EXPECT_TRUE(doc->Data().m_MapUpdateEvent.Wait(0));
    // An unknown planet or a closed turn puts no mark.
    game.UpdateObjectField(u"color", u"Atlantis #00FF00", key);
    game.UpdateObjectField(u"color", u"Krellhome #00FF00", closed);
    EXPECT_EQ(doc->Data().GetPlanetMarks().size(), 1u);
}

TEST_F(DocumentDescriptionsTest, WarAndPeaceFromTheBattles) {
    IVariablesAccess& game = doc->Script();
    // The variable starts as a text, so finding an array afterwards proves that the call replaced
    // its value.
    S_VARIABLE war(std::u16string(u"old"));
    game.WarStateFromBattles(key, war);
    ASSERT_EQ(war.Kind(), VK_ARRAY);
    // Without this check an empty array would let the loop below pass without looking at a single
    // pair.
    EXPECT_FALSE(war.GetElements().empty());
    for (const auto& pair : war.GetElements()) EXPECT_NE(pair.find(u'/'), std::u16string::npos);
    // The target is followed through a reference.
    S_VARIABLE target(std::u16string(u"old")), ref;
    ref.SetReference(&target);
    game.PeaceStateFromBattles(key, ref);
    EXPECT_EQ(target.Kind(), VK_ARRAY);
    // No open turn database: an empty array.
    S_VARIABLE none(std::u16string(u"old"));
    game.WarStateFromBattles(closed, none);
    EXPECT_EQ(none.Kind(), VK_ARRAY);
    EXPECT_TRUE(none.GetElements().empty());
}

TEST_F(DocumentDescriptionsTest, SelectRowsOfPlanetsRacesAndGroups) {
    IVariablesAccess& game = doc->Script();
    const struct {
        int32_t table;
        bool answer;
        size_t rows;
    } cases[] = {{40124, true, 12}, {40125, true, 4}, {40128, false, 0}, {40130, false, 0}};
    for (const auto& c : cases) {
        AUTO::CSmartPtr<CItemsList> list;
        list.Attach(new CItemsList());
        EXPECT_EQ(game.SelectRows(list, nullptr, c.table, key), c.answer) << c.table;
        EXPECT_EQ(list->Size(), c.rows) << c.table;
        // The list carries the table's number even when the table is refused and no row is added.
        EXPECT_EQ(list->m_tableId, c.table);
    }
    AUTO::CSmartPtr<CItemsList> groups;
    groups.Attach(new CItemsList());
    ASSERT_TRUE(game.SelectRows(groups, nullptr, 40123, key));
    EXPECT_GE(groups->Size(), 7u);
    // A filter that no row passes, and a turn that is not open.
    S_COMPILEDEXPRESSION never;
    // The condition is false for each row, so the call must succeed with an empty list. An empty
    // selection is a valid answer and differs from the false given for a closed turn or a missing
    // list.
    never.SetExpression(&host.m_Catalog, u"1 > 2", 40124, true);
    ASSERT_TRUE(never.IsCompiled());
    AUTO::CSmartPtr<CItemsList> none;
    none.Attach(new CItemsList());
    EXPECT_TRUE(game.SelectRows(none, &never, 40124, key));
    EXPECT_EQ(none->Size(), 0u);
    EXPECT_FALSE(game.SelectRows(none, nullptr, 40124, closed));
    EXPECT_FALSE(game.SelectRows(AUTO::CSmartPtr<CItemsList>(), nullptr, 40124, key));
}

TEST_F(DocumentDescriptionsTest, RaceHistoryReadsEachTurnOnce) {
    std::map<int16_t, S_RACEHISTORY> history;
    std::u16string race;
    doc->Summaries().GetRaceHistory(history, race);
    EXPECT_TRUE(race.empty());
    EXPECT_TRUE(history.empty());

    // A closed turn leaves the race unchanged; a link of page -1 clears it.
    doc->Summaries().SetHistoryRace(closed, RaceLink(key, u"Krell"));
    EXPECT_EQ(doc->Summaries().GetHistoryRace(), u"");
    doc->Summaries().SetHistoryRace(key, RaceLink(key, u"Krell"));
    EXPECT_EQ(doc->Summaries().GetHistoryRace(), u"Krell");

    // Turn 10 was saved earlier (its database is closed now).
    S_RACEHISTORY saved;
    // An entry with pending 0 counts as read. That is why turn 10 survives without a database and
    // can serve as the base for the changes of turn 11: 1.0 - 0.5 = 0.5.
    saved.pending = 0;
    saved.race.tech[0] = 0.5f;
    StoredRaceHistory(doc->Summaries()).Set({{u"Krell", {{int16_t(10), saved}}}});
    doc->Summaries().GetRaceHistory(history, race);
    EXPECT_EQ(race, u"Krell");
    ASSERT_EQ(history.size(), 3u);
    EXPECT_FLOAT_EQ(history[10].race.tech[0], 0.5f);
    EXPECT_FLOAT_EQ(history[11].race.tech[0], 1.0f);
    EXPECT_FLOAT_EQ(history[11].changes.tech[0], 0.5f);  // turn 11 minus turn 10
    EXPECT_FLOAT_EQ(history[12].race.tech[0], 2.0f);
    EXPECT_FLOAT_EQ(history[12].changes.tech[0], 1.0f);  // turn 12 minus turn 11
    for (const auto& [turn, entry] : history) EXPECT_EQ(entry.pending, 0) << turn;

    // Entries already read are not read again.
    {
        // Value() gives access to the stored map in place, so the lock is held while it is
        // changed. The 9.0 differs from the 2.0 in the turn's database: a second reading of turn
        // 12 would bring the 2.0 back.
        CObjectLock lock(&StoredRaceHistory(doc->Summaries()));
        StoredRaceHistory(doc->Summaries()).Value()[u"Krell"][12].race.tech[0] = 9.0f;
    }
    doc->Summaries().GetRaceHistory(history, race);
    EXPECT_FLOAT_EQ(history[12].race.tech[0], 9.0f);

    doc->Summaries().SetHistoryRace(key, S_STORAGELINK());
    EXPECT_EQ(doc->Summaries().GetHistoryRace(), u"");
}

TEST_F(DocumentDescriptionsTest, RaceValuesAreSummedOverOpenTurns) {
    std::map<std::u16string, float> one, two, many;
    // The last argument says how many earlier turns are added to the given one: 0 sums turn 12
    // alone, 1 adds turn 11, and 30 reaches back past the first open turn. The values are equal in
    // both turns, hence the factor 2 below.
    doc->Summaries().SumRaceValues(one, key, 0);
    doc->Summaries().SumRaceValues(two, key, 1);
    doc->Summaries().SumRaceValues(many, key, 30);  // turns that are not open are skipped
    ASSERT_TRUE(one.count(u"Krell"));
    for (const auto& [race, value] : one) {
        EXPECT_FLOAT_EQ(two[race], 2 * value);
        EXPECT_FLOAT_EQ(many[race], 2 * value);
    }
    // The map still holds the sums from above, so this also shows that a closed turn clears the
    // result instead of leaving old values in it.
    doc->Summaries().SumRaceValues(many, closed, 3);
    EXPECT_TRUE(many.empty());
}

TEST_F(DocumentDescriptionsTest, MiniConsolesRunInTheGamesContextAndFinishedOnesGo) {
    EXPECT_TRUE(doc->Script().RunMacroInMiniConsole(u"scout", u"7") != nullptr);
    EXPECT_TRUE(doc->Script().RunTextInMiniConsole(u"print(turn)"));
    ASSERT_EQ(host.started.size(), 2u);
    EXPECT_EQ(host.started[0], u"scout(7)");
    EXPECT_EQ(host.started[1], u"print(turn)");
    EXPECT_EQ(host.lastScope.at(u"racename").Text(), u"Zorgons");
    EXPECT_FLOAT_EQ(host.lastScope.at(u"turn").Number(), 12.0f);
    // The pointer is compared as an IBasicAccess reached through IVariablesAccess, since a cast
    // between base classes may change the address.
    EXPECT_EQ(host.lastScope.at(u"game").Object(),
              static_cast<IBasicAccess*>(static_cast<IVariablesAccess*>(&doc->Script())));
    // Finished runs are cleared out when the next one starts: two end here, one is added, and the
    // count is 1.
    host.runs[0]->running = false;
    host.runs[1]->running = false;
    EXPECT_TRUE(doc->Script().RunTextInMiniConsole(u"x = 1"));
    EXPECT_EQ(doc->Script().MiniConsoleCount(), 1u);
}

// A simulator batch runs in the game's mini console: its answer reaches the
// caller on the UI thread, and the caller can stop the run.
TEST_F(DocumentDescriptionsTest, BatchMacroAnswersOnTheUiThreadAndStopsWhenAsked) {
    CQuietWindows windows;
    CThreadUiQueue ui;
    doc->Windows().Set(&windows, &ui);
    AUTO::CSmartPtr<CSimulatorsOptimizationContext> request;
    request.Attach(new CSimulatorsOptimizationContext);
    std::vector<std::pair<bool, std::thread::id>> answers;
    auto run = doc->Script().RunMacroInMiniConsole(
        u"optimise", {}, request, [&](const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& result, bool restart) {
            EXPECT_EQ(result.Get(), request.Get());
            answers.emplace_back(restart, std::this_thread::get_id());
        });
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(host.started.back(), u"optimise()");
    EXPECT_EQ(host.lastRequest.Get(), request.Get());
    ASSERT_TRUE(host.lastDone);
    // The join makes sure the answer has been handed over before Drain is called. The thread id
    // recorded in the callback then shows where the answer was delivered.
    std::thread([&] { host.lastDone(request, true); }).join();  // the run's own thread answers
    ui.Drain();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].first);
    EXPECT_EQ(answers[0].second, ui.ThreadId());

    // An answer does not end the run: it still counts as running until StopMiniConsole stops it
    // and takes it off the list.
    EXPECT_EQ(doc->Script().MiniConsoleCount(), 1u);
    doc->Script().StopMiniConsole(run);
    EXPECT_TRUE(host.runs.back()->stopped);
    EXPECT_EQ(doc->Script().MiniConsoleCount(), 0u);
    doc->Script().StopMiniConsole(run);  // a run already stopped is left alone
    // Once the game's windows are gone a late answer is dropped.
    doc->Windows().Close();
    host.lastDone(request, false);
    ui.Drain();
    EXPECT_EQ(answers.size(), 1u);
    // The windows and the queue are locals of this test, while the document belongs to the fixture
    // and outlives them, so it must let go of both pointers here.
    doc->Windows().Set(nullptr, nullptr);
}

TEST_F(DocumentDescriptionsTest, MailIndexOfTheGame) {
    S_MAILINDEX* index = doc->Data().GetMailIndex();
    // The index is shared and carries its own lock, which is held while the path is read.
    CSingleLock lock(index->cs);
    EXPECT_TRUE(index->path.endsWith(QStringLiteral("desc.mail/index.xml"), Qt::CaseInsensitive))
        << index->path.toStdString();
}

}  // namespace
