// The console and the user's macros in the running program: the console
// opened from its menu command runs a query and a macro against the open
// game; a function macro in the macro folder at start-up is callable from a
// table's filter, and the program's script objects fill the console's tree.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidgetItem>
#include <fstream>
#include <iterator>

#include "client/console/Console.h"
#include "client/console/windows/ConsoleFrame.h"
#include "client/console/windows/ConsoleTrees.h"
#include "client/document/ZELKDoc.h"
#include "client/foundation/StringIds.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/objectviews/windows/PlanetsFrame.h"
#include "client/objectviews/windows/PlanetsView.h"
#include "client/program/GameWindowHost.h"
#include "client/program/ViewIds.h"
#include "client/script/statements/Macro.h"
#include "client/shell/base/AppSettings.h"
#include "client/tables/TableView.h"
#include "client/tables/sections/TreatiesEditor.h"
#include "client/tables/sections/TreatiesView.h"
#include "e2e/program/ProgramFixture.h"
#include "testsupport/Modal.h"

namespace {

const QString kGame = QStringLiteral("Galaxy7");

// Writes a macro file as the console's editor keeps it.
void WriteMacro(const QString& folder, const std::u16string& name, const std::u16string& text) {
    QDir().mkpath(folder);
    S_MACRO macro;
    macro.m_name = name;
    macro.m_text = text;
    macro.m_path =
        (folder + QLatin1Char('/') + QString::fromStdU16String(name) + QStringLiteral(".mcr")).toStdU16String();
    ASSERT_EQ(macro.Save(), 1);
}

struct ConsoleProgramTest : ProgramFixture {
    void SetUp() override {
        beforeStart = [this] {
            const QString macros = paths.dataRoot + QStringLiteral("Macro");
            WriteMacro(macros, u"bigworld", u"func bigworld(s)\nreturn s > 100");
            WriteMacro(macros, u"myturn", u"proc myturn\nprint turn");
            WriteMacro(macros, u"notes",
                       u"proc notes\nopen \"notes.txt\" as new then r = \"written\" else r = \"refused\"\n"
                       u"print \"hello\"\nclose new\nopen \"notes.txt\" as input\ninput l, 1\nclose input\n"
                       u"crt r\ncrt l\nopen \"../outside.txt\" as new then o = \"out\" else o = \"kept in\"\ncrt o");
        };
        StartProgram(QStringLiteral("zelk-console-program"));
        ASSERT_NE(ImportReport(QStringLiteral("g7.rep"), SampleGameReport(), kGame), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return games->Host(kGame)->FindView(VIEWID::Planets) != nullptr; }, 30000));
    }
    CConsoleFrame* OpenConsole() {
        QAction* action = app->MainFrame()->Action(GAMECMD::Console);
        if (!action) return nullptr;
        app->MainFrame()->UpdateCommands();
        action->trigger();
        return dynamic_cast<CConsoleFrame*>(games->Host(kGame)->FindView(VIEWID::Console));
    }
    // Types the line into the console window and waits for the next prompt.
    static ::testing::AssertionResult Type(CConsoleFrame& frame, const QString& line) {
        CConsole& console = frame.Console()->Console();
        if (!WaitUntil([&] { return console.Mode() == CConsole::MODE_COMMAND; }))
            return ::testing::AssertionFailure() << "no prompt before " << line.toStdString();
        QTest::keyClicks(frame.Console(), line);
        QTest::keyClick(frame.Console(), Qt::Key_Return);
        if (!WaitUntil([&] { return console.Mode() == CConsole::MODE_COMMAND && console.CommandLine().empty(); },
                       20000))
            return ::testing::AssertionFailure() << "no prompt after " << line.toStdString();
        return ::testing::AssertionSuccess();
    }
    // The screen's rows, trailing blanks cut.
    static QStringList Rows(CConsoleFrame& frame) {
        const CConsoleScreen& screen = frame.Console()->Console().Screen();
        QStringList rows;
        for (int r = 0; r < screen.Height(); ++r) rows << QString::fromStdU16String(screen.RowText(r)).trimmed();
        return rows;
    }
};

}  // namespace

TEST_F(ConsoleProgramTest, TheConsoleRunsAQueryAndAMacroAgainstTheOpenGame) {
    CConsoleFrame* frame = OpenConsole();
    ASSERT_NE(frame, nullptr);
    CConsole& console = frame->Console()->Console();

    ASSERT_TRUE(Type(*frame, QStringLiteral("select * from planets")));
    ASSERT_TRUE(console.Selection().Get()) << Rows(*frame).join(QLatin1Char('\n')).toStdString();
    const size_t all = console.Selection()->Size();
    ASSERT_TRUE(Type(*frame, QStringLiteral("select * from planets where {Size} > 100")));
    ASSERT_TRUE(console.Selection().Get()) << Rows(*frame).join(QLatin1Char('\n')).toStdString();
    const size_t big = console.Selection()->Size();
    EXPECT_GT(big, 0u);
    EXPECT_LT(big, all);
    EXPECT_TRUE(Rows(*frame).contains(QStringLiteral("%1 item(s) selected.").arg(big)))
        << Rows(*frame).join(QLatin1Char('\n')).toStdString();

    // A procedure from the macro folder sees the game's variables.
    ASSERT_TRUE(Type(*frame, QStringLiteral("myturn")));
    EXPECT_TRUE(Rows(*frame).contains(QStringLiteral("12"))) << Rows(*frame).join(QLatin1Char('\n')).toStdString();
    // The user's function is an expression's function in the console as well.
    ASSERT_TRUE(Type(*frame, QStringLiteral("end")));
    ASSERT_TRUE(Type(*frame, QStringLiteral("= bigworld(250)")));
    EXPECT_TRUE(Rows(*frame).contains(QStringLiteral("1"))) << Rows(*frame).join(QLatin1Char('\n')).toStdString();

    // The object tree shows the simulator's context with its element types.
    ASSERT_GE(frame->Objects()->topLevelItemCount(), 1);
    QTreeWidgetItem* context = frame->Objects()->topLevelItem(0);
    EXPECT_EQ(context->text(0), QStringLiteral("BattleSimulators context"));
    EXPECT_GT(context->childCount(), 0);
}

TEST_F(ConsoleProgramTest, ATableFilterCallsAUserMacro) {
    auto* planets = dynamic_cast<CPlanetsFrame*>(games->Host(kGame)->ShowView(VIEWID::Planets));
    ASSERT_NE(planets, nullptr);
    CTableView* table = planets->Planets();
    ASSERT_TRUE(WaitUntil([&] { return table->State().ViewData() && !table->State().Rows().empty(); }, 20000));
    const size_t all = table->State().Rows().size();

    // The same condition written out gives the rows the macro must give.
    table->Filters().SetManualFilter(QStringLiteral("{Size} > 100"));
    size_t expected = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            expected = table->State().Rows().size();
            return expected < all;
        },
        20000));
    ASSERT_GT(expected, 0u);
    table->Filters().SetManualFilter(QString());
    ASSERT_TRUE(WaitUntil([&] { return table->State().Rows().size() == all; }, 20000));

    table->Filters().SetManualFilter(QStringLiteral("bigworld({Size})"));
    EXPECT_TRUE(WaitUntil([&] { return table->State().Rows().size() == expected; }, 20000))
        << table->State().Rows().size() << " rows, expected " << expected;
}

TEST_F(ConsoleProgramTest, AHotKeyWithAScriptRunsItInTheActiveGame) {
    // Ctrl+Shift+K of the main frame runs a script instead of a command.
    const int value = MakeHotKeyValue(MOD_CONTROL | MOD_SHIFT, 'K');
    app->Settings().hotKeys[value] =
        S_HOTKEYDEFINITION{HOTKEYS_MAINFRAME, 0, QStringLiteral("common \"hotkey\" hits\nhits = 7")};
    ASSERT_NE(games->Host(kGame)->ShowView(VIEWID::Planets), nullptr);
    // The frame registers its keys whenever it becomes the active window.
    app->MainFrame()->activateWindow();
    QApplication::setActiveWindow(app->MainFrame());
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->MainFrame()));
    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(app->MainFrame(), &activation);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : app->MainFrame();
    QTest::keyClick(target, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);

    CZELKDoc* doc = games->Document(kGame);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(WaitUntil([&] {
        VARIABLE_SCOPE group;
        doc->Script().GetGroup(u"hotkey", group);
        auto it = group.find(u"hits");
        return it != group.end() && it->second.Target().GetNumber() == 7.0f;
    }));
    app->Settings().hotKeys.erase(value);
}

// The console's keys are the program's hot-key table's: a key the user bound to the
// console's "stop" clears the command line while the console has the focus.
TEST_F(ConsoleProgramTest, AKeyBoundToAConsoleCommandRunsItInTheConsole) {
    const int ctrlQ = MakeHotKeyValue(MOD_CONTROL, 'Q');
    app->Settings().hotKeys[ctrlQ] = S_HOTKEYDEFINITION{HOTKEYS_CONSOLE, CConsole::ID_CONSOLE_STOP, {}};
    CConsoleFrame* frame = OpenConsole();
    ASSERT_NE(frame, nullptr);
    CConsoleWindow* window = frame->Console();
    CConsole& console = window->Console();
    ASSERT_TRUE(WaitUntil([&] { return console.Mode() == CConsole::MODE_COMMAND; }));
    app->MainFrame()->activateWindow();
    QApplication::setActiveWindow(app->MainFrame());
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->MainFrame()));
    window->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return window->hasFocus(); }));
    QTest::keyClicks(window, QStringLiteral("abc"));
    ASSERT_EQ(QString::fromStdU16String(console.CommandLine()), QStringLiteral("abc"));
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(WaitUntil([&] { return console.CommandLine().empty(); }))
        << QString::fromStdU16String(console.CommandLine()).toStdString();
    app->Settings().hotKeys.erase(ctrlQ);
}

// A macro writes a file of its own in the macro folder and reads it back; a name that
// leads out of the folder is refused.
TEST_F(ConsoleProgramTest, AMacroWritesAndReadsAFileInItsFolderOnly) {
    CConsoleFrame* frame = OpenConsole();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(Type(*frame, QStringLiteral("notes")));
    const QStringList rows = Rows(*frame);
    EXPECT_TRUE(rows.contains(QStringLiteral("written")) && rows.contains(QStringLiteral("hello")))
        << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("kept in"))) << rows.join(QLatin1Char('\n')).toStdString();
    QFile written(paths.dataRoot + QStringLiteral("Macro/notes.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().trimmed(), QByteArray("hello"));
    EXPECT_FALSE(QFile::exists(paths.dataRoot + QStringLiteral("outside.txt")));
}

// Select reads every table a window shows, not only the groups, planets and
// races: it finds the rows the table's window shows, its columns are known
// before the window was ever opened, and a condition on a column keeps only
// the rows it holds for. A table of a pane, or of a window titled otherwise,
// is named by its own title, a title of several words run together.
TEST_F(ConsoleProgramTest, SelectReadsEveryTableAsItsWindowShowsIt) {
    struct S_TABLE {
        const char* name;
        int command;  // opens the window that shows the table; 0: none shows it whole
        int viewId;
        int32_t tableId;  // the table's id within its window
        size_t rows;      // 0: as many as the window shows
    };
    const S_TABLE tables[] = {
        {"sciences", GAMECMD::Sciences, VIEWID::Sciences, VIEWID::Sciences, 0},
        {"bombings", GAMECMD::Bombings, VIEWID::Bombings, VIEWID::Bombings, 2},
        {"shiptypes", GAMECMD::ShipTypes, VIEWID::ShipTypes, VIEWID::ShipTypes, 0},
        {"fleets", GAMECMD::Fleets, VIEWID::Fleets, VIEWID::Fleets, 2},
        {"battles", GAMECMD::BattleViewer, VIEWID::BattleViewer, STRID::BattlesTable, 2},
        // Every battle's groups: three at Krellhome, two at Mystery.
        {"groupsinbattle", 0, 0, STRID::GroupsInBattleTable, 5},
        {"treaties", GAMECMD::Treaties, VIEWID::Treaties, VIEWID::Treaties, 1},
        {"incomings", GAMECMD::Incomings, VIEWID::Incomings, VIEWID::Incomings, 2},
        // The projection of the planet taken into the calculator, twenty turns at first.
        {"calculator", GAMECMD::PlanetCalculator, VIEWID::PlanetCalculator, STRID::PlanetCalculatorTable, 20},
    };
    CConsoleFrame* frame = OpenConsole();
    ASSERT_NE(frame, nullptr);
    CConsole& console = frame->Console()->Console();

    // Columns named before any of the windows opened.
    ASSERT_TRUE(Type(*frame, QStringLiteral("select * from fleets")));
    ASSERT_TRUE(console.Selection().Get()) << Rows(*frame).join(QLatin1Char('\n')).toStdString();
    std::vector<std::pair<int, std::u16string>> columns;
    console.Selection()->GetColumns(columns);
    EXPECT_FALSE(columns.empty());

    // A treaty written in the treaties window, as the user writes one.
    app->MainFrame()->UpdateCommands();
    app->MainFrame()->Action(GAMECMD::Treaties)->trigger();
    auto* treaties = qobject_cast<CTreatiesView*>(games->Host(kGame)->FindView(VIEWID::Treaties));
    ASSERT_NE(treaties, nullptr);
    QString refused;
    ASSERT_TRUE(WithModal<CTreatyEditor>(
        [&] {
            QMenu menu;
            treaties->BuildMenu(menu);
            for (QAction* a : menu.actions())
                if (a->data().toInt() == CTreatiesTable::kNew && a->isEnabled())
                    treaties->Execute(CTreatiesTable::kNew);
        },
        [&](CTreatyEditor& editor) {
            editor.SecondRace()->setCurrentIndex(editor.SecondRace()->count() - 1);
            editor.Text()->setPlainText(QStringLiteral("No ships at Krellhome"));
            editor.accept();
            refused = editor.LastError();
            if (editor.isVisible()) editor.reject();
        }));
    EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
    // A planet of the planets view taken into the planet calculator from the view's menu.
    auto* planetsFrame = qobject_cast<CPlanetsFrame*>(games->Host(kGame)->ShowView(VIEWID::Planets));
    ASSERT_NE(planetsFrame, nullptr);
    CPlanetsView* planets = planetsFrame->Planets();
    ASSERT_TRUE(WaitUntil([&] { return planets->State().ViewData() && !planets->State().Rows().empty(); }, 30000));
    planets->SelectRow(0);
    {
        QMenu menu;
        ASSERT_TRUE(planets->BuildMenu(menu));
        bool ran = false;
        for (QAction* a : menu.actions())
            if (a->data().toInt() == kCmdPlanetCalculator && a->isEnabled()) {
                planets->RunCommand(kCmdPlanetCalculator);
                ran = true;
            }
        ASSERT_TRUE(ran);
    }
    games->Host(kGame)->ActivateView(VIEWID::Console);

    for (const S_TABLE& t : tables) {
        SCOPED_TRACE(t.name);
        // The document's worker takes the new treaty and the calculator's planet in its own time.
        size_t selected = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (!Type(*frame, QStringLiteral("select * from %1").arg(QLatin1String(t.name)))) return false;
                selected = console.Selection().Get() ? console.Selection()->Size() : 0;
                return t.rows == 0 ? selected > 0 : selected == t.rows;
            },
            30000))
            << selected << "\n"
            << Rows(*frame).join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(Type(*frame, QStringLiteral("select * from %1 where 0").arg(QLatin1String(t.name))));
        ASSERT_TRUE(console.Selection().Get());
        EXPECT_EQ(console.Selection()->Size(), 0u);
        if (t.command == 0) continue;

        // The table's window, opened from the Game menu, shows as many rows.
        app->MainFrame()->UpdateCommands();
        app->MainFrame()->Action(t.command)->trigger();
        CTableView* table = nullptr;
        ASSERT_TRUE(WaitUntil(
            [&] {
                QWidget* window = games->Host(kGame)->FindView(t.viewId);
                table = qobject_cast<CTableView*>(window);
                if (window && (!table || table->TableId() != t.tableId))
                    for (CTableView* inner : window->findChildren<CTableView*>())
                        if (inner->TableId() == t.tableId) table = inner;
                return table && table->TableId() == t.tableId && table->State().ViewData() &&
                       table->State().Rows().size() == selected;
            },
            30000))
            << (table ? table->State().Rows().size() : 0);
        games->Host(kGame)->ActivateView(VIEWID::Console);
    }
}
