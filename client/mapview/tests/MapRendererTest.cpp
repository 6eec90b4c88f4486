// The render thread against a real turn database: requests answered on the
// receiving thread, coalesced, cancelled, the rule and annotation passes,
// the status summary, and destruction while a pass runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "MapTestSupport.h"
#include "client/mapview/MapRenderer.h"
#include "client/script/TableCatalog.h"
#include "testsupport/Wait.h"

namespace {

// One QGuiApplication for the whole program: font metrics and queued signals need it.
class CAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "zelk_mapview_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) m_App = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { m_App.reset(); }

private:
    std::unique_ptr<QGuiApplication> m_App;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new CAppEnvironment);

// Lets queued signals arrive for a while.
void Settle(int ms = 300) {
    WaitUntil([] { return false; }, ms);
}

class MapRenderer : public ::testing::Test {
protected:
    // The test's own tables' catalog (column sets, filters).
    CTableCatalog catalog;
    void SetUp() override {
        InstallPlanetColumns(catalog);
        source.registry = game.Registry();
        source.key = game.Key();
        Make();
    }
    void Make() {
        renderer = std::make_unique<CMapRenderer>(catalog, source, false);
        QObject::connect(renderer.get(), &CMapRenderer::resultReady, &receiver,
                         [this](MapRenderResultPtr r) { results.push_back(std::move(r)); });
        QObject::connect(renderer.get(), &CMapRenderer::ruleErrors, &receiver,
                         [this](QString name, QStringList errors) { ruleErrors.emplace_back(name, errors); });
        QObject::connect(renderer.get(), &CMapRenderer::statusReady, &receiver,
                         [this](int count, MapSummaryRowPtr row, int state) {
                             statuses.push_back({count, std::move(row), state});
                         });
    }
    // A result's records (the renderer's hold them in drawing order alone).
    static const std::vector<S_MAPOBJECT>& Records(const S_MAPRENDERRESULT& r) {
        return r.drawing ? *r.drawing : r.objects;
    }
    const S_MAPOBJECT* Planet(const S_MAPRENDERRESULT& r, int32_t number) const {
        for (const S_MAPOBJECT& o : Records(r))
            if (o.number == number && (o.kind == MAPOBJ_PLANET || o.kind == MAPOBJ_LISTED_PLANET)) return &o;
        return nullptr;
    }
    void SetRule(const ::S_MAPRULE& rule, bool on) {
        renderer->RuleBlock().SetRule(rule);
        renderer->RuleBlock().SetCurrentName(rule.name);
        renderer->RuleBlock().SetOn(on);
    }

    struct S_STATUS {
        int count;
        MapSummaryRowPtr row;
        int state;
    };
    CMapTestGame game;
    CFakeMapSource source;
    QObject receiver;
    std::vector<MapRenderResultPtr> results;
    std::vector<std::pair<QString, QStringList>> ruleErrors;
    std::vector<S_STATUS> statuses;
    std::unique_ptr<CMapRenderer> renderer;
};

TEST_F(MapRenderer, ARebuildIsAnsweredOnTheReceivingThread) {
    std::thread::id receivedOn;
    QObject::connect(renderer.get(), &CMapRenderer::resultReady, &receiver,
                     [&](MapRenderResultPtr) { receivedOn = std::this_thread::get_id(); });
    renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return !results.empty(); }));
    EXPECT_EQ(receivedOn, std::this_thread::get_id());
    const S_MAPRENDERRESULT& r = *results.front();
    EXPECT_FLOAT_EQ(r.mapSize, 200.0f);
    EXPECT_TRUE(r.key == game.Key());
    ASSERT_TRUE(Planet(r, 1));
    EXPECT_EQ(Planet(r, 1)->name, u"Zorgonia");
    Settle();
    // No rule and no annotations: nothing more to send.
    EXPECT_EQ(results.size(), 1u);
}

// Every result brings its records in drawing order with the selection of
// its turn marked, so that the window takes it without copying or sorting,
// and holds them only so: not a second time in building order.
TEST_F(MapRenderer, AResultBringsItsRecordsInDrawingOrderWithTheSelectionMarked) {
    renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return !results.empty(); }));
    ASSERT_TRUE(results.back()->drawing);
    std::multiset<std::pair<S_STORAGELINK, int32_t>> built;
    for (const S_MAPOBJECT& o : *results.back()->drawing) built.insert({o.link, o.kind});
    const S_MAPOBJECT* home = Planet(*results.back(), 1);
    ASSERT_TRUE(home);
    const S_STORAGELINK chosen = home->link;
    {
        std::lock_guard<std::mutex> lock(source.m);
        source.selection = {chosen};
    }
    renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 2; }));
    const S_MAPRENDERRESULT& r = *results.back();
    ASSERT_TRUE(r.drawing);
    const std::vector<S_MAPOBJECT>& drawing = *r.drawing;
    EXPECT_TRUE(r.objects.empty());
    EXPECT_TRUE(std::is_sorted(drawing.begin(), drawing.end(), MapObjectComesBefore));
    std::multiset<std::pair<S_STORAGELINK, int32_t>> drawn;
    for (const S_MAPOBJECT& o : drawing) drawn.insert({o.link, o.kind});
    EXPECT_TRUE(built == drawn);
    int planets = 0;
    for (const S_MAPOBJECT& o : drawing) {
        const bool planet = o.kind >= MAPOBJ_MOVING_PLANET && o.kind <= MAPOBJ_PLANET;
        const bool link = o.kind == MAPOBJ_LINK_LINE && (o.link == chosen || o.link2 == chosen);
        EXPECT_EQ(o.selected, (planet && o.link == chosen) || link ? 1 : 0);
        planets += planet && o.selected;
    }
    EXPECT_EQ(planets, 1);
    // A later pass over the same records (the annotations, a rule) starts from
    // the records as built: with no selection of its turn, none is marked.
    {
        std::lock_guard<std::mutex> lock(source.m);
        source.selection.clear();
        source.annotations[1].text = u"note";
    }
    renderer->RequestAnnotations();
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 3; }));
    const std::vector<S_MAPOBJECT>& again = *results.back()->drawing;
    EXPECT_TRUE(std::is_sorted(again.begin(), again.end(), MapObjectComesBefore));
    std::multiset<std::pair<S_STORAGELINK, int32_t>> redrawn;
    for (const S_MAPOBJECT& o : again) {
        redrawn.insert({o.link, o.kind});
        EXPECT_EQ(o.selected, 0);
    }
    EXPECT_TRUE(built == redrawn);
}

TEST_F(MapRenderer, TheGamesNoWrapOptionKeepsLinesOnTheMap) {
    // Group 5 leaves Edge (195, 195) for Ice (5, 190): 10 across the edge on a
    // wrapping map, 190 the long way on a map without wrap-around.
    auto widestCourse = [this] {
        double widest = 0;
        for (const S_MAPOBJECT& o : Records(*results.back()))
            if (o.kind == MAPOBJ_LINE && o.family == MAPFAMILY_GROUP && o.x > 190 &&
                std::abs(o.shapeRect.width()) > std::abs(widest))
                widest = o.shapeRect.width();
        return widest;
    };
    renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 1; }));
    EXPECT_NEAR(widestCourse(), 10.0, 1e-3);
    game.Registry()->SetOptions(game.Registry()->GetOptions() | 0x4);
    renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 2; }));
    EXPECT_NEAR(widestCourse(), -190.0, 1e-3);
}

TEST_F(MapRenderer, NoTurnOnShowSendsNothing) {
    {
        std::lock_guard<std::mutex> lock(source.m);
        source.key = S_GAMEKEY();
    }
    renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return renderer->RebuildsBegun() == 1; }));
    {
        std::lock_guard<std::mutex> lock(source.m);
        source.key = S_GAMEKEY(99, 0, u"Zorgons");  // a turn the game does not hold
    }
    renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return renderer->RebuildsBegun() == 2; }));
    Settle();
    EXPECT_TRUE(results.empty());
}

TEST_F(MapRenderer, RepeatedRequestsAreCoalesced) {
    renderer->SetRecordDelayForTesting(2000);
    for (int i = 0; i < 20; ++i) renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return !results.empty(); }));
    renderer->SetRecordDelayForTesting(0);
    Settle();
    EXPECT_EQ(results.size(), 1u);
    EXPECT_LE(renderer->RebuildsBegun(), 2u);
}

TEST_F(MapRenderer, CancelStopsThePassAndSendsNothing) {
    renderer->SetRecordDelayForTesting(20000);  // a whole build would take seconds
    renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return renderer->RebuildsBegun() == 1; }));
    renderer->Cancel();
    renderer->SetRecordDelayForTesting(0);
    Settle(500);
    EXPECT_TRUE(results.empty());
    // The thread is free again at once.
    renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 1; }, 3000));
}

TEST_F(MapRenderer, DestroyedWhileBuildingStopsWithinOneRecord) {
    renderer->SetRecordDelayForTesting(50000);
    renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return renderer->RebuildsBegun() == 1; }));
    QElapsedTimer timer;
    timer.start();
    renderer.reset();
    EXPECT_LT(timer.elapsed(), 5000);
    // Its thread has ended: whatever it sent is among the posted events now.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(results.empty());
}

TEST_F(MapRenderer, TheRuleInForceWritesUnderEveryPlanetAndComesOffAgain) {
    ::S_MAPRULE rule;
    rule.name = u"Names";
    rule.flags = ::S_MAPRULE::FLAG_EXPRESSION;
    rule.expression = u"\"<\" : {Name} : \">\"";
    rule.radius = u"{Size} / 100";
    rule.radiusColor = u"\"#FF0000\"";
    SetRule(rule, true);
    renderer->RequestRebuild();
    // The build, then the rule's pass over it.
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 2; }));
    const S_MAPOBJECT* home = Planet(*results.back(), 1);
    ASSERT_TRUE(home);
    EXPECT_EQ(home->Extra().rule.text, u"<Zorgonia>");
    EXPECT_GT(home->Extra().ruleTextRect.width(), 0);
    EXPECT_TRUE(Planet(*results.front(), 1)->Extra().rule.text.empty());
    bool circle = false;
    for (const S_MAPOBJECT& o : Records(*results.back()))
        if (o.kind == MAPOBJ_RADIUS && o.number == 1) circle = o.shapeRect.width() > 19.99;
    EXPECT_TRUE(circle);

    renderer->RuleBlock().SetOn(false);
    renderer->RequestRules();
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 3; }));
    EXPECT_TRUE(Planet(*results.back(), 1)->Extra().rule.text.empty());
    Settle();
    EXPECT_EQ(results.size(), 3u);
    EXPECT_TRUE(ruleErrors.empty());
}

TEST_F(MapRenderer, ABrokenRuleIsReportedAndTheRestStillShows) {
    ::S_MAPRULE rule;
    rule.name = u"Half";
    rule.flags = ::S_MAPRULE::FLAG_EXPRESSION | ::S_MAPRULE::FLAG_SHOWIF;
    rule.expression = u"{Name}";
    rule.showIf = u"left(\"ab\")";
    SetRule(rule, true);
    renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 2 && !ruleErrors.empty(); }));
    EXPECT_EQ(ruleErrors.front().first, QStringLiteral("Half"));
    ASSERT_EQ(ruleErrors.front().second.size(), 1);
    EXPECT_TRUE(ruleErrors.front().second.front().startsWith(QStringLiteral("ShowIF: ")));
    EXPECT_EQ(Planet(*results.back(), 1)->Extra().rule.text, u"Zorgonia");
    EXPECT_EQ(Planet(*results.back(), 1)->Extra().rule.hidden, 0);
}

TEST_F(MapRenderer, ANewFlagSizeRebuildsBeforeTheRuleIsShown) {
    S_MAPRENDERSETTINGS settings;
    settings.flagScales[u"Star"] = 3000;  // a flag box of side 8
    renderer->SetSettings(settings);
    ::S_MAPRULE rule;
    rule.name = u"Flags";
    rule.flags = ::S_MAPRULE::FLAG_SHOWFLAG;
    rule.flagName = u"Star";
    rule.showFlagIf = u"{Size} >= 1000";
    SetRule(rule, true);
    renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] {
        return !results.empty() && Planet(*results.back(), 1) && Planet(*results.back(), 1)->Extra().rule.flagged == 1;
    }));
    EXPECT_NEAR(Planet(*results.back(), 1)->Extra().markerRect.width(), 8.0, 1e-3);
    EXPECT_EQ(Planet(*results.back(), 2)->Extra().rule.flagged, 0);
}

TEST_F(MapRenderer, NotesChangedDuringTheBuildAreBuiltOnceMore) {
    source.changeNotesOnFirstCopy = true;
    renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return !results.empty(); }));
    EXPECT_EQ(renderer->RebuildsBegun(), 2u);
    EXPECT_EQ(results.size(), 1u);
    const std::vector<S_MAPOBJECT>& records = Records(*results.front());
    EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                            [](const S_MAPOBJECT& o) { return o.kind == MAPOBJ_NOTE && o.name == u"late"; }));
}

TEST_F(MapRenderer, AnnotationsOfTheDocumentAreApplied) {
    renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 1; }));
    {
        std::lock_guard<std::mutex> lock(source.m);
        S_MAPRULERESULT note;
        note.text = u"watch";
        note.colorB = int32_t(0xFF112233u);
        source.annotations[2] = note;
    }
    renderer->RequestAnnotations();
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(Planet(*results.back(), 2)->Extra().rule.text, u"watch");
    EXPECT_EQ(uint32_t(Planet(*results.back(), 2)->Extra().rule.colorB), 0xFF112233u);
    EXPECT_TRUE(Planet(*results.back(), 1)->Extra().rule.text.empty());
    // A later build shows them again.
    renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 4; }));
    EXPECT_EQ(Planet(*results.back(), 2)->Extra().rule.text, u"watch");
}

TEST_F(MapRenderer, StatusSummaryOfOneAndOfSeveralPlanets) {
    renderer->RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 1; }));
    const S_STORAGELINK home = Planet(*results.front(), 1)->link;
    const S_STORAGELINK krell = Planet(*results.front(), 7)->link;
    {
        std::lock_guard<std::mutex> lock(source.m);
        source.selection = {krell};
    }
    renderer->RequestStatus();
    ASSERT_TRUE(WaitUntil([&] { return statuses.size() == 1; }));
    EXPECT_EQ(statuses[0].count, 1);
    EXPECT_EQ(statuses[0].state, 3);  // we are at war with Krell
    CTableHeader header;
    {
        CObjectLock lock(&catalog.headers);
        header = catalog.headers.Value()[CMapRenderer::kSummaryTableId];
    }
    const int size = header.GetCellIndex(40047), name = header.GetCellIndex(40012);
    EXPECT_EQ(statuses[0].row->m_cells.at(size_t(name)).m_text, u"Krellhome");

    {
        std::lock_guard<std::mutex> lock(source.m);
        source.selection = {home, krell};
    }
    renderer->RequestStatus();
    ASSERT_TRUE(WaitUntil([&] { return statuses.size() == 2; }));
    EXPECT_EQ(statuses[1].count, 2);
    EXPECT_EQ(statuses[1].state, 0);
    const CTableItem& sum = *statuses[1].row;
    EXPECT_FLOAT_EQ(sum.m_cells.at(size_t(size)).m_float, 1800.0f);  // sizes 1000 + 800
    const int population = header.GetCellIndex(40048), industry = header.GetCellIndex(40049);
    const int distance = header.GetCellIndex(40025);
    EXPECT_FLOAT_EQ(sum.m_cells.at(size_t(population)).m_float, 800.0f);  // mean of 900 and 700
    EXPECT_FLOAT_EQ(sum.m_cells.at(size_t(industry)).m_float, 800.0f);    // maximum
    EXPECT_EQ(sum.m_cells.at(size_t(distance)).m_int, 2);                 // count

    {
        std::lock_guard<std::mutex> lock(source.m);
        source.selection.clear();
    }
    renderer->RequestStatus();
    ASSERT_TRUE(WaitUntil([&] { return statuses.size() == 3; }));
    EXPECT_EQ(statuses[2].count, 0);
}

}  // namespace

// A result every holder let go gives its storage to the pass that follows at
// once: the rule's pass after a rebuild takes that of the result the rebuild
// replaced.
TEST_F(MapRenderer, APassThatFollowsBuildsIntoTheStorageOfAResultEveryHolderLetGo) {
    ::S_MAPRULE rule;
    rule.name = u"Names";
    rule.flags = ::S_MAPRULE::FLAG_EXPRESSION;
    rule.expression = u"\"<\" : {Name} : \">\"";
    SetRule(rule, true);
    renderer->RequestRebuild();
    // The build, then the rule's pass over it.
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 2; }));
    Settle(100);
    const S_MAPOBJECT* ruled = Records(*results.back()).data();
    const std::vector<S_MAPOBJECT> copy = Records(*results.back());
    results.clear();  // the receiver lets go; the renderer still holds its last result
    renderer->RequestRebuild();
    // The rebuild's result replaced the ruled one inside the renderer, whose
    // storage the rule's pass then took.
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 2; }));
    const std::vector<S_MAPOBJECT>& records = Records(*results.back());
    EXPECT_EQ(records.data(), ruled);
    // The records are the same as those of the first rule's pass.
    ASSERT_EQ(records.size(), copy.size());
    for (size_t i = 0; i < copy.size(); ++i) {
        EXPECT_EQ(records[i].link, copy[i].link);
        EXPECT_EQ(records[i].name, copy[i].name);
        EXPECT_EQ(records[i].Extra().rule.text, copy[i].Extra().rule.text);
        EXPECT_EQ(records[i].shapeRect, copy[i].shapeRect);
    }
}
