// The folder choices: which folders hold a server game, the relative-path
// rule of the relative browser, and the dialog that keeps its accept button
// off for a folder the browser does not allow.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "client/shell/base/FolderBrowsers.h"
#include "client/widgets/tests/TestApp.h"

namespace {

// Returns void because ASSERT_TRUE leaves the function with a plain return. The data folder must
// exist before the file is opened, since QFile creates no folders; the file is closed when f goes
// out of scope.
void MakeGame(const QString& folder) {
    QDir().mkpath(folder + QStringLiteral("/data"));
    QFile f(folder + QStringLiteral("/data/game.dtb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("game");
}

TEST(FolderBrowsers, OnlyAFolderWithAReadableGameDatabaseIsAServerGame) {
    QTemporaryDir dir;
    const QString root = dir.path();
    MakeGame(root + QStringLiteral("/alpha"));
    QDir().mkpath(root + QStringLiteral("/empty/data"));
    QDir().mkpath(root + QStringLiteral("/dirdb/data/game.dtb"));  // a folder named like the file
    MakeGame(root + QStringLiteral("/locked"));
    QFile::setPermissions(root + QStringLiteral("/locked/data/game.dtb"), QFileDevice::WriteOwner);
    // Root may read a file whatever its permission bits say, so the test tries it and uses the
    // outcome as the expected answer for the locked folder.
    const bool runsAsRoot = QFile(root + QStringLiteral("/locked/data/game.dtb")).open(QIODevice::ReadOnly);
    // A trailing slash or a "data/.." detour still names the game's own folder. The root holds
    // games in its subfolders but has no data/game.dtb itself, so it is refused.
    const std::pair<QString, bool> cases[] = {
        {root + QStringLiteral("/alpha"), true},
        {root + QStringLiteral("/alpha/"), true},
        {root + QStringLiteral("/alpha/data/.."), true},
        {root + QStringLiteral("/empty"), false},
        {root + QStringLiteral("/dirdb"), false},
        {root + QStringLiteral("/missing"), false},
        {root, false},
        {QString(), false},
        {root + QStringLiteral("/locked"), runsAsRoot},  // unreadable: refused (root reads it anyway)
    };
    for (const auto& [folder, game] : cases) EXPECT_EQ(IsServerGameFolder(folder), game) << folder.toStdString();
}

TEST(FolderBrowsers, TheRelativeBrowserStartsBelowItsRootAndAnswersRelativeToIt) {
    // With no relative path yet, browsing starts at the root itself; a slash at the root's end
    // must not be doubled when the two are joined.
    EXPECT_EQ(RelativeBrowseStart(QStringLiteral("/srv/mail"), QString()), QStringLiteral("/srv/mail"));
    EXPECT_EQ(RelativeBrowseStart(QStringLiteral("/srv/mail"), QStringLiteral("in/new")),
              QStringLiteral("/srv/mail/in/new"));
    EXPECT_EQ(RelativeBrowseStart(QStringLiteral("/srv/mail/"), QStringLiteral("in")), QStringLiteral("/srv/mail/in"));

    struct Case {
        const char* root;
        const char* chosen;
        bool below;
        const char* relative;
    };
    // Being below the root is decided by whole folder names after ".." is resolved: /srv/mailbox
    // begins with the letters of /srv/mail but is no child, and /srv/mail/../other is really
    // /srv/other. An empty root or an empty choice is refused.
    const Case cases[] = {
        {"/srv/mail", "/srv/mail/in", true, "in"},
        {"/srv/mail", "/srv/mail/in/new", true, "in/new"},
        {"/srv/mail/", "/srv/mail/in", true, "in"},
        {"/srv/mail", "/srv/mail", true, ""},  // the root itself: an empty relative path
        {"/srv/mail", "/srv/mail/", true, ""},
        {"/srv/mail", "/srv/mailbox", false, "kept"},  // a sibling sharing the root's letters
        {"/srv/mail", "/srv", false, "kept"},
        {"/srv/mail", "/srv/mail/../other", false, "kept"},
        {"/srv/mail", "", false, "kept"},
        {"", "/srv/mail", false, "kept"},
    };
    for (const Case& c : cases) {
        // The marker shows whether the output was written: a refused folder must leave "kept" in
        // place, while the root itself must replace it with an empty path.
        QString relative = QStringLiteral("kept");
        EXPECT_EQ(RelativeToRoot(QString::fromUtf8(c.root), QString::fromUtf8(c.chosen), relative), c.below)
            << c.root << " " << c.chosen;
        EXPECT_EQ(relative, QString::fromUtf8(c.relative)) << c.root << " " << c.chosen;
    }
}

struct FolderDialogs : ::testing::Test, WithTestApp {};

TEST_F(FolderDialogs, TheGamesBrowserAcceptsOnlyAGameFolder) {
    QTemporaryDir dir;
    const QString root = dir.path();
    MakeGame(root + QStringLiteral("/alpha"));
    QDir().mkpath(root + QStringLiteral("/notes"));
    CGamesBrowser browser(nullptr, root, QStringLiteral("Choose the games folder"));
    auto dialog = browser.MakeDialog();
    dialog->resize(640, 400);
    dialog->show();
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(root).absolutePath());

    dialog->setDirectory(root + QStringLiteral("/notes"));
    // The dialog may take in a new folder only after events have run, so the test waits for
    // CanAccept() to change before it calls accept().
    ASSERT_TRUE(WaitUntil([&] { return !dialog->CanAccept(); }));
    dialog->accept();  // refused: the dialog stays open
    EXPECT_TRUE(dialog->isVisible());
    // 0 is also the value of QDialog::Rejected, so the result alone would not prove that the
    // dialog is still open; the visibility check above does.
    EXPECT_EQ(dialog->result(), 0);

    dialog->setDirectory(root + QStringLiteral("/alpha"));
    ASSERT_TRUE(WaitUntil([&] { return dialog->CanAccept(); }));
    GrabToPng(*dialog, QStringLiteral("games-browser"));
    EXPECT_EQ(dialog->Candidate(), QDir(root + QStringLiteral("/alpha")).absolutePath());
    dialog->accept();
    EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
}

TEST_F(FolderDialogs, BrowsingGivesThePathTheNameOrTheRelativePathOfTheChoiceAndNothingWhenCancelled) {
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir().mkpath(root + QStringLiteral("/in/new"));
    // Answers the next folder dialog shown: accepts it in the given folder, or cancels it.
    const auto answer = [](QString folder) {
        // The browse calls block until the dialog ends, so answer() has to be called before them.
        // The timer fires after answer() has returned, which is why folder is captured by value.
        QTimer::singleShot(50, [folder] {
            // Top-level widgets can include hidden ones, so only a visible folder dialog is
            // answered.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<CFolderDialog*>(w); d && d->isVisible()) {
                    if (folder.isEmpty()) {
                        d->reject();
                    } else {
                        d->setDirectory(folder);
                        d->accept();
                    }
                }
        });
    };
    CDirBrowser plain(nullptr, root, QStringLiteral("Folder"));
    answer(root + QStringLiteral("/in"));
    EXPECT_EQ(plain.BrowseForPath(), QDir(root + QStringLiteral("/in")).absolutePath());
    answer(root + QStringLiteral("/in/new"));
    // BrowseForName gives just the last part of the chosen path, "new" out of in/new.
    EXPECT_EQ(plain.BrowseForName(), QStringLiteral("new"));
    answer(QString());
    // A cancelled browse gives an empty string, not the folder it started in.
    EXPECT_EQ(plain.BrowseForPath(), QString());

    CRelativeDirBrowser relative(nullptr, root, QStringLiteral("Folder"));
    QString path = QStringLiteral("in");
    answer(root + QStringLiteral("/in/new"));
    // path goes both ways: "in" sets where the browser opens, and the accepted folder replaces it
    // with "in/new".
    EXPECT_TRUE(relative.BrowseRelative(path));
    EXPECT_EQ(path, QStringLiteral("in/new"));
    answer(QString());
    EXPECT_FALSE(relative.BrowseRelative(path));
    // Cancelling returns false and keeps the earlier value, so a caller's setting survives.
    EXPECT_EQ(path, QStringLiteral("in/new"));
    path.clear();
    answer(root);
    // Choosing the root succeeds with an empty path, so success is told by the return value and
    // not by whether path holds text.
    EXPECT_TRUE(relative.BrowseRelative(path));  // the root itself
    EXPECT_EQ(path, QString());
}

}  // namespace
