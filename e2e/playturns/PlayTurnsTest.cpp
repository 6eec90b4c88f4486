// A player plays three turns of a local game only through the program:
// designs a ship type in the ship calculator, sets the home planet's
// production in the production dialog, sends groups from the map and through
// the send dialog, loads cargo, splits and joins fleets in the fleets window,
// upgrades a group. The order editor shows each line with its verdict; Send
// hands the orders to the personal server, and the player ends the turn (by
// the Game menu, the hot key and the order bar's button in turn). The server
// makes the turn once its automated races sent their orders too (every line
// of every race's listing " - OK"); the next report comes back into the open
// game on its own, the status bar and the windows' titles say which turn it
// is, and the map and the groups window show the groups where they were sent.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>

#include "client/mapview/windows/ZELKView.h"
#include "client/objectviews/GroupCommands.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/objectviews/windows/FleetsView.h"
#include "client/objectviews/windows/GroupsTable.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/objectviews/windows/PlanetProductionType.h"
#include "client/objectviews/windows/PlanetsFrame.h"
#include "client/objectviews/windows/PlanetsTable.h"
#include "client/objectviews/windows/PlanetsView.h"
#include "client/orders/windows/CargoDialogs.h"
#include "client/orders/windows/FleetManipulations.h"
#include "client/orders/windows/GroupDialogs.h"
#include "client/orders/windows/GroupUpgrade.h"
#include "client/program/MapWindow.h"
#include "client/simulator/windows/ShipCalcFrame.h"
#include "client/simulator/windows/ShipCalcView.h"
#include "e2e/playturns/PlayTurnsFixture.h"

namespace playturns {
namespace {

// The fleets window names each fleet in this column.
constexpr int kFleetNameColumn = 40012;

struct PlayTurnsTest : PlayTurnsFixture {
    QString home;  // the race's home planet (its name is drawn when the game is made)
    QPointF homeAt;

    CPlanetsView* Planets() {
        if (!app->MainFrame()->ExecuteCommand(GAMECMD::Planets)) return nullptr;
        auto* frame = dynamic_cast<CPlanetsFrame*>(Host()->FindView(VIEWID::Planets));
        return frame ? frame->Planets() : nullptr;
    }
    // Marks the row of the table whose column shows the text; false when none does.
    bool MarkRow(CTableView& view, int column, const QString& text) {
        int found = -1;
        const bool seen = WaitUntil(
            [&] {
                // The window shows the turn the game shows (it fills on its own thread).
                if (!view.State().ViewData() || view.State().ViewData()->key.turn != Turn()) return false;
                const auto& rows = view.State().Rows();
                for (size_t i = 0; i < rows.size(); ++i)
                    if (Cell(view, rows[i], column) == text) found = int(i);
                return found >= 0;
            },
            30000);
        if (!seen) {
            const auto rows = view.State().ViewData() ? view.State().Rows() : TableRows();
            ADD_FAILURE() << "no row shows " << text.toStdString() << " among " << rows.size() << " rows, the first "
                          << (rows.empty() ? std::string() : Cell(view, rows[0], column).toStdString()) << ", turn "
                          << (view.State().ViewData() ? int(view.State().ViewData()->key.turn) : -1) << " of "
                          << Turn();
            return false;
        }
        for (size_t i = 0; i < view.State().Rows().size(); ++i) view.State().SetMark(int(i), int(i) == found);
        return true;
    }
    CGroupsView* Groups() {
        if (!app->MainFrame()->ExecuteCommand(GAMECMD::Groups)) return nullptr;
        return dynamic_cast<CGroupsView*>(Host()->FindView(VIEWID::Groups));
    }
    CFleetsView* Fleets() {
        if (!app->MainFrame()->ExecuteCommand(GAMECMD::Fleets)) return nullptr;
        return dynamic_cast<CFleetsView*>(Host()->FindView(VIEWID::Fleets));
    }
    CMapWindow* Map() { return qobject_cast<CMapWindow*>(Host()->FindView(VIEWID::Map)); }
    // The map of the shown turn, drawn.
    CZELKView& ShownMap() {
        EXPECT_TRUE(Host()->ActivateView(VIEWID::Map));
        Host()->WindowOf(VIEWID::Map)->showMaximized();
        CZELKView& view = Map()->View();
        EXPECT_TRUE(WaitUntil(
            [&] { return view.Store().Key().turn == Turn() && view.Store().Count() > 0 && view.Canvas().HasPicture(); },
            30000));
        return view;
    }
    // The planets on the map other than the home planet, nearest first.
    std::vector<S_MAPOBJECT> PlanetsByDistance() {
        CZELKView& view = ShownMap();
        std::vector<S_MAPOBJECT> planets;
        S_MAPOBJECT own;
        for (size_t i = 0; i < view.Store().Count(); ++i) {
            const S_MAPOBJECT o = view.Store().Record(int(i));
            if (o.kind != MAPOBJ_PLANET && o.kind != MAPOBJ_LISTED_PLANET) continue;
            if (QString::fromStdU16String(o.name) == home)
                own = o;
            else
                planets.push_back(o);
        }
        homeAt = QPointF(own.x, own.y);
        // Distances on the map are measured across its edges where that is shorter.
        const double size = view.Viewport().MapSize();
        const auto distance = [&](const S_MAPOBJECT& p) {
            QPointF d(p.x - own.x, p.y - own.y);
            if (size > 0) d -= QPointF(size * std::round(d.x() / size), size * std::round(d.y() / size));
            return std::hypot(d.x(), d.y());
        };
        std::sort(planets.begin(), planets.end(),
                  [&](const S_MAPOBJECT& a, const S_MAPOBJECT& b) { return distance(a) < distance(b); });
        return planets;
    }
    // The pointer goes over the planet and lets go there, as a drag's drop.
    void DropOn(const S_MAPOBJECT& planet) {
        CZELKView& view = Map()->View();
        const QPoint at = view.Viewport().MapToScreen(QPointF(planet.x, planet.y));
        for (const auto type : {QEvent::MouseMove, QEvent::MouseButtonRelease}) {
            const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent e(type, QPointF(at), view.mapToGlobal(QPointF(at)), button, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &e);
        }
    }
    // The groups window's row of a group: destination, state; empty when the window shows no such group.
    QStringList GroupRow(int number) {
        CGroupsView* view = Groups();
        if (!view || !view->State().ViewData() || view->State().ViewData()->key.turn != Turn()) return {};
        for (const TableRow& row : view->State().Rows())
            if (Cell(*view, row, CGroupsTable::kNumberColumn) == QString::number(number))
                return {Cell(*view, row, CGroupsTable::kDestinationNumberColumn),
                        Cell(*view, row, CGroupsTable::kStateColumn), Cell(*view, row, CGroupsTable::kShipsColumn)};
        return {};
    }
    // The groups window's rows of the shown turn that go to (or are at) the planet: its destination,
    // state and ship count each; none until the window shows the turn.
    std::vector<QStringList> GroupsTo(int planet) {
        std::vector<QStringList> out;
        CGroupsView* view = Groups();
        if (!view || !view->State().ViewData() || view->State().ViewData()->key.turn != Turn()) return out;
        for (const TableRow& row : view->State().Rows())
            if (Cell(*view, row, CGroupsTable::kDestinationNumberColumn) == QString::number(planet))
                out.push_back({Cell(*view, row, CGroupsTable::kDestinationNumberColumn),
                               Cell(*view, row, CGroupsTable::kStateColumn),
                               Cell(*view, row, CGroupsTable::kShipsColumn)});
        return out;
    }
    // Marks the group's row in the groups window (waits until the window shows the turn's group).
    void MarkGroup(int number) {
        CGroupsView* view = Groups();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(MarkRow(*view, CGroupsTable::kNumberColumn, QString::number(number)));
    }
    // Every line the server read of the turn's orders of every race is " - OK", the player's are
    // some, and every race (the player's and the two automated ones) sent orders.
    void ExpectListingOk(int turn, size_t atLeast) {
        const auto listing = Listing(turn);
        std::string all;
        for (const auto& [line, verdict] : listing) all += line.toStdString() + " -> " + verdict.toStdString() + "\n";
        EXPECT_GE(listing.size(), atLeast) << "turn " << turn << "\n" << all;
        QStringList races;
        for (const auto& [line, verdict] : Listing(turn, QString(), &races))
            EXPECT_TRUE(verdict.contains(QLatin1String(" - OK")))
                << "turn " << turn << ": " << line.toStdString() << " -> " << verdict.toStdString();
        EXPECT_EQ(races.size(), 3) << "turn " << turn << ": listings of " << races.join(u' ').toStdString();
    }
    // Every line of the editor is accepted by the checker.
    void ExpectEveryLineAccepted() {
        ASSERT_TRUE(WaitUntil([&] { return Editor()->InSync(); }));
        for (const S_ORDERLINE& l : Editor()->Core().Snapshot().lines)
            EXPECT_TRUE(l.message.empty()) << QString::fromStdU16String(l.line).toStdString() << ": "
                                           << QString::fromStdU16String(l.message).toStdString();
    }

    // Sets the home planet's production through the planets window's production dialog.
    void Produce(int choice, const QString& entry) {
        CPlanetsView* planets = Planets();
        ASSERT_NE(planets, nullptr);
        // The window lists the race's own planets: the home planet alone.
        ASSERT_TRUE(WaitUntil([&] { return planets->State().ViewData() && planets->State().Rows().size() == 1; }));
        home = Cell(*planets, planets->State().Rows()[0], CPlanetsTable::kNameColumn);
        ASSERT_TRUE(home.startsWith(QLatin1String("HW-"))) << home.toStdString();
        planets->State().SetMark(0, true);
        int shown = 0;
        WhenModal<CPlanetProductionType>([&](CPlanetProductionType& dialog) {
            ++shown;
            dialog.OnOnlySuitableChanged(false);
            dialog.OnChoiceChanged(choice);
            for (int i = 0; i < dialog.List()->count(); ++i)
                if (dialog.List()->item(i)->text().startsWith(entry)) dialog.OnListSelection(i);
            dialog.accept();
        });
        planets->RunCommand(kCmdPlanetProduction);
        EXPECT_EQ(shown, 1);
    }
};

TEST_F(PlayTurnsTest, ThreeTurnsPlayedOnlyThroughTheProgramsCommands) {
    // ---- turn 0: a ship type designed, the home planet builds it -------------------------------
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(GAMECMD::ShipCalculator));
    auto* calculatorFrame = qobject_cast<CShipCalcFrame*>(Host()->FindView(VIEWID::ShipCalculator));
    ASSERT_NE(calculatorFrame, nullptr);
    CShipCalcView& calculator = calculatorFrame->View();
    calculator.Form().FloatField(CShipCalculatorForm::IDC_DRIVE)->setValue(4);
    calculator.Form().FloatField(CShipCalculatorForm::IDC_CARGO)->setValue(1);
    calculator.Form().FieldLeft(CShipCalculatorForm::IDC_CARGO);
    calculator.SetDesignName(QStringLiteral("Hauler"));
    ASSERT_TRUE(calculator.OrderButton(false)->isEnabled());
    calculator.OrderButton(false)->click();
    const std::optional<QString> design = Verdict(QStringLiteral("D Hauler "));
    ASSERT_TRUE(design) << Orders().toStdString();
    EXPECT_EQ(*design, QString());

    Produce(CPlanetProductionCore::SHIP, QStringLiteral("Hauler"));
    const std::optional<QString> production = Verdict(QStringLiteral("P ") + home + QStringLiteral(" SHIP Hauler"));
    ASSERT_TRUE(production) << Orders().toStdString();
    EXPECT_EQ(*production, QString());

    SendAll(COrderValidator::UseNormalized);
    EndTurn(EEnd::Menu);
    ExpectListingOk(0, 2);

    // ---- turn 1: the Haulers built at home go out --------------------------------------------
    // Questions on the way (the send dialog asks whether to load first) are answered Yes and noted.
    QStringList questions;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            questions << box->text();
            box->done(QMessageBox::Yes);
        }
    });
    answer.start(20);
    ASSERT_TRUE(WaitUntil([&] { return GroupRow(0).size() == 3; }, 30000));
    const int built = GroupRow(0)[2].toInt();
    ASSERT_GE(built, 8) << "the home planet builds a turn's Haulers";
    // The ships go to the nearest planet and the next one within their drive's reach; a
    // galaxy that has only one planet that close sends them both there.
    std::vector<S_MAPOBJECT> planets = PlanetsByDistance();
    std::erase_if(planets, [](const S_MAPOBJECT& p) { return !p.inReach; });
    ASSERT_GE(planets.size(), 1u) << "no planet within reach of home";
    const S_MAPOBJECT& near = planets[0];
    const S_MAPOBJECT& far = planets[std::min<size_t>(1, planets.size() - 1)];
    const QString nearWord = QStringLiteral("#%1").arg(near.number), farWord = QStringLiteral("#%1").arg(far.number);

    // Four ships of group 0 into a new fleet, through the groups window's fleet dialog.
    MarkGroup(0);
    int shown = 0;
    WhenModal<CFleetManipulations>([&](CFleetManipulations& dialog) {
        ++shown;
        dialog.List()->item(0, 3)->setText(QStringLiteral("4"));
        dialog.List()->selectAll();
        dialog.FleetBox()->setEditText(QStringLiteral("Wing"));
        dialog.accept();
    });
    Groups()->RunCommand(CGroupCommands::CMD_FLEETS);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(Verdict(QStringLiteral("J 0 Wing 4")), QString()) << Orders().toStdString();

    // Three ships of group 0 to the second nearest planet, dropped on the map through the send dialog.
    MarkGroup(0);
    shown = 0;
    WhenModal<CGroupSend>([&](CGroupSend& dialog) {
        ++shown;
        dialog.List()->item(0, 2)->setText(QStringLiteral("3"));
        dialog.accept();
    });
    Groups()->RunCommand(CGroupCommands::CMD_SEND);
    ShownMap();
    // The send dialog opens from the event loop after the drop. A drop the map lets go
    // (it may be taking in the turn the last line refreshed: its objects, with the
    // planets in reach, are built again on the render thread, which on a busy
    // machine takes longer than ten seconds) leaves the drag going on for the next
    // drop, as the player would drop again.
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (shown == 0) DropOn(far);
            return shown > 0;
        },
        60000));
    ASSERT_EQ(shown, 1);
    ASSERT_EQ(Verdict(QStringLiteral("S 0 ") + farWord), QString()) << Orders().toStdString();

    // The colonists of the home planet into group 0, through the load dialog.
    MarkGroup(0);
    shown = 0;
    WhenModal<CGroupLoad>([&](CGroupLoad& dialog) {
        ++shown;
        dialog.Core().ChooseKind(1);  // colonists
        dialog.Core().Fill();
        dialog.accept();
    });
    Groups()->RunCommand(CGroupCommands::CMD_LOAD);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(Verdict(QStringLiteral("L 0 COL")), QString()) << Orders().toStdString();

    // The home planet researches drives again, so the ships can be upgraded next turn.
    Produce(CPlanetProductionCore::RESEARCH, QStringLiteral("Drive"));
    ASSERT_EQ(Verdict(QStringLiteral("P ") + home + QStringLiteral(" Drive")), QString()) << Orders().toStdString();
    ExpectEveryLineAccepted();

    SendAll(COrderValidator::UseNormalized);
    EndTurn(EEnd::HotKey);
    ExpectListingOk(1, 4);

    // ---- turn 2: upgraded, regrouped in the fleets window, sent from the map -------------------
    // The fleet is split: two ships of its group into a new fleet.
    CFleetsView* fleets = Fleets();
    ASSERT_NE(fleets, nullptr);
    ASSERT_TRUE(MarkRow(*fleets, kFleetNameColumn, QStringLiteral("Wing")));
    shown = 0;
    WhenModal<CFleetManipulations>([&](CFleetManipulations& dialog) {
        ++shown;
        dialog.List()->item(0, 3)->setText(QStringLiteral("2"));
        dialog.List()->selectAll();
        dialog.FleetBox()->setEditText(QStringLiteral("Escort"));
        dialog.accept();
    });
    fleets->RunCommand(CFleetsView::CMD_MANIPULATE);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(Verdict(QStringLiteral("J 1 Escort 2")), QString()) << Orders().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return GroupRow(1).size() == 3; }, 30000));
    MarkGroup(1);
    shown = 0;
    WhenModal<CGroupUpgrade>([&](CGroupUpgrade& dialog) {
        ++shown;
        const CGroupUpgradeCore& core = dialog.Core();
        EXPECT_TRUE(core.OkEnabled()) << "budget " << core.Budget() << " cost " << core.Cost() << " left "
                                      << core.Left() << " ships " << core.Ships() << " at "
                                      << core.PlanetName().toStdString();
        if (core.OkEnabled())
            dialog.accept();
        else
            dialog.reject();
    });
    Groups()->RunCommand(CGroupCommands::CMD_UPGRADE);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(Verdict(QStringLiteral("X 1 ")), QString()) << Orders().toStdString();

    // The fleet window shows the new fleet at once: its group joins the first fleet again.
    fleets = Fleets();
    ASSERT_TRUE(MarkRow(*fleets, kFleetNameColumn, QStringLiteral("Escort")));
    shown = 0;
    WhenModal<CFleetManipulations>([&](CFleetManipulations& dialog) {
        ++shown;
        dialog.List()->selectAll();
        dialog.FleetBox()->setEditText(QStringLiteral("Wing"));
        dialog.accept();
    });
    fleets->RunCommand(CFleetsView::CMD_MANIPULATE);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(Verdict(QStringLiteral("J 3 Wing")), QString()) << Orders().toStdString();

    // Group 0 (loaded) is dragged from the groups window onto the nearest planet.
    MarkGroup(0);
    EXPECT_EQ(Groups()->RunCommand(CGroupCommands::CMD_SEND_DIRECTLY), u"");
    ShownMap();
    DropOn(near);
    ASSERT_EQ(Verdict(QStringLiteral("S 0 ") + nearWord), QString()) << Orders().toStdString();
    ExpectEveryLineAccepted();

    // The last orders are not sent first: ending the turn sends them.
    EndTurn(EEnd::OrderBar);
    ExpectListingOk(2, 4);

    // ---- turn 3: the report shows the groups where they were sent -----------------------------
    // The groups are found by where they go: the report numbers them afresh, and a group can be
    // lost on the way. Another race's armed ships may guard the planet the unarmed Haulers were
    // sent to; then the report has a battle there, which the map marks on the planet.
    ASSERT_TRUE(WaitUntil([&] { return GroupRow(1).size() == 3; }, 30000)) << "the groups of turn 3";
    for (const S_MAPOBJECT& planet : {near, far}) {
        const QString word = QStringLiteral("#%1").arg(planet.number);
        const std::vector<QStringList> rows = GroupsTo(planet.number);
        if (rows.empty()) {
            CZELKView& view = ShownMap();
            bool battle = false;
            for (size_t i = 0; i < view.Store().Count(); ++i) {
                const S_MAPOBJECT o = view.Store().Record(int(i));
                battle = battle || (o.kind == MAPOBJ_PLANET && o.number == planet.number && o.battleStyle != 0);
            }
            EXPECT_TRUE(battle) << "no group goes to " << word.toStdString() << " and the map shows no battle there";
            continue;
        }
        const QStringList& row = rows.front();
        // On the map a group on its way is drawn on the line from home to the planet; one
        // that arrived has made the planet known (the map names and describes it).
        // The map wraps at its edges: a course takes the shorter way, which may cross one.
        CZELKView& view = ShownMap();
        const double size = view.Viewport().MapSize();
        const auto wrapped = [size](QPointF d) {
            if (size > 0) d -= QPointF(size * std::round(d.x() / size), size * std::round(d.y() / size));
            return d;
        };
        const QPointF to(planet.x, planet.y), way = wrapped(to - homeAt);
        const double length = std::hypot(way.x(), way.y());
        const bool inSpace = row[1] == QLatin1String("InSpace");
        bool onMap = false;
        std::string seen;
        for (size_t i = 0; i < view.Store().Count(); ++i) {
            const S_MAPOBJECT o = view.Store().Record(int(i));
            if (!inSpace && o.kind == MAPOBJ_PLANET && o.number == planet.number) {
                seen += " planet " + QString::fromStdU16String(o.name).toStdString();
                onMap =
                    !QString::fromStdU16String(o.name).startsWith(u'#') && o.tipText.contains(QLatin1String("size"));
            }
            if (!inSpace || o.kind != MAPOBJ_GROUP) continue;
            const QPointF from = wrapped(QPointF(o.x, o.y) - homeAt);
            seen += " group (" + std::to_string(o.x) + ", " + std::to_string(o.y) + ")";
            const double along = (from.x() * way.x() + from.y() * way.y()) / length;
            const double aside = std::abs(from.x() * way.y() - from.y() * way.x()) / length;
            onMap = onMap || (aside < 0.5 && along > 0 && along < length);
        }
        EXPECT_TRUE(onMap) << "the group to " << word.toStdString() << " (" << row[1].toStdString()
                           << ") is not shown at or towards " << word.toStdString() << " at (" << planet.x << ", "
                           << planet.y << ") from (" << homeAt.x() << ", " << homeAt.y() << "); seen" << seen;
    }
    EXPECT_TRUE(questions.isEmpty() || questions.size() == 1) << questions.join(u'\n').toStdString();
}

}  // namespace
}  // namespace playturns
