// The options dialog as the user meets it (offscreen): it opens on every
// page, Apply lights up after a change, OK writes the record back and Cancel
// does not; the main frame's Options command opens it; a start with a profile
// without hot keys installs the default set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFocusEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "client/foundation/StringTable.h"
#include "client/shell/app/Application.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/options/HotKeysTables.h"
#include "client/shell/options/OptionsDialog.h"
#include "client/shell/options/OptionsPages.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Archive.h"
#include "platform/Profile.h"

namespace {
// The table is loaded on the first call and the result kept, so that a failed load fails the SetUp
// of each test and not only the first.
void LoadStrings() {
    static const bool loaded = CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml"));
    ASSERT_TRUE(loaded);
}

// Builds a complete record, with every default font, colour and hot key, and a single game stored
// under its lower-case name. Three race names are known but only Zorg has an entry in Races, which
// is what the password page lists.
S_CONFIGURATION RecordWithOneGame() {
    S_CONFIGURATION c;
    for (const S_FONTDEFAULT& f : g_FontDefaults)
        c.Fonts[QString::fromStdU16String(f.displayName)] = DefaultFont(f.index);
    for (const S_COLORDEFAULT& d : g_ColorDefaults) c.Colors[d.item.id] = d.item;
    LoadDefaultHotkeys(c.Hotkeys);
    S_GAMECONFIGURATION& game = c.Games[u"galaxy"];
    S_OPTRACEENTRY zorg;
    zorg.info.race = u"Zorg";
    zorg.info.password = u"zorg-secret";
    zorg.NameLocked = true;
    game.Races.push_back(zorg);
    game.RaceNames = {u"Zorg", u"Ilk", u"Old_RIP"};
    game.RaceColors[u"Ilk"] = S_RACECOLORS{{0x0000FF, 0x00FF00, 0, 0, 0, 0}};
    game.Options = 0x2;
    return c;
}

class OptionsDialogTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override { LoadStrings(); }
    // Returns a callback that stores a copy of each record handed over, so the size of applied
    // tells how often the dialog applied. It refers to the fixture, which outlives the dialogs
    // made in the tests.
    COptions::ApplyFn Recorder() {
        return [this](S_CONFIGURATION& record) { applied.push_back(record); };
    }
    std::vector<S_CONFIGURATION> applied;
};
}  // namespace

TEST_F(OptionsDialogTest, OpensOnEveryPageAndEachPageCanBeSeen) {
    COptions dialog(RecordWithOneGame(), Recorder());
    dialog.show();
    // A game adds pages of its own, so this count holds for a record with one game.
    ASSERT_EQ(dialog.Tiles().size(), 17u);
    EXPECT_EQ(dialog.CurrentTile(), 0) << "an empty remembered page selects General";
    for (int tile = 0; tile < int(dialog.Tiles().size()); ++tile) {
        SCOPED_TRACE(dialog.Tiles()[size_t(tile)].path.toStdString());
        dialog.SelectTile(tile);
        ASSERT_NE(dialog.Page(tile), nullptr);
        EXPECT_TRUE(dialog.Page(tile)->isVisible());
        EXPECT_EQ(dialog.Page(tile)->TemplateId(), dialog.Tiles()[size_t(tile)].templateId);
        // Pages of a game have its configuration at hand and the program's own pages have none;
        // the tile's game name decides which it must be.
        EXPECT_EQ(dialog.Page(tile)->GameConfiguration() != nullptr, !dialog.Tiles()[size_t(tile)].game.empty());
        // Tile 0 is already selected when the dialog opens, so selecting it need not write a path.
        if (tile > 0) {
            EXPECT_EQ(dialog.Config().CurrentTile, dialog.Tiles()[size_t(tile)].path);
        }
        QString name = dialog.Tiles()[size_t(tile)].path;
        name.replace(QLatin1Char('\\'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
        GrabToPng(dialog, QStringLiteral("options_") + name);
    }
    EXPECT_FALSE(dialog.ApplyEnabled()) << "looking at pages changes nothing";
    EXPECT_TRUE(applied.empty());
}

TEST_F(OptionsDialogTest, TheRememberedPageIsSelectedAndAClosedGamesPageSelectsNothing) {
    S_CONFIGURATION c = RecordWithOneGame();
    c.CurrentTile = QStringLiteral("Games\\galaxy\\Scheduler");
    COptions dialog(c, Recorder());
    EXPECT_EQ(dialog.Tiles()[size_t(dialog.CurrentTile())].path, c.CurrentTile);
    c.CurrentTile = QStringLiteral("Games\\gone\\Scheduler");
    COptions other(c, Recorder());
    // No game named gone is in the record, so its path matches no tile: the index is -1, and code
    // that uses CurrentTile() as an index has to check it first.
    EXPECT_EQ(other.CurrentTile(), -1);
    EXPECT_EQ(other.Config().CurrentTile, c.CurrentTile) << "kept until the user picks a page";
}

TEST_F(OptionsDialogTest, AChangeEnablesApplyAndApplyHandsOverTheRecord) {
    COptions dialog(RecordWithOneGame(), Recorder());
    dialog.show();
    // FindOptionsTile turns a page's path into its index, so the tests do not depend on the order
    // of the pages.
    const int confirmations = FindOptionsTile(dialog.Tiles(), QStringLiteral("Confirmations"));
    dialog.SelectTile(confirmations);
    auto* box = dialog.Page(confirmations)->findChild<QCheckBox*>(QStringLiteral("control1375"));
    ASSERT_NE(box, nullptr);
    box->click();
    ASSERT_TRUE(WaitUntil([&] { return dialog.ApplyEnabled(); }));
    dialog.findChild<QPushButton*>(QStringLiteral("control3"))->click();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].Confirmations, 0x02) << "bit 1 is stored though nothing reads it";
    EXPECT_FALSE(dialog.ApplyEnabled());
}

TEST_F(OptionsDialogTest, OkAppliesAndCancelDoesNot) {
    {
        // applied is shared by both blocks. It is still empty after Cancel, so the single entry in
        // the second block is the one from OK.
        COptions dialog(RecordWithOneGame(), Recorder());
        dialog.show();
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(applied.empty());
    }
    {
        COptions dialog(RecordWithOneGame(), Recorder());
        dialog.show();
        // The record is changed directly, past the pages, and Apply is not pressed; OK hands it
        // over by itself.
        dialog.Config().RadiusNum = 6;
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(applied[0].RadiusNum, 6);
    }
}

TEST_F(OptionsDialogTest, GamePagesShowTheGamesOwnSwitches) {
    COptions dialog(RecordWithOneGame(), Recorder());
    dialog.show();
    const int game = FindOptionsTile(dialog.Tiles(), QStringLiteral("Games\\galaxy"));
    auto* fleet = dialog.Page(game)->findChild<QCheckBox*>(QStringLiteral("control1001"));
    auto* optionsList = dialog.Page(game)->findChild<QCheckBox*>(QStringLiteral("control1319"));
    auto* box1322 = dialog.Page(game)->findChild<QCheckBox*>(QStringLiteral("control1322"));
    ASSERT_TRUE(fleet && optionsList && box1322);
    EXPECT_TRUE(optionsList->isChecked());
    EXPECT_TRUE(fleet->isEnabled());
    EXPECT_FALSE(box1322->isEnabled());
    optionsList->click();
    EXPECT_FALSE(fleet->isEnabled());
    EXPECT_TRUE(box1322->isEnabled());

    const int background = FindOptionsTile(dialog.Tiles(), QStringLiteral("Games\\galaxy\\Background"));
    dialog.SelectTile(background);
    auto* useDefault = dialog.Page(background)->findChild<QCheckBox*>(QStringLiteral("control1393"));
    ASSERT_NE(useDefault, nullptr);
    EXPECT_TRUE(useDefault->isVisible());
    EXPECT_TRUE(useDefault->isChecked());
    for (const char* control : {"control1001", "control1418", "control1577", "control1579"})
        EXPECT_FALSE(dialog.Page(background)->findChild<QWidget*>(QString::fromLatin1(control))->isEnabled())
            << control;
    const int appBackground = FindOptionsTile(dialog.Tiles(), QStringLiteral("Background"));
    // This page is not the one in front, so isVisible would be false whatever the control does.
    // isVisibleTo asks whether it would show if the page did.
    EXPECT_FALSE(dialog.Page(appBackground)
                     ->findChild<QCheckBox*>(QStringLiteral("control1393"))
                     ->isVisibleTo(dialog.Page(appBackground)));

    const int passwords = FindOptionsTile(dialog.Tiles(), QStringLiteral("Games\\galaxy\\Passwords"));
    auto* list = dialog.Page(passwords)->findChild<QTableWidget*>(QStringLiteral("control1244"));
    ASSERT_NE(list, nullptr);
    // One row for Zorg alone: Ilk and Old_RIP are race names without an entry in Races.
    ASSERT_EQ(list->rowCount(), 1);
    // The true password is kept in the cell's data under UserRole + 1 while its text is a mask, so
    // whoever reads the password must take it from the data.
    EXPECT_EQ(list->item(0, 1)->data(Qt::UserRole + 1).toString(), QStringLiteral("zorg-secret"))
        << "the owner edits the game's passwords";
    EXPECT_FALSE(list->item(0, 1)->text().contains(QStringLiteral("zorg"))) << "a password is masked on the screen";

    // No panel factory is installed in this fixture, so the page shows its notice instead of a
    // panel.
    const int transport = FindOptionsTile(dialog.Tiles(), QStringLiteral("Transport"));
    EXPECT_NE(dialog.Page(transport)->findChild<QLabel*>(QStringLiteral("transportNotAvailable")), nullptr);
}

TEST_F(OptionsDialogTest, HotkeysPageListsTheKeysAndAPresetRefillsThem) {
    S_CONFIGURATION c = RecordWithOneGame();
    c.Hotkeys.clear();
    COptions dialog(c, Recorder());
    dialog.show();
    const int tile = FindOptionsTile(dialog.Tiles(), QStringLiteral("Hotkeys"));
    auto* page = static_cast<COptPageHotkeys*>(dialog.Page(tile));
    EXPECT_EQ(page->List()->rowCount(), 0);
    auto* preset = page->findChild<QComboBox*>(QStringLiteral("control1424"));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->currentIndex(), 2);
    // setCurrentIndex would not do here: QComboBox emits activated only for a choice by the user,
    // so the test emits it. Preset 0 then fills both the list and the record with 48 keys.
    emit preset->activated(0);
    EXPECT_EQ(page->List()->rowCount(), 48);
    EXPECT_EQ(dialog.Config().Hotkeys.size(), 48u);
    dialog.SelectTile(tile);
    GrabToPng(dialog, QStringLiteral("options_Hotkeys_default_set"));
}

// ---- the hosted transport panel -----------------------------------------------------------------

namespace {
// Writes a connection record the way the panel receives and returns it, so tests can compare and
// edit those bytes.
QByteArray RecordBytes(const DOCRECORDS::S_TRANSPORT_CONNECTION_MODE& mode) {
    CMemStream stream;
    {
        // The block ends the archive before the stream is read, so that bytes it may still hold
        // back have reached the stream.
        CArchive out(stream, CArchive::store);
        DOCRECORDS::S_TRANSPORT_CONNECTION_MODE copy = mode;
        copy.Serialize(out);
    }
    return QByteArray(reinterpret_cast<const char*>(stream.Bytes().data()), qsizetype(stream.Bytes().size()));
}

// Stands in for the transport's panel: remembers what each page gave it and
// lets the test report edits the way the panel does.
class CFakePanelFactory : public IOptionsTransportPanelFactory {
public:
    // Keeps what Create was given. The callback lets a test act as the panel later, and the
    // guarded pointer turns null when the widget is destroyed.
    struct S_MADE {
        bool forGame = false;
        QByteArray settings;
        ChangedFn changed;
        QPointer<QWidget> widget;
    };
    class CPanel : public IOptionsTransportPanel {
    public:
        explicit CPanel(QWidget* widget) : m_widget(widget) {}
        // The widget has a Qt parent too, which may have destroyed it already; the guarded pointer
        // is null then and the delete does nothing.
        ~CPanel() override { delete m_widget.data(); }
        QWidget* Widget() override { return m_widget.data(); }

    private:
        QPointer<QWidget> m_widget;
    };

    std::unique_ptr<IOptionsTransportPanel> Create(QWidget* parent, bool forGame, const QByteArray& settings,
                                                   ChangedFn changed) override {
        if (settings == refused) return nullptr;
        auto* widget = new QLabel(QStringLiteral("transport panel"), parent);
        widget->setObjectName(QStringLiteral("fakeTransportPanel"));
        // The entry is stored first, and a mended value is reported before Create returns, so the
        // page must take a change before it holds its panel.
        made.push_back(S_MADE{forGame, settings, changed, widget});
        // A panel that mends a stored value while it opens reports it at once.
        if (!mendWhileOpening.isEmpty()) changed(mendWhileOpening);
        return std::make_unique<CPanel>(widget);
    }

    std::vector<S_MADE> made;
    QByteArray mendWhileOpening;
    QByteArray refused = "refused";
};

class TransportPageTest : public OptionsDialogTest {
protected:
    void SetUp() override {
        OptionsDialogTest::SetUp();
        // The factory has to be installed before a test makes its dialog, because the panels are
        // made while the dialog is constructed.
        SetOptionsTransportPanelFactory(&factory);
        record = RecordWithOneGame();
        record.TransportDefaults = "application defaults";
        DOCRECORDS::S_TRANSPORT_CONNECTION_MODE& game = record.Games[u"galaxy"].Connection;
        game.transferMode = 2;
        game.smtpServer = u"mail.example.org";
        game.smtpPassword = u"old secret";
    }
    // The installed pointer refers to a member of this fixture, so it is withdrawn before the
    // fixture is destroyed.
    void TearDown() override { SetOptionsTransportPanelFactory(nullptr); }
    // Gives the first panel made for that side. When there is none the test is marked failed and
    // an empty entry is returned, as a reference has to refer to something.
    const CFakePanelFactory::S_MADE& Made(bool forGame) {
        for (const auto& m : factory.made)
            if (m.forGame == forGame) return m;
        ADD_FAILURE() << "no panel for " << (forGame ? "the game" : "the defaults");
        static CFakePanelFactory::S_MADE none;
        return none;
    }

    CFakePanelFactory factory;
    S_CONFIGURATION record;
};
}  // namespace

TEST_F(TransportPageTest, EachTransportPageHostsAPanelOverItsOwnSettings) {
    COptions dialog(record, Recorder());
    // Both panels exist though no page was selected or shown: they come with the dialog's
    // constructor.
    ASSERT_EQ(factory.made.size(), 2u) << "the defaults' page and the game's page";
    EXPECT_EQ(Made(false).settings, QByteArray("application defaults"));
    EXPECT_EQ(Made(true).settings, RecordBytes(record.Games[u"galaxy"].Connection));
    for (const char* path : {"Transport", "Games\\galaxy\\Transport"}) {
        const int tile = FindOptionsTile(dialog.Tiles(), QString::fromLatin1(path));
        auto* page = qobject_cast<COptPageTransport*>(dialog.Page(tile));
        ASSERT_NE(page, nullptr) << path;
        ASSERT_NE(page->Panel(), nullptr) << path;
        EXPECT_EQ(page->Panel()->parentWidget(), page) << path;
        EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("transportNotAvailable")), nullptr) << path;
    }
    QApplication::processEvents();
    EXPECT_FALSE(dialog.ApplyEnabled()) << "opening the panels changes nothing";
}

TEST_F(TransportPageTest, PanelEditsGoIntoTheRecordAndEnableApply) {
    COptions dialog(record, Recorder());
    dialog.show();
    Made(false).changed("edited defaults");
    EXPECT_EQ(dialog.Config().TransportDefaults, QByteArray("edited defaults"));
    ASSERT_TRUE(WaitUntil([&] { return dialog.ApplyEnabled(); }));

    DOCRECORDS::S_TRANSPORT_CONNECTION_MODE edited = record.Games[u"galaxy"].Connection;
    edited.smtpPassword = u"new secret";
    edited.directServer = u"host.example.org";
    // The panel sends the whole connection, not the changed fields. It was edited from a copy of
    // the stored one, which is why the SMTP server is still there afterwards.
    Made(true).changed(RecordBytes(edited));
    const DOCRECORDS::S_TRANSPORT_CONNECTION_MODE& game = dialog.Config().Games[u"galaxy"].Connection;
    EXPECT_EQ(game.smtpPassword, u"new secret");
    EXPECT_EQ(game.directServer, u"host.example.org");
    EXPECT_EQ(game.smtpServer, u"mail.example.org");
    EXPECT_EQ(dialog.Config().Games[u"galaxy"].Races.size(), 1u) << "the panel never sees the race list";

    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].TransportDefaults, QByteArray("edited defaults"));
    EXPECT_EQ(applied[0].Games[u"galaxy"].Connection.smtpPassword, u"new secret");
}

TEST_F(TransportPageTest, SettingsThatDoNotReadBackAreRefused) {
    COptions dialog(record, Recorder());
    // A good record serves as the base of the bad ones: half of it, the whole with two bytes more,
    // and one whose first byte is replaced by 9. The bytes must read back in full before anything
    // in the dialog's record changes, as the old password shows.
    const QByteArray whole = RecordBytes(record.Games[u"galaxy"].Connection);
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"nothing", QByteArray()},
        {"cut short", whole.left(whole.size() / 2)},
        {"trailing bytes", whole + QByteArray("xx")},
        {"another version", QByteArray(1, char(9)) + whole.mid(1)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(qobject_cast<COptPageTransport*>(
                         dialog.Page(FindOptionsTile(dialog.Tiles(), QStringLiteral("Games\\galaxy\\Transport"))))
                         ->Core()
                         .Take(c.bytes))
            << c.what;
        EXPECT_EQ(dialog.Config().Games[u"galaxy"].Connection.smtpPassword, u"old secret") << c.what;
    }
    auto* defaults =
        qobject_cast<COptPageTransport*>(dialog.Page(FindOptionsTile(dialog.Tiles(), QStringLiteral("Transport"))));
    // The page does not look into the defaults as it does into a game's connection: the plain text
    // "edited defaults" is taken in another test, while empty bytes are refused.
    EXPECT_FALSE(defaults->Core().Take(QByteArray()));
    EXPECT_EQ(dialog.Config().TransportDefaults, QByteArray("application defaults"));
    QApplication::processEvents();
    EXPECT_FALSE(dialog.ApplyEnabled());
}

TEST_F(TransportPageTest, CancelLeavesTheSettingsAsTheyWere) {
    COptions dialog(record, Recorder());
    dialog.show();
    Made(false).changed("edited defaults");
    DOCRECORDS::S_TRANSPORT_CONNECTION_MODE edited = record.Games[u"galaxy"].Connection;
    edited.smtpPassword = u"new secret";
    // Both edits have been reported to the dialog by now. What the program gets comes through the
    // callback, which Cancel does not call.
    Made(true).changed(RecordBytes(edited));
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(applied.empty()) << "nothing reaches the program after Cancel";
}

TEST_F(TransportPageTest, AValueMendedWhileThePanelOpensEnablesApply) {
    factory.mendWhileOpening = "mended defaults";
    // Without games only the defaults' page makes a panel. A game's page would be handed the same
    // mended text, which is no connection record.
    record.Games.clear();
    COptions dialog(record, Recorder());
    EXPECT_EQ(dialog.Config().TransportDefaults, QByteArray("mended defaults"));
    ASSERT_TRUE(WaitUntil([&] { return dialog.ApplyEnabled(); }));
}

TEST_F(TransportPageTest, WithoutSettingsOrAPanelThePageSaysItCannotEdit) {
    struct Case {
        const char* what;
        QByteArray defaults;
        bool factoryInstalled;
    };
    for (const Case& c : {Case{"no transport linked when the record was filled", QByteArray(), true},
                          Case{"the factory refuses the settings", QByteArray("refused"), true},
                          Case{"no factory", QByteArray("application defaults"), false}}) {
        // The second row's bytes equal factory.refused, so Create returns null for them; the third
        // has good settings but no factory to ask.
        SetOptionsTransportPanelFactory(c.factoryInstalled ? &factory : nullptr);
        record.TransportDefaults = c.defaults;
        COptions dialog(record, Recorder());
        auto* page =
            qobject_cast<COptPageTransport*>(dialog.Page(FindOptionsTile(dialog.Tiles(), QStringLiteral("Transport"))));
        EXPECT_EQ(page->Panel(), nullptr) << c.what;
        EXPECT_NE(page->findChild<QLabel*>(QStringLiteral("transportNotAvailable")), nullptr) << c.what;
    }
}

TEST_F(TransportPageTest, ThePanelGoesWithItsPage) {
    QPointer<QWidget> panel;
    {
        COptions dialog(record, Recorder());
        panel = Made(false).widget;
        ASSERT_FALSE(panel.isNull());
    }
    EXPECT_TRUE(panel.isNull());
}

// ---- the program's side ------------------------------------------------------------------------

namespace {
// No game can be opened or made, and SaveModified answers yes, so that unsaved games cannot hold
// up an exit.
class CNoGames : public IGameWindows {
public:
    bool OpenGame(const QString&, QMdiArea*) override { return false; }
    bool NewGame(const QString&, const QString&, QMdiArea*) override { return false; }
    QStringList OpenGamePaths() const override { return {}; }
    QString ActiveGamePath(QMdiArea*) const override { return {}; }
    bool IsGameOpen(const QString&) const override { return false; }
    void CloseGame(const QString&) override {}
    bool SaveModified() override { return true; }
    void CloseAll() override {}
};

struct OptionsAppTest : ::testing::Test, WithTestApp {
    QTemporaryDir dir;
    S_APPPATHS paths;
    CNoGames games;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        paths.programFolder = dir.filePath(QStringLiteral("program/"));
        // The program folder needs its own copy of the strings, since the application under test
        // is pointed at this folder and not at the source tree.
        QDir().mkpath(paths.programFolder + QStringLiteral("loc"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml"),
                                paths.programFolder + QStringLiteral("loc/ZELK_eng.xml")));
        paths.profilePath = dir.filePath(QStringLiteral("config/ZELK.ini"));
        paths.dataRoot = dir.filePath(QStringLiteral("data/"));
        // The process id and the fixture's address make the name differ between test processes
        // that run at once.
        paths.instanceName =
            QStringLiteral("zelk-options-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(quintptr(this));
    }
    // Windows and message boxes are off, as nobody is there to answer them; what a failed start
    // had to say is read from LastMessage() instead.
    static CZELKApp::S_OPTIONS Quiet() {
        CZELKApp::S_OPTIONS o;
        o.showSplash = false;
        o.showFrame = false;
        o.messages = false;
        o.personalServer = false;
        return o;
    }
};
}  // namespace

TEST_F(OptionsAppTest, AStartWithoutStoredHotKeysInstallsTheDefaults) {
    CZELKApp app(paths, Quiet());
    app.SetGameWindows(&games);
    ASSERT_EQ(app.InitInstance({}), CZELKApp::EStart::Started) << app.LastMessage().toStdString();
    EXPECT_EQ(app.Settings().hotKeys.size(), 48u);
    // Key code 0x5A is Z, here with no modifier. The 48 entries are as many as preset 0 of the hot
    // key page gives.
    EXPECT_EQ(app.Settings().hotKeys[HotkeyCode(0, 0x5A)].command, 7702);
    app.ExitInstance();
}

TEST_F(OptionsAppTest, StoredHotKeysAreKeptAsTheyAre) {
    {
        QDir().mkpath(dir.filePath(QStringLiteral("config")));
        // The block ends before the application starts because QSettings writes its file at the
        // latest when it is destroyed; the application would otherwise find no stored keys.
        QSettings ini(paths.profilePath, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Hotkeys/Count"), 1);
        ini.setValue(QStringLiteral("Hotkeys/1/Code"), HotkeyCode(HOTKEYF_CONTROL, 0x4B));
        ini.setValue(QStringLiteral("Hotkeys/1/Command"), 32816);
    }
    CZELKApp app(paths, Quiet());
    app.SetGameWindows(&games);
    ASSERT_EQ(app.InitInstance({}), CZELKApp::EStart::Started) << app.LastMessage().toStdString();
    // One entry, as stored: the default set is not merged with keys the profile already has.
    ASSERT_EQ(app.Settings().hotKeys.size(), 1u);
    EXPECT_EQ(app.Settings().hotKeys.begin()->second.command, 32816);
    app.ExitInstance();
}

TEST_F(OptionsAppTest, TheOptionsCommandOpensTheDialogAndRemembersItsPageAfterCancel) {
    CZELKApp app(paths, Quiet());
    app.SetGameWindows(&games);
    ASSERT_EQ(app.InitInstance({}), CZELKApp::EStart::Started) << app.LastMessage().toStdString();
    bool seen = false;
    // Queued before the command, because ExecuteCommand does not return until the dialog is
    // closed. If another window or none is up, seen stays false and the test fails below.
    QTimer::singleShot(0, [&seen] {
        auto* dialog = qobject_cast<COptions*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen = true;
        dialog->SelectTile(FindOptionsTile(dialog->Tiles(), QStringLiteral("Fonts")));
        dialog->Config().CustomColors[3] = RGB(1, 2, 3);
        dialog->reject();
    });
    app.MainFrame()->ExecuteCommand(MAINFRAME::ID_OPTIONS);
    EXPECT_TRUE(seen);
    // The dialog was rejected, yet the page and the custom colours are in the profile afterwards:
    // these two are remembered apart from the record that OK applies.
    EXPECT_EQ(app.Profile()->GetString(QStringLiteral("Current"), QStringLiteral("CurrentTile")),
              QStringLiteral("Fonts"));
    EXPECT_EQ(app.Profile()->GetBinary(QStringLiteral("Current"), QStringLiteral("CustomColors")).size(), 64);
    app.ExitInstance();
}

// ---- editing through the pages' own editors ----------------------------------------------------

TEST_F(OptionsDialogTest, ARadiusOutOfRangeIsRefusedWhenLeavingTheEdit) {
    COptions dialog(RecordWithOneGame(), Recorder());
    dialog.show();
    // QApplication::focusWidget() names a widget only in an active window, so the dialog is made
    // active first.
    dialog.activateWindow();
    auto* radius = dialog.Page(0)->findChild<QLineEdit*>(QStringLiteral("control1464"));
    ASSERT_NE(radius, nullptr);
    radius->setFocus();
    // 12 is out of range, so the record keeps 4. The text is judged at each change: 5 goes into
    // the record at once, without leaving the edit.
    radius->setText(QStringLiteral("12"));
    EXPECT_EQ(dialog.Config().RadiusNum, 4) << "a value outside 1-8 never reaches the record";
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(radius, &out);
    EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == radius; }));
    radius->setText(QStringLiteral("5"));
    EXPECT_EQ(dialog.Config().RadiusNum, 5);
    EXPECT_TRUE(WaitUntil([&] { return dialog.ApplyEnabled(); }));
}

TEST_F(OptionsDialogTest, TheKeyEditorTakesAFreeKeyAndRefusesABoundOne) {
    S_CONFIGURATION c = RecordWithOneGame();
    c.Hotkeys.clear();
    // Rows follow the key codes, so F2 at 0x71 is row 0 and F4 at 0x73 is row 1, the one edited
    // below.
    c.Hotkeys[HotkeyCode(0, 0x71)] = S_HOTKEYDEFINITION{-1, 32824, {}};  // F2
    c.Hotkeys[HotkeyCode(0, 0x73)] = S_HOTKEYDEFINITION{-1, 32825, {}};  // F4
    COptions dialog(c, Recorder());
    dialog.show();
    const int tile = FindOptionsTile(dialog.Tiles(), QStringLiteral("Hotkeys"));
    dialog.SelectTile(tile);
    auto* page = static_cast<COptPageHotkeys*>(dialog.Page(tile));
    // Opens the key cell of a row, presses the key and waits until the editor has closed, as
    // QKeySequenceEdit can wait a moment for further keys before it finishes. False means that no
    // editor came or that it did not close; true does not tell whether the key was taken.
    auto pressOnRow = [&](int row, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        page->List()->edit(page->List()->model()->index(row, 0));
        auto* editor = page->List()->findChild<QKeySequenceEdit*>();
        if (!editor) return false;
        QTest::keyClick(editor, key, modifiers);
        return WaitUntil([&] { return page->List()->findChild<QKeySequenceEdit*>() == nullptr; });
    };
    ASSERT_TRUE(pressOnRow(1, Qt::Key_F2, Qt::NoModifier));
    QTest::qWait(20);
    EXPECT_TRUE(dialog.Config().Hotkeys.count(HotkeyCode(0, 0x73))) << "F2 belongs to another row";
    EXPECT_EQ(page->Core().Rows()[1].code, HotkeyCode(0, 0x73));
    ASSERT_TRUE(pressOnRow(1, Qt::Key_K, Qt::ControlModifier));
    // The entry moves rather than being doubled: 0x73 is gone, Ctrl+K at 0x4B is there, and
    // command 32825 went with it.
    EXPECT_TRUE(WaitUntil([&] { return dialog.Config().Hotkeys.count(HotkeyCode(HOTKEYF_CONTROL, 0x4B)) == 1; }));
    EXPECT_FALSE(dialog.Config().Hotkeys.count(HotkeyCode(0, 0x73)));
    EXPECT_EQ(dialog.Config().Hotkeys[HotkeyCode(HOTKEYF_CONTROL, 0x4B)].command, 32825);
    EXPECT_TRUE(WaitUntil([&] { return page->List()->item(1, 0)->text() == QStringLiteral("Ctrl + K"); }));
}

TEST_F(OptionsDialogTest, ARefusedPasswordKeepsTheOldOneAndReopensTheEditor) {
    COptions dialog(RecordWithOneGame(), Recorder());
    dialog.show();
    const int tile = FindOptionsTile(dialog.Tiles(), QStringLiteral("Games\\galaxy\\Passwords"));
    dialog.SelectTile(tile);
    auto* page = static_cast<COptPageGamePassword*>(dialog.Page(tile));
    // The edit of the password cell, row 0 and column 1, is ended by a direct call, so no editor
    // was open before the one looked for next.
    page->EndEdit(0, 1, QStringLiteral("abc"));
    EXPECT_TRUE(WaitUntil([&] { return page->List()->findChild<QLineEdit*>() != nullptr; }));
    EXPECT_EQ(dialog.Config().Games[u"galaxy"].Races[0].info.password, u"zorg-secret");
    EXPECT_EQ(page->List()->item(0, 1)->data(Qt::UserRole + 1).toString(), QStringLiteral("zorg-secret"));
    // The editor opens again over the old password, masked as it is typed.
    auto* editor = page->List()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->echoMode(), QLineEdit::Password);
    EXPECT_EQ(editor->text(), QStringLiteral("zorg-secret"));
    EXPECT_FALSE(dialog.ApplyEnabled());
}
