// The document's windows over their cores: the account dialog's rules, turn
// navigation in a turns tree, the map background picture, the incomings
// window and the server information message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/document/windows/AccountDialog.h"
#include "client/document/windows/BackgroundImage.h"
#include "client/document/windows/IncomingsView.h"
#include "client/document/windows/IncomingsWindow.h"
#include "client/document/windows/ServerInfoWindow.h"
#include "client/document/windows/TurnNavigation.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableCells.h"
#include "client/tables/TableFill.h"

namespace {

// Gives the one QApplication of the process, reusing an existing instance. argc and argv are
// static because QApplication keeps references to them for its whole life. The English texts are
// loaded on the first call only.
QApplication& App() {
    static int argc = 1;
    static char name[] = "zelk-document-windows-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance())
                                   ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                   : new QApplication(argc, argv);
    static const bool texts = CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml"));
    (void)texts;
    return *app;
}

// Made before a fixture's widget members, so each case also runs alone.
struct WithApp {
    WithApp() { App(); }
};

// Saves a picture of the widget in the build directory for a person to look at. The result of the
// save is not checked, so it does not decide a test.
void Grab(QWidget& w, const char* name) {
    w.grab().save(QStringLiteral(ZELK_BINARY_DIR "/") + QLatin1String(name) + QStringLiteral(".png"));
}

// ---- account dialog -------------------------------------------------------------------------

TEST(AccountCore, OkNeedsANameAPasswordOfFourToTwentyAndAnAddress) {
    // The passwords sit on both sides of each limit: 4 and 20 characters pass, 3 and 21 are
    // refused. The last row shows that the flags are independent: all three faults are reported
    // together, not just the first.
    const struct {
        const char* name;
        const char* password;
        const char* addresses;
        bool ok, nameBad, passwordBad, addressesBad;
    } cases[] = {
        {"Zog", "abcd", "a@b.cc", true, false, false, false},
        {"", "abcd", "a@b.cc", false, true, false, false},
        {"Zog", "abc", "a@b.cc", false, false, true, false},
        {"Zog", "abcdefghijklmnopqrst", "a@b.cc", true, false, false, false},
        {"Zog", "abcdefghijklmnopqrstu", "a@b.cc", false, false, true, false},
        {"Zog", "abcd", "", false, false, false, true},
        {"", "", "", false, true, true, true},
    };
    for (const auto& c : cases) {
        CAccountCore core;
        // The fields are written straight into the item, without the cleaning done when a field is
        // left, so Validate is tested on the raw values.
        core.item.name = QString::fromLatin1(c.name);
        core.item.password = QString::fromLatin1(c.password);
        core.item.email = QString::fromLatin1(c.addresses);
        const S_ACCOUNTCHECK check = core.Validate();
        EXPECT_EQ(check.ok, c.ok) << c.name << "/" << c.password << "/" << c.addresses;
        EXPECT_EQ(check.nameBad, c.nameBad) << c.name;
        EXPECT_EQ(check.passwordBad, c.passwordBad) << c.password;
        EXPECT_EQ(check.addressesBad, c.addressesBad) << c.addresses;
    }
}

// Leaving a field changes its value, while Validate only judges it. A password that is too short
// is emptied; one that is too long stays as typed.
TEST(AccountCore, FieldsAreCleanedWhenLeft) {
    CAccountCore core;
    core.item.password = QStringLiteral("abc");
    core.PasswordLeft();
    EXPECT_EQ(core.item.password, QString());
    core.item.password = QStringLiteral("abcdefghijklmnopqrstu");
    core.PasswordLeft();
    EXPECT_EQ(core.item.password, QStringLiteral("abcdefghijklmnopqrstu"));  // kept, but still refused
    EXPECT_TRUE(core.Validate().passwordBad);
    core.item.email = QStringLiteral("a@b.cc nonsense d@e.ff");
    core.AddressesLeft();
    // Only the word that is no address goes. The spaces on both sides of it stay, which is why two
    // are expected here.
    EXPECT_EQ(core.item.email, QStringLiteral("a@b.cc  d@e.ff"));
    core.SetCodePageByName(QStringLiteral("ALT  (DOS)"));
    EXPECT_EQ(core.item.codePage, 2);
    // A name that is not known falls back to code page 0 and does not keep the 2 set just before.
    core.SetCodePageByName(QStringLiteral("EBCDIC"));
    EXPECT_EQ(core.item.codePage, 0);
}

// Walks through the dialog as a user would, from an empty record to an accepted one. The controls
// are found by their object names, which are control numbers written as text, so a renamed control
// fails at the ASSERT before a null pointer is used.
TEST(AccountDialog, DrivenByTheKeyboard) {
    App();
    CAccount dialog{CAccountItem()};
    dialog.show();
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("1467"));
    auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("1017"));
    auto* addresses = dialog.findChild<QLineEdit*>(QStringLiteral("1468"));
    auto* optional = dialog.findChild<QLineEdit*>(QStringLiteral("1469"));
    auto* check = dialog.findChild<QCheckBox*>(QStringLiteral("1001"));
    auto* codePage = dialog.findChild<QComboBox*>(QStringLiteral("1466"));
    ASSERT_TRUE(name && password && addresses && optional && check && codePage);
    // A new record: KOI8, the optional text disabled, OK disabled with every label warning.
    EXPECT_EQ(codePage->currentText(), QStringLiteral("KOI8 (UNIX/E-Mail)"));
    EXPECT_FALSE(optional->isEnabled());
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_TRUE(dialog.LastCheck().nameBad && dialog.LastCheck().passwordBad && dialog.LastCheck().addressesBad);

    QTest::keyClicks(name, QStringLiteral("Zog!!"));
    // Return is enough to have a field cleaned and checked; the focus need not move. The
    // exclamation marks are gone from the name afterwards.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(name->text(), QStringLiteral("Zog"));
    QTest::keyClicks(password, QStringLiteral("abc"));
    QTest::keyClick(password, Qt::Key_Return);
    // Three characters are below the minimum, so the field is emptied. That is why the good
    // password further down can be typed without clearing the field first.
    EXPECT_EQ(password->text(), QString());
    EXPECT_TRUE(dialog.LastCheck().passwordBad);
    QTest::keyClicks(addresses, QStringLiteral("zog@mail.org junk"));
    QTest::keyClick(addresses, Qt::Key_Return);
    // The word is removed but the space in front of it stays, and the addresses still pass the
    // check below.
    EXPECT_EQ(addresses->text(), QStringLiteral("zog@mail.org "));
    // The name and the addresses are good by now; the emptied password alone keeps OK disabled.
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    QTest::keyClicks(password, QStringLiteral("secret1"));
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(dialog.LastCheck().nameBad || dialog.LastCheck().passwordBad || dialog.LastCheck().addressesBad);

    // The check box enables the optional text, and its state comes back in the item as
    // accountPasswordEnabled.
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_TRUE(optional->isEnabled());
    // The box's index 2 comes back as code page 2 in the item.
    codePage->setCurrentIndex(2);
    Grab(dialog, "account_dialog");
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Item().name, QStringLiteral("Zog"));
    EXPECT_EQ(dialog.Item().password, QStringLiteral("secret1"));
    EXPECT_EQ(dialog.Item().accountPasswordEnabled, 1);
    EXPECT_EQ(dialog.Item().codePage, 2);
}

// ---- turn navigation ------------------------------------------------------------------------

class TurnNavigationTest : public ::testing::Test, public WithApp {
protected:
    void SetUp() override {
        App();
        // Turn 11 (heading) with revisions 0 and 1, turn 12 with revision 0.
        t11 = Add(nullptr, "Turn 11", -1);
        r110 = Add(t11, "rev 0", 0);
        r111 = Add(t11, "rev 1", 1);
        t12 = Add(nullptr, "Turn 12", -1);
        // The navigator compares the data only with -1, so the exact numbers of the revisions do
        // not matter to it.
        r120 = Add(t12, "rev 0", 2);
        tree.expandAll();
    }
    // The item's constructor hangs it at the end of the parent or of the tree, so the order of the
    // calls is the order of the siblings. The tree owns the items, and the pointers kept in the
    // fixture are valid as long as it lives.
    QTreeWidgetItem* Add(QTreeWidgetItem* parent, const char* text, int data) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
        item->setText(0, QString::fromLatin1(text));
        item->setData(0, kTurnItemDataRole, data);
        return item;
    }
    // A QWidget needs a QApplication to exist. The WithApp base is constructed before this member,
    // whereas SetUp would run too late for it.
    QTreeWidget tree;
    QTreeWidgetItem *t11, *r110, *r111, *t12, *r120;
};

// Checks for each item whether both steps are enabled and where they lead. Steps stay under one
// parent: the only revision of turn 12 has no previous item although turn 11 has revisions. Turn
// 12 has a single child, so both of its steps land there.
TEST_F(TurnNavigationTest, StepsFollowTheTree) {
    CTreeTurnTree turns(&tree);
    const struct {
        QTreeWidgetItem* selected;
        bool next, previous;
        QTreeWidgetItem* afterNext;
        QTreeWidgetItem* afterPrevious;
    } cases[] = {
        {t11, true, true, r110, r111},     // a heading goes into its children
        {r110, true, false, r111, r110},   // first child: no previous
        {r111, false, true, r111, r110},   // last child of turn 11
        {r120, false, false, r120, r120},  // the last child of the last turn
        {t12, true, true, r120, r120},
    };
    for (const auto& c : cases) {
        tree.setCurrentItem(c.selected);
        EXPECT_EQ(CTurnNavigator::CanNext(&turns), c.next) << c.selected->text(0).toStdString();
        EXPECT_EQ(CTurnNavigator::CanPrevious(&turns), c.previous) << c.selected->text(0).toStdString();
        // A step is run only where it is enabled. For a disabled one the expected item in the
        // table is just a filler and is not compared.
        if (c.next) {
            CTurnNavigator::Next(&turns);
            EXPECT_EQ(tree.currentItem(), c.afterNext) << c.selected->text(0).toStdString();
        }
        // Next has moved the selection, so it is put back before the other direction is tried.
        tree.setCurrentItem(c.selected);
        if (c.previous) {
            CTurnNavigator::Previous(&turns);
            EXPECT_EQ(tree.currentItem(), c.afterPrevious) << c.selected->text(0).toStdString();
        }
    }
    // The game has no turns view: both steps are disabled.
    EXPECT_FALSE(CTurnNavigator::CanNext(nullptr));
    EXPECT_FALSE(CTurnNavigator::CanPrevious(nullptr));
}

// ---- background picture ----------------------------------------------------------------------

TEST(BackgroundImage, OpacityIsAppliedOnceToEveryPixel) {
    App();
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(qRgba(10, 20, 30, 255));
    // Opacity is a percentage turned into an alpha of 0 to 255: 40 gives 102, and 50 gives 127.5,
    // rounded up to 128.
    const struct {
        uint8_t opacity;
        int alpha;
    } cases[] = {{40, 102}, {100, 255}, {0, 0}, {50, 128}};
    for (const auto& c : cases) {
        // Each case starts from the same opaque picture, so the opacities do not add up. The last
        // pixel of the 3 by 2 picture is read to show that the work reaches the end.
        const QImage out = ApplyImageOpacity(picture, c.opacity);
        EXPECT_EQ(qAlpha(out.pixel(2, 1)), c.alpha) << int(c.opacity);
        // ARGB32 keeps colours apart from alpha, so red stays 10 even at opacity 0.
        EXPECT_EQ(qRed(out.pixel(2, 1)), 10);
    }
}

// Takes one pair of settings through the choices: the game's own picture, the application's, none,
// and a file that is missing.
TEST(BackgroundImage, TheGameOrTheApplicationSettingsChooseThePicture) {
    App();
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("own.png")), app = dir.filePath(QStringLiteral("app.png"));
    // The widths differ, 4 and 8, so the width of the result tells which file was taken.
    QImage a(4, 4, QImage::Format_ARGB32), b(8, 8, QImage::Format_ARGB32);
    a.fill(Qt::red);
    b.fill(Qt::blue);
    ASSERT_TRUE(a.save(own));
    ASSERT_TRUE(b.save(app));
    S_BACKGROUNDSOURCE game, application;
    game.enabled = true;
    game.useApplication = false;
    game.path = own;
    game.placement[0] = 2.5f;
    application.enabled = true;
    application.path = app;
    application.opacity = 100;

    S_MAPBACKGROUND m = LoadBackgroundImage(game, application);
    ASSERT_TRUE(m.image && m.loaded);
    EXPECT_EQ(m.image->width(), 4);
    // The game's opacity is not set here, so its default of 40 per cent applies: 255 * 0.4 = 102.
    // Applied twice it would come to about 41.
    EXPECT_EQ(qAlpha(m.image->pixel(0, 0)), 102);
    EXPECT_FLOAT_EQ(m.placement[0], 2.5f);
    game.useApplication = true;  // the application's picture, even with the game's own enabled
    m = LoadBackgroundImage(game, application);
    ASSERT_TRUE(m.image);
    EXPECT_EQ(m.image->width(), 8);
    game.useApplication = false;
    game.enabled = false;
    // With its own picture switched off the game gets none; the application's is not used as a
    // substitute, though it is enabled.
    EXPECT_FALSE(LoadBackgroundImage(game, application).image);
    game.enabled = true;
    game.path = dir.filePath(QStringLiteral("missing.png"));
    m = LoadBackgroundImage(game, application);
    ASSERT_TRUE(m.image);  // an empty picture, as the file cannot be read
    EXPECT_FALSE(m.loaded);
    EXPECT_TRUE(m.image->isNull());
}

// ---- incomings --------------------------------------------------------------------------------

TEST(Incomings, ArrivalTurnsAndModeTexts) {
    // The flight takes distance divided by speed, rounded up to whole turns: 10 / 5 = 2 gives turn
    // 14, while 10.01 / 5 is just over 2 and gives 15. A speed of 0 is not divided by and gives
    // the current turn.
    EXPECT_EQ(IncomingArrivalTurn(12, 10.0f, 5.0f), 14);
    EXPECT_EQ(IncomingArrivalTurn(12, 10.01f, 5.0f), 15);
    EXPECT_EQ(IncomingArrivalTurn(12, 10.0f, 0.0f), 12);
    // The stored text is two numbers with a comma between them, and values other than 0 and 1,
    // such as 2 and 7, switch a flag on. A text with fewer than two numbers leaves both flags off,
    // even if its one number is 1.
    const struct {
        const char* text;
        bool selectedOnly, hideLight;
    } cases[] = {
        {"1,0", true, false}, {"0,1", false, true}, {"1", false, false}, {"", false, false}, {"2,7", true, true}};
    for (const auto& c : cases) {
        S_WINDOWCONTEXT context;
        context.texts[QStringLiteral("TypesTableIncoming")] = QString::fromLatin1(c.text);
        S_INCOMINGSVIEWMODE mode;
        RestoreViewMode(context, mode);
        EXPECT_EQ(mode.flags[0], c.selectedOnly) << c.text;
        EXPECT_EQ(mode.flags[1], c.hideLight) << c.text;
    }
    S_INCOMINGSVIEWMODE mode;
    mode.flags[0] = true;
    S_WINDOWCONTEXT context;
    StoreViewMode(context, mode);
    // Both flags are written, also the one that is off, since a single number would be read back
    // as no flags at all.
    EXPECT_EQ(context.texts[QStringLiteral("TypesTableIncoming")], QStringLiteral("1,0"));
}

// Runs the core without a registry: the drops and figures need none, and only the change of turn
// at the end asks for game data.
TEST(Incomings, TheHeaviestDroppedGroupAndTheDesignFigures) {
    CIncomingsSuggestCore core(AUTO::CSmartPtr<CGameDBRegistry>(), S_GAMEKEY(12, 0, u"Zorgons"));
    std::vector<S_INCOMINGITEM> groups(3);
    // Two groups share the greatest mass, and the first of them is expected to win. The speed and
    // the planet name carry the index, so they show which group was taken.
    const float masses[3] = {5, 9, 9};
    for (int i = 0; i < 3; ++i) {
        groups[size_t(i)].mass = masses[i];
        groups[size_t(i)].speed = float(i);
        groups[size_t(i)].originPlanet.name = u"P" + std::u16string(1, char16_t(u'0' + i));
        groups[size_t(i)].originPlanet.planet.freeProduction = 25;
    }
    EXPECT_EQ(core.TakeIncomings(groups), u"P1");
    EXPECT_FLOAT_EQ(core.Incoming().speed, 1.0f);
    // Free production of 25 gives 2.5 per turn, the figure that the ships per turn below are
    // worked out from.
    EXPECT_FLOAT_EQ(core.ProductionPerTurn(), 2.5f);
    // An empty drop returns an empty name and leaves the earlier group in place, as the unchanged
    // speed shows.
    EXPECT_EQ(core.TakeIncomings({}), u"");  // nothing changes
    EXPECT_FLOAT_EQ(core.Incoming().speed, 1.0f);

    S_SUGGESTFIGURES f = core.Figures();  // no design yet: no mass
    // Figures that depend on a design read as question marks until there is one, while the two
    // production figures read as zero.
    for (const QString& s : {f.mass, f.speed, f.guns, f.defence, f.attack}) EXPECT_EQ(s, QStringLiteral("???"));
    EXPECT_EQ(f.perTurn, QStringLiteral("0.00"));
    EXPECT_EQ(f.turnsPerShip, QStringLiteral("0.00"));
    DROP::S_DROPGROUP design;
    // The drive is the only part given a size, so the ship weighs 10. At 2.5 mass per turn that is
    // 0.25 ships per turn, or 4 turns for one ship.
    design.shipType.drive = 10;
    for (float& t : design.group.tech) t = 1;
    core.TakeGroup(design);
    f = core.Figures();
    EXPECT_EQ(f.mass, QStringLiteral("10.00"));
    EXPECT_EQ(f.perTurn, QStringLiteral("0.25"));
    EXPECT_EQ(f.turnsPerShip, QStringLiteral("4.00"));
    // A count of zero ships is refused; the return value tells the caller whether the number was
    // taken.
    EXPECT_FALSE(core.SetShips(0));
    EXPECT_TRUE(core.SetShips(3));
    EXPECT_FALSE(core.SetTurn(11));  // no game data: no other turn
}

class IncomingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // The answer must be in place before OnNewDocument below, which is passed an empty
        // S_NEWGAME. Its race is the one in the fixture's key.
        host.m_NewGameAnswer = S_NEWGAME{0, u"Inc", u"Zorgons", u"pw", u""};
        doc = std::make_unique<CZELKDoc>(host);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        // The second incoming group weighs exactly 2: light.
        ASSERT_TRUE(ImportEditedTurn(
            *doc->GameData().Registry(), 12,
            {{" Nowhere    Zorgonia   10.00  5.00   5.00", " Nowhere    Zorgonia   10.00  5.00   2.00"}}));
        doc->Selection().SetKey(key);
    }
    QTemporaryDir dir;
    // Declared after dir, whose path it takes, and so destroyed before the directory is removed.
    CFakeHost host{dir.path()};
    // The host's catalog, which the game's document and the test's windows read.
    CTableCatalog& catalog = host.m_Catalog;
    // Made in SetUp, once the application exists and the host has its answer. It is declared after
    // the host it is built on, so it is destroyed first.
    std::unique_ptr<CZELKDoc> doc;
    const S_GAMEKEY key{12, 0, u"Zorgons"};
};

// Follows the same two groups through three stages: the loaded rows, the table filled from them
// under each mode, and the suggest pane they are dropped on. The expected counts rest on the
// edited turn from SetUp, with one heavy group and one light one.
TEST_F(IncomingsWindowTest, RowsModesAndTheSuggestPane) {
    std::vector<S_INCOMINGROW> rows;
    std::list<S_SELECTIONITEM> none;
    ASSERT_TRUE(LoadIncomingRows(doc->GameData().Registry(), key, {}, none, nullptr, rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].origin, u"Krellhome");
    EXPECT_EQ(rows[0].arrival, 15);  // 30 at speed 10
    EXPECT_EQ(rows[1].arrival, 14);  // 10 at speed 5
    EXPECT_EQ(rows[1].origin, u"");  // from a planet the report does not know
    // An unknown origin is marked by -1 in the row, and the table shows it as an empty cell, as
    // checked further down.
    EXPECT_EQ(rows[1].originNumber, -1);
    EXPECT_EQ(rows[1].destination, u"Zorgonia");
    // Turn 40 is not in the registry. The load then reports failure, which differs from a turn
    // that loads with no rows.
    EXPECT_FALSE(LoadIncomingRows(doc->GameData().Registry(), S_GAMEKEY(40, 0, u"Zorgons"), {}, none, nullptr, rows));

    // The table's fill: every group, the light one hidden by the second flag, none bound for
    // selected planets while nothing is selected, those bound for Zorgonia once it is.
    auto fill = [&](bool selectedOnly, bool hideLight, const std::list<S_SELECTIONITEM>& selection) {
        // The columns go into the catalog before the fill context is made from it.
        CIncomingsView::InstallDefaultColumns(catalog);
        CIncomingsModeRecord record;
        record.values.flags[0] = selectedOnly;
        record.values.flags[1] = hideLight;
        TABLE_RASTERIZATOR::CTableFillContext context(catalog, CIncomingsView::kTableId, CIncomingsView::FillRoutine(),
                                                      0, MakeModeRecord(record));
        S_REFRESHCONTEXT params;
        params.key = key;
        params.gameData = doc->GameData().Registry();
        params.selection = selection;
        // The fill runs here on the calling thread, so its output can be read on the next line.
        // The rows are returned by value because the context ends with this call.
        context.Run(params, nullptr);
        return context.Output()->rows;
    };
    const CTableHeader header = CIncomingsView::DefaultColumns();
    TableRows all = fill(false, false, none);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(CellTextOfColumn(header, *all[0], COLUMNID::Source), u"Krellhome");
    EXPECT_EQ(CellTextOfColumn(header, *all[0], COLUMNID::Arrival), u"15");
    EXPECT_EQ(CellTextOfColumn(header, *all[1], COLUMNID::OriginNumber), u"");
    EXPECT_EQ(CellTextOfColumn(header, *all[1], COLUMNID::Planet), u"Zorgonia");
    // Only the light group of mass 2 is hidden, which leaves the one from Krellhome.
    EXPECT_EQ(fill(false, true, none).size(), 1u);
    EXPECT_EQ(fill(true, false, none).size(), 0u);
    std::list<S_SELECTIONITEM> zorgonia;
    {
        auto db = doc->GameData().Registry()->Find(key);
        // The turn is locked while the planet is looked up. The inner block ends the lock before
        // the fills below read the same turn.
        CObjectLock lock(db.Get());
        S_SELECTIONITEM item;
        item.link = db->FindPlanet(u"Zorgonia");
        zorgonia.push_back(item);
    }
    EXPECT_EQ(fill(true, false, zorgonia).size(), 2u);
    // The flags work together: both groups are bound for Zorgonia, and the light one is then taken
    // out.
    EXPECT_EQ(fill(true, true, zorgonia).size(), 1u);

    // The rows dropped on the suggest pane: the heaviest sets the figures and the planet.
    CIncomingsWindow window(*doc);
    window.resize(900, 500);
    window.show();
    CIncomingsSuggest& pane = *window.Suggest();
    // Takes the path of a drop without mouse events: the links of the table's rows are read back
    // into groups by the pane's core and then handed over.
    pane.DropIncomings(pane.Core().ReadIncomings(LinksOf(all)));
    EXPECT_EQ(pane.FieldText(1494), QStringLiteral("45.00"));
    EXPECT_EQ(pane.FieldText(1493), QStringLiteral("10.00"));
    // The planet box follows the heaviest group to its origin.
    EXPECT_EQ(pane.findChild<QComboBox*>(QStringLiteral("1038"))->currentText(), QStringLiteral("Krellhome"));
    // A turn without game data is refused and the field keeps the pane's turn.
    auto* turn = pane.findChild<QLineEdit*>(QStringLiteral("1363"));
    turn->setText(QStringLiteral("40"));
    // Setting the text from code does not count as finished editing, so Return is sent to have the
    // turn tried.
    QTest::keyClick(turn, Qt::Key_Return);
    EXPECT_EQ(turn->text(), QStringLiteral("12"));
    Grab(window, "incomings_window_suggest");
}

// ---- server information message ----------------------------------------------------------

TEST(ServerInfoWindow, ShowsTheMessageOrWhyItCannotBeRead) {
    App();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("info012001.prv"));
    {
        // The inner block closes the file, so its text is on disk before the parser opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The two Monday turns stand out of time order, and the second has a one-digit hour and a
        // number, so the text below shows that the order is kept and the hour is padded.
        f.write(
            "*** Schedule ***\r\nMon:\tat 14:30\r\nMon:\tat 8:05/2\r\n*** Information ***\r\nGame:\tAlpha\r\n"
            "Race:\tZog\r\nCurrent server uptime: 5:07:09\r\nOptions list:\r\n\r\nFast turns\r\n\r\n");
    }
    S_SERVERINFO info;
    ParseServerInfo(path, info);
    ASSERT_TRUE(info.loaded);
    CServerInfoWindow window(info, path);
    window.show();
    const QString text = window.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("Alpha")));
    // The uptime is held as seconds in between, so this covers the way there and back.
    EXPECT_TRUE(text.contains(QStringLiteral("5:07:09")));
    EXPECT_TRUE(text.contains(QStringLiteral("Mon: 14:30, 08:05/2")));
    EXPECT_TRUE(text.contains(QStringLiteral("Fast turns")));
    EXPECT_TRUE(window.ApplyButton()->isEnabled());
    // The spy must be connected before the click, as it records only signals sent after it was
    // made.
    QSignalSpy apply(&window, &CServerInfoWindow::applyRequested);
    QTest::mouseClick(window.ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(apply.count(), 1);
    Grab(window, "server_info");

    S_SERVERINFO bad;
    // No file of this name was written, so the parse fails. The window still opens and names the
    // path, but there is nothing to apply.
    ParseServerInfo(dir.filePath(QStringLiteral("info013001.prv")), bad);
    CServerInfoWindow failed(bad, QStringLiteral("info013001.prv"));
    EXPECT_FALSE(failed.ApplyButton()->isEnabled());
    EXPECT_TRUE(failed.Text().contains(QStringLiteral("info013001.prv")));
}

}  // namespace
