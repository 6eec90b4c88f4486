// What a newcomer meets when writing orders in the running program: the order
// editor checks the lines as they are typed (no need to leave it) and marks a
// wrong word or line in red with the order reader's message; the check dialog
// names the reason of every wrong line and keeps red for wrong lines only; the
// ship types window leads to the ship calculator, where ships are designed,
// and the calculator shows no "nan" before a design; the rename dialog shows
// the planets' names as they are and refuses a name no order can carry.
#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>

#include "client/document/ZELKDoc.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/objectviews/windows/PlanetsFrame.h"
#include "client/objectviews/windows/PlanetsView.h"
#include "client/objectviews/windows/RenamePlanetDlg.h"
#include "client/objectviews/windows/ShipTypesView.h"
#include "client/orders/windows/OrderEdit.h"
#include "client/orders/windows/OrderValidator.h"
#include "client/program/GameWindowHost.h"
#include "client/program/OrderWindows.h"
#include "client/program/ViewIds.h"
#include "client/shell/frame/MainFrame.h"
#include "client/simulator/windows/ShipCalcFrame.h"
#include "client/simulator/windows/ShipCalcView.h"
#include "client/simulator/windows/ShipCalculatorForm.h"
#include "client/widgets/BaseBar.h"
#include "e2e/program/ProgramFixture.h"
#include "e2e/program/TabPictures.h"

namespace {

const QString kGame = QStringLiteral("Alpha");

struct OrderCheckProgramTest : ProgramFixture {
    void SetUp() override { StartProgram(QStringLiteral("zelk-order-check")); }

    CZELKDoc* Import() {
        const QString path = Drop(kGame + QStringLiteral(".rep"), SampleGameReport(kGame.toStdString(), 12));
        EXPECT_TRUE(app->OpenFiles({path}).isEmpty());
        EXPECT_TRUE(WaitUntil(
            [&] {
                CZELKDoc* doc = games->Document(kGame);
                return doc && doc->Selection().Key().turn == 12 && Editor(doc) && Editor(doc)->InSync();
            },
            30000));
        return games->Document(kGame);
    }
    COrderEdit* Editor(CZELKDoc* doc) {
        COrderBar* bar = COrderBar::Of(*games);
        return bar ? bar->Editor(doc) : nullptr;
    }
    QColor ColorAt(COrderEdit* editor, int block, int offset) {
        QTextCursor c(editor->document()->findBlockByNumber(block));
        c.setPosition(c.position() + offset + 1);
        return c.charFormat().foreground().color();
    }
    // The command of a view's context menu, as the menu runs it; false when it is missing or disabled.
    template <typename View>
    bool RunMenuCommand(View& view, int command) {
        QMenu menu;
        if (!view.BuildMenu(menu)) return false;
        for (QAction* a : menu.actions())
            if (a->data().isValid() && a->data().toInt() == command) {
                if (!a->isEnabled()) return false;
                view.RunCommand(command);
                return true;
            }
        return false;
    }
};

TEST_F(OrderCheckProgramTest, TypedOrdersAreCheckedWhileTypingAndTheCheckDialogGivesTheReasons) {
    CZELKDoc* doc = Import();
    ASSERT_TRUE(doc);
    COrderEdit* editor = Editor(doc);
    ASSERT_TRUE(editor);
    editor->setFocus();
    const QStringList typed = {QStringLiteral("a Krell"), QStringLiteral("Y 1"), QStringLiteral("B 999"),
                               QStringLiteral("S 3 Nowhereland"),
                               QStringLiteral("D Huge 99999999999999999999999 0 0 0 0")};
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (i) QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, typed[i]);
    }
    // The player pauses and stays in the editor: the lines get their verdict where they are.
    ASSERT_TRUE(WaitUntil([&] { return editor->InSync(); }, 20000));
    EXPECT_EQ(editor->toPlainText().toStdString(), typed.join(QLatin1Char('\n')).toStdString());
    const auto lines = editor->Core().Snapshot().lines;
    ASSERT_EQ(lines.size(), 5u);
    const QColor red(0xE1, 0, 0);
    struct {
        int line;
        int offset;  // a character of the word at fault
        const char* message;
    } wrong[] = {
        {1, 0, "Unknown command \"Y\"."},
        {2, 2, "Group 999 not found."},
        {3, 4, "Planet \"Nowhereland\" not found."},
        {4, 7, "The number 99999999999999999999999 is out of range: at most 100000."},
    };
    EXPECT_TRUE(lines[0].message.empty());
    EXPECT_NE(ColorAt(editor, 0, 2), red);
    for (const auto& w : wrong) {
        EXPECT_EQ(QString::fromStdU16String(lines[size_t(w.line)].message).trimmed(), QString::fromUtf8(w.message));
        EXPECT_EQ(ColorAt(editor, w.line, w.offset), red) << w.message;
    }
    ExpectPicture(*app->MainFrame(), QStringLiteral("program_orders_checked_while_typing"));

    // Copy all from the editor's menu shows the check dialog: the reason of each wrong line,
    // red for those alone, and a line only rewritten ("a" for "A") in the text colour.
    QStringList reasons;
    QList<bool> redRows;
    QString rewritten;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<COrderValidator*>(QApplication::activeModalWidget());
        if (!dialog || seen) return;
        seen = true;
        for (int i = 0; i < dialog->List()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = dialog->List()->topLevelItem(i);
            reasons << item->text(2);
            redRows << (item->foreground(0).color() == red);
            if (i == 0) rewritten = item->text(1);
        }
        dialog->resize(900, 300);
        ExpectPicture(*dialog, QStringLiteral("program_order_check_dialog"));
        dialog->done(COrderValidator::Abandon);
    });
    poll.start(20);
    std::unique_ptr<QMenu> menu(editor->BuildContextMenu());
    QAction* copyAll = nullptr;
    for (QAction* a : menu->actions())
        if (a->data().toInt() == ID_ORDERS_COPYALL) copyAll = a;
    ASSERT_TRUE(copyAll && copyAll->isEnabled());
    copyAll->trigger();
    ASSERT_TRUE(WaitUntil([&] { return seen; }, 20000));
    ASSERT_EQ(reasons.size(), 5);
    EXPECT_EQ(rewritten, QStringLiteral("A Krell"));
    EXPECT_TRUE(reasons[0].isEmpty());
    EXPECT_FALSE(redRows[0]);
    for (const auto& w : wrong) {
        EXPECT_EQ(reasons[w.line], QString::fromUtf8(w.message));
        EXPECT_TRUE(redRows[w.line]) << w.message;
    }
}

TEST_F(OrderCheckProgramTest, TheShipTypesWindowLeadsToTheShipCalculator) {
    ASSERT_TRUE(Import());
    CGameWindowHost* host = games->Host(kGame);
    ASSERT_TRUE(host);
    host->ActivateView(VIEWID::Planets);
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(GAMECMD::ShipTypes));
    auto* types = dynamic_cast<CShipTypesView*>(host->FindView(VIEWID::ShipTypes));
    ASSERT_TRUE(types);
    // With no type marked the command still opens the calculator, for a new design
    // (the menu is there once the window has read its turn).
    ASSERT_TRUE(WaitUntil([&] { return RunMenuCommand(*types, CShipTypesView::CMD_TO_CALCULATOR); }, 20000));
    // The calculator's window, or its bar when the user keeps it docked.
    CShipCalcView* calc = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (auto* frame = dynamic_cast<CShipCalcFrame*>(host->FindView(VIEWID::ShipCalculator)))
                calc = &frame->View();
            else if (QDockWidget* bar = app->MainFrame()->Bar(MAINFRAME::kShipCalcBar); bar && bar->isVisible())
                calc = ShownViewOf<CShipCalcView>(bar);
            return calc != nullptr;
        },
        10000));
    CShipCalculatorForm& form = calc->Form();
    for (int column = 0; column < CShipCalcModel::kCustomColumns; ++column)
        EXPECT_FALSE(form.CustomLabel(column)->text().contains(QStringLiteral("nan"), Qt::CaseInsensitive))
            << form.CustomLabel(column)->text().toStdString();
    if (QMdiSubWindow* window = host->WindowOf(VIEWID::ShipCalculator)) window->showMaximized();
    QTest::qWait(100);
    ExpectPicture(*app->MainFrame(), QStringLiteral("program_ship_calculator_from_types"));
}

TEST_F(OrderCheckProgramTest, TheRenameDialogShowsTheNameAndRefusesOneNoOrderCanCarry) {
    CZELKDoc* doc = Import();
    ASSERT_TRUE(doc);
    CGameWindowHost* host = games->Host(kGame);
    auto* frame = dynamic_cast<CPlanetsFrame*>(host->FindView(VIEWID::Planets));
    ASSERT_TRUE(frame && frame->Planets());
    CPlanetsView* planets = frame->Planets();
    // The home planet's row is marked, as a click marks it.
    int row = -1;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!planets->State().ViewData()) return false;
            const auto& rows = planets->State().Rows();
            for (size_t i = 0; i < rows.size(); ++i)
                for (S_TABLECELL c : rows[i]->m_cells) {
                    c.UpdateText();
                    if (c.m_text == u"Zorgonia") row = int(i);
                }
            return row >= 0;
        },
        30000));
    planets->State().SetMark(row, true);

    QString oldName;
    bool refused = false, acceptedPlain = false;
    QString reason;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CRenamePlanetDlg*>(QApplication::activeModalWidget());
        if (!dialog || seen) return;
        seen = true;
        oldName = dialog->List()->topLevelItem(0)->text(0);
        QTest::keyClicks(dialog->Text(), QStringLiteral("My_Home!!"));
        refused = !dialog->OkButton()->isEnabled();
        reason = dialog->Problem()->isVisible() ? dialog->Problem()->text() : QString();
        ExpectPicture(*dialog, QStringLiteral("program_rename_refused"));
        dialog->Text()->clear();
        QTest::keyClicks(dialog->Text(), QStringLiteral("My Home"));
        acceptedPlain = dialog->OkButton()->isEnabled();
        dialog->reject();
    });
    poll.start(20);
    ASSERT_TRUE(RunMenuCommand(*planets, kCmdRenamePlanets));
    ASSERT_TRUE(WaitUntil([&] { return seen; }, 10000));
    EXPECT_EQ(oldName, QStringLiteral("Zorgonia"));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(reason.contains(QStringLiteral("\"!\""))) << reason.toStdString();
    EXPECT_TRUE(acceptedPlain);
}

}  // namespace
