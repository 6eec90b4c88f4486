// Start-up and shut-down of the application over temporary folders: empty
// data folders are made and filled, a second start hands over and ends, a
// failed start writes nothing, the session is recorded and games reopen in
// order, and the accounts file keeps what it holds.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QSettings>
#include <QTemporaryDir>

#include "client/foundation/SecureArchive.h"
#include "client/foundation/StringTable.h"
#include "client/shell/app/Application.h"
#include "client/shell/app/ApplicationInstance.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Archive.h"
#include "platform/Profile.h"

namespace {

// Takes the place of the game windows: a path to open is noted and reported as opened, and no
// window is made. The same list answers which games are open, so a test can also fill it by hand
// to pretend that games are there.
class CRecordingGames : public IGameWindows {
public:
    QStringList opened;
    bool OpenGame(const QString& path, QMdiArea*) override {
        opened << path;
        return true;
    }
    bool NewGame(const QString&, const QString&, QMdiArea*) override { return false; }
    QStringList OpenGamePaths() const override { return opened; }
    QString ActiveGamePath(QMdiArea*) const override { return opened.isEmpty() ? QString() : opened.last(); }
    // Says no even for a path in the list, so a repeated request would be noted again.
    bool IsGameOpen(const QString&) const override { return false; }
    void CloseGame(const QString&) override {}
    bool SaveModified() override { return true; }
    void CloseAll() override {}
};

// The folders are a base class, so dir and paths are members of the test itself. Each test has its
// own object and so starts without a profile or data folders.
struct ApplicationTest : ::testing::Test, WithTestApp, CAppTestFolders {
    void SetUp() override {
        ASSERT_TRUE(Make(QStringLiteral("zelk-test")));
        // One colour is enough to show that the dictionary is read from the program folder.
        ASSERT_TRUE(WriteProgramFile(QStringLiteral("colors.dic"), "Sky 135 206 235\n"));
    }
    // Reads what is on disk at the time of the call. The tests that use it first let the
    // application exit and be destroyed in an inner block.
    QSettings Ini() const { return QSettings(paths.profilePath, QSettings::IniFormat); }
};

TEST_F(ApplicationTest, StartingWithEmptyFoldersCreatesThemAndCopiesTheTemplates) {
    {
        CZELKApp app(paths, Quiet());
        ASSERT_EQ(app.InitInstance({}), CZELKApp::EStart::Started) << app.LastMessage().toStdString();
        ASSERT_NE(app.MainFrame(), nullptr);
        // The data root did not exist before the start, so each of these folders was made by it.
        for (const char* f : {"Games", "Archive", "SrvRoot", "Transport", "Macro", "AIData", "ChatStorage"})
            EXPECT_TRUE(QDir(paths.dataRoot + QLatin1String(f)).exists()) << f;
        EXPECT_TRUE(QFileInfo::exists(paths.dataRoot + QStringLiteral("Games/templates.xml")));
        EXPECT_EQ(app.Dictionaries().colorNames.at(QStringLiteral("Sky")), RGB(135, 206, 235));
        EXPECT_TRUE(app.SaveAllModified());
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    QSettings ini = Ini();
    EXPECT_EQ(ini.value(QStringLiteral("Settings/FirstStart")).toInt(), 1);
    EXPECT_EQ(ini.value(QStringLiteral("Settings/AppRoot")).toString(), paths.programFolder);
    EXPECT_EQ(ini.value(QStringLiteral("Settings/DB")).toString(), paths.dataRoot + QStringLiteral("Games/"));
    ini.beginGroup(QStringLiteral("Fonts"));
    EXPECT_EQ(ini.childKeys().size(), 18);
    ini.endGroup();
    // With no game open the count is still written, as 0.
    EXPECT_EQ(ini.value(QStringLiteral("Current/Count")).toInt(), 0);
    EXPECT_EQ(ini.value(QStringLiteral("Settings/ZELKMainFrame")).toByteArray().size(), 44);
    // The file is made even though no account was added.
    EXPECT_TRUE(QFileInfo::exists(paths.dataRoot + QStringLiteral("Games/accounts.set")));
}

TEST_F(ApplicationTest, ASecondStartHandsItsArgumentsOverAndEnds) {
    // Lives to the end of the test, because it has to be the running instance the second one
    // finds.
    CZELKApp first(paths, Quiet());
    ASSERT_EQ(first.InitInstance({}), CZELKApp::EStart::Started);
    QStringList received;
    bool activated = false;
    QObject::connect(&first, &CZELKApp::activated, [&](const QStringList& args) {
        received = args;
        activated = true;
    });
    // Hidden on purpose, so that its being visible at the end proves that it was brought forward.
    first.MainFrame()->hide();
    // The later start runs in another folder: a relative file name is its own folder's file.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back as soon as the second
    // start has ended.
    QDir::setCurrent(elsewhere.path());
    {
        // The same paths give the same instance name, which is how the second start finds the
        // first.
        CZELKApp second(paths, Quiet());
        EXPECT_EQ(second.InitInstance({QStringLiteral("report.txt"), QStringLiteral("--x")}),
                  CZELKApp::EStart::SecondInstance);
        EXPECT_EQ(second.MainFrame(), nullptr);
        EXPECT_FALSE(second.Started());
    }
    QDir::setCurrent(before);
    // The arguments arrive through the first instance's event loop, not during the second's start,
    // so the test has to wait for them.
    ASSERT_TRUE(WaitUntil([&] { return activated; }));
    // The current folder was already restored when this arrived, so the full path must have been
    // made by the second start. The argument that begins with dashes goes over unchanged.
    EXPECT_EQ(received, (QStringList{QDir(elsewhere.path()).absoluteFilePath(QStringLiteral("report.txt")), "--x"}));
    // The first one came forward and tried the file (it does not exist: the user is told).
    EXPECT_TRUE(first.MainFrame()->isVisible());
    EXPECT_TRUE(first.LastMessage().contains(QStringLiteral("report.txt"))) << first.LastMessage().toStdString();
    EXPECT_FALSE(first.LastMessage().contains(QStringLiteral("--x")));
}

TEST_F(ApplicationTest, FilesGivenAtTheFirstStartAreOpened) {
    CZELKApp app(paths, Quiet());
    // A file that is not there: the attempt shows in the message naming it.
    ASSERT_EQ(app.InitInstance({QStringLiteral("--x"), QStringLiteral("nowhere.rep")}), CZELKApp::EStart::Started);
    // The argument before the file name is passed over and does not stop the file from being
    // tried. A file that cannot be opened does not fail the start either.
    EXPECT_TRUE(app.LastMessage().contains(QStringLiteral("nowhere.rep"))) << app.LastMessage().toStdString();
    EXPECT_FALSE(app.LastMessage().contains(QStringLiteral("--x")));
}

TEST_F(ApplicationTest, ALeftoverSocketDoesNotStopTheNextStart) {
    {
        // Becomes the primary instance and is destroyed at the end of the block, which frees the
        // name for the next one.
        CSingleInstance crashed(paths.instanceName);
        ASSERT_TRUE(crashed.Start({}));
        // The socket file of a client that died stays behind.
        const QString path = crashed.ServerPath();
        ASSERT_FALSE(path.isEmpty());
    }
    QFile leftover(QDir::tempPath() + QLatin1Char('/') + paths.instanceName);
    // If ending the instance removed its socket file, a plain file of the same name takes its
    // place, so the next start meets a leftover in either case.
    if (!leftover.exists()) {
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.close();
    }
    CSingleInstance next(paths.instanceName);
    EXPECT_TRUE(next.Start({}, 500));
    // Starting is not enough: an instance that took the leftover for a running program would not
    // be the primary one.
    EXPECT_TRUE(next.IsPrimary());
}

TEST_F(ApplicationTest, ALanguageWithoutItsStringTableStartsInEnglishAndSaysSo) {
    // The configuration folder does not exist yet, and the profile is written there before the
    // application starts.
    QDir().mkpath(QFileInfo(paths.profilePath).absolutePath());
    {
        // The inner block ends the QSettings object, which writes the file before the application
        // reads it.
        QSettings ini(paths.profilePath, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Settings/locale"), QStringLiteral("rus"));
    }
    {
        CZELKApp app(paths, Quiet());
        // The program folder holds only the English table, so "rus" cannot be loaded, yet the
        // start succeeds.
        ASSERT_EQ(app.InitInstance({}), CZELKApp::EStart::Started) << app.LastMessage().toStdString();
        EXPECT_TRUE(app.LanguageNotice().contains(QLatin1String("\"rus\""))) << app.LanguageNotice().toStdString();
        EXPECT_TRUE(app.LanguageNotice().contains(QLatin1String("English")));
        ASSERT_NE(app.MainFrame(), nullptr);
        EXPECT_EQ(app.MainFrame()->StatusPane(0)->text(), app.LanguageNotice());
        // The English texts are the ones loaded.
        EXPECT_FALSE(CStringTable::Get(40149).startsWith(u'#'));
        // The exit saves the settings, and this save must not replace the chosen language with
        // English.
        app.ExitInstance();
    }
    // The user's choice stays recorded: installing the table later brings the language.
    EXPECT_EQ(Ini().value(QStringLiteral("Settings/locale")).toString(), QStringLiteral("rus"));
}

TEST_F(ApplicationTest, AStartWithoutTheEnglishStringTableEndsAndWritesNothing) {
    // Not even the fall-back is there; the user's settings stay as they are.
    ASSERT_TRUE(QFile::remove(paths.programFolder + QStringLiteral("loc/ZELK_eng.xml")));
    QDir().mkpath(QFileInfo(paths.profilePath).absolutePath());
    {
        // Both values belong to the user; the checks after the failed start look for them
        // unchanged.
        QSettings ini(paths.profilePath, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Settings/locale"), QStringLiteral("rus"));
        ini.setValue(QStringLiteral("Fonts/Font.0"), QStringLiteral("20\tbold\tnormal\tMine"));
    }
    {
        CZELKApp app(paths, Quiet());
        EXPECT_EQ(app.InitInstance({}), CZELKApp::EStart::NoStringTable);
        // The path in the middle depends on the temporary folder, so the beginning and the end are
        // checked apart.
        EXPECT_TRUE(app.LastMessage().startsWith(QLatin1String("Can't open \"")));
        EXPECT_TRUE(app.LastMessage().endsWith(QLatin1String("loc/ZELK_eng.xml\" resource file.")))
            << app.LastMessage().toStdString();
        // The exit runs after a failed start too, and it is here that default settings could
        // overwrite the user's.
        app.ExitInstance();
    }
    QSettings ini = Ini();
    EXPECT_EQ(ini.value(QStringLiteral("Fonts/Font.0")).toString(), QStringLiteral("20\tbold\tnormal\tMine"));
    ini.beginGroup(QStringLiteral("Fonts"));
    // Only the user's own font is there; a save of the defaults would have brought the number to
    // 18.
    EXPECT_EQ(ini.childKeys().size(), 1);
    ini.endGroup();
    EXPECT_FALSE(ini.contains(QStringLiteral("Colors/Color.0")));
    EXPECT_FALSE(QDir(paths.dataRoot).exists());
    // The string table is shared by the whole process, and the failed start may have left it
    // without texts. Loading it again keeps later tests independent of this one.
    ASSERT_TRUE(CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")));
}

TEST_F(ApplicationTest, SessionIsRecordedAndGamesReopenWithTheActiveOneLast) {
    // Declared outside the block because the application holds its address and must be gone first.
    CRecordingGames games;
    {
        CZELKApp app(paths, Quiet());
        app.SetGameWindows(&games);
        ASSERT_EQ(app.InitInstance({}), CZELKApp::EStart::Started);
        // Filled in after the start, so the application finds three open games when it records the
        // session.
        games.opened = {QStringLiteral("/g/A.gds"), QStringLiteral("/g/B.gds"), QStringLiteral("/g/C.gds")};
        EXPECT_TRUE(app.SaveAllModified());
        app.ExitInstance();
    }
    QSettings ini = Ini();
    EXPECT_EQ(ini.value(QStringLiteral("Current/Count")).toInt(), 3);
    // The keys count from 1, so Game.2 is the second path.
    EXPECT_EQ(ini.value(QStringLiteral("Current/Game.2")).toString(), QStringLiteral("/g/B.gds"));
    // No window is active: "Current" is not written and keeps what it held.
    EXPECT_FALSE(ini.contains(QStringLiteral("Current/Current")));
    // Names the first of the three as the active one, so that the order of opening has to change
    // for it.
    ini.setValue(QStringLiteral("Current/Current"), QStringLiteral("/g/A.gds"));
    // Written out at once, because this object stays open while the next application reads the
    // file.
    ini.sync();

    CRecordingGames next;
    CZELKApp app(paths, Quiet());
    app.SetGameWindows(&next);
    ASSERT_EQ(app.InitInstance({}), CZELKApp::EStart::Started);
    // Stored as A, B, C with A active: the others keep their order and A moves to the end, giving
    // B, C, A.
    EXPECT_EQ(next.opened, (QStringList{"/g/B.gds", "/g/C.gds", "/g/A.gds"}));
}

TEST_F(ApplicationTest, AccountsFileKeepsRecordsThisProgramDoesNotRead) {
    const QString games = paths.dataRoot + QStringLiteral("Games/");
    // Made by hand, since the accounts file has to be in place before the application first runs.
    QDir().mkpath(games);
    CAccountsStorage stored;
    stored.AddAccount(QStringLiteral("Zorg")).password = QStringLiteral("secret1");
    ASSERT_TRUE(SaveSecureFile(games + QStringLiteral("accounts.set"), [&](CArchive& ar) {
        stored.Serialize(ar);
        const char tail[] = "chat records";
        // sizeof counts the terminating zero, so 12 characters make 13 bytes, the length the check
        // below uses.
        ar.Write(tail, sizeof tail);
    }));
    // What follows the accounts, padding included, as a reader of the file sees it.
    auto readBack = [&](CAccountsStorage& accounts) {
        // Reads the accounts first, because what follows them starts where their data ends. The
        // lambda uses EXPECT, as the ASSERT macros cannot be used in a function that returns a
        // value.
        QByteArray tail;
        EXPECT_EQ(LoadSecureFile(games + QStringLiteral("accounts.set"),
                                 [&](CArchive& ar) {
                                     accounts.Serialize(ar);
                                     // 64 bytes leave room for the 13 written and for padding
                                     // after them; ReadSome returns how many it got.
                                     char b[64];
                                     tail = QByteArray(b, qsizetype(ar.ReadSome(b, sizeof b)));
                                 }),
                  SecureFileLoad::Loaded);
        return tail;
    };
    CAccountsStorage before;
    // Taken before any application has touched the file, as the state that each later save must
    // keep.
    const QByteArray tailBefore = readBack(before);
    // Only the beginning is compared, since padding may follow the 13 bytes.
    ASSERT_TRUE(tailBefore.startsWith(QByteArray("chat records", 13)));
    // The second run reads what the first one saved, so padding that grew with each save would
    // show in the tail.
    for (int run = 0; run < 2; ++run) {  // unchanged however often it is saved
        CZELKApp app(paths, Quiet());
        ASSERT_EQ(app.InitInstance({}), CZELKApp::EStart::Started);
        EXPECT_EQ(app.Accounts().accounts.count(QStringLiteral("Zorg")), 1u);
        app.ExitInstance();
    }
    CAccountsStorage reread;
    EXPECT_EQ(readBack(reread), tailBefore);
    EXPECT_EQ(reread.accounts.at(QStringLiteral("Zorg")).password, QStringLiteral("secret1"));
}

TEST_F(ApplicationTest, RecentArchiveListNewestFirst) {
    CZELKApp app(paths, Quiet());
    ASSERT_EQ(app.InitInstance({}), CZELKApp::EStart::Started);
    app.AddRecentArchive(QStringLiteral("/a/1.nga"));
    app.AddRecentArchive(QStringLiteral("/a/2.nga"));
    // Adding a known path moves it: the list goes from 2, 1 to 1, 2 and does not get a third
    // entry.
    app.AddRecentArchive(QStringLiteral("/a/1.nga"));
    EXPECT_EQ(app.RecentArchives(), (QStringList{"/a/1.nga", "/a/2.nga"}));
    app.RemoveRecentArchive(QStringLiteral("/a/1.nga"));
    EXPECT_EQ(app.RecentArchives(), QStringList{QStringLiteral("/a/2.nga")});
    // One entry is left, so the key of the second must be removed from the profile and not just
    // passed over when reading.
    EXPECT_FALSE(app.Profile()->Contains(QStringLiteral("Recent Archive List"), QStringLiteral("File2")));
}

TEST_F(ApplicationTest, FileOpenSendsEachFileItsWay) {
    CRecordingGames games;
    CZELKApp app(paths, Quiet());
    // The game windows and the zip intake are both set before the start, so they are in place
    // whenever a file arrives.
    app.SetGameWindows(&games);
    QStringList zips;
    // Notes the path and returns true to say that the archive was taken.
    app.SetZipIntake([&](const QString& p) {
        zips << p;
        return true;
    });
    ASSERT_EQ(app.InitInstance({}), CZELKApp::EStart::Started);
    // The file object closes when the lambda returns, so the bytes are on disk before OpenFiles
    // reads them.
    auto write = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("in/") + QLatin1String(name));
        QDir().mkpath(dir.filePath(QStringLiteral("in")));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    // A game document is known by its first bytes, whatever its name.
    const QString game = write("alpha.txt", QByteArray("\x07\x47\x44\x53rest", 8));
    // The extension is in capitals, so a comparison that minded case would miss it.
    const QString zip = write("reports.ZIP", QByteArray("PK\x03\x04", 4));
    const QString missing = dir.filePath(QStringLiteral("in/none.rep"));
    // One call with all three files shows that a failure does not keep the others from opening;
    // only the missing one comes back.
    const QStringList failed = app.OpenFiles({game, zip, missing});
    EXPECT_EQ(games.opened, QStringList{game});
    EXPECT_EQ(zips, QStringList{zip});
    EXPECT_EQ(failed, QStringList{missing});
    EXPECT_TRUE(app.LastMessage().contains(missing));
    // The start folder follows the files that opened.
    EXPECT_EQ(app.Settings().defDir, dir.filePath(QStringLiteral("in/")));
}

TEST(Dictionaries, ColourNames) {
    const auto colors =
        CDictionaries::ParseColors(QStringLiteral("Red 255 0 300\nShort 1 2 3\nBad 1 2\n  \nX 1 x 3\n"));
    // "Red" and "Short" stay, as each has a name and three numbers. "Bad" has only two numbers,
    // the blank line has nothing, and "X" has a letter where a number belongs.
    EXPECT_EQ(colors.size(), 2u);
    // 300 is 256 + 44, so 44 is left.
    EXPECT_EQ(colors.at(QStringLiteral("Red")), RGB(255, 0, 44));  // each number by its low byte
    EXPECT_EQ(colors.count(QStringLiteral("Bad")), 0u);
}

TEST(Dictionaries, NameLists) {
    std::array<std::map<QString, QStringList>, 3> tables;
    // The digit in a heading picks the table, counted from 1: "[2Pilots]" goes to tables[1]. There
    // is no fourth table, so the lines under "[4Nope]" are dropped.
    CDictionaries::ParseNames(QStringLiteral("[2Pilots]\nAnn\nBob\n[4Nope]\nLost\n[2Pilots]\nCid\n[1Ships]\n\n Ark \n"),
                              tables);
    // The second heading of the same name starts the list again, so Ann and Bob are gone.
    EXPECT_EQ(tables[1].at(QStringLiteral("Pilots")), QStringList{QStringLiteral("Cid")});
    // The blank line adds no name, and the blanks around "Ark" are cut off.
    EXPECT_EQ(tables[0].at(QStringLiteral("Ships")), QStringList{QStringLiteral("Ark")});
    EXPECT_EQ(tables[2].size(), 0u);
    for (const auto& t : tables)
        for (const auto& [name, list] : t) EXPECT_FALSE(list.contains(QStringLiteral("Lost")));
}

TEST(Dictionaries, LinksWithSeparators) {
    // Blank lines between two links make one separator however many there are; those at the start
    // and the end make none. "=x" has no text and "noise" has no equals sign, so neither gives a
    // link, and A, a separator and B are left.
    const auto links = CDictionaries::ParseLinks(QStringLiteral("\nA = http://a/\n\n\nB=http://b/\n=x\nnoise\n\n"));
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].text, QStringLiteral("A"));
    EXPECT_EQ(links[0].target, QStringLiteral("http://a/"));
    // A separator is an entry with an empty text, so a link without a text could not be told from
    // it.
    EXPECT_TRUE(links[1].text.isEmpty());
    EXPECT_EQ(links[2].text, QStringLiteral("B"));
}

}  // namespace
