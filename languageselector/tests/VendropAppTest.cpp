// The language selector's core: the language table, the choice in the main
// program's settings file read back with the main program's profile reader,
// where the files are found, and the run-or-raise start against the main
// program's own single-instance class.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include "VendropTestSupport.h"
#include "client/shell/app/ApplicationInstance.h"
#include "languageselector/VendropApp.h"
#include "platform/Profile.h"

namespace {

// The language as the main program reads it at start.
QString LanguageTheMainProgramReads(const QString& profilePath) {
    return CProfile::FromFile(profilePath)
        ->GetString(QStringLiteral("Settings"), QStringLiteral("locale"), QStringLiteral("eng"));
}

// A fresh name for each call keeps a test away from the sockets of other tests and of a main
// program the user has running.
QString UniqueInstanceName() { return QStringLiteral("vendrop-test-") + QUuid::createUuid().toString(QUuid::Id128); }

// Gives a test its own temporary folder and paths inside it. Tests that need a settings file write
// it themselves, after making its folder.
class VendropAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(temp.isValid());
    }
    // Every language's string table is installed unless codes names the installed ones.
    S_VENDROPPATHS Paths(const QStringList& codes = {QStringLiteral("eng"), QStringLiteral("rus"),
                                                     QStringLiteral("ukr")}) const {
        // Only the string tables are really created. The main program and the settings file are
        // just paths here, which is enough while the start is a fake.
        S_VENDROPPATHS p;
        p.mainProgram = temp.filePath(QStringLiteral("zelk"));
        p.profilePath = temp.filePath(QStringLiteral("config/Lumivex/ZELK.ini"));
        // New with each call, so a test must keep one Paths() result for a listener and the app to
        // meet on the same socket.
        p.instanceName = UniqueInstanceName();
        // The codes are part of the folder's name, so a second call with fewer codes does not find
        // the tables of an earlier one: eng and ukr give "loc-eng-ukr", an empty list gives
        // "loc-".
        p.tableFolder = temp.filePath(QStringLiteral("loc-") + codes.join(QLatin1Char('-')));
        QDir().mkpath(p.tableFolder);
        for (const QString& code : codes)
            WriteText(p.tableFolder + QStringLiteral("/ZELK_") + code + QStringLiteral(".xml"), "<root/>\n");
        return p;
    }
    // Removes the folder and its contents when the fixture is destroyed.
    QTemporaryDir temp;
};

// Index 3 is kNoLanguage. The near misses cover a different case, a shorter text and a trailing
// space, so a lenient comparison would fail here.
TEST(VendropLanguages, CodesAreExactAndCaseSensitive) {
    const struct {
        const char* code;
        int index;
    } cases[] = {{"eng", 0}, {"rus", 1}, {"ukr", 2},  {"RUS", 3}, {"Eng", 3},
                 {"", 3},    {"en", 3},  {"eng ", 3}, {"deu", 3}};
    for (const auto& c : cases) EXPECT_EQ(CVendropApp::IndexOf(QString::fromLatin1(c.code)), c.index) << c.code;
    // The round trip ties both directions together: 1 gives "rus", which gives 1 again.
    for (int i = 0; i < CVendropApp::kLanguageCount; ++i) EXPECT_EQ(CVendropApp::IndexOf(CVendropApp::CodeOf(i)), i);
    EXPECT_EQ(CVendropApp::CodeOf(-1), QString());
    EXPECT_EQ(CVendropApp::CodeOf(CVendropApp::kNoLanguage), QString());
    EXPECT_EQ(QString::fromUtf16(CVendropApp::Languages()[1].name), QStringLiteral("Русский"));
    EXPECT_EQ(QString::fromUtf16(CVendropApp::Languages()[2].name), QStringLiteral("Українська"));
}

// Separates the two fallbacks. A missing file or value reads as index 0 (English), while a stored
// text that is no code, even an empty one, reads as 3 and marks nothing. The overlong text of 21
// characters is expected to count as nothing usable and so gives 0, not 3.
TEST_F(VendropAppTest, ReadsTheStoredLanguage) {
    const struct {
        const char* name;
        QByteArray ini;  // empty: no file
        int index;
    } cases[] = {
        {"no settings file", {}, 0},
        {"no value", "[Settings]\nAppRoot=/opt/zelk/\n", 0},
        {"russian", "[Settings]\nlocale=rus\n", 1},
        {"ukrainian among others", "[Other]\nlocale=eng\n[Settings]\nAppRoot=/x/\nlocale=ukr\n", 2},
        {"capitals", "[Settings]\nlocale=RUS\n", 3},
        {"empty value", "[Settings]\nlocale=\n", 3},
        {"unknown code", "[Settings]\nlocale=deu\n", 3},
        {"too long to be a code", "[Settings]\nlocale=rusrusrusrusrusrusrus\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const S_VENDROPPATHS paths = Paths();
        // The rows share one profile path, so the file of the row before must go, or a row without
        // a file would read old text.
        QFile::remove(paths.profilePath);
        if (!c.ini.isEmpty()) {
            QDir().mkpath(QFileInfo(paths.profilePath).absolutePath());
            WriteText(paths.profilePath, c.ini);
        }
        EXPECT_EQ(CVendropApp(paths).ReadChoice(), c.index);
    }
}

TEST_F(VendropAppTest, ChoiceIsWhatTheMainProgramReadsAndKeepsOtherSettings) {
    const S_VENDROPPATHS paths = Paths();
    QDir().mkpath(QFileInfo(paths.profilePath).absolutePath());
    WriteText(paths.profilePath, "[Settings]\nAppRoot=/opt/zelk/\nlocale=eng\n[Fonts]\nCount=2\n");
    const CVendropApp app(paths);
    // The file starts with "eng", so each write changes the stored value. The last one is 1, which
    // is why the raw text is checked for "rus" below.
    for (int index : {1, 2, 0, 1}) {
        ASSERT_TRUE(app.WriteChoice(index));
        EXPECT_EQ(LanguageTheMainProgramReads(paths.profilePath), CVendropApp::CodeOf(index));
        EXPECT_EQ(app.ReadChoice(), index);
    }
    // The neighbouring key in the same section and the key of another section must survive four
    // writes of the locale.
    const auto profile = CProfile::FromFile(paths.profilePath);
    EXPECT_EQ(profile->GetString(QStringLiteral("Settings"), QStringLiteral("AppRoot")), QStringLiteral("/opt/zelk/"));
    EXPECT_EQ(profile->GetInt(QStringLiteral("Fonts"), QStringLiteral("Count")), 2);
    // Looks at the file's own text as well, so the spelling of section and key does not rest on
    // the profile reader alone.
    EXPECT_TRUE(ReadText(paths.profilePath).contains("[Settings]"));
    EXPECT_TRUE(ReadText(paths.profilePath).contains("locale=rus"));
}

TEST_F(VendropAppTest, WritesNothingForAnUnknownLanguageOrAnUnwritableFile) {
    S_VENDROPPATHS paths = Paths();
    // One index below the table, the first one past it and one well past it.
    for (int index : {-1, CVendropApp::kNoLanguage, 7}) EXPECT_FALSE(CVendropApp(paths).WriteChoice(index));
    // A refused index must not even create the settings file.
    EXPECT_FALSE(QFileInfo::exists(paths.profilePath));
    // A settings folder that cannot be made (a file stands in its place).
    WriteText(temp.filePath(QStringLiteral("blocked")), "not a folder");
    // A plain file in the folder's place stops root too, which withdrawn permissions would not.
    paths.profilePath = temp.filePath(QStringLiteral("blocked/ZELK.ini"));
    EXPECT_FALSE(CVendropApp(paths).WriteChoice(1));
}

TEST_F(VendropAppTest, FindsTheMainProgramAndItsSettingsFile) {
    const QString config = temp.filePath(QStringLiteral("xdg-config"));
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Points the user's settings folder into the temporary one, so the expected paths do not
    // depend on who runs the test. The variable holds for the whole process and is put back at the
    // end.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const QString program = temp.filePath(QStringLiteral("install/bin"));
    const QString selector = temp.filePath(QStringLiteral("install/selector"));
    QDir().mkpath(program);
    QDir().mkpath(selector);
    WriteText(program + QStringLiteral("/zelk"), "#!/bin/sh\n");

    // Installed side by side, no settings file beside the program: the user's settings.
    S_VENDROPPATHS p = S_VENDROPPATHS::ForSelector(program);
    // The expected path is made canonical too, since the temporary folder may itself be reached
    // through a link.
    EXPECT_EQ(p.mainProgram, QFileInfo(program + QStringLiteral("/zelk")).canonicalFilePath());
    EXPECT_EQ(p.profilePath, config + QStringLiteral("/Lumivex/ZELK.ini"));
    EXPECT_EQ(p.instanceName, CSingleInstance::DefaultName());
    EXPECT_EQ(p.tableFolder, QFileInfo(program + QStringLiteral("/zelk")).canonicalPath() + QStringLiteral("/loc"));

    // Portable use: the settings file beside the program.
    WriteText(program + QStringLiteral("/ZELK.ini"), "[Settings]\n");
    // The same folder is asked again, so the new settings file alone accounts for the changed
    // profile path.
    p = S_VENDROPPATHS::ForSelector(program);
    EXPECT_EQ(p.profilePath, QDir(program).canonicalPath() + QStringLiteral("/ZELK.ini"));

    // A link to the program (as in the build tree): the real program's folder decides.
    ASSERT_TRUE(QFile::link(program + QStringLiteral("/zelk"), selector + QStringLiteral("/zelk")));
    p = S_VENDROPPATHS::ForSelector(selector);
    EXPECT_EQ(p.mainProgram, QFileInfo(program + QStringLiteral("/zelk")).canonicalFilePath());
    // The selector's folder holds no ZELK.ini, so this path can only come from following the link.
    EXPECT_EQ(p.profilePath, QDir(program).canonicalPath() + QStringLiteral("/ZELK.ini"));

    // Nothing beside the selector: the path where it would be, whatever the current folder.
    const QString cwd = QDir::currentPath();
    // This folder holds both zelk and ZELK.ini. A lookup that slipped into a relative path would
    // find them here and miss the paths expected below.
    QDir::setCurrent(program);
    p = S_VENDROPPATHS::ForSelector(temp.filePath(QStringLiteral("empty")));
    QDir::setCurrent(cwd);
    EXPECT_EQ(p.mainProgram, temp.filePath(QStringLiteral("empty/zelk")));
    EXPECT_EQ(p.profilePath, config + QStringLiteral("/Lumivex/ZELK.ini"));

    // qgetenv() gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so the null test restores the right one of the two.
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

// The run-or-raise decision, with the user's answer and the start as fakes.
struct Recorder {
    // Left empty, it stands for a cancelled dialog.
    std::optional<int> answer;
    bool startResult = true;
    // Neither an index nor kNoLanguage, so a dialog that was not asked cannot pass for one asked
    // with a real mark.
    int asked = -100;
    int askedCount = 0;
    std::vector<int> offered;
    QStringList started;
    QStringList messages;
    // The hooks capture this object by pointer, so it must stay in place and outlive the
    // InitInstance() call that uses them.
    CVendropApp::S_HOOKS Hooks() {
        CVendropApp::S_HOOKS h;
        h.choose = [this](int marked, const std::vector<int>& shown) {
            asked = marked;
            offered = shown;
            ++askedCount;
            return answer;
        };
        h.start = [this](const QString& program) {
            started << program;
            return startResult;
        };
        h.message = [this](const QString& text) { messages << text; };
        return h;
    }
};

TEST_F(VendropAppTest, RunningMainProgramIsOnlyBroughtToTheFront) {
    const S_VENDROPPATHS paths = Paths();
    CSingleInstance running(paths.instanceName);
    ASSERT_TRUE(running.Start({}));
    QSignalSpy activated(&running, &CSingleInstance::activated);
    Recorder r;
    // A usable answer is set on purpose: if the user were asked after all, the choice would be
    // recorded and the program started, and the checks below would show it.
    r.answer = 1;
    CVendropApp app(paths);
    EXPECT_EQ(app.InitInstance(r.Hooks()), 0);
    EXPECT_EQ(r.askedCount, 0);
    EXPECT_TRUE(r.started.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(paths.profilePath));
    // The signal may already have come during InitInstance(). Waiting alone would miss it and run
    // into the time limit.
    ASSERT_TRUE(activated.count() > 0 || activated.wait(5000));
    // Raising hands the running program an empty argument list.
    EXPECT_EQ(activated.first().first().toStringList(), QStringList());
}

TEST_F(VendropAppTest, ChosenLanguageIsRecordedAndTheMainProgramStarted) {
    const S_VENDROPPATHS paths = Paths();
    QDir().mkpath(QFileInfo(paths.profilePath).absolutePath());
    WriteText(paths.profilePath, "[Settings]\nlocale=ukr\n");
    Recorder r;
    // Differs from the stored "ukr" (index 2), so the index shown as marked and the one recorded
    // cannot be mixed up.
    r.answer = 1;
    CVendropApp app(paths);
    EXPECT_EQ(app.InitInstance(r.Hooks()), 0);
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(r.asked, 2);  // the stored language is shown marked
    EXPECT_EQ(LanguageTheMainProgramReads(paths.profilePath), QStringLiteral("rus"));
    EXPECT_EQ(r.started, QStringList{paths.mainProgram});
    EXPECT_TRUE(r.messages.isEmpty());
    // Vendrop left nothing listening: the main program starting now is the first instance.
    CSingleInstance later(paths.instanceName);
    EXPECT_TRUE(later.Start({}, 500));
}

// Follows the installed tables through offer, mark and record. In the row "stored one missing" the
// tables eng and ukr give the offer {0, 2}; the stored rus is index 1 and not among them, so the
// mark is 3, and the answer 2 records ukr.
TEST_F(VendropAppTest, OnlyInstalledLanguagesAreOfferedAndRecorded) {
    const struct {
        const char* name;
        QStringList installed;
        QByteArray stored;
        std::vector<int> offered;
        int marked;
        int answer;
        QString recorded;  // what the main program reads afterwards
    } cases[] = {
        {"all installed", {"eng", "rus", "ukr"}, "rus", {0, 1, 2}, 1, 2, "ukr"},
        {"only English", {"eng"}, "eng", {0}, 0, 0, "eng"},
        // The stored language went away: it is neither offered nor marked.
        {"stored one missing", {"eng", "ukr"}, "rus", {0, 2}, CVendropApp::kNoLanguage, 2, "ukr"},
        // A choice of a language that is not installed is not recorded.
        {"answer not offered", {"eng"}, "eng", {0}, 0, 1, "eng"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        S_VENDROPPATHS paths = Paths(c.installed);
        // A profile of its own per case: the settings reader of this process
        // keeps what it read of a path, and two quick writes of the same size
        // can look unchanged to it.
        paths.profilePath = temp.filePath(QStringLiteral("config-%1/Lumivex/ZELK.ini").arg(index++));
        QDir().mkpath(QFileInfo(paths.profilePath).absolutePath());
        WriteText(paths.profilePath, "[Settings]\nlocale=" + c.stored + "\n");
        CVendropApp app(paths);
        EXPECT_EQ(app.Offered(), c.offered);
        Recorder r;
        r.answer = c.answer;
        // The row with an answer outside the offer expects 0 as well: such an answer is not
        // recorded, but the main program still starts with the language it had.
        EXPECT_EQ(app.InitInstance(r.Hooks()), 0);
        EXPECT_EQ(r.offered, c.offered);
        EXPECT_EQ(r.asked, c.marked);
        EXPECT_EQ(LanguageTheMainProgramReads(paths.profilePath), c.recorded);
        EXPECT_EQ(r.started, QStringList{paths.mainProgram});
    }
}

TEST_F(VendropAppTest, NoInstalledLanguageIsReportedAndNothingStarts) {
    // The braces pass an empty list in place of the default one, so the table folder exists but
    // holds no table.
    const S_VENDROPPATHS paths = Paths({});
    Recorder r;
    // An answer stands ready, so the empty start list below shows that the start ended before the
    // question and not through a cancel.
    r.answer = 0;
    CVendropApp app(paths);
    EXPECT_EQ(app.InitInstance(r.Hooks()), CVendropApp::kStartFailed);
    EXPECT_EQ(r.askedCount, 0);
    EXPECT_TRUE(r.started.isEmpty());
    ASSERT_EQ(r.messages.size(), 1);
    // The message must name the folder, so the user learns where tables were looked for.
    EXPECT_TRUE(r.messages.first().contains(paths.tableFolder)) << r.messages.first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(paths.profilePath));
}

TEST_F(VendropAppTest, CancelWritesNothingAndStartsNothing) {
    const S_VENDROPPATHS paths = Paths();
    QDir().mkpath(QFileInfo(paths.profilePath).absolutePath());
    const QByteArray before = "[Settings]\nlocale=ukr\n";
    WriteText(paths.profilePath, before);
    // The answer stays empty, which the choose hook returns as a cancel.
    Recorder r;
    CVendropApp app(paths);
    EXPECT_EQ(app.InitInstance(r.Hooks()), CVendropApp::kCancelled);
    // The literal pins the value of kCancelled, since it becomes the exit code of the process.
    EXPECT_EQ(app.ExitCode(), -1);
    EXPECT_EQ(r.askedCount, 1);
    EXPECT_TRUE(r.started.isEmpty());
    // Compares the bytes, so a rewrite that kept the values but changed the layout would fail too.
    EXPECT_EQ(ReadText(paths.profilePath), before);
}

TEST_F(VendropAppTest, MainProgramThatCannotStartIsReported) {
    const S_VENDROPPATHS paths = Paths();
    Recorder r;
    r.answer = 0;
    // The fake refuses the start, whatever stands at the program's path.
    r.startResult = false;
    CVendropApp app(paths);
    EXPECT_EQ(app.InitInstance(r.Hooks()), CVendropApp::kStartFailed);
    ASSERT_EQ(r.messages.size(), 1);
    // The message must name the program that did not start.
    EXPECT_TRUE(r.messages.first().contains(paths.mainProgram)) << r.messages.first().toStdString();
    EXPECT_EQ(LanguageTheMainProgramReads(paths.profilePath), QStringLiteral("eng"));
}

TEST_F(VendropAppTest, StartDetachedRunsOnlyAnExecutableFile) {
    const QString marker = temp.filePath(QStringLiteral("started"));
    // The space in the name makes the test fail if the path were ever split like a command line.
    const QString program = temp.filePath(QStringLiteral("main program"));
    // The script writes the number of its arguments into the marker, so "0" proves both that it
    // ran and that it got none.
    WriteText(program, "#!/bin/sh\necho \"$#\" > '" + QFile::encodeName(marker) + "'\n");
    EXPECT_FALSE(CVendropApp::StartDetached(program));  // not executable yet
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(CVendropApp::StartDetached(temp.filePath(QStringLiteral("missing"))));
    // A folder usually carries the execute permission too, so that permission alone must not be
    // enough.
    EXPECT_FALSE(CVendropApp::StartDetached(temp.path()));
    ASSERT_TRUE(CVendropApp::StartDetached(program));
    // The program runs detached, so its marker is polled for. Comparing the content also covers
    // the moment when the shell has created the file but not yet written to it.
    ASSERT_TRUE(WaitUntil([&] { return ReadText(marker) == "0\n"; }));
}

// The program itself, in a private socket folder: with the main program
// running it shows no dialog, brings that program forward and ends with 0.
TEST_F(VendropAppTest, ProgramOnlyRaisesARunningMainProgram) {
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Both processes must see the same TMPDIR to meet at the default socket. This call serves the
    // instance below, the child gets its own copy through env.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    {
        // Lives in an inner block, so it is gone before TMPDIR is put back.
        CSingleInstance running;
        ASSERT_TRUE(running.Start({}));
        // Stops here if the socket is not in the private folder, as the child could then reach a
        // main program the user is running.
        ASSERT_TRUE(running.ServerPath().startsWith(temp.path()));
        QSignalSpy activated(&running, &CSingleInstance::activated);
        QProcess vendrop;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        // Lets the child create its QApplication without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Any settings the child wrote would land here, where the last check of the block looks
        // for them.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.filePath(QStringLiteral("config")));
        vendrop.setProcessEnvironment(env);
        vendrop.start(QStringLiteral(ZELK_VENDROP), {});
        ASSERT_TRUE(vendrop.waitForStarted(5000));
        // A dialog would wait for a user who never comes, so the limit of 20 seconds turns that
        // case into a failure instead of a hang.
        const bool ended = WaitUntil([&] { return vendrop.state() == QProcess::NotRunning; }, 20000);
        if (!ended) {
            // Ended before the ASSERT below, which leaves the test at once.
            vendrop.kill();
            vendrop.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "vendrop showed its dialog instead of raising the running program";
        EXPECT_EQ(vendrop.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(vendrop.exitCode(), 0);
        EXPECT_TRUE(activated.count() > 0 || activated.wait(5000));
        EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("config/Lumivex/ZELK.ini"))));
    }
    if (oldTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
}

}  // namespace
