// The scenario selector: which files of the server's scenarios folder are
// listed, in which order and under which numbers; the choice it keeps; the
// window (sorting, preview, OK only for a file still there); and the command
// that hands the choice to the personal server, which makes the game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>
#include <mutex>

#include "client/foundation/StringTable.h"
#include "client/shell/personalserver/ScenarioSelector.h"
#include "client/shell/personalserver/ServerBridge.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/net/tests/RealServers.h"

namespace {

// This is the server's root folder, not the folder of scenario files: the selector looks in its
// "scenarios" subfolder.
const QString kServer = QStringLiteral(ZELK_TEST_DATA "/scenario-server");

// The static keeps the result of the one load, so later calls only check it again. When it failed,
// the fatal assertion stops the test in SetUp and its body does not run.
void LoadStrings() {
    static const bool loaded = CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml"));
    ASSERT_TRUE(loaded);
}

// Puts number and name into one string per entry, so that a single comparison checks the order,
// the numbering and the names together.
QStringList Names(const CScenarioSelectorCore& core) {
    QStringList out;
    for (const S_SCENARIOENTRY& e : core.Entries()) out << QStringLiteral("%1 %2").arg(e.number).arg(e.name);
    return out;
}

TEST(ScenarioSelectorCore, ListsTheScenariosByTheirOrderNumberedFromOne) {
    CScenarioSelectorCore core;
    QStringList log;
    core.Scan(kServer, [&](const QString& line) { log << line; });
    // Orders 30, 10, 20 (the second one written as child elements) come out 10, 20, 30.
    EXPECT_EQ(Names(core),
              (QStringList{QStringLiteral("1 first steps"), QStringLiteral("2 Second"), QStringLiteral("3 Third")}));
    // Entries are indexed from zero while their shown numbers start at one: index 0 is the row "1
    // first steps".
    EXPECT_TRUE(core.Entries()[0].notMulti);
    EXPECT_FALSE(core.Entries()[1].notMulti);
    EXPECT_TRUE(core.Entries()[2].path.endsWith(QLatin1String("/scenarios/third.xml")));
    // Files without a value or without a scenario root are named in the log;
    // a file that is not XML, a folder and a text file are left out silently.
    ASSERT_EQ(log.size(), 2) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].startsWith(QLatin1String("! ")));
    // The lines are joined before the search because the order in which the two files are reported
    // is not part of the contract.
    EXPECT_TRUE(log.join(u'\n').contains(QLatin1String("no-order.xml is left out: it has no \"order\"")));
    EXPECT_TRUE(log.join(u'\n').contains(QLatin1String("other-root.xml is left out: it has no \"scenario\"")));
    EXPECT_TRUE(CScenarioSelectorCore::HasScenarioFiles(kServer));
    // A root written with a trailing slash has to find the same subfolder.
    EXPECT_TRUE(CScenarioSelectorCore::HasScenarioFiles(kServer + u'/'));
}

TEST(ScenarioSelectorCore, AnEmptyOrMissingFolderGivesNothingToChoose) {
    QTemporaryDir dir;
    // A directory with an .xml name: the ending alone must not make it a scenario, so this folder
    // counts as empty.
    QDir(dir.path()).mkpath(QStringLiteral("scenarios/only-a-folder.xml"));
    for (const QString& folder : {dir.path(), dir.filePath(QStringLiteral("missing")), QString()}) {
        CScenarioSelectorCore core;
        // Scan is called here without a log function, which is optional.
        core.Scan(folder);
        EXPECT_TRUE(core.Entries().empty()) << folder.toStdString();
        // With no entries even index 0 is out of range, so Select refuses it and there is still
        // nothing to accept.
        EXPECT_FALSE(core.Select(0));
        EXPECT_FALSE(core.CanAccept());
        EXPECT_FALSE(CScenarioSelectorCore::HasScenarioFiles(folder)) << folder.toStdString();
    }
}

TEST(ScenarioSelectorCore, TheChoiceIsKeptAndRefusedOnceItsFileIsGone) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("scenarios"));
    const QString file = dir.filePath(QStringLiteral("scenarios/a.xml"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<scenario name="A" order="1" type="multi"/>)");
    // Closing writes out what QFile has buffered; without it Scan could read an empty file.
    f.close();
    CScenarioSelectorCore core;
    core.Scan(dir.path());
    // A scan chooses nothing by itself; -1 stands for no choice.
    EXPECT_EQ(core.Selected(), -1);
    // Select takes the zero-based index, not the shown number. With one entry, 0 is the only valid
    // value and 1 is refused.
    EXPECT_FALSE(core.Select(1));
    ASSERT_TRUE(core.Select(0));
    EXPECT_EQ(core.ChosenPath(), QFileInfo(file).absoluteFilePath());
    EXPECT_TRUE(core.CanAccept());
    core.Scan(dir.path());  // the same file found again stays chosen
    EXPECT_EQ(core.Selected(), 0);
    ASSERT_TRUE(QFile::remove(file));
    // No scan runs after the removal, so CanAccept has to look at the disk itself instead of
    // relying on the list it read.
    EXPECT_FALSE(core.CanAccept());
}

struct ScenarioSelectorDialogTest : ::testing::Test, WithTestApp {
    void SetUp() override { LoadStrings(); }
    // Finds the button by its caption, so it depends on the text being exactly "OK"; it gives null
    // when no button has it.
    static QPushButton* Ok(CScenarioSelector& d) {
        for (auto* b : d.findChildren<QPushButton*>())
            if (b->text() == QLatin1String("OK")) return b;
        return nullptr;
    }
};

TEST_F(ScenarioSelectorDialogTest, TheFirstScenarioIsChosenAndPreviewedAndHeadersSort) {
    CScenarioSelector d(kServer);
    d.show();
    QTreeWidget* list = d.List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Unlike the core, which starts without a choice, the window picks the first row itself, so OK
    // is enabled at once.
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    EXPECT_TRUE(d.ChosenPath().endsWith(QLatin1String("first.xml")));
    EXPECT_TRUE(d.Preview()->toPlainText().contains(QLatin1String("first steps")));
    EXPECT_TRUE(Ok(d)->isEnabled());
    GrabToPng(d, QStringLiteral("scenario-selector"));

    // Names sort without regard to case: "first steps" before "Second" before "Third".
    list->sortItems(1, Qt::DescendingOrder);
    // A comparison by character code would put "first steps" on top here, since "f" (102) is
    // greater than "S" (83) and "T" (84).
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Third"));
    EXPECT_EQ(list->topLevelItem(2)->text(1), QStringLiteral("first steps"));
    // Numbers sort as numbers.
    list->sortItems(0, Qt::DescendingOrder);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("3"));

    // Choosing another row previews that file; activating it confirms it.
    list->setCurrentItem(list->topLevelItem(0));
    // After the descending sort the top row is number 3. The choice has to follow the item,
    // because row index 0 taken as an entry index would give first.xml.
    EXPECT_TRUE(d.ChosenPath().endsWith(QLatin1String("third.xml")));
    EXPECT_TRUE(d.Preview()->toPlainText().contains(QLatin1String("Third")));
    // The signal is emitted for row 1, number 2 in the present order, while row 0 is still
    // current. The dialog must therefore take the activated item and not the current one.
    emit list->itemActivated(list->topLevelItem(1), 0);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.ChosenPath().endsWith(QLatin1String("second.xml")));
}

TEST_F(ScenarioSelectorDialogTest, WithoutScenariosOkIsDisabledAndTheFolderIsNamed) {
    QTemporaryDir dir;
    CScenarioSelector d(dir.path());
    d.show();
    EXPECT_EQ(d.List()->topLevelItemCount(), 0);
    EXPECT_FALSE(Ok(d)->isEnabled());
    EXPECT_TRUE(d.Preview()->toPlainText().contains(dir.path() + QStringLiteral("/scenarios")));
    // Calling accept directly goes round the disabled button, so the dialog itself has to refuse
    // when nothing is chosen.
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    GrabToPng(d, QStringLiteral("scenario-selector-empty"));
}

TEST_F(ScenarioSelectorDialogTest, AFileGoneSinceTheListWasReadIsNamedAndNotConfirmed) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("scenarios"));
    const QString file = dir.filePath(QStringLiteral("scenarios/a.xml"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<scenario name="A" order="1" type="multi"/>)");
    f.close();
    CScenarioSelector d(dir.path());
    d.show();
    // The file goes only after the window has read its list, so OK is still enabled and the click
    // really reaches the dialog.
    ASSERT_TRUE(QFile::remove(file));
    Ok(d)->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
    // The refused attempt also disables OK, as the chosen file can no longer be confirmed.
    EXPECT_FALSE(Ok(d)->isEnabled());
    const auto* problem = d.findChild<QLabel*>(QStringLiteral("problem"));
    ASSERT_NE(problem, nullptr);
    EXPECT_TRUE(problem->text().contains(QLatin1String("a.xml"))) << problem->text().toStdString();
}

// ---- the command over the real personal server ---------------------------------------------

class CAddedGames : public IServerBridgeObserver {
public:
    // The bridge reports from its own thread while the test reads, hence the lock. The text is
    // trimmed so that a note can be compared whole, as "1 outpost" is below.
    void ServerNotify(uint32_t code, const QString& text) override {
        std::lock_guard lock(m_Mutex);
        m_Notes << QStringLiteral("%1 %2").arg(code).arg(text.trimmed());
    }
    // Returns a copy taken under the lock, so the caller can search it while further notes arrive.
    QStringList Notes() {
        std::lock_guard lock(m_Mutex);
        return m_Notes;
    }

private:
    std::mutex m_Mutex;
    QStringList m_Notes;
};

// The last argument of ChooseScenarioGame stands in for running the dialog: it receives the dialog
// and returns its result, so no user is needed. Three calls cover cancelling, accepting without a
// bridge and accepting with one.
TEST_F(ScenarioSelectorDialogTest, OkMakesTheChosenScenariosGameOnThePersonalServerAndCancelNothing) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("SrvRoot"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/scenarios")));
    // The scenario has to lie in the server root's own "scenarios" folder, because the dialog
    // lists that folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELK_TEST_DATA "/scenario-outpost.xml"),
                            root + QStringLiteral("/scenarios/outpost.xml")));
    CAddedGames observer;
    S_SERVERBRIDGESETTINGS s;
    s.libraryPath = QStringLiteral(ZELK_KORBAST_LIBRARY);
    s.serverFolder = root;
    s.port = realservers::FreePort();
    CServerRequestQueue requests;
    CServerBridge bridge(observer, requests, s);
    bridge.Start();
    ASSERT_TRUE(bridge.WaitStarted(20000)) << bridge.StartError().toStdString();
    QStringList log;
    const auto logLine = [&](const QString& line) { log << line; };

    // Cancel: nothing is asked of the server.
    EXPECT_FALSE(ChooseScenarioGame(root, &bridge, nullptr, logLine, [](CScenarioSelector&) { return 0; }));
    // Without a personal server the choice is refused with a line in the log.
    EXPECT_FALSE(ChooseScenarioGame(root, nullptr, nullptr, logLine, [](CScenarioSelector& d) {
        d.accept();
        return d.result();
    }));
    // One line for both calls so far: cancelling logged nothing, the refusal logged once.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QLatin1String("! There is no personal server")));

    QString shown;
    EXPECT_TRUE(ChooseScenarioGame(root, &bridge, nullptr, logLine, [&](CScenarioSelector& d) {
        // The row is read inside the function because the dialog is only available there.
        shown = d.List()->topLevelItem(0)->text(1);
        d.accept();
        return d.result();
    }));
    EXPECT_EQ(shown, QStringLiteral("Outpost"));
    // A true result means that the request was handed over, not that the game exists. It is made
    // on the bridge's thread, so the test polls for the notice, for up to 30 seconds.
    ASSERT_TRUE(WaitUntil([&] { return observer.Notes().contains(QStringLiteral("1 outpost")); }, 30000))
        << observer.Notes().join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/outpost/data/game.dtb")));
    bridge.Stop();
}

}  // namespace
