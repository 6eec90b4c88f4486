// The turns tree (turns newest first, races, revisions, the entry ids, the
// icons and their blinking, the neighbour turn, switching the document's
// turn) and the turns bar (band texts, the stacking of bands, opening and
// closing games, switching games).
#include <QMouseEvent>
#include <atomic>
#include <chrono>
#include <thread>

#include "client/objectviews/TurnsTreeCore.h"
#include "client/objectviews/windows/TurnsBar.h"
#include "client/objectviews/windows/TurnsViewCtrl.h"
#include "client/objectviews/windows/tests/ObjectViewsTestSupport.h"
#include "platform/Event.h"
#include "testsupport/Wait.h"

using namespace objviewstest;

namespace {

// Shortens the key tables below; the order is turn, revision, race, as in the S_GAMEKEY
// constructor.
S_GAMEKEY K(uint16_t turn, uint16_t revision, const char16_t* race) { return S_GAMEKEY(turn, revision, race); }

// The keys come in oldest first with Alpha last, so the expected order can only come from Build's
// own sorting: turn 4 before turn 3, and Alpha before Zorg inside turn 4.
TEST(TurnsTreeCore, TurnsNewestFirstRacesAndRevisions) {
    CTurnsTreeCore core;
    const std::vector<S_GAMEKEY> keys{K(3, 0, u"Zorg"), K(4, 0, u"Zorg"), K(4, 1, u"Zorg"), K(4, 0, u"Alpha")};
    // Build returns the entry id of the item to select. The wanted key is spelled "zorg" on
    // purpose, to show that the current race is matched without regard to case. The callback gives
    // every key the orders state 1, and the last argument is the new mail count.
    const int selected = core.Build(
        keys, K(4, 1, u"zorg"), [](const S_GAMEKEY&) { return 1; }, 0);
    ASSERT_EQ(core.Turns().size(), 2u);
    EXPECT_EQ(core.Turns()[0].turn, 4);
    ASSERT_EQ(core.Turns()[0].races.size(), 2u);
    EXPECT_EQ(core.Turns()[0].races[0].race, u"Alpha");
    const auto& zorg = core.Turns()[0].races[1];
    ASSERT_EQ(zorg.revisions.size(), 2u);
    EXPECT_EQ(core.Entry(zorg.entry)->key.revision, 0);  // the race item: its smallest revision
    EXPECT_EQ(selected, zorg.revisions[1]);              // the current revision (race ignoring case)
    // Turn 3 has a single Zorg key, so its race item stands for that revision and gets no items
    // below it.
    EXPECT_TRUE(core.Turns()[1].races[0].revisions.empty());

    // Ids keep rising over rebuilds.
    const int firstMax = core.Entries().rbegin()->first;
    // A null orders callback is accepted. The smallest new id must lie above the greatest old one,
    // so an id kept from before a rebuild finds nothing instead of a different item.
    core.Build(keys, K(3, 0, u"Zorg"), nullptr, 0);
    EXPECT_GT(core.Entries().begin()->first, firstMax);
    EXPECT_EQ(core.Entry(firstMax), nullptr);
}

// Each row gives the orders and mail states, then the icon in both blink phases. A state that does
// not blink shows the same icon twice, such as 4 and 4 for no orders and no mail, while orders
// state 2 alternates between icons 2 and 1.
TEST(TurnsTreeCore, IconsByMailThenOrdersAndBlinking) {
    struct Case {
        int orders, mail;
        int phase0, phase1;
        bool blinks;
    } cases[] = {
        {0, 0, 4, 4, false}, {1, 0, 3, 3, false}, {2, 0, 2, 1, true},
        {0, 1, 5, 6, true},  {2, 2, 7, 8, true},  // mail wins over orders
    };
    for (const auto& c : cases) {
        S_TURNITEMENTRY e;
        e.orders = c.orders;
        e.mail = c.mail;
        EXPECT_EQ(CTurnsTreeCore::TurnIcon(e, false), c.phase0) << c.orders << "/" << c.mail;
        EXPECT_EQ(CTurnsTreeCore::TurnIcon(e, true), c.phase1) << c.orders << "/" << c.mail;
        EXPECT_EQ(CTurnsTreeCore::Blinks(e), c.blinks);
    }
    // New mail reaches only the newest turn.
    CTurnsTreeCore core;
    // All orders states are 0 here, so the blinking found at the end can only come from the mail
    // count of 2.
    core.Build(
        {K(1, 0, u"Z"), K(2, 0, u"Z")}, K(2, 0, u"Z"), [](const S_GAMEKEY&) { return 0; }, 2);
    EXPECT_EQ(core.Entry(core.Turns()[0].races[0].entry)->mail, 2);
    EXPECT_EQ(core.Entry(core.Turns()[1].races[0].entry)->mail, 0);
    EXPECT_TRUE(core.AnyBlinks());
}

// Direction 0 looks for a newer turn and 1 for an older one. From turn 3 upwards, turn 4 belongs
// to "Other" and is passed over for turn 5; downwards, turn 2 belongs to "z" and is passed over
// for turn 1. Unlike the selection in Build, the race name is compared with case here.
TEST(TurnsTreeCore, NeighbourTurnOfTheSameRace) {
    CTurnsTreeCore core;
    core.Build({K(1, 0, u"Z"), K(3, 0, u"Z"), K(3, 2, u"Z"), K(5, 0, u"Z"), K(4, 0, u"Other"), K(2, 0, u"z")},
               K(3, 0, u"Z"), nullptr, 0);
    struct Case {
        S_GAMEKEY from;
        int direction;
        std::optional<S_GAMEKEY> expected;
    } cases[] = {
        {K(3, 0, u"Z"), 0, K(5, 0, u"Z")},  // "Other" and "z" (another name) are not the race
        {K(3, 0, u"Z"), 1, K(1, 0, u"Z")},
        {K(1, 0, u"Z"), 0, K(3, 2, u"Z")},  // the highest revision of the nearest turn
        {K(5, 0, u"Z"), 0, std::nullopt},   // the newest: nothing
        {K(1, 0, u"Z"), 1, std::nullopt},   // the oldest: nothing
    };
    for (const auto& c : cases) {
        const auto got = core.PickNeighbourTurn(c.from, c.direction);
        // Both sides must agree on having a value before the keys are compared, so that c.expected
        // is not dereferenced while empty.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.from.turn << " " << c.direction;
        if (got) {
            EXPECT_EQ(got->turn, c.expected->turn);
            EXPECT_EQ(got->revision, c.expected->revision);
        }
    }
}

// ---- the tree over a document ---------------------------------------------------------------------

class TurnsTreeTest : public ObjectsDocumentTest {
protected:
    // Puts one more turn of the Zorgons into the registry by importing the fixture report with
    // another turn number in its heading. The assertions leave only this helper when they fail;
    // the calling test runs on.
    void AddTurn(uint16_t turn) {
        std::string text = ReadFixture("objects_t12.rep");
        const std::string from = "Quadrant Turn 12";
        text.replace(text.find(from), from.size(), "Quadrant Turn " + std::to_string(turn));
        // With 0xFFFF as the wanted revision the registry picks the number itself, which is how a
        // second turn 12 becomes revision 1. The same value as a result means failure.
        const uint16_t rev = registry->Create(u"Zorgons", turn, 0xFFFF);
        ASSERT_NE(rev, 0xFFFF);
        auto db = registry->Find(S_GAMEKEY(turn, rev, u"Zorgons"));
        ASSERT_TRUE(db);
        // The lock spans the import and the derived values, so no other thread sees the database
        // between the two steps.
        CObjectLock<CGameDB> lock(db.Get());
        ASSERT_TRUE(ImportReport(*db, text));
        UpdateDerivedValues(*db);
    }
};

// Follows one tree through selection, stepping, orders and mail. The steps build on each other:
// stepping leaves the document on turn 11, and the orders are then written for that turn.
TEST_F(TurnsTreeTest, ChoosingItemsSwitchesTheDocumentsTurn) {
    AddTurn(11);
    AddTurn(12);  // a second revision of turn 12
    CTurnsViewCtrl tree(doc.get());
    std::vector<S_GAMEKEY> switched;
    // Records each key the tree hands over and also moves the document's selection, which the
    // checks after StepTurn read.
    tree.SetTurnSwitch([&](const S_GAMEKEY& k) {
        switched.push_back(k);
        doc->Selection().SetKey(k);
    });
    tree.Refill();
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("12"));
    QTreeWidgetItem* race12 = tree.topLevelItem(0)->child(0);
    ASSERT_EQ(race12->childCount(), 2);  // revisions 0 and 1
    EXPECT_EQ(tree.currentItem(), race12->child(0));
    // Refill makes the document's own revision the current item without reporting it as a choice;
    // otherwise filling the tree would itself trigger a turn switch.
    EXPECT_TRUE(switched.empty());

    tree.setCurrentItem(tree.topLevelItem(1));  // a turn item: nothing
    EXPECT_TRUE(switched.empty());
    tree.setCurrentItem(race12->child(1));
    ASSERT_EQ(switched.size(), 1u);
    EXPECT_EQ(switched.back().revision, 1);
    // Direction 1 goes to the older turn, from 12 to 11. Turn 11 is the oldest, so the second step
    // returns false and leaves the document's key alone.
    EXPECT_TRUE(tree.StepTurn(1));
    EXPECT_EQ(doc->Selection().Key().turn, 11);
    EXPECT_FALSE(tree.StepTurn(1));
    EXPECT_EQ(doc->Selection().Key().turn, 11);

    // Orders written and not sent make the turn blink.
    EXPECT_EQ(tree.TurnItemIcon(1), CTurnsTreeCore::ICON_NO_ORDERS);
    ASSERT_TRUE(doc->Orders().AddOrders(doc->Selection().Key(), u"W Krell\n"));
    tree.OrdersChanged();
    EXPECT_TRUE(tree.Blinking());
    // The phase at this moment is not fixed, so the test keeps whichever icon is showing, demands
    // a different one after a step, and accepts either of the pair as the first.
    const int before = tree.TurnItemIcon(1);
    tree.BlinkStep();
    EXPECT_NE(tree.TurnItemIcon(1), before);
    EXPECT_TRUE(before == CTurnsTreeCore::ICON_ORDERS_WAITING_A || before == CTurnsTreeCore::ICON_ORDERS_WAITING_B);

    int mail = 2;
    // The tree asks for the mail state through this callback, and MailChanged tells it to ask
    // again. The new mail shows at index 0, the newest turn, although the document stands on turn
    // 11.
    tree.SetMailState([&] { return mail; });
    tree.MailChanged();
    EXPECT_TRUE(tree.TurnItemIcon(0) == CTurnsTreeCore::ICON_MAIL_NEW_A ||
                tree.TurnItemIcon(0) == CTurnsTreeCore::ICON_MAIL_NEW_B);
    // The picture is only written to the build directory for looking at; nothing is compared with
    // it.
    tree.resize(200, 240);
    tree.show();
    tree.grab().save(QStringLiteral(ZELK_BINARY_DIR "/turns-tree.png"));
}

// ---- the bar -----------------------------------------------------------------------------------------

TEST(TurnsBand, TextsByTheTimeToTheNextTurn) {
    EXPECT_EQ(TurnsBandText(QStringLiteral("Quadrant"), 0), QStringLiteral("Quadrant"));
    EXPECT_EQ(TurnsBandText(QStringLiteral("Quadrant"), 90), QStringLiteral("Quadrant (01:30)"));
    EXPECT_EQ(TurnsBandText(QStringLiteral("Quadrant"), 1440), QStringLiteral("Quadrant (24:00)"));
    EXPECT_EQ(TurnsBandText(QStringLiteral("Quadrant"), 1500), QStringLiteral("Quadrant (1 / 01:00)"));
}

// Bands up to and including the selected one stack from the top, at 0 and 20; those after it stack
// at the bottom, at 200 - 20 = 180. The tree takes the space from 40 to 180 less one pixel at each
// end, so it starts at 41 and is 138 high. A point on the tree or outside the client area hits no
// band.
TEST(TurnsBand, BandsStackAroundTheSelectedGamesTree) {
    CTurnsBarLayout layout;
    layout.client = QRect(0, 0, 100, 200);
    layout.heights = {20, 20, 20};
    layout.selected = 1;
    const auto bands = layout.Bands();
    EXPECT_EQ(bands[0], QRect(0, 0, 100, 20));
    EXPECT_EQ(bands[1], QRect(0, 20, 100, 20));
    EXPECT_EQ(bands[2], QRect(0, 180, 100, 20));
    EXPECT_EQ(layout.TreeRect(), QRect(0, 41, 100, 138));
    EXPECT_EQ(layout.HitTest(QPoint(5, 25)), 1);
    EXPECT_EQ(layout.HitTest(QPoint(5, 190)), 2);
    EXPECT_EQ(layout.HitTest(QPoint(5, 100)), -1);
    EXPECT_EQ(layout.HitTest(QPoint(150, 5)), -1);
}

class TurnsBarTest : public ObjectsDocumentTest {
protected:
    // Creates a further game with its own document; the caller owns it, while the bar is handed
    // plain pointers.
    std::unique_ptr<CZELKDoc> OtherGame(const char16_t* name) {
        auto other = std::make_unique<CZELKDoc>(host, timing);
        S_NEWGAME params{1, name, u"Krell", u"pw", u""};
        // EXPECT instead of ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(other->OnNewDocument(params));
        return other;
    }
};

TEST_F(TurnsBarTest, OpeningClosingAndSwitchingGames) {
    CTurnsBar bar;
    std::vector<std::pair<CGameParts*, bool>> shown;
    bool closing = false;
    // Records the show and hide requests in their order, since the order is checked too.
    bar.SetGameWindows([&](CGameParts* d, bool show) { shown.emplace_back(d, show); });
    bar.SetShuttingDown([&] { return closing; });
    auto second = OtherGame(u"Second");
    auto third = OtherGame(u"Third");
    bar.GameOpened(doc.get());
    bar.GameOpened(doc.get());  // no second band
    EXPECT_EQ(bar.BandCount(), 1);
    bar.GameOpened(second.get());
    bar.GameOpened(third.get());
    EXPECT_EQ(bar.BandCount(), 3);
    // Each newly opened game becomes the selected one, so the third band is selected now.
    EXPECT_EQ(bar.Selected(), 2);
    EXPECT_EQ(bar.BandText(0), QString::fromStdU16String(doc->Paths().GetGameName()));  // no schedule: the name alone

    shown.clear();
    bar.SelectGame(0);
    // The chosen game's windows are shown first and the previous game's hidden after that.
    // Swapping the two calls would fail this comparison.
    EXPECT_EQ(shown, (std::vector<std::pair<CGameParts*, bool>>{{doc.get(), true}, {third.get(), false}}));
    EXPECT_TRUE(bar.Tree(0)->isVisibleTo(&bar));
    EXPECT_FALSE(bar.Tree(2)->isVisibleTo(&bar));

    // Closing the selected game selects the band after it; the last one, the new last.
    bar.GameClosed(doc.get());
    // The index stays 0 but the bands have moved up: the second game now stands where the closed
    // one was.
    EXPECT_EQ(bar.Selected(), 0);
    EXPECT_EQ(bar.Document(0), second.get());
    bar.SelectGame(1);
    bar.GameClosed(third.get());
    EXPECT_EQ(bar.Selected(), 0);

    // While the program closes the previous game's windows stay as they are.
    bar.GameOpened(third.get());
    // The third game was just opened and is selected, so choosing band 0 would normally also
    // report it as hidden. With the shutdown callback returning true only the show request may
    // arrive.
    closing = true;
    shown.clear();
    bar.SelectGame(0);
    EXPECT_EQ(shown, (std::vector<std::pair<CGameParts*, bool>>{{second.get(), true}}));

    bar.resize(220, 300);
    bar.show();
    bar.grab().save(QStringLiteral(ZELK_BINARY_DIR "/turns-bar.png"));
    bar.AllClosed();
    EXPECT_EQ(bar.BandCount(), 0);
}

TEST_F(TurnsBarTest, PressingABandSelectsItsGame) {
    CTurnsBar bar;
    bar.resize(200, 300);
    auto second = OtherGame(u"Second");
    bar.GameOpened(doc.get());
    bar.GameOpened(second.get());
    // The second game was opened last and is selected, so pressing the first band has to change
    // something.
    const QRect first = bar.Layout().Bands()[0];
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(first.center()), QPointF(first.center()), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the selection can be checked at once. It
    // must change on the press, without waiting for the release.
    QApplication::sendEvent(&bar, &press);
    EXPECT_EQ(bar.Selected(), 0);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(first.center()), QPointF(first.center()), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &release);
}

}  // namespace

namespace {

// The import happens behind the bar's back, directly in the registry; GameImported alone has to
// bring the new turn into the tree and move the selection from the second game to the first.
TEST_F(TurnsBarTest, AnImportRefillsTheGamesTreeAndSelectsItsBand) {
    CTurnsBar bar;
    auto second = OtherGame(u"Second");
    bar.GameOpened(doc.get());
    bar.GameOpened(second.get());
    ASSERT_EQ(bar.Selected(), 1);
    const int before = bar.Tree(0)->topLevelItemCount();
    std::string text = ReadFixture("objects_t12.rep");
    const std::string from = "Quadrant Turn 12";
    text.replace(text.find(from), from.size(), "Quadrant Turn 13");
    const uint16_t rev = registry->Create(u"Zorgons", 13, 0xFFFF);
    ASSERT_NE(rev, 0xFFFF);
    {
        // The block ends the lock and then the database reference, so the test holds neither when
        // the bar refills its tree.
        auto db = registry->Find(S_GAMEKEY(13, rev, u"Zorgons"));
        CObjectLock<CGameDB> lock(db.Get());
        ASSERT_TRUE(ImportReport(*db, text));
    }
    bar.GameImported(doc.get());
    EXPECT_EQ(bar.Selected(), 0);
    // Turn 13 is new to the game, so exactly one turn item is added, and being the newest it
    // stands at the top.
    EXPECT_EQ(bar.Tree(0)->topLevelItemCount(), before + 1);
    EXPECT_EQ(bar.Tree(0)->topLevelItem(0)->text(0), QStringLiteral("13"));
}

}  // namespace

namespace {

TEST_F(TurnsTreeTest, ForwardAndBackWalkTheItems) {
    AddTurn(11);
    CTurnsViewCtrl tree(doc.get());
    tree.SetTurnSwitch([&](const S_GAMEKEY& k) { doc->Selection().SetKey(k); });
    tree.Refill();
    // Turn 12 (current) and turn 11, one race each.
    QTreeWidgetItem* race12 = tree.topLevelItem(0)->child(0);
    ASSERT_EQ(tree.currentItem(), race12);
    // With a single revision the race item has no children, and as the only child of its turn it
    // has no sibling to either side, so both directions are closed.
    EXPECT_FALSE(tree.CanGoForward());  // a leaf without a next sibling
    EXPECT_FALSE(tree.CanGoBack());
    tree.setCurrentItem(tree.topLevelItem(0));
    EXPECT_TRUE(tree.CanGoForward());
    tree.GoForward();  // into the turn's first race
    EXPECT_EQ(tree.currentItem(), race12);
    tree.setCurrentItem(tree.topLevelItem(1));
    // Going back from a turn item enters that turn's own children from the end. The move counts as
    // a choice, so the switch callback takes the document to turn 11.
    tree.GoBack();  // the last child of turn 11
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(1)->child(0));
    EXPECT_EQ(doc->Selection().Key().turn, 11);
    // The document switched elsewhere: the tree follows.
    doc->Selection().SetKey(S_GAMEKEY(12, 0, u"Zorgons"));
    tree.DataChanged();
    EXPECT_EQ(tree.currentItem(), race12);
}

}  // namespace

namespace {

// Windows of a game that only take what the game's threads hand them.
class CQuietWindows : public IDocumentUi {
public:
    // The overrides do nothing: the test needs a game that has windows, not anything the windows
    // would do.
    void TurnDataChanged() override {}
    void StoreViewStates(std::map<std::u16string, S_VIEWSTATE>&) override {}
    void RestoreViewStates(const std::map<std::u16string, S_VIEWSTATE>&) override {}
    std::vector<int32_t> OpenViewIds() override { return {}; }
    void OpenView(int32_t) override {}
    void RestoreContext() override {}
};

// The tree of a game with windows reads its orders states on the game's worker:
// a turn database a worker holds (an import, the order checker) never holds
// the UI thread, and the icons follow once the worker has read them.
TEST_F(TurnsTreeTest, OrdersStatesAreReadOnTheGamesWorkerWithoutWaitingForItsDatabase) {
    CQuietWindows windows;
    const std::unique_ptr<IUiQueue> queue = CreateQtUiQueue();
    auto game = std::make_unique<CZELKDoc>(host, timing);
    // The game gets plain pointers to the windows and the queue. Both are declared before it and
    // so outlive it.
    game->Windows().Set(&windows, queue.get());
    ASSERT_TRUE(game->OnNewDocument(S_NEWGAME{1, u"Held", u"Zorgons", u"pw", u""}));
    const S_GAMEKEY turn(12, 0, u"Zorgons");
    AUTO::CSmartPtr<CGameDB> db;
    {
        AUTO::CSmartPtr<CGameDBRegistry> turns = game->GameData().Registry();
        ASSERT_TRUE(turns);
        // Revision 0 is asked for explicitly, to match the key the test looks up next.
        ASSERT_NE(turns->Create(turn.raceName, turn.turn, 0), 0xFFFF);
        db = turns->Find(turn);
        ASSERT_TRUE(db);
    }
    {
        CObjectLock<CGameDB> lock(db.Get());
        ASSERT_TRUE(ImportReport(*db, ReadFixture("objects_t12.rep")));
        UpdateDerivedValues(*db);
    }
    game->Selection().SetKey(turn);
    // The orders are written but not sent, the state that must show as blinking once the worker
    // has read it.
    ASSERT_TRUE(game->Orders().AddOrders(turn, u"W Krell\n"));
    {
        CTurnsViewCtrl tree(game.get());
        std::atomic<bool> asked{false}, released{false};
        CEvent held = CEvent::ManualReset();
        // Holds the database until the main thread has made its calls, but for no more than about
        // 1000 times 10 ms. If the tree waited for the lock, the worker would give up, set
        // released, and the test would fail instead of hanging.
        std::thread worker([&] {
            CObjectLock<CGameDB> lock(db.Get());
            held.Set();
            for (int i = 0; i < 1000 && !asked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Set while the lock is still held, so reading false on the main thread means the
            // database was not yet free.
            released = true;
        });
        // Without this wait the tree might run before the worker has the lock, and the test would
        // prove nothing.
        ASSERT_TRUE(held.Wait(10000));
        for (const bool refill : {true, false}) {
            if (refill)
                tree.Refill();
            else
                tree.OrdersChanged();
            EXPECT_TRUE(tree.ReadingOrders());
        }
        // Both returned while the worker still held the database.
        EXPECT_FALSE(released);
        // The orders state is still unread, so no icon may blink yet.
        EXPECT_FALSE(tree.Blinking());
        // The worker sees this after its current sleep at the latest; join then makes sure the
        // lock is gone before the test waits for the reading to finish.
        asked = true;
        worker.join();
        EXPECT_TRUE(testsupport::WaitUntil([&] { return !tree.ReadingOrders(); }, 10000));
        EXPECT_TRUE(tree.Blinking());
        const int icon = tree.TurnItemIcon(0);
        EXPECT_TRUE(icon == CTurnsTreeCore::ICON_ORDERS_WAITING_A || icon == CTurnsTreeCore::ICON_ORDERS_WAITING_B)
            << icon;
    }
    // The tree has already left its scope, and the test's own database reference goes before the
    // game that owns the registry.
    db.Release();
    game.reset();
}

}  // namespace
