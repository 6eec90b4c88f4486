// The star map's frame and what the program gives the map, in the running
// program: a display rule names a colour of colors.dic and a flag of
// flags.dic and the planets carry them; a script's marks appear on the map;
// the switches in the View menu and on the frame's tool bar toggle their
// layers; the selection follows the turns tree to another turn (Ctrl+] and
// Ctrl+[ step through the tree); the game's background picture is drawn
// behind the map; the war/peace picture of the strip writes its order; a
// double click spreads the map's pane and gives it back; Ctrl+Shift+digit
// keeps a position that Ctrl+digit brings back; Escape closes the map when
// the settings say so. Each change is checked in the map's picture.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "client/console/Console.h"
#include "client/console/windows/ConsoleFrame.h"
#include "client/document/ZELKDoc.h"
#include "client/mapview/MapRulesEditor.h"
#include "client/mapview/windows/MapModel.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/objectviews/windows/TurnsBar.h"
#include "client/objectviews/windows/TurnsViewCtrl.h"
#include "client/orders/windows/OrderEdit.h"
#include "client/program/GameWindowHost.h"
#include "client/program/MapWindow.h"
#include "client/program/OrderWindows.h"
#include "client/program/ViewIds.h"
#include "client/script/statements/Macro.h"
#include "client/shell/frame/MainFrame.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/ChildFrame.h"
#include "client/widgets/ExSplitterWnd.h"
#include "e2e/program/ProgramFixture.h"
#include "e2e/program/TabPictures.h"
#include "e2e/support/OptionsPage.h"

namespace {

using e2esupport::OnOptionsPage;

const QString kGame = QStringLiteral("Galaxy7");
const QColor kScarlet(255, 0, 0);

void WriteMacro(const QString& folder, const std::u16string& name, const std::u16string& text) {
    QDir().mkpath(folder);
    S_MACRO macro;
    macro.m_name = name;
    macro.m_text = text;
    macro.m_path =
        (folder + QLatin1Char('/') + QString::fromStdU16String(name) + QStringLiteral(".mcr")).toStdU16String();
    ASSERT_EQ(macro.Save(), 1);
}

// Zorgonia (1, at 10, 10) is the Zorgons' home; Outpost (8, at 120, 100) is the Krell's.
struct MapFrameProgramTest : ProgramFixture {
    void SetUp() override {
        beforeStart = [this] {
            ASSERT_TRUE(WriteProgramFile(QStringLiteral("colors.dic"), "Scarlet 255 0 0\n"));
            ASSERT_TRUE(WriteProgramFile(QStringLiteral("flags.dic"), "1500 right Pennant 0,0 0,1 1,1/2\n"));
            WriteMacro(paths.dataRoot + QStringLiteral("Macro"), u"markhome",
                       u"proc markhome\nupdate \"commentary\" \"Zorgonia Capital_world\"\n"
                       u"update \"color\" \"Zorgonia Scarlet\"");
        };
        StartProgram(QStringLiteral("zelk-program-mapframe"));
        app->MainFrame()->resize(1400, 900);
        app->MainFrame()->activateWindow();
        QApplication::setActiveWindow(app->MainFrame());
        ASSERT_NE(ImportReport(QStringLiteral("zorgons.rep"), SampleGameReport(), kGame), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return Map() != nullptr; }, 30000));
        ShowMap();
    }
    CGameWindowHost* Host() { return games->Host(kGame); }
    CZELKDoc* Doc() { return games->Document(kGame); }
    CMapWindow* Map() { return Host() ? qobject_cast<CMapWindow*>(Host()->FindView(VIEWID::Map)) : nullptr; }
    CZELKView& View() { return Map()->View(); }
    void ShowMap() {
        ASSERT_TRUE(Host()->ActivateView(VIEWID::Map));
        Host()->WindowOf(VIEWID::Map)->showMaximized();
        ASSERT_TRUE(WaitUntil([&] { return View().Store().Count() > 0 && View().Canvas().HasPicture(); }, 30000));
        View().Commands().Execute(MAPCMD::ZOOM_TO_FIT);
        Settle();
    }
    QImage Settle() {
        QCoreApplication::processEvents();
        View().update();
        EXPECT_TRUE(WaitUntil([&] { return View().Canvas().PictureIsCurrent(); }, 30000));
        QCoreApplication::processEvents();
        return View().grab(View().MapRect()).toImage();
    }
    QPoint At(float x, float y) { return View().Viewport().MapToScreen(QPointF(x, y)); }
    static int CountColour(const QImage& image, const QColor& colour, QRect area = QRect()) {
        if (area.isNull()) area = image.rect();
        int n = 0;
        for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
            for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 &&
                     std::abs(c.blue() - colour.blue()) < 24;
            }
        return n;
    }
    const S_MAPOBJECT* Planet(const std::u16string& name, S_MAPOBJECT& out) {
        for (size_t i = 0; i < View().Store().Count(); ++i) {
            out = View().Store().Record(int(i));
            if (out.kind == MAPOBJ_PLANET && out.name == name) return &out;
        }
        return nullptr;
    }
    CTurnsViewCtrl* TurnsTree() {
        auto* bar = app->MainFrame()->findChild<CTurnsBar*>();
        if (!bar) return nullptr;
        for (int i = 0; i < bar->BandCount(); ++i)
            if (CTurnsViewCtrl* t = bar->Tree(i); t && t->Document() == Doc()) return t;
        return nullptr;
    }
    QPoint StripButton(int i) {
        const S_STRIPBUTTON& b = View().Pointer().StripButtons()[size_t(i)];
        return QPoint(b.x + 7, View().MapRect().height() + b.y + 7);
    }
    // Types a text into an editable field of a panel and presses Enter, as the user does.
    static void Type(QComboBox* field, const QString& text) {
        field->setFocus();
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    }
    // Steps a drop-down with the arrow keys to the entry of that text.
    static void Choose(QComboBox* box, const QString& text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < box->count() && box->currentText() != text; ++i) QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentText(), text);
    }
    bool RunCommand(int command) {
        app->MainFrame()->UpdateCommands();
        return app->MainFrame()->ExecuteCommand(command);
    }
};

}  // namespace

TEST_F(MapFrameProgramTest, ARuleWithANamedColourAndAFlagPaintsThePlanets) {
    const QImage before = Settle();
    // The rules panel from its strip button; its flag list holds the flags of flags.dic.
    QTest::mouseMove(&View(), StripButton(3));
    QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, StripButton(3));
    ASSERT_TRUE(WaitUntil([&] { return View().Panels().PanelIndex() == 3; }, 5000));
    auto* rules = dynamic_cast<MapsMode::CMapModel*>(View().Panels().Panel());
    ASSERT_NE(rules, nullptr);
    EXPECT_GE(rules->FlagNames()->findText(QStringLiteral("Pennant")), 0);
    // A new rule: every planet flies the pennant, coloured by the expression naming Scarlet.
    rules->NewButton()->click();
    rules->UseBox(::S_MAPRULE::FLAG_SHOWFLAG)->click();
    Type(rules->Field(CMapRulesEditor::SHOW_FLAG_IF), QStringLiteral("1"));
    Choose(rules->FlagNames(), QStringLiteral("Pennant"));
    Choose(rules->ColourModes(), rules->ColourModes()->itemText(::S_MAPRULE::COLOR_EXPRESSION));
    Type(rules->Field(CMapRulesEditor::COLOR_EXPRESSION), QStringLiteral("\"Scarlet\""));
    ASSERT_TRUE(WaitUntil(
        [&] {
            S_MAPOBJECT o;
            return Planet(u"Zorgonia", o) && o.Extra().rule.flagged && o.Extra().rule.color == int32_t(0xFFFF0000u);
        },
        20000));
    View().Panels().Close();
    QImage after = Settle();
    // Every planet flies a scarlet pennant.
    EXPECT_GT(CountColour(after, kScarlet), CountColour(before, kScarlet) + 20);
    const QPoint home = At(10, 10);
    EXPECT_GT(CountColour(after, kScarlet, QRect(home - QPoint(40, 40), QSize(80, 80))), 0);
    ExpectPicture(*Map(), QStringLiteral("program_map_flags"));
}

TEST_F(MapFrameProgramTest, AScriptsMarksAppearOnTheMap) {
    const QImage before = Settle();
    app->MainFrame()->UpdateCommands();
    QAction* console = app->MainFrame()->Action(GAMECMD::Console);
    ASSERT_NE(console, nullptr);
    console->trigger();
    auto* frame = dynamic_cast<CConsoleFrame*>(Host()->FindView(VIEWID::Console));
    ASSERT_NE(frame, nullptr);
    CConsole& c = frame->Console()->Console();
    ASSERT_TRUE(WaitUntil([&] { return c.Mode() == CConsole::MODE_COMMAND; }, 20000));
    QTest::keyClicks(frame->Console(), QStringLiteral("markhome"));
    QTest::keyClick(frame->Console(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil(
        [&] {
            S_MAPOBJECT o;
            return Planet(u"Zorgonia", o) && o.Extra().rule.text == u"Capital_world";
        },
        20000));
    S_MAPOBJECT o;
    ASSERT_NE(Planet(u"Zorgonia", o), nullptr);
    EXPECT_EQ(o.Extra().rule.colorB, int32_t(0xFFFF0000u));
    ShowMap();
    const QImage after = Settle();
    const QRect near(At(10, 10) - QPoint(60, 10), QSize(120, 60));
    EXPECT_GT(CountColour(after, kScarlet, near), CountColour(before, kScarlet, near));
    ExpectPicture(*Map(), QStringLiteral("program_map_script_marks"));
}

TEST_F(MapFrameProgramTest, SwitchesFromTheMenuAndTheToolBarToggleTheirLayers) {
    // Planet labels (33093) from the View menu.
    QAction* labels = app->MainFrame()->Action(33093);
    ASSERT_NE(labels, nullptr);
    app->MainFrame()->UpdateCommands();
    EXPECT_TRUE(labels->isEnabled());
    EXPECT_TRUE(labels->isChecked());
    QImage before = Settle();
    labels->trigger();
    EXPECT_FALSE(View().Commands().IsChecked(33093));
    QImage after = Settle();
    EXPECT_NE(after, before);
    app->MainFrame()->UpdateCommands();
    EXPECT_FALSE(labels->isChecked());
    // Every switch is in the menu.
    for (int id : {33086, 33087, 33089, 33091, 33092, 33093, 33094, 33097})
        EXPECT_NE(app->MainFrame()->Action(id), nullptr) << id;
    // The same switch on the frame's tool bar turns the labels on again.
    QToolBar* bar = Map()->Frame()->MapToolBar();
    QAction* onBar = nullptr;
    for (QAction* a : bar->actions())
        if (a->data().toInt() == 33093) onBar = a;
    ASSERT_NE(onBar, nullptr);
    EXPECT_FALSE(onBar->isChecked());
    onBar->trigger();
    EXPECT_TRUE(View().Commands().IsChecked(33093));
    EXPECT_TRUE(onBar->isChecked());
    EXPECT_NE(Settle(), after);
    ExpectPicture(*Map(), QStringLiteral("program_map_frame"));
}

TEST_F(MapFrameProgramTest, TheSelectionFollowsTheTurnsTreeAndItsKeysStepThroughIt) {
    ASSERT_NE(ImportReport(QStringLiteral("zorgons13.rep"), SampleGameReport("Galaxy7", 13), kGame, 13), nullptr);
    ShowMap();
    QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, At(10, 10));  // Zorgonia, turn 13
    std::list<S_SELECTIONITEM> selection;
    ASSERT_EQ(Doc()->Selection().Get(selection).turn, 13);
    ASSERT_EQ(selection.size(), 1u);
    CTurnsViewCtrl* tree = TurnsTree();
    ASSERT_NE(tree, nullptr);
    // The older turn's item (its races below it): Ctrl+] steps to its first race, the turn on show.
    QTreeWidgetItem* turn12 = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->childCount() > 0 && tree->topLevelItem(i)->text(0).contains(QStringLiteral("12")))
            turn12 = tree->topLevelItem(i);
    ASSERT_NE(turn12, nullptr);
    {
        const QSignalBlocker quiet(tree);
        tree->setCurrentItem(turn12);
    }
    View().setFocus();
    QTest::keyClick(&View(), Qt::Key_BracketRight, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return Doc()->Selection().Key().turn == 12; }, 10000))
        << "Ctrl+] did not reach the turn";
    EXPECT_EQ(tree->currentItem(), turn12->child(0));
    // Zorgonia is still selected, now in turn 12, and the map shows it so.
    selection.clear();
    EXPECT_EQ(Doc()->Selection().Get(selection).turn, 12);
    ASSERT_EQ(selection.size(), 1u);
    ASSERT_TRUE(WaitUntil(
        [&] {
            S_MAPOBJECT o;
            return Planet(u"Zorgonia", o) && o.selected;
        },
        10000));
    ExpectPicture(*Map(), QStringLiteral("program_map_turn_carried"));
    // Ctrl+[ on the turn's item steps to its last race.
    {
        const QSignalBlocker quiet(tree);
        tree->setCurrentItem(turn12);
    }
    QTest::keyClick(&View(), Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_TRUE(WaitUntil([&] { return tree->currentItem() == turn12->child(turn12->childCount() - 1); }, 5000));
}

TEST_F(MapFrameProgramTest, TheGamesBackgroundPictureIsDrawnBehindTheMap) {
    const QString file = dir.filePath(QStringLiteral("nebula.png"));
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(QColor(0, 200, 0));
    ASSERT_TRUE(picture.save(file));
    const QImage before = Settle();
    const QColor green(0, 200, 0);
    // A planet or two may be drawn near that green; the picture is not there yet.
    EXPECT_LT(CountColour(before, green), before.width() * before.height() / 100);
    // Options, the game's Background page: its own picture, shown, fully opaque; OK.
    const QString why =
        OnOptionsPage(*app->MainFrame(), QStringLiteral("Games\\%1\\Background").arg(kGame), [&](QWidget& page) {
            auto* useDefault = page.findChild<QCheckBox*>(QStringLiteral("control1393"));
            auto* show = page.findChild<QCheckBox*>(QStringLiteral("control1001"));
            auto* path = page.findChild<QLineEdit*>(QStringLiteral("control1418"));
            auto* level = page.findChild<QSlider*>(QStringLiteral("control1577"));
            if (!useDefault || !show || !path || !level) return QStringLiteral("the Background page lacks a control");
            if (useDefault->isChecked()) useDefault->click();
            if (!show->isChecked()) show->click();
            level->setFocus();
            QTest::keyClick(level, Qt::Key_End);
            path->setFocus();
            path->selectAll();
            QTest::keyClicks(path, file);
            // Enter takes the path (and may be the dialog's OK as well).
            QTest::keyClick(path, Qt::Key_Return);
            return QString();
        });
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !View().Canvas().BackgroundImage().isNull(); }, 10000));
    const QImage after = Settle();
    EXPECT_GT(CountColour(after, green), after.width() * after.height() / 4);
    ExpectPicture(*Map(), QStringLiteral("program_map_background"));
}

TEST_F(MapFrameProgramTest, TheWarPeacePictureWritesItsOrder) {
    COrderBar* orderBar = COrderBar::Of(*games);
    ASSERT_NE(orderBar, nullptr);
    COrderEdit* editor = orderBar->Editor(Doc());
    ASSERT_NE(editor, nullptr);
    // Outpost (8, at 120, 100) belongs to the Krell; the strip shows the relation with them.
    QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, At(120, 100));
    ASSERT_TRUE(
        WaitUntil([&] { return View().Strip().WarPeaceState() == 3 || View().Strip().WarPeaceState() == 4; }, 10000));
    const int state = View().Strip().WarPeaceState();
    Settle();
    const QImage shown = View().grab().toImage();
    ExpectPicture(*Map(), QStringLiteral("program_map_war_peace"));
    const QRect strip(0, View().MapRect().height(), View().width(), View().Strip().Height());
    // The picture sits at the strip's right end: not the face colour there.
    const QColor face = View().palette().color(QPalette::Button);
    int drawn = 0;
    for (int x = strip.right() - 30; x < strip.right() - 2; ++x)
        drawn += shown.pixelColor(x, strip.center().y()) != face;
    EXPECT_GT(drawn, 0) << "no war/peace picture";
    const QPoint picture(strip.right() - 10, strip.center().y());
    QMouseEvent move(QEvent::MouseMove, QPointF(picture), View().mapToGlobal(QPointF(picture)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&View(), &move);
    ASSERT_EQ(View().Pointer().Mode(), MAPMODE::WAR_PEACE);
    QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, picture);
    const QString line = state == 4 ? QStringLiteral("W Krell") : QStringLiteral("A Krell");
    EXPECT_TRUE(WaitUntil([&] { return editor->toPlainText().contains(line); }, 10000))
        << editor->toPlainText().toStdString();
}

TEST_F(MapFrameProgramTest, DoubleClickSpreadsTheMapDigitKeysKeepPlacesAndEscapeCloses) {
    CExSplitterWnd* split = Map()->Frame()->MainSplitter();
    QWidget* tables = split->widget(1);
    ASSERT_GT(tables->height(), 0);
    // A double click on the map's strip spreads the map (one on the map itself spreads the tables).
    auto strip = [&] { return QPoint(View().width() / 3, View().MapRect().height() + View().Strip().Height() / 2); };
    QTest::mouseDClick(&View(), Qt::LeftButton, Qt::NoModifier, strip());
    ASSERT_TRUE(WaitUntil([&] { return split->spreadActive && tables->height() == 0; }, 5000));
    ExpectPicture(*Map(), QStringLiteral("program_map_spread"));
    QTest::mouseDClick(&View(), Qt::LeftButton, Qt::NoModifier, strip());
    EXPECT_TRUE(WaitUntil([&] { return !split->spreadActive && tables->height() > 0; }, 5000));

    // Ctrl+Shift+3 keeps the place, Ctrl+3 brings it back.
    View().setFocus();
    const S_SNAPSHOT kept = View().Viewport().Snapshot();
    QTest::keyClick(&View(), Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier);
    if (!View().Input().Bookmarks().Slots()[3].valid) {
        // Layouts report the digit under Shift differently; the native key says which it was.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier, 0, '3', 0);
        QCoreApplication::sendEvent(&View(), &press);
    }
    ASSERT_TRUE(View().Input().Bookmarks().Slots()[3].valid);
    const QImage there = Settle();
    QTest::keyClick(&View(), Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(&View(), Qt::Key_Right);
    EXPECT_NE(Settle(), there);
    QTest::keyClick(&View(), Qt::Key_3, Qt::ControlModifier);
    const S_SNAPSHOT back = View().Viewport().Snapshot();
    EXPECT_EQ(back.x, kept.x);
    EXPECT_EQ(back.y, kept.y);
    EXPECT_EQ(back.scale, kept.scale);
    EXPECT_EQ(Settle(), there);

    // Escape closes the map (and so the game) only when the settings say so.
    QTest::keyClick(&View(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_TRUE(games->IsGameOpen(kGame));
    // Options, General: Escape closes the map; OK.
    const QString why = OnOptionsPage(*app->MainFrame(), QStringLiteral("General"), [](QWidget& page) {
        auto* escape = page.findChild<QCheckBox*>(QStringLiteral("control1551"));
        if (!escape) return QStringLiteral("the General page has no Escape switch");
        if (!escape->isChecked()) escape->click();
        return escape->isChecked() ? QString() : QStringLiteral("the Escape switch did not tick");
    });
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    ASSERT_TRUE(Host()->ActivateView(VIEWID::Map));
    View().setFocus();
    QTest::keyClick(&View(), Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([&] { return !games->IsGameOpen(kGame); }, 10000));
}

TEST_F(MapFrameProgramTest, OnlyTheMapOfTheGameInUseKeepsItsPicture) {
    ASSERT_TRUE(View().Canvas().HasPicture());
    const QString other = QStringLiteral("Galaxy8");
    ASSERT_NE(ImportReport(QStringLiteral("other.rep"), SampleGameReport("Galaxy8"), other), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return games->Host(other) && games->Host(other)->FindView(VIEWID::Map); }, 30000));
    ASSERT_TRUE(games->Host(other)->ActivateView(VIEWID::Map));
    EXPECT_TRUE(WaitUntil([&] { return !View().Canvas().HasPicture(); }, 10000)) << "the map left keeps its picture";
    // Back in the first game: its map paints again.
    ASSERT_TRUE(Host()->ActivateView(VIEWID::Map));
    EXPECT_TRUE(WaitUntil(
        [&] {
            View().update();
            return View().Canvas().PictureIsCurrent();
        },
        20000));
    ExpectPicture(*Map(), QStringLiteral("program_map_active_again"));
}
