// The first start: the dialog's two buttons and their choices, the step that
// asks once and records it, and the start-up that shows every column when the
// second choice was made.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableHeader.h"
#include "client/shell/app/FirstStart.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Profile.h"

namespace {

// The same id names the profile section written in SetUp and the header read back from the running
// application; they must agree for the test to look at the columns it prepared.
constexpr int kPlanetsTable = 40124;

struct FirstStartDialog : ::testing::Test, WithTestApp {
    void SetUp() override { ASSERT_TRUE(CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml"))); }
};

TEST_F(FirstStartDialog, EachButtonEndsItWithItsChoice) {
    for (int choice : {1, 2}) {
        CFirstStart dialog;
        EXPECT_EQ(dialog.Choice(), 0);
        // exec() blocks until the dialog ends, so the click is queued beforehand and runs once the
        // dialog's event loop does.
        QTimer::singleShot(0, &dialog, [&] { dialog.Button(choice)->click(); });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted) << choice;
        EXPECT_EQ(dialog.Choice(), choice);
    }
    CFirstStart closed;
    QTimer::singleShot(0, &closed, [&] { closed.reject(); });
    closed.exec();
    // Closing without a button leaves 0, the same value as before any answer, so 0 means that no
    // choice was made.
    EXPECT_EQ(closed.Choice(), 0);
}

TEST_F(FirstStartDialog, ItsTextsComeFromTheStringTable) {
    CFirstStart dialog;
    // The ids are looked up in the table first, because the comparisons below do not by themselves
    // prove that it holds them.
    for (int id : {int(CFirstStart::kDialogId), int(CFirstStart::kTextId), int(CFirstStart::kFirstButtonId),
                   int(CFirstStart::kSecondButtonId)})
        EXPECT_TRUE(CStringTable::Has(id)) << id;
    EXPECT_EQ(dialog.windowTitle(), LoadResString(CFirstStart::kDialogId));
    EXPECT_EQ(dialog.Button(1)->text(), LoadResString(CFirstStart::kFirstButtonId));
    EXPECT_EQ(dialog.Button(2)->text(), LoadResString(CFirstStart::kSecondButtonId));
    // Buttons are numbered from 1, like the choices they give, and a number beyond 2 gives null.
    EXPECT_EQ(dialog.Button(3), nullptr);
    dialog.show();
    const QImage picture(GrabToPng(dialog, QStringLiteral("first_start_dialog")));
    EXPECT_FALSE(picture.isNull());
}

TEST(FirstStartStep, AsksOnlyWhileFirstStartIsZeroAndRecordsItOnce) {
    struct S_CASE {
        const char* name;
        int stored;  // -1: absent
        bool withAsk;
        int answer;
        bool shown, second;
    };
    // Only a missing or zero FirstStart leads to the question. With 1 stored, the prepared answer
    // 2 is never fetched, so SecondChoice() stays false. Closing the dialog (answer 0) counts as
    // having been asked, and a start with nobody to ask is recorded too, so neither asks again
    // later.
    const S_CASE cases[] = {
        {"absent, first choice", -1, true, 1, true, false},    {"zero, second choice", 0, true, 2, true, true},
        {"absent, closed", -1, true, 0, true, false},          {"already started", 1, true, 2, false, false},
        {"absent, nobody to ask", -1, false, 0, false, false},
    };
    for (const S_CASE& c : cases) {
        QTemporaryDir dir;
        auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("ZELK.ini")));
        // For -1 nothing is written, which keeps an absent key apart from a stored zero.
        if (c.stored >= 0) profile->WriteInt(QStringLiteral("Settings"), QStringLiteral("FirstStart"), c.stored);
        int asked = 0;
        CFirstStartStep step;
        // The comma expression counts the call and then returns the answer; nullptr becomes an
        // empty std::function, the case with nobody to ask.
        step.Run(*profile, c.withAsk ? std::function<int()>([&] { return ++asked, c.answer; }) : nullptr);
        EXPECT_EQ(step.Shown(), c.shown) << c.name;
        EXPECT_EQ(step.SecondChoice(), c.second) << c.name;
        EXPECT_EQ(asked, c.shown ? 1 : 0) << c.name;
        // The default of 0 makes a missing record fail the test instead of passing as 1.
        EXPECT_EQ(profile->GetInt(QStringLiteral("Settings"), QStringLiteral("FirstStart"), 0), 1) << c.name;
    }
}

struct FirstStartApp : ::testing::Test, WithTestApp, CAppTestFolders {
    void SetUp() override {
        ASSERT_TRUE(Make(QStringLiteral("zelk-first-start")));
        // Columns a user's profile may already hold: the planets' name column hidden.
        QDir().mkpath(QFileInfo(paths.profilePath).absolutePath());
        auto profile = CProfile::FromFile(paths.profilePath);
        CTableHeader header;
        S_TABLECELLHEADER number;
        number.m_name = QStringLiteral("N");
        number.m_nameId = 40011;
        number.m_cellIndex = 0;
        // The second column starts as a copy of the first, so each field that must differ is set
        // again below.
        S_TABLECELLHEADER name = number;
        name.m_name = QStringLiteral("Name");
        name.m_nameId = 40012;
        name.m_cellIndex = 1;
        name.m_hidden = 1;
        header.m_columns = {number, name};
        header.Rebuild();
        // The columns are saved and synced before any application exists, because each start in
        // these tests finds its profile through the same paths.
        header.SerializeProfile(*profile, true, CTableHeader::ProfileSection(kPlanetsTable));
        profile->Sync();
    }
    // Whether the planets' name column is hidden after a start answered with the choice.
    bool NameHiddenAfter(CZELKApp::S_OPTIONS options, int* asked) {
        // The application lives only for this call, so its exit work is finished on return and a
        // second call starts from the profile the first one left.
        CZELKApp app(paths, options);
        // A start that does not succeed also answers false, and leaves asked untouched.
        if (app.InitInstance({}) != CZELKApp::EStart::Started) return false;
        CTableCatalog& tables = app.Settings().tableCatalog;
        // header is a reference into the locked map, so the lock is held while it is read and only
        // the copied bool leaves. Declared after app, the lock is released before app is
        // destroyed.
        CObjectLock lock(&tables.headers);
        const CTableHeader& header = tables.headers.Value()[kPlanetsTable];
        const bool hidden = header.GetColumnByName(QStringLiteral("Name")).m_hidden != 0;
        // The count adds up over several starts: one that shows the question and one that does not
        // give 1 + 0 = 1.
        if (asked) *asked += app.FirstStart().Shown() ? 1 : 0;
        return hidden;
    }
};

TEST_F(FirstStartApp, TheSecondChoiceShowsEveryColumnAndIsAskedOnce) {
    CZELKApp::S_OPTIONS options = Quiet();
    int asked = 0;
    options.firstStartChoice = [] { return 2; };
    EXPECT_FALSE(NameHiddenAfter(options, &asked));
    EXPECT_EQ(asked, 1);
    // QSettings reads the file afresh, so this sees what reached the disk and not a value held in
    // memory.
    EXPECT_EQ(QSettings(paths.profilePath, QSettings::IniFormat).value(QStringLiteral("Settings/FirstStart")).toInt(),
              1);
    // Saved so at exit; the next start does not ask again and keeps it.
    EXPECT_FALSE(NameHiddenAfter(options, &asked));
    EXPECT_EQ(asked, 1);
}

TEST_F(FirstStartApp, TheFirstChoiceKeepsTheColumnsAsTheyWere) {
    CZELKApp::S_OPTIONS options = Quiet();
    int asked = 0;
    options.firstStartChoice = [] { return 1; };
    // SetUp stored the name column as hidden, and choice 1 must not touch that.
    EXPECT_TRUE(NameHiddenAfter(options, &asked));
    EXPECT_EQ(asked, 1);
}

TEST_F(FirstStartApp, WithMessagesOnTheStartShowsTheDialogItself) {
    CZELKApp::S_OPTIONS options = Quiet();
    options.messages = true;
    // The dialog is modal: answer it with its second button once it is up.
    bool seen = false;
    // The dialog comes up at an unknown moment inside InitInstance, so a repeating timer looks for
    // it every 20 ms. The cast gives null while no modal widget, or a different one, is active,
    // and the next tick tries again.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<CFirstStart*>(QApplication::activeModalWidget())) {
            seen = true;
            GrabToPng(*dialog, QStringLiteral("first_start_at_start"));
            dialog->Button(2)->click();
        }
    });
    timer.start(20);
    int asked = 0;
    EXPECT_FALSE(NameHiddenAfter(options, &asked));
    // Without this check, a hidden column shown for some other reason could pass for an answer
    // given through the dialog.
    EXPECT_TRUE(seen);
    EXPECT_EQ(asked, 1);
}

}  // namespace
