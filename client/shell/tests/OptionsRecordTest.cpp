/*
 * Checks how option settings travel between the running program and the record that the options
 * dialog edits. CollectOptions fills an S_CONFIGURATION from the objects named in
 * S_OPTIONSTARGETS, a test edits it as the dialog would, and ApplyOptions writes it back and
 * returns whether transport settings changed. The fixtures put a fake transport, real widgets and
 * real documents behind those targets, so effects are read from the targets themselves. Other
 * tests cover the record's defaults, the part kept in the profile, and the page tree built from
 * the record.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/options/HotKeysTables.h"
#include "client/shell/options/OptionsBridge.h"
#include "client/shell/options/OptionsDialog.h"
#include "client/widgets/WindowInterfaces.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Profile.h"

namespace {
// Records each options change a window hears: whether the transport settings changed.
class CMessageWindow : public QWidget, public IOptionsListener {
public:
    using QWidget::QWidget;
    std::vector<bool> changed;
    void OnOptionsChanged(bool transportChanged) override { changed.push_back(transportChanged); }
};

// Keeps the transport settings in memory. The setters overwrite, while UpdateConfig only appends
// to updates, so a test can tell a stored value from a configuration that was sent out.
class CFakeOptionsTransport : public IOptionsTransport {
public:
    QByteArray GetDefaults() override { return defaults; }
    void SetDefaults(const QByteArray& d) override { defaults = d; }
    QByteArray GetChatSuperusers() override { return superusers; }
    void SetChatSuperusers(const QByteArray& s) override { superusers = s; }
    void UpdateConfig(const QByteArray& d) override { updates.push_back(d); }
    QByteArray defaults = "defaults", superusers = "su";
    std::vector<QByteArray> updates;
};
}  // namespace

TEST(OptionsRecord, AFreshRecordHasTheDocumentedDefaults) {
    S_CONFIGURATION c;
    EXPECT_EQ(c.MapQuality, 1);
    EXPECT_EQ(c.ObjectsSize, 5);
    EXPECT_EQ(c.ZoomStep, 5);
    EXPECT_EQ(c.RadiusNum, 4);
    EXPECT_TRUE(c.AIDefaults.DefaultSettings);
    EXPECT_EQ(c.AIDefaults.ModeAI, 1);
    EXPECT_FALSE(c.AIDefaults.Enable);
    EXPECT_FALSE(c.AIDefaults.AutoRun);
    for (COLORREF color : c.CustomColors) EXPECT_EQ(color, 0u);
    EXPECT_FALSE(c.BackgroundImage.enabled);
    EXPECT_TRUE(c.BackgroundImage.useDefault);
    EXPECT_EQ(c.BackgroundImage.opacity, 40);
    S_GAMECONFIGURATION g;
    EXPECT_TRUE(g.AI.DefaultSettings);
    EXPECT_EQ(g.AI.ModeAI, 1);
    EXPECT_TRUE(g.Background.useDefault);
    EXPECT_EQ(g.Background.position[0], 1.0f);
    EXPECT_EQ(g.Background.position[2], 0.0f);
}

TEST(OptionsRecord, DialogStateRoundTripsThroughTheProfile) {
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("zelk.ini")));
    S_CONFIGURATION c;
    c.CurrentTile = QStringLiteral("Games\\galaxy\\Passwords");
    // The top byte varies as well, for example 0x03FF8003 for i = 3, so the round trip fails if
    // only the three RGB bytes are kept.
    for (size_t i = 0; i < 16; ++i) c.CustomColors[i] = RGB(uint32_t(i), 0x80, 0xFF) | (uint32_t(i) << 24);
    SaveOptionsDialogState(c, *profile);
    EXPECT_EQ(profile->GetBinary(QStringLiteral("Current"), QStringLiteral("CustomColors")).size(), 64);
    S_CONFIGURATION back;
    LoadOptionsDialogState(back, *profile);
    EXPECT_EQ(back.CurrentTile, c.CurrentTile);
    EXPECT_EQ(back.CustomColors, c.CustomColors);
}

TEST(OptionsRecord, CustomColoursOfAnotherLengthAreIgnored) {
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("zelk.ini")));
    // Sixty bytes would be 15 colours, one short of the 64 bytes that a full table takes.
    profile->WriteBinary(QStringLiteral("Current"), QStringLiteral("CustomColors"), QByteArray(60, '\x7f'));
    S_CONFIGURATION c;
    // A non-zero start value shows that the load clears the array when the stored length is wrong;
    // with zeros, clearing would look the same as leaving it alone.
    c.CustomColors.fill(5);
    LoadOptionsDialogState(c, *profile);
    for (COLORREF color : c.CustomColors) EXPECT_EQ(color, 0u);
}

// A base class is constructed before the members of the class that derives from it, so TestApp()
// runs before the fixture's CMessageWindow is built. Qt needs the application object to exist
// before the first widget.
struct WithApp {
    WithApp() { TestApp(); }
};

class OptionsBridgeTest : public ::testing::Test, private WithApp {
protected:
    void SetUp() override {
        // These starting values include bits that the dialog does not own, so an ApplyOptions that
        // overwrote whole bytes would be caught.
        settings.drawMapMode.SetFlags(0x0F, 0x62, 0x02);
        settings.flags = 0x02;
        targets.settings = &settings;
        targets.transport = &transport;
        targets.mainWindow = &window;
        // The window deletes its child through Qt's parent link, so the fixture keeps only a plain
        // pointer to it.
        child = new CMessageWindow(&window);
    }
    CAppSettings settings;
    CFakeOptionsTransport transport;
    CMessageWindow window;
    CMessageWindow* child = nullptr;
    S_OPTIONSTARGETS targets;
};

TEST_F(OptionsBridgeTest, CollectReadsTheMapSwitchesAndTables) {
    settings.drawMapMode.SetFlags(0x00, 0x80, 0x05);
    settings.flags = 0x08;
    settings.drawMapMode.radiusNum = 7;
    settings.hotKeys.clear();
    LoadDefaultHotkeys(settings.hotKeys);
    S_CONFIGURATION c;
    CollectOptions(c, targets);
    EXPECT_EQ(c.MapFlags, (std::array<bool, 5>{true, true, false, true, false}));
    EXPECT_TRUE(c.CloseMapOnEscape);
    EXPECT_EQ(c.RadiusNum, 7);
    EXPECT_EQ(c.Fonts.size(), 18u);
    EXPECT_EQ(c.Hotkeys.size(), 48u);
    EXPECT_EQ(c.TransportDefaults, QByteArray("defaults"));
    EXPECT_EQ(c.ChatSuperusers, QByteArray("su"));
    EXPECT_TRUE(c.Games.empty());
}

TEST_F(OptionsBridgeTest, ApplyWritesOnlyTheEditedBitsAndClampsValues) {
    S_CONFIGURATION c;
    CollectOptions(c, targets);
    c.MapFlags = {false, true, false, false, true};
    c.CloseMapOnEscape = true;
    // Both limits are tried: 12 is brought down to 8 and 0 is raised to 1, instead of being
    // rejected.
    c.RadiusNum = 12;
    c.ObjectsSize = 0;
    c.Confirmations = 0x81;
    c.AIDefaults.Exe = QStringLiteral("player");
    EXPECT_FALSE(ApplyOptions(c, targets));
    EXPECT_EQ(settings.drawMapMode.mapFlags[0], 0x0F) << "the first byte is not the dialog's";
    EXPECT_EQ(settings.drawMapMode.mapFlags[1], 0x62);
    // The third byte goes from 0x02 to 0x09: the bit of a switch now off is cleared and the bits
    // of the two switches now on are set.
    EXPECT_EQ(settings.drawMapMode.mapFlags[2], 0x09);
    EXPECT_EQ(settings.flags, 0x0A);
    EXPECT_EQ(settings.drawMapMode.radiusNum, 8);
    EXPECT_EQ(settings.drawMapMode.objectsSize, 1);
    EXPECT_EQ(settings.confirmations, 0x81);
    EXPECT_EQ(settings.ai.Get().Exe, QStringLiteral("player"));
}

TEST_F(OptionsBridgeTest, ApplyReplacesFontsColoursAndHotkeys) {
    S_CONFIGURATION c;
    CollectOptions(c, targets);
    const QString firstFont = QString::fromStdU16String(g_FontDefaults[0].displayName);
    c.Fonts[firstFont].size = 31;
    // The record replaces the colour table as a whole, so the entries dropped here must be gone
    // from the settings afterwards; the hotkeys below work the same way.
    c.Colors.clear();
    c.Colors[COLOR_GRID] = S_COLORITEM{RGB(1, 2, 3), 0, 0, COLOR_GRID};
    c.Hotkeys.clear();
    c.Hotkeys[HotkeyCode(HOTKEYF_CONTROL, 0x4B)] = S_HOTKEYDEFINITION{-1, 32816, {}};
    CAppSettings other;
    other.display.fonts.Set(g_FontDefaults[0].index, S_FONTSETTING{12, u"Other", false, false});
    ApplyOptions(c, targets);
    EXPECT_EQ(settings.display.fonts.Get(g_FontDefaults[0].index).size, 31);
    EXPECT_EQ(settings.display.colors.All().size(), 1u);
    EXPECT_EQ(settings.display.colors.Screen(COLOR_GRID), RGB(1, 2, 3));
    EXPECT_EQ(settings.display.colors.Screen(COLOR_BACKGROUND), 0u) << "a colour the record lacks reads black";
    EXPECT_EQ(settings.display.colors.All().size(), 1u) << "and is not added by the reading";
    // The settings of another application object are their own.
    EXPECT_EQ(other.display.fonts.Get(g_FontDefaults[0].index).size, 12);
    EXPECT_EQ(other.display.colors.All().size(), kColorCount);
    ASSERT_EQ(settings.hotKeys.size(), 1u);
    EXPECT_EQ(settings.hotKeys.begin()->second.command, 32816);
}

// Applying a record just as it was collected sends nothing, yet both windows are still told once,
// with false, because listeners hear of an apply even without a transport change.
TEST_F(OptionsBridgeTest, UnchangedTransportSettingsAreNotSentAgain) {
    S_CONFIGURATION c;
    CollectOptions(c, targets);
    EXPECT_FALSE(ApplyOptions(c, targets));
    EXPECT_TRUE(transport.updates.empty());
    EXPECT_EQ(child->changed, (std::vector<bool>{false}));
    EXPECT_EQ(window.changed, (std::vector<bool>{false}));
}

TEST_F(OptionsBridgeTest, AnyTransportChangeReachesTheTransport) {
    S_CONFIGURATION c;
    CollectOptions(c, targets);
    c.TransportDefaults = "defaults with a new SMTP password";
    c.ChatSuperusers = "su2";
    EXPECT_TRUE(ApplyOptions(c, targets));
    ASSERT_EQ(transport.updates.size(), 1u);
    EXPECT_EQ(transport.updates[0], c.TransportDefaults);
    EXPECT_EQ(transport.defaults, c.TransportDefaults);
    EXPECT_EQ(transport.superusers, QByteArray("su2"));
    EXPECT_EQ(window.changed, (std::vector<bool>{true}));
    // Only the main window is told of the transport change; its child hears of the same apply with
    // false.
    EXPECT_EQ(child->changed, (std::vector<bool>{false}));
}

// Adds real documents built on a fake host. The temporary directory is declared before the host
// because the host's initialiser takes its path, and members are destroyed in reverse, so the
// directory is removed last of the three.
class OptionsGamesTest : public OptionsBridgeTest {
protected:
    std::unique_ptr<CZELKDoc> NewGame(const char16_t* game, const char16_t* race) {
        // The request passed to OnNewDocument is empty; the game name and race come from this
        // answer, so it must be set first.
        host.m_NewGameAnswer = S_NEWGAME{0, game, race, u"pw12345", u""};
        timing.aiLockPath = dir.filePath(QStringLiteral("ai.lock"));
        auto doc = std::make_unique<CZELKDoc>(host, timing);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        return doc;
    }
    QTemporaryDir dir;
    CFakeHost host{dir.path()};
    S_DOCUMENTTIMING timing;
};

TEST_F(OptionsGamesTest, EachOpenGameGetsOneEntryAndTakesItBack) {
    auto alpha = NewGame(u"alpha", u"Zorg");
    auto beta = NewGame(u"beta", u"Ilk");
    // Beta comes first and alpha twice, so the two entries below show that a repeated document is
    // merged, and the first key shows that the map orders by name and not by position.
    targets.documents = {beta.get(), alpha.get(), alpha.get()};
    S_CONFIGURATION c;
    CollectOptions(c, targets);
    ASSERT_EQ(c.Games.size(), 2u);
    EXPECT_EQ(c.Games.begin()->first, alpha->Paths().GetGameName());
    S_GAMECONFIGURATION& game = c.Games[alpha->Paths().GetGameName()];
    ASSERT_FALSE(game.Races.empty());
    game.Schedule.gmt = true;
    game.Options = 0x21;
    game.Races.push_back(S_OPTRACEENTRY{{u"Extra", u"extra-pass"}, false, true});
    game.RaceColors[u"Extra"] = S_RACECOLORS{{1, 2, 3, 4, 5, 6}};
    ApplyOptions(c, targets);
    EXPECT_TRUE(alpha->Data().GetSchedule().gmt);
    const auto races = alpha->Races().All();
    ASSERT_EQ(races.size(), game.Races.size());
    EXPECT_EQ(races.back().info.race, u"Extra");
    EXPECT_EQ(races.back().hidden, 1) << "a removed race is kept but hidden";
    const S_GAMECONFIGURATION again = GetGameConfiguration(*alpha);
    EXPECT_EQ(again.Options, 0x21u);
    EXPECT_EQ(again.RaceColors.at(u"Extra"), game.RaceColors[u"Extra"]);
    EXPECT_TRUE(again.Races.back().Removed);
}

TEST_F(OptionsGamesTest, AGameOpenedWhileTheDialogShowedKeepsItsSettings) {
    auto alpha = NewGame(u"alpha", u"Zorg");
    targets.documents = {alpha.get()};
    S_CONFIGURATION c;
    CollectOptions(c, targets);
    // Opened after the collection, so the record has no entry for it although it is among the
    // targets when the options are applied.
    auto late = NewGame(u"late", u"Ilk");
    const auto before = late->GetGameSettings();
    targets.documents.push_back(late.get());
    for (auto& [name, game] : c.Games) game.Options = 0x7;
    ApplyOptions(c, targets);
    EXPECT_EQ(late->GetGameSettings().options, before.options);
    EXPECT_EQ(late->Races().All().size(), before.races.size());
}

// ---- the page tree -----------------------------------------------------------------------------

TEST(OptionsTree, WithoutGamesEightTopLevelPagesAndTheChatUnderTransport) {
    S_CONFIGURATION c;
    const auto tiles = BuildOptionsTiles(c);
    ASSERT_EQ(tiles.size(), 9u);
    for (const auto& t : tiles)
        if (t.templateId != kOptChat) {
            EXPECT_EQ(t.parent, -1) << t.path.toStdString();
        }
    EXPECT_EQ(tiles[0].path, QStringLiteral("General"));
    EXPECT_EQ(tiles[5].path, QStringLiteral("Transport"));
    EXPECT_EQ(tiles[6].path, QStringLiteral("Transport\\Chat"));
    // A parent is an index into the same list, with -1 for a top-level page; 5 is Transport.
    EXPECT_EQ(tiles[6].parent, 5);
    EXPECT_TRUE(tiles[6].game.empty()) << "the chat settings are the program's, not a game's";
    EXPECT_EQ(tiles[8].path, QStringLiteral("Confirmations"));
    EXPECT_EQ(FindOptionsTile(tiles, QString()), 0) << "an empty remembered page selects General";
}

TEST(OptionsTree, GamesBranchesInNameOrderWithSixPagesEach) {
    S_CONFIGURATION c;
    c.Games[u"zeta"];
    c.Games[u"Alpha"];
    const auto tiles = BuildOptionsTiles(c);
    // 24 tiles: the nine program pages, the Games page, and for each game its own page followed by
    // six below it.
    ASSERT_EQ(tiles.size(), 9u + 1u + 2u * 7u);
    EXPECT_EQ(tiles[9].path, QStringLiteral("Games"));
    EXPECT_EQ(tiles[10].path, QStringLiteral("Games\\Alpha"));
    EXPECT_EQ(tiles[10].templateId, kOptGame);
    EXPECT_EQ(tiles[11].path, QStringLiteral("Games\\Alpha\\Passwords"));
    EXPECT_EQ(tiles[16].path, QStringLiteral("Games\\Alpha\\AI"));
    EXPECT_EQ(tiles[16].game, u"Alpha");
    EXPECT_EQ(tiles[17].path, QStringLiteral("Games\\zeta"));
    // The zeta page is at 17 and its six pages fill 18 to 23; the Scheduler is the fourth of them,
    // at 21.
    EXPECT_EQ(FindOptionsTile(tiles, QStringLiteral("Games\\zeta\\Scheduler")), 21);
    EXPECT_EQ(FindOptionsTile(tiles, QStringLiteral("Games\\closed\\Passwords")), -1)
        << "a page of a game no longer open selects nothing";
}
