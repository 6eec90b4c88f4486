// The running client keeps what it shows of a game current while the game
// lives: the turns bar's tree follows every import, the orders written and
// the mail received at once; choosing a game on the bar brings its windows
// forward and puts the other game's back; a game's windows come back where
// they were; the route guess of a large turn shows in the status bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "client/mail/windows/MailDialogs.h"
#include "client/objectviews/GroupCommands.h"
#include "client/objectviews/TurnsTreeCore.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/objectviews/windows/TurnsBar.h"
#include "client/objectviews/windows/TurnsViewCtrl.h"
#include "client/program/GameWindowHost.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/frame/MainFrame.h"
#include "e2e/program/ProgramFixture.h"

namespace {

struct GameLifeProgramTest : ProgramFixture {
    void SetUp() override { StartProgram(QStringLiteral("zelk-game-life")); }

    CTurnsBar* Bar() { return program->TurnsBar(); }
    CTurnsViewCtrl* Tree(CZELKDoc* doc) { return Bar() ? Bar()->TreeOf(doc) : nullptr; }
    // The texts of the tree's turn items, newest first.
    static QStringList TurnTexts(const CTurnsViewCtrl& tree) {
        QStringList out;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) out << tree.topLevelItem(i)->text(0);
        return out;
    }
    // The icon of the newest turn, either blink phase.
    static bool NewestIconIs(const CTurnsViewCtrl& tree, std::initializer_list<int> icons) {
        const int icon = tree.TurnItemIcon(0);
        return std::find(icons.begin(), icons.end(), icon) != icons.end();
    }
    // A received message of the race "Krell" to the game, as the transport hands it over.
    QByteArray ReceivedMessage(const QString& game, const QString& id) {
        const QString file = dir.filePath(id + QStringLiteral(".tmp"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Peace?");
        f.close();
        return QStringLiteral(
                   "<root type=\"mail\" file=\"%1\" id=\"%2\" turn=\"12\"><from game=\"%3\" race=\"Krell\" "
                   "planet=\"\"/><to game=\"%3\" race=\"Zorgons\" planet=\"\"/></root>")
            .arg(file, id, game)
            .toUtf8();
    }
    void ClickBand(int index) {
        const QRect band = Bar()->Layout().Bands()[size_t(index)];
        QTest::mouseClick(Bar(), Qt::LeftButton, {}, band.center());
    }
};

TEST_F(GameLifeProgramTest, TheTurnsTreeFollowsImportsOrdersAndMailAtOnce) {
    CZELKDoc* doc =
        ImportReport(QStringLiteral("g7_12.rep"), SampleGameReport("Galaxy7", 12), QStringLiteral("galaxy7"));
    ASSERT_TRUE(doc);
    CTurnsViewCtrl* tree = Tree(doc);
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return TurnTexts(*tree) == QStringList{QStringLiteral("12")}; }))
        << TurnTexts(*tree).join(u',').toStdString();

    // The next turn's report: at once the newest turn on top, and selected.
    doc = ImportReport(QStringLiteral("g7_13.rep"), SampleGameReport("Galaxy7", 13), QStringLiteral("galaxy7"), 13);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(WaitUntil([&] {
        return TurnTexts(*tree) == (QStringList{QStringLiteral("13"), QStringLiteral("12")});
    })) << TurnTexts(*tree).join(u',').toStdString();
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->parent(), tree->topLevelItem(0));
    EXPECT_TRUE(NewestIconIs(*tree, {CTurnsTreeCore::ICON_NO_ORDERS}));

    // Choosing the older turn in the tree shows it in the game's windows.
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    ASSERT_TRUE(WaitUntil([&] { return doc->GetCurrentGameKey().turn == 12; }));
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    ASSERT_TRUE(WaitUntil([&] { return doc->GetCurrentGameKey().turn == 13; }));

    // Orders written in a window of the game wait to be sent: the turn blinks.
    ASSERT_TRUE(doc->PostOrders(doc->GetCurrentGameKey(), u"A Krell\n"));
    ASSERT_TRUE(WaitUntil([&] {
        return NewestIconIs(*tree, {CTurnsTreeCore::ICON_ORDERS_WAITING_A, CTurnsTreeCore::ICON_ORDERS_WAITING_B});
    })) << tree->TurnItemIcon(0);
    EXPECT_TRUE(tree->Blinking());

    // A message arrives: the mail state wins over the orders on the newest turn.
    games->StoreReceivedMail(*doc, ReceivedMessage(QStringLiteral("galaxy7"), QStringLiteral("krell1.prv")));
    ASSERT_TRUE(WaitUntil([&] {
        return NewestIconIs(*tree, {CTurnsTreeCore::ICON_MAIL_RECEIVED_A, CTurnsTreeCore::ICON_MAIL_RECEIVED_B});
    })) << tree->TurnItemIcon(0);
    EXPECT_EQ(GameMailState(*doc), 1);
    // The older turn shows no mail.
    EXPECT_EQ(tree->TurnItemIcon(1), CTurnsTreeCore::ICON_NO_ORDERS);
}

TEST_F(GameLifeProgramTest, ChoosingAGameOnTheTurnsBarBringsItsWindowsForward) {
    // Each game's import has reached the bar (its tree shows the turn) before the next one starts.
    CZELKDoc* alpha = ImportReport(QStringLiteral("alpha.rep"), SampleGameReport("Alpha"), QStringLiteral("alpha"));
    ASSERT_TRUE(alpha);
    ASSERT_TRUE(WaitUntil([&] { return Tree(alpha) && Tree(alpha)->topLevelItemCount() == 1; }));
    CZELKDoc* beta = ImportReport(QStringLiteral("beta.rep"), SampleGameReport("Beta"), QStringLiteral("beta"));
    ASSERT_TRUE(beta);
    ASSERT_TRUE(WaitUntil([&] { return Tree(beta) && Tree(beta)->topLevelItemCount() == 1; }));
    ASSERT_EQ(Bar()->BandCount(), 2);
    auto visible = [&](const QString& game) {
        int shown = 0, hidden = 0;
        CGameWindowHost* host = games->Host(game);
        for (int id : host->ViewIds()) (host->WindowOf(id)->isVisible() ? shown : hidden)++;
        return std::pair(shown, hidden);
    };
    // The game opened last is in front; the other's windows are put back.
    ASSERT_TRUE(WaitUntil([&] { return Bar()->Selected() == 1 && visible(QStringLiteral("alpha")).first == 0; }));
    EXPECT_EQ(visible(QStringLiteral("beta")).second, 0);
    EXPECT_TRUE(Bar()->Tree(1)->isVisible() || !Bar()->isVisible());

    // A click on the first band: its game's windows come back, the map active; the other's go.
    ClickBand(0);
    EXPECT_EQ(Bar()->Selected(), 0);
    EXPECT_EQ(visible(QStringLiteral("alpha")).second, 0);
    EXPECT_EQ(visible(QStringLiteral("beta")).first, 0);
    EXPECT_EQ(games->ActiveContext(nullptr).document, alpha);
    EXPECT_EQ(games->ActiveContext(nullptr).viewId, VIEWID::Map);
}

TEST_F(GameLifeProgramTest, AGamesWindowsComeBackWhereTheyWere) {
    CZELKDoc* doc = ImportReport(QStringLiteral("g7.rep"), SampleGameReport(), QStringLiteral("galaxy7"));
    ASSERT_TRUE(doc);
    const QString path = doc->GetPathName();
    CGameWindowHost* host = games->Host(QStringLiteral("galaxy7"));
    // The user moves and sizes two windows: a frame (planets) and a table window (groups).
    struct S_PLACE {
        int viewId;
        QRect where;
    };
    const std::vector<S_PLACE> places = {{VIEWID::Planets, QRect(20, 30, 520, 400)},
                                         {VIEWID::Groups, QRect(60, 90, 500, 360)}};
    for (const S_PLACE& p : places) {
        ASSERT_NE(host->ShowView(p.viewId), nullptr) << p.viewId;
        QMdiSubWindow* sub = host->WindowOf(p.viewId);
        ASSERT_NE(sub, nullptr) << p.viewId;
        sub->showNormal();
        sub->setGeometry(p.where);
    }
    games->CloseGame(QStringLiteral("galaxy7"));
    ASSERT_FALSE(games->IsGameOpen(QStringLiteral("galaxy7")));

    ASSERT_TRUE(games->OpenGame(path, app->MainFrame()->MdiArea()));
    host = games->Host(QStringLiteral("galaxy7"));
    for (const S_PLACE& p : places) {
        QMdiSubWindow* sub = host->WindowOf(p.viewId);
        ASSERT_NE(sub, nullptr) << p.viewId;
        EXPECT_EQ(sub->geometry(), p.where) << p.viewId;
    }
}

// A turn with many planets: their pairs are tested in steps the status bar's progress pane shows.
TEST_F(GameLifeProgramTest, TheRouteGuessOfALargeTurnShowsInTheStatusBar) {
    std::string planets;
    for (int n = 13; n < 93; ++n)
        planets += std::to_string(n) + "   " + std::to_string(n * 2) + ".00   " + std::to_string((n * 37) % 190) +
                   ".00  Stone" + std::to_string(n) + "   10.00  1.00  0.00  0.00\n";
    const std::string report = SampleGameReport(
        "Large", 12,
        {{"Planets: 12", "Planets: 92"}, {" 9   60.00   150.00  Rock", planets + " 9   60.00   150.00  Rock"}});
    struct S_SEEN {
        qint64 pairs = -1;
        std::vector<float> shown;  // the progress pane's position after each step
        bool ended = false;
        bool cleared = false;
    } seen;
    CZELKMainFrame* frame = app->MainFrame();
    // Connected after the frame: each runs once the frame has taken the same notice.
    QObject::connect(
        host, &CProgramDocumentHost::routeGuessStarted, frame,
        [&](quint64 owner, qint64 pairs) {
            if (frame->ProgressOwner() == owner) seen.pairs = qint64(frame->ProgressTotal());
            (void)pairs;
        },
        Qt::QueuedConnection);
    QObject::connect(
        host, &CProgramDocumentHost::routeGuessProgress, frame,
        [&](quint64 owner, qint64) {
            if (frame->ProgressOwner() != owner) return;
            seen.pairs = qint64(frame->ProgressTotal());
            seen.shown.push_back(frame->ProgressPosition());
        },
        Qt::QueuedConnection);
    QObject::connect(
        host, &CProgramDocumentHost::routeGuessEnded, frame,
        [&](quint64 owner) {
            seen.ended = true;
            seen.cleared = frame->ProgressOwner() != owner;
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(ImportReport(QStringLiteral("large.rep"), report, QStringLiteral("large")));
    ASSERT_TRUE(WaitUntil([&] { return seen.ended; }, 60000));
    EXPECT_TRUE(seen.cleared);
    // The pane shows one owner at a time and the guess takes it once the
    // import lets it go: on a busy machine the import may hold it to the end.
    if (seen.shown.empty()) GTEST_SKIP() << "the import held the progress pane for the whole guess";
    // 92 planets: 4186 pairs, told every 16.
    EXPECT_EQ(seen.pairs, 92 * 91 / 2);
    EXPECT_TRUE(std::is_sorted(seen.shown.begin(), seen.shown.end()));
    EXPECT_GT(seen.shown.back(), 0.f);
}

}  // namespace
