// The order editor in the running program: each open game has its editor in
// the order bar, the active game's shown; lines that windows hand to the game
// appear in it at once with the order reader's verdict; a refused line is
// shown as refused and still goes out when the player keeps it; sending
// without a connection keeps the orders and says so; a game closed while the
// player's text is unchecked keeps that text.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "client/document/ZELKDoc.h"
#include "client/objectviews/windows/FleetsView.h"
#include "client/objectviews/windows/GroupsTable.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/orders/windows/GroupUpgrade.h"
#include "client/orders/windows/OrderValidator.h"
#include "client/program/GameWindowHost.h"
#include "client/program/OrderWindows.h"
#include "client/program/ViewIds.h"
#include "client/script/TableCatalog.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/widgets/LogOutput.h"
#include "e2e/program/OpenGameAgain.h"
#include "e2e/program/ProgramFixture.h"
#include "e2e/program/TabPictures.h"

namespace {

struct OrderBarTest : ProgramFixture {
    void SetUp() override { StartProgram(QStringLiteral("zelk-order-bar")); }

    CZELKDoc* Import(const QString& game, const std::vector<std::pair<std::string, std::string>>& edits = {}) {
        const QString path = Drop(QStringLiteral("%1.rep").arg(game), SampleGameReport(game.toStdString(), 12, edits));
        EXPECT_TRUE(app->OpenFiles({path}).isEmpty());
        EXPECT_TRUE(WaitUntil(
            [&] {
                CZELKDoc* doc = games->Document(game);
                return doc && doc->Selection().Key().turn == 12 && Editor(doc) && Editor(doc)->InSync();
            },
            30000));
        return games->Document(game);
    }
    COrderBar* Bar() { return COrderBar::Of(*games); }
    COrderEdit* Editor(CZELKDoc* doc) { return Bar() ? Bar()->Editor(doc) : nullptr; }
    QString Log() { return app->MainFrame()->NotifyBar()->Log(2)->toPlainText(); }
    bool Enabled(int command) {
        app->MainFrame()->UpdateCommands();
        QAction* action = app->MainFrame()->Action(command);
        return action && action->isEnabled();
    }
    void Type(COrderEdit* editor, const QString& text) {
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i) QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, lines[i]);
        }
    }
    void Leave(COrderEdit* editor) {
        editor->clearFocus();
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(editor, &out);
    }
};

TEST_F(OrderBarTest, EachGameHasItsEditorAndLinesFromWindowsShowAtOnceWithTheirVerdict) {
    CZELKDoc* first = Import(QStringLiteral("Alpha"));
    CZELKDoc* second = Import(QStringLiteral("Beta"));
    ASSERT_TRUE(first && second);
    ASSERT_NE(Editor(first), Editor(second));
    // The active game's editor is the one shown.
    EXPECT_EQ(Bar()->currentWidget(), Editor(second));
    games->Host(QStringLiteral("Alpha"))->ActivateView(VIEWID::Planets);
    ASSERT_TRUE(WaitUntil([&] { return Bar()->currentWidget() == Editor(first); }));

    // A window hands lines to the game: the editor shows them, checked, without any other step.
    const S_GAMEKEY key = first->Selection().Key();
    ASSERT_TRUE(first->Orders().PostOrders(key, u"A Krell\nS 1 Nowhere\n"));
    ASSERT_TRUE(WaitUntil([&] { return Editor(first)->toPlainText() == QStringLiteral("A Krell\nS 1 Nowhere\n"); }));
    const auto lines = Editor(first)->Core().Snapshot().lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].message.empty());
    EXPECT_FALSE(lines[1].message.empty());  // the reader refuses a planet it does not know
    EXPECT_TRUE(Editor(second)->toPlainText().isEmpty());
    ExpectPicture(*app->MainFrame(), QStringLiteral("program_order_bar"));
}

TEST_F(OrderBarTest, SendingWithoutAConnectionKeepsTheOrdersAndSaysSo) {
    CZELKDoc* doc = Import(QStringLiteral("Alpha"));
    ASSERT_TRUE(doc);
    doc->Races().SetPassword(u"Zorgons", u"secret");
    EXPECT_FALSE(Enabled(GAMECMD::SendAllOrders));
    COrderEdit* editor = Editor(doc);
    // A line the reader refuses is shown as refused; the player keeps it and sends.
    Type(editor, QStringLiteral("A Krell\nS 1 Nowhere\n"));
    Leave(editor);
    ASSERT_TRUE(WaitUntil([&] { return editor->InSync(); }));
    ASSERT_EQ(editor->Core().Snapshot().lines.size(), 2u);
    EXPECT_FALSE(editor->Core().Snapshot().lines[1].message.empty());
    ASSERT_TRUE(Enabled(GAMECMD::SendAllOrders));
    ASSERT_TRUE(Enabled(GAMECMD::SendNewOrders));
    // The validator shows the refused line beside its (empty) normalised form; the player keeps it as written.
    int validated = 0;
    QTimer keep;
    QObject::connect(&keep, &QTimer::timeout, [&] {
        if (auto* v = dynamic_cast<COrderValidator*>(QApplication::activeModalWidget())) {
            ++validated;
            v->done(COrderValidator::AsWritten);
        }
    });
    keep.start(20);
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(GAMECMD::SendAllOrders));
    // No transport runs in this program: the orders stay, unmarked, and the user is told.
    ASSERT_TRUE(WaitUntil([&] { return Log().contains(QStringLiteral("could not be queued")); }))
        << Log().toStdString();
    EXPECT_EQ(validated, 1);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("A Krell\nS 1 Nowhere\n"));
    QMessageBox* box = editor->findChild<QMessageBox*>(QStringLiteral("orderMessage"));
    ASSERT_NE(box, nullptr);
    box->close();
}

TEST_F(OrderBarTest, ClosingAGameKeepsTheTextThePlayerDidNotLeave) {
    CZELKDoc* doc = Import(QStringLiteral("Alpha"));
    ASSERT_TRUE(doc);
    const QString path = doc->Paths().GetPathName();
    Type(Editor(doc), QStringLiteral("W Krell"));
    ASSERT_FALSE(Editor(doc)->InSync());
    games->CloseGame(QStringLiteral("Alpha"));
    ASSERT_FALSE(games->IsGameOpen(QStringLiteral("Alpha")));
    ASSERT_TRUE(OpenGameAgain(*games, path, games->Area()));
    CZELKDoc* again = games->Document(QStringLiteral("Alpha"));
    ASSERT_TRUE(again);
    ASSERT_TRUE(WaitUntil([&] { return Editor(again) && Editor(again)->toPlainText() == QStringLiteral("W Krell\n"); }))
        << (Editor(again) ? Editor(again)->toPlainText().toStdString() : std::string("no editor"));
}

// The fleets command opens the game's fleets window with the fleets of the turn;
// its take-out command hands its line to the game, and the editor shows it.
TEST_F(OrderBarTest, TheFleetsWindowShowsTheTurnsFleetsAndItsLinesReachTheEditor) {
    CZELKDoc* doc = Import(QStringLiteral("Alpha"));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(Enabled(GAMECMD::Fleets));
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(GAMECMD::Fleets));
    auto* view = dynamic_cast<CFleetsView*>(games->Host(QStringLiteral("Alpha"))->FindView(VIEWID::Fleets));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return view->State().ViewData() && view->State().Rows().size() == 2; }, 30000));
    for (size_t i = 0; i < view->State().Rows().size(); ++i) view->State().SetMark(int(i), true);
    EXPECT_EQ(view->RunCommand(CFleetsView::CMD_TAKE_OUT_UNSHIELDED), u"B 3\n");
    ASSERT_TRUE(WaitUntil([&] { return Editor(doc)->toPlainText() == QStringLiteral("B 3\n"); }));
    EXPECT_TRUE(Editor(doc)->Core().Snapshot().lines[0].message.empty());
    ExpectPicture(*app->MainFrame(), QStringLiteral("program_fleets_window"));
}

// The groups window's upgrade command opens its dialog in the running program;
// the line it writes reaches the editor, accepted by the order reader.
TEST_F(OrderBarTest, TheGroupsWindowUpgradesAGroupThroughItsDialog) {
    // The two scouts of group 3 are a drive level behind their race.
    CZELKDoc* doc = Import(QStringLiteral("Alpha"), {{"Scout      3.50", "Scout      3.00"}});
    ASSERT_TRUE(doc);
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(GAMECMD::Groups));
    auto* view = dynamic_cast<CGroupsView*>(games->Host(QStringLiteral("Alpha"))->FindView(VIEWID::Groups));
    ASSERT_NE(view, nullptr);
    const CTableHeader header = view->State().Header();
    auto cell = [&](const TableRow& row, int column) {
        S_TABLECELL c = row->m_cells[size_t(header.GetCellIndex(column))];
        c.UpdateText();
        return QString::fromStdU16String(c.m_text);
    };
    int scouts = -1;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!view->State().ViewData()) return false;
            const auto& rows = view->State().Rows();
            for (size_t i = 0; i < rows.size(); ++i)
                if (cell(rows[i], CGroupsTable::kNumberColumn) == QStringLiteral("3")) scouts = int(i);
            return scouts >= 0;
        },
        30000));
    view->State().SetMark(scouts, true);
    int shown = 0;
    QTimer accept;
    QObject::connect(&accept, &QTimer::timeout, [&] {
        if (auto* dialog = dynamic_cast<CGroupUpgrade*>(QApplication::activeModalWidget())) {
            ++shown;
            dialog->accept();
        }
    });
    accept.start(20);
    const std::u16string text = view->RunCommand(CGroupCommands::CMD_UPGRADE);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(QString::fromStdU16String(text).left(4), QStringLiteral("X 3 "))
        << QString::fromStdU16String(text).toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Editor(doc)->toPlainText().startsWith(QStringLiteral("X 3 ")); }))
        << Editor(doc)->toPlainText().toStdString();
    EXPECT_TRUE(Editor(doc)->Core().Snapshot().lines[0].message.empty());
}

}  // namespace
