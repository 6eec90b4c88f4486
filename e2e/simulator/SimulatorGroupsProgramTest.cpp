// The simulator's groups in the running program, over the sample turn of the
// Zorgons with their two fleets: the fleets window hands each fleet's groups
// to a simulator side of its own, one side per race, or clears the sides; in
// the simulator a group is added with Insert in the group editor, edited
// there, split, duplicated, dragged onto another side and removed with
// Delete; a fixed run of battles is fought over them and its figures reach
// the table, whose mode panel colours the other race's rows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "client/document/ZELKDoc.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/objectviews/windows/FleetsView.h"
#include "client/orders/windows/GroupEditor.h"
#include "client/program/GameWindowHost.h"
#include "client/program/ViewIds.h"
#include "client/script/TableCatalog.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/options/OptionsDialog.h"
#include "client/shell/options/OptionsPageCores.h"
#include "client/shell/options/OptionsPages.h"
#include "client/simulator/windows/GroupInSimulatorModeDialog.h"
#include "client/simulator/windows/GroupsInSimulator.h"
#include "client/simulator/windows/ShipCalcFrame.h"
#include "client/simulator/windows/ShipCalcView.h"
#include "client/simulator/windows/ShipCalculatorForm.h"
#include "client/simulator/windows/SimulatorFrame.h"
#include "client/simulator/windows/SimulatorRelations.h"
#include "client/simulator/windows/TechLevelsDialog.h"
#include "client/tables/MarkedRows.h"
#include "client/widgets/InputDialogs.h"
#include "client/widgets/LogOutput.h"
#include "e2e/program/ProgramFixture.h"
#include "e2e/program/TabPictures.h"
#include "e2e/support/OptionsPage.h"
#include "platform/Profile.h"
#include "testsupport/Modal.h"

namespace {

using E = CGroupEditorCore;
using e2esupport::OnOptionsPage;

// Acts on the modal dialog of that type once it shows.
template <class T>
void WhenModal(std::function<void(T&)> action) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* t = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(*t);
        }
    });
    timer->start(10);
}

// Types into a field of the group editor and leaves it.
void Enter(CGroupEditor& editor, E::EField field, const QString& text) {
    QLineEdit* edit = editor.Field(field);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    emit edit->editingFinished();
}

struct SimulatorGroupsProgramTest : ProgramFixture {
    const QString game = QStringLiteral("Nova");
    CZELKDoc* doc = nullptr;
    CGameWindowHost* host = nullptr;
    // Changes to the sample report before it is imported.
    std::vector<std::pair<std::string, std::string>> reportEdits;

    void SetUp() override {
        CSimulatorFrame::SetDefaultSeed(7u);
        // Two design templates: one any planet builds, one whose fixed drive none does.
        beforeStart = [this] {
            ASSERT_TRUE(WriteProgramFile(QStringLiteral("types.dic"), "1 Even - - - - -\n1 Colossus 100000 - - - -\n"));
        };
        StartProgram(QStringLiteral("zelk-simulator-groups"));
        app->MainFrame()->resize(1280, 900);
        const QString path =
            Drop(QStringLiteral("%1.rep").arg(game), SampleGameReport(game.toStdString(), 12, reportEdits));
        ASSERT_TRUE(app->OpenFiles({path}).isEmpty());
        ASSERT_TRUE(WaitUntil(
            [&] {
                doc = games->Document(game);
                host = games->Host(game);
                return doc && host && doc->Selection().Key().turn == 12;
            },
            30000));
    }
    void TearDown() override {
        CSimulatorFrame::SetDefaultSeed({});
        ProgramFixture::TearDown();
    }

    // The ship calculator's frame, opened by its command (maximised when asked, for a form
    // that is not scrolled); null when it did not open.
    CShipCalcFrame* ShipCalculator(bool maximised) {
        if (!app->MainFrame()->ExecuteCommand(GAMECMD::ShipCalculator)) return nullptr;
        auto* frame = qobject_cast<CShipCalcFrame*>(host->FindView(VIEWID::ShipCalculator));
        if (QMdiSubWindow* sub = host->WindowOf(VIEWID::ShipCalculator); frame && maximised && sub)
            sub->showMaximized();
        return frame;
    }
    CFleetsView* Fleets() {
        EXPECT_TRUE(app->MainFrame()->ExecuteCommand(GAMECMD::Fleets));
        auto* view = qobject_cast<CFleetsView*>(host->FindView(VIEWID::Fleets));
        if (!view || !WaitUntil([&] { return view->State().ViewData() && view->State().Rows().size() == 2; }, 30000))
            return nullptr;
        return view;
    }
    // Marks the fleet of that name alone.
    void MarkFleet(CFleetsView& view, const QString& name) {
        const CTableHeader header = view.State().Header();
        const int cell = header.GetCellIndex(COLUMNID::Name);
        for (size_t i = 0; i < view.State().Rows().size(); ++i) {
            S_TABLECELL c = view.State().Rows()[i]->m_cells.at(size_t(cell));
            c.UpdateText();
            view.State().SetMark(int(i), QString::fromStdU16String(c.m_text) == name);
        }
    }
    // The fleets' menu as the user opens it: the enabled action of the command, run.
    void RunFromMenu(CFleetsView& view, int command) {
        QMenu menu;
        ASSERT_TRUE(view.BuildMenu(menu));
        QAction* found = nullptr;
        std::function<void(QMenu&)> walk = [&](QMenu& m) {
            for (QAction* a : m.actions()) {
                if (a->menu()) walk(*a->menu());
                if (a->data().toInt() == command) found = a;
            }
        };
        walk(menu);
        ASSERT_NE(found, nullptr) << command;
        ASSERT_TRUE(found->isEnabled()) << command;
        view.RunCommand(command);
    }
    std::map<uint8_t, std::vector<int32_t>> ShipsBySide() {
        std::map<uint8_t, std::vector<int32_t>> out;
        CObjectLock lock(doc->Data().GetSimulatorSides());
        for (const auto& [n, side] : doc->Data().GetSimulatorSides()->Value())
            for (const auto& g : side.groups) out[n].push_back(g.Ships());
        return out;
    }
    CSimulatorFrame* Simulator() {
        EXPECT_TRUE(app->MainFrame()->ExecuteCommand(GAMECMD::Simulator));
        if (QMdiSubWindow* sub = host->WindowOf(VIEWID::Simulator)) sub->showMaximized();
        return qobject_cast<CSimulatorFrame*>(host->FindView(VIEWID::Simulator));
    }
    // Waits until the groups table shows that many rows; marks the row (-1: none) whose ships are given.
    bool Rows(CGroupsInSimulator& table, size_t count) {
        return WaitUntil([&] { return table.State().ViewData() && table.State().Rows().size() == count; }, 20000);
    }
    int RowWithShips(CGroupsInSimulator& table, int32_t ships) {
        const int cell = table.State().Header().GetCellIndex(COLUMNID::Num);
        for (size_t i = 0; i < table.State().Rows().size(); ++i)
            if (table.State().Rows()[i]->m_cells.at(size_t(cell)).m_int == ships) return int(i);
        return -1;
    }
    void MarkOnly(CGroupsInSimulator& table, int row) {
        for (size_t i = 0; i < table.State().Rows().size(); ++i) table.State().SetMark(int(i), int(i) == row);
    }
};

}  // namespace

TEST_F(SimulatorGroupsProgramTest, FleetsGoToSimulatorSidesByTheFleetsMenu) {
    CFleetsView* fleets = Fleets();
    ASSERT_NE(fleets, nullptr);
    // Each fleet into a new side of its own: the menu's last side item is a new side.
    MarkFleet(*fleets, QStringLiteral("Armada"));
    RunFromMenu(*fleets, CFleetsView::CMD_FIRST_SIDE);
    MarkFleet(*fleets, QStringLiteral("HomeGuard"));
    RunFromMenu(*fleets, CFleetsView::CMD_FIRST_SIDE + 1);
    EXPECT_EQ(ShipsBySide(), (std::map<uint8_t, std::vector<int32_t>>{{0, {5, 3}}, {1, {2}}}));
    CSimulatorFrame* simulator = Simulator();
    ASSERT_NE(simulator, nullptr);
    EXPECT_EQ(simulator->Relations().SideWindows().size(), 2u);

    // Clearing removes every side, and the simulator's windows of them.
    RunFromMenu(*fleets, CFleetsView::CMD_CLEAR_SIMULATOR);
    EXPECT_TRUE(ShipsBySide().empty());
    EXPECT_TRUE(simulator->Relations().SideWindows().empty());
    // One side per race: both fleets are the Zorgons'.
    for (size_t i = 0; i < fleets->State().Rows().size(); ++i) fleets->State().SetMark(int(i), true);
    RunFromMenu(*fleets, CFleetsView::CMD_SIMULATOR_BY_RACE);
    const auto sides = ShipsBySide();
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_EQ(sides.begin()->second.size(), 3u);
    EXPECT_EQ(simulator->Relations().SideWindows().size(), 1u);
    // With nothing marked the side items are greyed.
    for (size_t i = 0; i < fleets->State().Rows().size(); ++i) fleets->State().SetMark(int(i), false);
    QMenu menu;
    ASSERT_TRUE(fleets->BuildMenu(menu));
    int greyed = 0;
    for (QAction* a : menu.actions()) {
        if (a->menu() && !a->menu()->actions().isEmpty() &&
            a->menu()->actions().front()->data().toInt() == CFleetsView::CMD_FIRST_SIDE) {
            EXPECT_FALSE(a->menu()->isEnabled());
            ++greyed;
        }
        if (a->data().toInt() == CFleetsView::CMD_SIMULATOR_BY_RACE) {
            EXPECT_FALSE(a->isEnabled());
            ++greyed;
        }
    }
    EXPECT_EQ(greyed, 2);
}

TEST_F(SimulatorGroupsProgramTest, GroupsAreAddedEditedSplitDuplicatedMovedRemovedAndFought) {
    CFleetsView* fleets = Fleets();
    ASSERT_NE(fleets, nullptr);
    MarkFleet(*fleets, QStringLiteral("Armada"));
    RunFromMenu(*fleets, CFleetsView::CMD_FIRST_SIDE);
    CSimulatorFrame* simulator = Simulator();
    ASSERT_NE(simulator, nullptr);
    CSimulatorRelations& relations = simulator->Relations();
    CGroupsInSimulator& table = simulator->Groups();
    // A second, empty side; its window chosen, the table shows its groups only.
    relations.RunCommand(CSimulatorRelations::CMD_NEW_SIDE, QPoint(500, 20));
    CSimulatorSideWindow* b = relations.WindowOfSide(1);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    ASSERT_EQ(table.ShownSide(), 1);
    ASSERT_TRUE(Rows(table, 0));

    // Insert: a new group in the editor.
    bool edited = false;
    WhenModal<CGroupEditor>([&](CGroupEditor& editor) {
        ASSERT_GE(editor.Owner()->findText(QStringLiteral("Krell")), 0);
        editor.Owner()->setCurrentText(QStringLiteral("Krell"));
        Enter(editor, E::F_TYPE, QStringLiteral("Raider"));
        Enter(editor, E::F_DRIVE, QStringLiteral("4"));
        Enter(editor, E::F_ARMAMENT, QStringLiteral("2"));
        Enter(editor, E::F_WEAPONS, QStringLiteral("3"));
        Enter(editor, E::F_SHIELDS, QStringLiteral("2"));
        Enter(editor, E::F_SHIPS, QStringLiteral("4"));
        edited = editor.OkButton()->isEnabled();
        ExpectPicture(editor, QStringLiteral("simulator_group_editor"));
        editor.OkButton()->click();
    });
    table.setFocus();
    QTest::keyClick(&table, Qt::Key_Insert);
    ASSERT_TRUE(edited);
    ASSERT_TRUE(Rows(table, 1));
    EXPECT_EQ(ShipsBySide()[1], std::vector<int32_t>{4});

    // Enter on the chosen row edits it: now six ships.
    table.SelectRow(0);
    WhenModal<CGroupEditor>([&](CGroupEditor& editor) {
        EXPECT_EQ(editor.Field(E::F_TYPE)->text(), QStringLiteral("Raider"));
        Enter(editor, E::F_SHIPS, QStringLiteral("6"));
        editor.OkButton()->click();
    });
    QTest::keyClick(&table, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return ShipsBySide()[1] == std::vector<int32_t>{6}; }, 10000));

    // Split two ships off, then duplicate the part of two.
    ASSERT_TRUE(WaitUntil([&] { return RowWithShips(table, 6) == 0; }, 10000));
    MarkOnly(table, 0);
    WhenModal<CNumInput>([](CNumInput& input) {
        EXPECT_EQ(input.intValue, 5);  // one ship fewer than the group has
        input.edit->selectAll();
        QTest::keyClicks(input.edit, QStringLiteral("2"));
        input.accept();
    });
    table.RunCommand(CGroupsInSimulator::CMD_SPLIT);
    EXPECT_EQ(ShipsBySide()[1], (std::vector<int32_t>{4, 2}));
    ASSERT_TRUE(Rows(table, 2));
    MarkOnly(table, RowWithShips(table, 2));
    table.RunCommand(CGroupsInSimulator::CMD_DUPLICATE);
    EXPECT_EQ(ShipsBySide()[1], (std::vector<int32_t>{4, 2, 2}));
    ASSERT_TRUE(Rows(table, 3));

    // The group of four dragged onto side A's window moves there. A refill that comes while the
    // row is pressed replaces the rows under the mouse: the press is tried again then.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const int four = RowWithShips(table, 4);
            if (four < 0) return false;
            MarkOnly(table, -1);
            table.SelectRow(four);
            QApplication::processEvents();
            const QPoint row(table.RowsRect().left() + 20,
                             table.RowsRect().top() + four * table.RowHeight() + table.RowHeight() / 2);
            QTest::mousePress(&table, Qt::LeftButton, {}, row);
            QMouseEvent move(QEvent::MouseMove, QPointF(row + QPoint(0, 6)),
                             QPointF(table.mapToGlobal(row + QPoint(0, 6))), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(&table, &move);
            if (table.DragRecord().rows.size() == 1 && RowWithShips(table, 4) == four) return true;
            QTest::mouseRelease(&table, Qt::LeftButton, {}, row);
            return false;
        },
        10000));
    CMarkedRowsMime mime(table.DragRecord(), &table);
    CSimulatorSideWindow* a = relations.WindowOfSide(0);
    ASSERT_NE(a, nullptr);
    QDropEvent drop(QPointF(a->geometry().center()), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    ASSERT_TRUE(CTableView::RouteRowsDrag(&relations, &drop));
    EXPECT_EQ(ShipsBySide(), (std::map<uint8_t, std::vector<int32_t>>{{0, {5, 3, 4}}, {1, {2, 2}}}));

    // Delete removes the marked group of side B.
    table.ShowSide(1);
    ASSERT_TRUE(Rows(table, 2));
    MarkOnly(table, 1);
    table.setFocus();
    QTest::keyClick(&table, Qt::Key_Delete);
    EXPECT_EQ(ShipsBySide()[1], std::vector<int32_t>{2});

    // A fixed run of battles over both sides; the groups' figures reach the table.
    relations.Control().RunCommand(CSimulatorControl::CMD_FIXED_COUNT, [] { return std::optional<int>(30); });
    QTest::mouseClick(&relations.Control(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil(
        [&] {
            relations.Worker().RequestResults();
            QTest::qWait(20);
            return relations.Statistics().battles == 30 && !relations.Worker().IsRunning();
        },
        30000));
    table.ShowSide(-1);
    ASSERT_TRUE(Rows(table, 4));
    const int survivors = table.State().Header().GetCellIndex(STRID::SimSurvivors);
    ASSERT_TRUE(WaitUntil(
        [&] {
            int total = 0;
            for (const TableRow& r : table.State().Rows()) total += r->m_cells.at(size_t(survivors)).m_int;
            return total > 0;
        },
        20000));

    // The mode panel's check box gives the other race's rows its colour.
    table.ShowModeDialog();
    auto* mode = table.findChild<CGroupInSimulatorModeDialog*>();
    ASSERT_NE(mode, nullptr);
    mode->ColorOtherRaces()->click();
    const int race = table.State().Header().GetCellIndex(COLUMNID::Race);
    ASSERT_TRUE(WaitUntil(
        [&] {
            int krell = 0;
            for (const TableRow& r : table.State().Rows()) {
                S_TABLECELL c = r->m_cells.at(size_t(race));
                c.UpdateText();
                const bool other = c.m_text == u"Krell";
                if (other != (r->flag == 1)) return false;
                krell += other;
            }
            return krell == 2;  // the group moved to A and the one left on B
        },
        20000));
    ExpectPicture(*app->MainFrame(), QStringLiteral("simulator_groups"));
}

TEST_F(SimulatorGroupsProgramTest, TheShipCalculatorStepsByItsSpinsAndShiftControlHoldsABuildTime) {
    CShipCalcFrame* frame = ShipCalculator(true);
    ASSERT_NE(frame, nullptr);
    CShipCalcView& view = frame->View();
    CShipCalculatorForm& form = view.Form();
    using F = CShipCalculatorForm;
    // Zorgonia, the race's home, builds the design.
    ASSERT_TRUE(view.SelectPlanet(1));
    ASSERT_GT(form.Model().form.producibleMass, 0);
    form.FloatField(F::IDC_DRIVE)->setValue(20);
    form.FieldLeft(F::IDC_DRIVE);
    // The weapons' arrow gives a whole weapon and a gun.
    QTest::keyClick(form.FloatField(F::IDC_WEAPONS), Qt::Key_Up);
    EXPECT_EQ(form.FloatField(F::IDC_WEAPONS)->value(), 1);
    EXPECT_EQ(form.GunsField()->value(), 1);
    form.SpinClicked(F::IDC_DRIVE, +1, Qt::ControlModifier);
    EXPECT_NEAR(form.FloatField(F::IDC_DRIVE)->value(), 20.01, 1e-6);
    // With Shift and Control the drive goes up as far as the planet still builds as many ships.
    const int32_t turns = form.Model().form.turnsPerShip;
    const float ships = form.Model().form.shipsPerTurn;
    form.SpinClicked(F::IDC_DRIVE, +1, Qt::ShiftModifier | Qt::ControlModifier);
    const double drive = form.FloatField(F::IDC_DRIVE)->value();
    EXPECT_GT(drive, 20.01);
    if (ships < 1) {
        EXPECT_EQ(form.Model().form.turnsPerShip, turns);
    } else {
        EXPECT_GE(int(form.Model().form.shipsPerTurn), int(ships));
    }
    form.SpinClicked(F::IDC_DRIVE, +1, Qt::ControlModifier);
    if (ships < 1) {
        EXPECT_GT(form.Model().form.turnsPerShip, turns);
    } else {
        EXPECT_LT(int(form.Model().form.shipsPerTurn), int(ships));
    }
    ExpectPicture(*app->MainFrame(), QStringLiteral("simulator_ship_calculator_spins"));
}

TEST_F(SimulatorGroupsProgramTest, TheShipCalculatorsMenuKeepsTechnologiesAndOffersOnlyOwnPlanets) {
    CShipCalcFrame* frame = ShipCalculator(false);
    ASSERT_NE(frame, nullptr);
    CShipCalcView& view = frame->View();
    auto item = [&](int command) -> QAction* {
        QMenu menu;
        view.BuildMenu(menu);
        for (QAction* a : menu.actions())
            if (a->data().toInt() == command) {
                auto* copy = new QAction(a->text(), &view);
                copy->setCheckable(a->isCheckable());
                copy->setChecked(a->isChecked());
                copy->setEnabled(a->isEnabled());
                return copy;
            }
        return nullptr;
    };
    auto planets = [&] { return view.findChild<QComboBox*>(QStringLiteral("Planet"))->count(); };
    // The sample's planets with an owner: six of the Zorgons', two of the Krell.
    const int all = planets();
    ASSERT_EQ(all, 8);
    QAction* own = item(CShipCalcView::CMD_OWN_PLANETS);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->isChecked());
    view.RunCommand(CShipCalcView::CMD_OWN_PLANETS);
    EXPECT_EQ(planets(), 6);
    EXPECT_TRUE(item(CShipCalcView::CMD_OWN_PLANETS)->isChecked());
    EXPECT_EQ(app->Profile()->GetInt(QStringLiteral("Settings"), QStringLiteral("YourPlanetInDesigner")), 1);
    view.RunCommand(CShipCalcView::CMD_OWN_PLANETS);
    EXPECT_EQ(planets(), all);

    // Kept technologies survive a dropped ship type; the game has no turbo technologies to add.
    EXPECT_FALSE(item(CShipCalcView::CMD_TECH_GAINS)->isEnabled());
    view.RunCommand(CShipCalcView::CMD_KEEP_TECH);
    EXPECT_TRUE(item(CShipCalcView::CMD_KEEP_TECH)->isChecked());
    view.Form().FloatField(CShipCalculatorForm::IDC_TECH_DRIVE)->setValue(7.5);
    view.Form().FieldLeft(CShipCalculatorForm::IDC_TECH_DRIVE);
    DROP::S_DROPSHIPTYPE type;
    type.owner.raceName = u"Zorgons";
    type.owner.race.tech[0] = 3.5f;
    type.shipType.drive = 4;
    type.name = u"Probe";
    view.DropShipType(type);
    EXPECT_NEAR(view.Form().FloatField(CShipCalculatorForm::IDC_TECH_DRIVE)->value(), 7.5, 1e-6);
}

namespace {

// Pixels of the picture that are not its background.
int DrawnPixels(QWidget& picture) {
    const QImage image = picture.grab().toImage();
    const QRgb background = image.pixel(0, 0);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) drawn += image.pixel(x, y) != background;
    return drawn;
}

// Chooses the name in the calculator's design-name list as a click in its list does.
bool ChooseName(CShipCalcView& view, const QString& name) {
    auto* names = view.findChild<QComboBox*>(QStringLiteral("DesignName"));
    const int index = names ? names->findText(name) : -1;
    if (index < 0) return false;
    names->setCurrentIndex(index);
    emit names->activated(index);
    return true;
}

}  // namespace

TEST_F(SimulatorGroupsProgramTest, TheShipCalculatorDrawsItsDesignAndFitsTemplatesToThePlanet) {
    CShipCalcFrame* frame = ShipCalculator(true);
    ASSERT_NE(frame, nullptr);
    CShipCalcView& view = frame->View();
    CShipCalculatorForm& form = view.Form();
    using F = CShipCalculatorForm;
    ASSERT_TRUE(view.SelectPlanet(1));
    const float producible = form.Model().form.producibleMass;
    ASSERT_GT(producible, 5);

    // A cleared design has no mass: nothing is drawn.
    view.RunCommand(CShipCalcView::CMD_CLEAR);
    QApplication::processEvents();
    EXPECT_EQ(DrawnPixels(*form.Picture()), 0);

    // The templates of "types.dic" are offered by name; the one chosen is fitted to what the planet builds.
    auto* names = view.findChild<QComboBox*>(QStringLiteral("DesignName"));
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->count(), 2);
    ASSERT_TRUE(ChooseName(view, QStringLiteral("Even")));
    EXPECT_EQ(view.DesignName(), QStringLiteral("Even"));
    const float mass = float(form.FloatField(F::IDC_MASS)->value());
    EXPECT_GT(mass, producible * 0.9f);
    EXPECT_LE(mass, producible + 0.01f);
    EXPECT_GT(form.FloatField(F::IDC_DRIVE)->value(), 0);
    EXPECT_GT(form.FloatField(F::IDC_SHIELDS)->value(), 0);
    EXPECT_EQ(form.FloatField(F::IDC_LOAD)->value(), 0);
    EXPECT_TRUE(view.OrderButton(false)->isEnabled());
    QApplication::processEvents();
    const int drawn = DrawnPixels(*form.Picture());
    EXPECT_GT(drawn, 30);
    // The player sees it without scrolling sideways: it is not left past the form's visible edge.
    EXPECT_GE(form.Picture()->visibleRegion().boundingRect().width(), 120)
        << "the design's picture shows " << form.Picture()->visibleRegion().boundingRect().width() << " pixels across";

    // A template the planet cannot build leaves the design and says why in the calculator's log.
    const float drive = float(form.FloatField(F::IDC_DRIVE)->value());
    ASSERT_TRUE(ChooseName(view, QStringLiteral("Colossus")));
    EXPECT_FLOAT_EQ(float(form.FloatField(F::IDC_DRIVE)->value()), drive);
    CNotifyBar* bar = app->MainFrame()->NotifyBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->Log(1)->toPlainText().contains(QStringLiteral("Colossus")))
        << bar->Log(1)->toPlainText().toStdString();
    EXPECT_TRUE(bar->Marked(1) || bar->Tabs()->currentIndex() == 1);

    // Stepping the shields up grows the picture with the design.
    for (int i = 0; i < 5; ++i) form.SpinClicked(F::IDC_SHIELDS, +1, Qt::NoModifier);
    QApplication::processEvents();
    EXPECT_NE(DrawnPixels(*form.Picture()), drawn);
    ExpectPicture(*app->MainFrame(), QStringLiteral("simulator_ship_calculator_template"));
}

namespace {

// A game with turbo technologies: the race designed the science Speed (half
// drive, half weapons), and the game made its twin _Speed, which the home
// planet (1,000 of free production) researches this turn.
struct TurboForecastProgramTest : SimulatorGroupsProgramTest {
    void SetUp() override {
        reportEdits = {{"Balanced      0.25  0.25  0.25  0.25",
                        "Balanced      0.25  0.25  0.25  0.25\r\n"
                        "Speed         0.50  0.50  0.00  0.00\r\n"
                        "_Speed        0.50  0.50  0.00  0.00"},
                       {"Cruiser         50.00  20.00  5.00  100.00", "_Speed_Research 50.00  20.00  5.00  1000.00"}};
        SimulatorGroupsProgramTest::SetUp();
    }
    // The game's rules as the player ticks them on the game's page of Options.
    void TickRules(std::initializer_list<int> bits) {
        // The page of the game is named as the game's file is (its name in small letters).
        const QString why = OnOptionsPage(*app->MainFrame(), QStringLiteral("Games\\%1").arg(game), [&](QWidget& page) {
            for (int bit : bits) {
                auto* box =
                    page.findChild<QCheckBox*>(QStringLiteral("control%1").arg(kGameOptionBits[size_t(bit)].control));
                if (!box || !box->isEnabled()) return QStringLiteral("the rule of bit %1 cannot be ticked").arg(bit);
                if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton);
            }
            return QString();
        });
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    }
};

}  // namespace

TEST_F(TurboForecastProgramTest, TheShipCalculatorAddsWhatTheSpecialSciencesGiveThisTurn) {
    // Turbo technologies (bit 18) counts only once the game's rules are known (bit 1).
    TickRules({1, 18});
    ASSERT_TRUE(WaitUntil(
        [&] {
            const uint32_t options = doc->GameData().Registry()->GetOptions();
            return (options & 0x40002u) == 0x40002u;
        },
        10000));
    CShipCalcFrame* frame = ShipCalculator(false);
    ASSERT_NE(frame, nullptr);
    CShipCalcView& view = frame->View();
    QMenu menu;
    view.BuildMenu(menu);
    QAction* gains = nullptr;
    for (QAction* a : menu.actions())
        if (a->data().toInt() == CShipCalcView::CMD_TECH_GAINS) gains = a;
    ASSERT_NE(gains, nullptr);
    ASSERT_TRUE(gains->isEnabled());
    view.RunCommand(gains->data().toInt());
    // 1,000 x 0.0002 x 3 = 0.6 split half and half over drive and weapons, on the
    // race's 3.50 drive, 2.10 weapons, 1.80 shields and 1.20 cargo.
    using F = CShipCalculatorForm;
    const std::pair<int, double> expected[] = {
        {F::IDC_TECH_DRIVE, 3.80}, {F::IDC_TECH_WEAPONS, 2.40}, {F::IDC_TECH_SHIELDS, 1.80}, {F::IDC_TECH_CARGO, 1.20}};
    for (const auto& [field, value] : expected)
        EXPECT_NEAR(view.Form().FloatField(field)->value(), value, 0.005) << field;
    // The race's own levels of the turn come back with their command.
    view.RunCommand(CShipCalcView::CMD_RACE_TECH);
    EXPECT_NEAR(view.Form().FloatField(F::IDC_TECH_DRIVE)->value(), 3.50, 0.005);
    EXPECT_NEAR(view.Form().FloatField(F::IDC_TECH_WEAPONS)->value(), 2.10, 0.005);
}

TEST_F(SimulatorGroupsProgramTest, TheGroupsMenuAddsOneDesignAtSeveralTechnologyLevels) {
    CFleetsView* fleets = Fleets();
    ASSERT_NE(fleets, nullptr);
    MarkFleet(*fleets, QStringLiteral("Armada"));
    RunFromMenu(*fleets, CFleetsView::CMD_FIRST_SIDE);
    CSimulatorFrame* simulator = Simulator();
    ASSERT_NE(simulator, nullptr);
    CGroupsInSimulator& table = simulator->Groups();
    ASSERT_TRUE(WaitUntil([&] { return table.State().ViewData() && !table.State().Rows().empty(); }, 20000));
    const size_t before = table.State().Rows().size();
    const std::vector<int32_t> ships = ShipsBySide()[0];
    MarkOnly(table, 0);
    const int32_t id = table.State().Rows()[0]->page;
    S_GROUPINSIMULATOR source;
    {
        CObjectLock lock(doc->Data().GetSimulatorSides());
        for (const auto& g : doc->Data().GetSimulatorSides()->Value().at(0).groups)
            if (g.Id() == id) source = g;
    }
    // The command is in the table's menu for one marked group; its dialog starts at the group's levels.
    QMenu menu;
    table.BuildMenu(menu);
    QAction* command = nullptr;
    for (QAction* a : menu.actions())
        if (a->data().toInt() == CGroupsInSimulator::CMD_TECH_LEVELS) command = a;
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    WhenModal<CTechLevelsDialog>([&](CTechLevelsDialog& dialog) {
        EXPECT_NEAR(dialog.First(1)->value(), source.data.group.tech[1], 0.005);
        dialog.Step(1)->selectAll();
        dialog.Step(1)->setFocus();
        QTest::keyClicks(dialog.Step(1), QStringLiteral("0.5"));
        dialog.Count()->selectAll();
        QTest::keyClicks(dialog.Count(), QStringLiteral("3"));
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    ASSERT_EQ(command->text(), QStringLiteral("Add at technology levels..."));
    table.RunCommand(command->data().toInt());  // as the menu runs its chosen item
    ASSERT_TRUE(Rows(table, before + 3));
    CObjectLock lock(doc->Data().GetSimulatorSides());
    const auto& groups = doc->Data().GetSimulatorSides()->Value().at(0).groups;
    ASSERT_EQ(groups.size(), ships.size() + 3);
    for (size_t k = 0; k < 3; ++k) {
        const S_GROUPINSIMULATOR& g = groups[ships.size() + k];
        EXPECT_EQ(g.data.shipTypeName, source.data.shipTypeName);
        EXPECT_EQ(g.Ships(), source.Ships());
        EXPECT_NEAR(g.data.group.tech[1], source.data.group.tech[1] + 0.5f * float(k), 0.005) << k;
        EXPECT_FLOAT_EQ(g.data.group.tech[0], source.data.group.tech[0]) << k;
        EXPECT_GT(g.Id(), id);
    }
}
