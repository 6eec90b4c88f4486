// One ship against 66 in the running program: the set-up comes from a plain
// battle table chosen in the simulator's open dialog, a fixed number of
// battles runs from the run control, and the side windows show the averages
// per battle (the sums of a run of tens of millions of battles are the
// engine's test; here the figures the user reads).
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include "client/document/ZELKDoc.h"
#include "client/program/GameWindowHost.h"
#include "client/program/ViewIds.h"
#include "client/shell/frame/MainFrame.h"
#include "client/simulator/windows/SimulatorFrame.h"
#include "client/simulator/windows/SimulatorRelations.h"
#include "e2e/program/ProgramFixture.h"
#include "testsupport/Modal.h"

namespace {

struct SimulatorLongRunProgramTest : ProgramFixture {
    void SetUp() override {
        CSimulatorFrame::SetDefaultSeed(11u);
        StartProgram(QStringLiteral("zelk-simulator-longrun"));
        ASSERT_NE(ImportReport(QStringLiteral("g7.rep"), SampleGameReport(), QStringLiteral("Galaxy7")), nullptr);
        host = games->Host(QStringLiteral("Galaxy7"));
    }
    void TearDown() override {
        CSimulatorFrame::SetDefaultSeed({});
        ProgramFixture::TearDown();
    }
    CGameWindowHost* host = nullptr;
};

}  // namespace

TEST_F(SimulatorLongRunProgramTest, OneShipAgainstSixtySixShowsTheAveragesOfItsBattles) {
    // Side A: one unarmed ship out of reach (shields 1000); side B: 66 ships of mass 3 with a gun each.
    const QString table = dir.filePath(QStringLiteral("one-against-many.txt"));
    {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0 0.00:0.00 1000.00:1.00 1001.00 1\r\n\r\n1 1.00:1.00 1.00:1.00 3.00 66\r\n");
    }
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(GAMECMD::Simulator));
    auto* simulator = qobject_cast<CSimulatorFrame*>(host->FindView(VIEWID::Simulator));
    ASSERT_NE(simulator, nullptr);
    host->WindowOf(VIEWID::Simulator)->showMaximized();
    CSimulatorRelations& relations = simulator->Relations();
    ASSERT_TRUE(WithModal<QFileDialog>([&] { relations.RunCommand(CSimulatorRelations::CMD_LOAD); },
                                       [&](QFileDialog& dialog) {
                                           dialog.setDirectory(dir.path());
                                           auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                           ASSERT_NE(edit, nullptr);
                                           QTest::keyClicks(edit, QFileInfo(table).fileName());
                                           auto* buttons = dialog.findChild<QDialogButtonBox*>();
                                           ASSERT_NE(buttons, nullptr);
                                           QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
                                       }));
    ASSERT_EQ(relations.SideWindows().size(), 2u);
    relations.Control().RunCommand(CSimulatorControl::CMD_FIXED_COUNT, [] { return std::optional<int>(500); });
    QTest::mouseClick(&relations.Control(), Qt::LeftButton);
    ASSERT_TRUE(
        WaitUntil([&] { return relations.Statistics().battles == 500 && !relations.Worker().IsRunning(); }, 60000));
    CSimulatorSideWindow* many = relations.WindowOfSide(1);
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(many->MassText(), QStringLiteral("Mass: 198.00 of 198.00"));
    EXPECT_EQ(many->GunsText(), QStringLiteral("Guns: 66 of 66"));
    CSimulatorSideWindow* one = relations.WindowOfSide(0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->MassText(), QStringLiteral("Mass: 1001.00 of 1001.00"));
    EXPECT_EQ(one->WinText(), QStringLiteral("0.0%"));  // every battle undecided: nobody can hurt the other
}
