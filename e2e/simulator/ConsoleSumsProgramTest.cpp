// The console's sums and pages over a selection in the running program: the
// columns the select command took are read by their names, and a column it
// did not take is refused with a message, never summed as zeros.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include "client/console/Console.h"
#include "client/console/windows/ConsoleFrame.h"
#include "client/document/ZELKDoc.h"
#include "client/foundation/ViewIds.h"
#include "client/program/GameWindowHost.h"
#include "client/program/ViewIds.h"
#include "client/shell/frame/MainFrame.h"
#include "e2e/program/ProgramFixture.h"

namespace {

const QString kSumsGame = QStringLiteral("Galaxy7");

struct ConsoleSumsProgramTest : ProgramFixture {
    void SetUp() override {
        StartProgram(QStringLiteral("zelk-console-sums"));
        ASSERT_NE(ImportReport(QStringLiteral("g7.rep"), SampleGameReport(), kSumsGame), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return games->Host(kSumsGame)->FindView(VIEWID::Planets) != nullptr; }, 30000));
        app->MainFrame()->UpdateCommands();
        QAction* action = app->MainFrame()->Action(GAMECMD::Console);
        ASSERT_NE(action, nullptr);
        action->trigger();
        frame = dynamic_cast<CConsoleFrame*>(games->Host(kSumsGame)->FindView(VIEWID::Console));
        ASSERT_NE(frame, nullptr);
    }
    // Types the line into the console window and waits for the next prompt.
    ::testing::AssertionResult Type(const QString& line) {
        CConsole& console = frame->Console()->Console();
        if (!WaitUntil([&] { return console.Mode() == CConsole::MODE_COMMAND; }))
            return ::testing::AssertionFailure() << "no prompt before " << line.toStdString();
        QTest::keyClicks(frame->Console(), line);
        QTest::keyClick(frame->Console(), Qt::Key_Return);
        if (!WaitUntil([&] { return console.Mode() == CConsole::MODE_COMMAND && console.CommandLine().empty(); },
                       20000))
            return ::testing::AssertionFailure() << "no prompt after " << line.toStdString();
        return ::testing::AssertionSuccess();
    }
    QStringList Rows() const {
        const CConsoleScreen& screen = frame->Console()->Console().Screen();
        QStringList rows;
        for (int r = 0; r < screen.Height(); ++r) rows << QString::fromStdU16String(screen.RowText(r)).trimmed();
        return rows;
    }
    // The last line the console printed before its prompt.
    QString Answer() const {
        const QStringList rows = Rows();
        return rows.size() >= 2 ? rows[rows.size() - 2] : QString();
    }

    CConsoleFrame* frame = nullptr;
};

}  // namespace

TEST_F(ConsoleSumsProgramTest, SumsAndPagesReadTheSelectedColumns) {
    ASSERT_TRUE(Type(QStringLiteral("scr 80x40")));  // every planet on one page
    ASSERT_TRUE(Type(QStringLiteral("cls")));
    ASSERT_TRUE(Type(QStringLiteral("select Name, Population from planets")));
    const size_t count =
        frame->Console()->Console().Selection().Get() ? frame->Console()->Console().Selection()->Size() : 0;
    ASSERT_GT(count, 1u);
    EXPECT_EQ(Answer(), QStringLiteral("%1 item(s) selected.").arg(count)) << Rows().join(u'\n').toStdString();

    // The page of "= Population" lists every planet's population; their sum is what "+ Population" says.
    ASSERT_TRUE(Type(QStringLiteral("cls")));
    ASSERT_TRUE(Type(QStringLiteral("= Population")));
    double listed = 0;
    int values = 0;
    for (const QString& row : Rows()) {
        // A planet the race knows nothing of shows "?" and counts nothing.
        if (row.trimmed() == QStringLiteral("?")) {
            ++values;
            continue;
        }
        bool number = false;
        const double v = row.toDouble(&number);
        if (!number) continue;
        listed += v;
        ++values;
    }
    EXPECT_EQ(values, int(count)) << Rows().join(u'\n').toStdString();
    EXPECT_GT(listed, 0) << "the pages show the populations, not zeros";
    for (const QString& line : {QStringLiteral("+ Population"), QStringLiteral("+ {Population}")}) {
        ASSERT_TRUE(Type(line));
        EXPECT_EQ(Answer(), QString::number(listed, 'f', 2)) << line.toStdString();
    }
    // A column the selection did not take is refused by name.
    ASSERT_TRUE(Type(QStringLiteral("+ Size")));
    EXPECT_EQ(Answer(), QStringLiteral("The column Size is not among the selected ones: select it too."));
    ASSERT_TRUE(Type(QStringLiteral("select Name, Population, Size from planets")));
    ASSERT_TRUE(Type(QStringLiteral("+ Size")));
    EXPECT_NE(Answer(), QStringLiteral("0.00"));
}
