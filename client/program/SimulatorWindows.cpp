// The battle simulator, the battle viewer and the calculators as windows of a
// game, their commands, the calculator bars of the main window, and the
// hand-overs that reach them from the groups window and the star map.
#include <QCoreApplication>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <map>
#include <memory>

#include "client/console/tools/Calculator.h"
#include "client/console/windows/ConsoleFrame.h"
#include "client/document/ZELKDoc.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/ViewIds.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/objectviews/windows/FleetsView.h"
#include "client/objectviews/windows/GroupsInBattleTable.h"
#include "client/objectviews/windows/GroupsInBattleView.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/objectviews/windows/ShipTypesView.h"
#include "client/program/DocumentHost.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/MapWindow.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/app/Application.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/frame/NotificationReceiver.h"
#include "client/simulator/windows/AddGroupsDialog.h"
#include "client/simulator/windows/BattleViewFrame.h"
#include "client/simulator/windows/GroupsInSimulator.h"
#include "client/simulator/windows/ShipCalcFrame.h"
#include "client/simulator/windows/ShipCalcView.h"
#include "client/simulator/windows/SimulatorDrops.h"
#include "client/simulator/windows/SimulatorFrame.h"
#include "client/simulator/windows/SimulatorRelations.h"
#include "client/tables/TableViews.h"
#include "client/tables/TablesContainer.h"
#include "client/widgets/CommandRegistry.h"
#include "client/widgets/WindowInterfaces.h"
#include "platform/Profile.h"

namespace {

// Bits of the program's options: the ship calculator is docked in its bar; drops keep its technologies.
constexpr uint8_t kDockedBit = 0x01;
constexpr uint8_t kKeepTechBit = 0x04;

// The background run of each simulator window's batch macro; the game keeps the run itself.
std::map<QObject*, std::weak_ptr<IMiniConsoleRun>> g_BatchRuns;

// Stops the simulator's batch macro while it still runs in the game's mini console.
void StopBatchRun(QObject* relations, CGameParts* document) {
    auto it = g_BatchRuns.find(relations);
    if (it == g_BatchRuns.end()) return;
    if (auto run = it->second.lock(); run && document) document->Script().StopMiniConsole(run);
    g_BatchRuns.erase(it);
}

// The application's settings (null for windows made without an application).
CAppSettings* Settings(const CGameWindows* games) {
    CZELKApp* app = games ? games->Application() : nullptr;
    return app ? &app->Settings() : nullptr;
}

bool Docked(const CGameWindows* games) {
    const CAppSettings* settings = Settings(games);
    return settings && (settings->flags & kDockedBit);
}

bool KeepTechnologies(const CGameWindows* games) {
    const CAppSettings* settings = Settings(games);
    return settings && (settings->flags & kKeepTechBit);
}

bool RocketsSetting(const CGameWindows* games) {
    CZELKApp* app = games ? games->Application() : nullptr;
    return app && app->Profile() && ReadRocketsSetting(*app->Profile());
}

CSimulatorFrame* ShowSimulator(CGameWindowHost& host) {
    return qobject_cast<CSimulatorFrame*>(host.ShowView(VIEWID::Simulator));
}

// The simulator's windows follow a change of the document's sides.
void SimulatorChanged(CGameWindowHost& host, int side) {
    if (auto* frame = qobject_cast<CSimulatorFrame*>(host.FindView(VIEWID::Simulator))) {
        frame->Relations().Synchronise();
        if (side >= 0) frame->Groups().ShowSide(side);
    }
}

void ShowOnMap(CGameWindowHost& host, const QString& planet) {
    if (auto* map = qobject_cast<CMapWindow*>(host.ShowView(VIEWID::Map))) map->View().Selection().ShowPlanet(planet);
}

// The ship calculator of the game: the game's one in the bar when the calculator is docked, else its window.
CShipCalcView* ShipCalculator(CGameWindowHost& host) {
    if (Docked(host.Games()))
        if (CGameWindows* games = host.Games())
            if (CZELKMainFrame* frame = games->Frame())
                if (auto* bar = dynamic_cast<CDocumentFramesBar*>(frame->Bar(MAINFRAME::kShipCalcBar))) {
                    bar->ShowDocument(games->FrameDocument(&host.Document()));
                    if (auto* view = ShownViewOf<CShipCalcView>(bar)) {
                        bar->show();
                        return view;
                    }
                }
    auto* frame = qobject_cast<CShipCalcFrame*>(host.ShowView(VIEWID::ShipCalculator));
    return frame ? &frame->View() : nullptr;
}

// The calculator is docked or in a window of its own: the bit changes and the other place goes.
void SetDocked(CGameWindows& games, bool docked) {
    if (CAppSettings* settings = Settings(&games))
        settings->flags = docked ? (settings->flags | kDockedBit) : (settings->flags & ~kDockedBit);
    CZELKMainFrame* frame = games.Frame();
    if (QDockWidget* bar = frame ? frame->Bar(MAINFRAME::kShipCalcBar) : nullptr) {
        bar->setVisible(docked);
        for (CShipCalcView* view : bar->findChildren<CShipCalcView*>()) view->SetDocked(docked);
    }
    CGameWindowHost* host = games.ActiveHost();
    if (!host) return;
    if (docked) {
        if (QMdiSubWindow* sub = host->WindowOf(VIEWID::ShipCalculator)) sub->close();
        ShipCalculator(*host);
    } else {
        host->ShowView(VIEWID::ShipCalculator);
    }
}

void JoinShipCalculator(CShipCalcView& view, CGameWindows* games) {
    QPointer<CZELKApp> app(games ? games->Application() : nullptr);
    if (app) view.SetProfile(app->Profile());
    if (app) view.SetFilterHistory(&app->Settings().history);
    view.SetKeepTechnologies(KeepTechnologies(games));
    QObject::connect(&view, &CShipCalcView::keepTechnologiesToggled, &view, [app](bool keep) {
        if (CAppSettings* settings = app ? &app->Settings() : nullptr)
            settings->flags = keep ? (settings->flags | kKeepTechBit) : (settings->flags & ~kKeepTechBit);
    });
    QObject::connect(&view, &CShipCalcView::simulatorChanged, &view, [&view, games](int side) {
        if (!games) return;
        if (CGameWindowHost* host = games->HostOf(view.Document())) SimulatorChanged(*host, side);
    });
    QObject::connect(&view, &CShipCalcView::dockToggled, &view, [games](bool docked) {
        if (games) SetDocked(*games, docked);
    });
    view.SetDesignTemplates(
        [app] { return app ? app->Dictionaries().shipTemplates : std::map<std::u16string, S_SHIPTEMPLATE>(); });
    QObject::connect(&view, &CShipCalcView::calculatorLog, &view, [app](const QString& line) {
        if (CZELKMainFrame* frame = app ? app->MainFrame() : nullptr) frame->WriteCalculatorLog(line);
    });
}

S_VIEWKIND Kind(int viewId, std::function<QWidget*(CGameWindowHost&)> make) {
    S_VIEWKIND kind;
    kind.viewId = viewId;
    kind.textId = viewId;
    kind.make = std::move(make);
    return kind;
}

}  // namespace

void SimulatorBatchDone(CGameWindowHost& host, bool restart) {
    if (auto* frame = qobject_cast<CSimulatorFrame*>(host.FindView(VIEWID::Simulator)))
        frame->Relations().BatchDone(restart);
}

void JoinGroupsWindow(CGroupsView& view, CGameWindowHost& host) {
    QPointer<CGameWindowHost> owner(&host);
    JoinGroupsViewToSimulator(
        view, &host.Document(),
        [owner](int side) {
            if (owner) SimulatorChanged(*owner, side);
        },
        [owner](const std::vector<DROP::S_DROPGROUP>& groups) {
            if (!owner || groups.empty()) return;
            if (CShipCalcView* calc = ShipCalculator(*owner)) calc->DropGroup(groups.front());
        });
}

void JoinFleetsToSimulator(CFleetsView& view, CGameWindowHost& host) {
    QPointer<CGameWindowHost> owner(&host);
    view.SetSimulatorChanged([owner](int side, bool) {
        if (owner) SimulatorChanged(*owner, side);
    });
}

void JoinShipTypesToCalculator(CShipTypesView& view, CGameWindowHost& host) {
    QPointer<CGameWindowHost> owner(&host);
    view.SetShipCalculator([owner](const std::vector<DROP::S_DROPSHIPTYPE>& types) {
        if (!owner) return;
        CShipCalcView* calc = ShipCalculator(*owner);
        if (calc && !types.empty()) calc->DropShipType(types.front());
    });
}

void JoinMapToSimulator(CZELKView& view, CGameWindowHost& host) {
    QPointer<CGameWindowHost> owner(&host);
    QObject::connect(&view.Commands(), &CMapViewCommands::battlesToViewer, &view,
                     [owner](S_STORAGELINK planet, S_GAMEKEY key) {
                         if (!owner) return;
                         if (auto* viewer = qobject_cast<CBattleViewFrame*>(owner->ShowView(VIEWID::BattleViewer)))
                             viewer->ShowBattleAtPlanet(key, planet);
                     });
    QObject::connect(&view.Commands(), &CMapViewCommands::battleToSimulator, &view,
                     [owner](S_STORAGELINK planet, int, S_GAMEKEY key) {
                         if (!owner) return;
                         S_BATTLEDATA data;
                         const S_BATTLEREQUEST request{key, BattleAtPlanet(&owner->Document(), key, planet)};
                         if (!LoadBattleOf(&owner->Document(), request, data)) return;
                         if (CSimulatorFrame* simulator = ShowSimulator(*owner))
                             simulator->Relations().AddBattle(data.sides);
                     });
    QObject::connect(&view.Commands(), &CMapViewCommands::groupsToSimulator, &view,
                     [owner, &view](std::list<S_STORAGELINK> planets, S_GAMEKEY key) {
                         if (!owner || planets.empty()) return;
                         CZELKApp* app = owner->Application();
                         CAddGroupsToSimulator dialog(owner->Document(), key, std::move(planets),
                                                      app ? app->Profile() : nullptr, view.window());
                         if (dialog.exec() != QDialog::Accepted || !owner) return;
                         if (dialog.OpenSimulator()) ShowSimulator(*owner);
                         SimulatorChanged(*owner, dialog.AddedSide() ? *dialog.AddedSide() : -1);
                     });
}

namespace {

// The groups of every battle of the turn, battle by battle as the battles table lists
// them, each as the battle viewer's groups pane shows it.
void FillGroupsOfEveryBattle(TABLE_RASTERIZATOR::CTableFillContext& context, const S_REFRESHCONTEXT& params,
                             IDescriptionsAccess* descriptions) {
    using TABLE_RASTERIZATOR::CTableFillContext;
    CBattlesTable::InstallDefaultColumns(context.Catalog());
    CTableFillContext battles(context.Catalog(), CBattlesTable::kTableId, CBattlesTable::FillRoutine(), 0, {});
    battles.ResetOutput();
    CBattlesTable::FillRoutine()(battles, params, descriptions);
    for (const TableRow& battle : battles.Output()->rows) {
        if (params.abort && params.abort->IsSet()) return;
        if (!battle) continue;
        CGroupsInBattleMode mode;
        mode.battleKey = params.key;
        mode.battle = S_STORAGELINK(battle->page, battle->slot);
        CTableFillContext groups(context.Catalog(), context.TableId(), CGroupsInBattleTable::FillRoutine(), 0,
                                 CGroupsInBattleTable::MakeMode(mode));
        groups.ResetOutput();
        CGroupsInBattleTable::FillRoutine()(groups, params, descriptions);
        for (TableRow& row : groups.Output()->rows)
            if (row) context.AddItem(std::move(row));
    }
}

}  // namespace

void RegisterSimulatorWindows(CGameWindows& games) {
    CViewRegistry& views = games.Views();
    // The battle viewer's two tables, read by scripts under their own names.
    games.DocumentHost().AddTableFill(CBattlesTable::kTableId, &CBattlesTable::InstallDefaultColumns,
                                      CBattlesTable::FillRoutine(), STRID::BattlesTable);
    games.DocumentHost().AddTableFill(CBattleViewFrame::kGroupsTableId, &CGroupsInBattleTable::InstallDefaultColumns,
                                      &FillGroupsOfEveryBattle, STRID::GroupsInBattleTable);
    S_VIEWKIND simulator = Kind(VIEWID::Simulator, [](CGameWindowHost& host) -> QWidget* {
        auto* frame =
            new CSimulatorFrame(host.Document().TableCatalog(), &host.Document(), RocketsSetting(host.Games()), {},
                                host.ShutdownEvent(), nullptr, host.Display());
        QPointer<CGameWindowHost> owner(&host);
        // The batch settings offer the program's function macros, and a batch in the background runs one.
        MACRO_MAP* macros = host.Games()->DocumentHost().Macros();
        frame->Relations().Control().SetMacros(macros);
        // The game keeps the simulator's set-up as it changes: a simulator opened again, in this session
        // or after the game is saved, starts as this one was left (restoreState below).
        frame->Relations().SetSetupKeeper([owner](const S_BATCHSETUP& setup) {
            if (owner) owner->Document().Data().SetBatchSetup(setup);
        });
        // A batch hands the set-up to its macro: in the console window, or in the background.
        CSimulatorRelations* relations = &frame->Relations();
        QObject::connect(relations, &CSimulatorRelations::batchComplete, relations, [owner, relations] {
            if (!owner) return;
            const S_CALCULATION_MODE mode = relations->Control().Mode();
            const AUTO::CSmartPtr<CSimulatorsOptimizationContext> context = relations->BatchContext();
            if (mode.flag) {
                if (auto* console = dynamic_cast<CConsoleFrame*>(owner->ShowView(VIEWID::Console)))
                    console->Run(context, mode.macro.toStdU16String());
                return;
            }
            QPointer<CSimulatorRelations> view(relations);
            CGameParts* document = &owner->Document();
            // A batch that still runs when the next starts gives way to it.
            StopBatchRun(relations, document);
            g_BatchRuns[relations] = document->Script().RunMacroInMiniConsole(
                mode.macro.toStdU16String(), {}, context,
                [view, document](const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& result, bool restart) {
                    // The macro's sides become the document's.
                    if (!view) return;
                    document->Data().GetSimulatorSides()->Set(result->sides);
                    document->SetModifiedFlag();
                    view->BatchDone(restart);
                });
        });
        // Closing the simulator stops its batch.
        QObject::connect(relations, &QObject::destroyed,
                         [relations, owner] { StopBatchRun(relations, owner ? &owner->Document() : nullptr); });
        frame->Groups().SetShipCalculator([owner](const std::vector<S_GROUPINSIMULATOR>& groups) {
            if (!owner || groups.empty()) return;
            if (CShipCalcView* calc = ShipCalculator(*owner)) calc->DropGroup(groups.front().data);
        });
        // The groups tab's commands reach the ship calculator of the game.
        if (auto* groups = frame->Tabs().findChild<CGroupsView*>()) JoinGroupsWindow(*groups, host);
        return frame;
    });
    // A simulator as it opens, and a game read while its simulator is open, take the game's set-up.
    simulator.restoreState = [](QWidget* content, const std::map<std::u16string, S_VIEWSTATE>&) {
        if (auto* frame = qobject_cast<CSimulatorFrame*>(content); frame && frame->Document())
            frame->Relations().RestoreState(frame->Document()->Data().GetBatchSetup());
    };
    views.Add(std::move(simulator));
    views.Add(Kind(VIEWID::BattleViewer, [](CGameWindowHost& host) -> QWidget* {
        auto* frame = new CBattleViewFrame(host.Document().TableCatalog(), &host.Document(), host.ShutdownEvent(),
                                           nullptr, host.Display());
        QPointer<CGameWindowHost> owner(&host);
        frame->Battles()->SetSimulator([owner](const S_BATTLEDATA& data) {
            if (!owner) return;
            if (CSimulatorFrame* simulator = ShowSimulator(*owner)) simulator->Relations().AddBattle(data.sides);
        });
        frame->Battles()->SetMapSearch([owner](const QString& planet) {
            if (owner) ShowOnMap(*owner, planet);
        });
        frame->Groups()->SetShipCalculator([owner](const std::vector<DROP::S_DROPSHIPTYPE>& types) {
            if (!owner || types.empty()) return;
            if (CShipCalcView* calc = ShipCalculator(*owner)) calc->DropShipType(types.front());
        });
        return frame;
    }));
    S_VIEWKIND calculator = Kind(VIEWID::ShipCalculator, [&games](CGameWindowHost& host) -> QWidget* {
        auto* frame = new CShipCalcFrame(host.Document().TableCatalog(), &host.Document(), nullptr, host.Display());
        JoinShipCalculator(frame->View(), &games);
        if (CGroupsView* groups = frame->Groups()) JoinGroupsWindow(*groups, host);
        return frame;
    });
    calculator.update = [](QWidget* content, CGameWindowHost& host, bool) {
        if (auto* frame = qobject_cast<CShipCalcFrame*>(content)) {
            // Every calculator keeps (or not) the technologies as the program's option says.
            frame->View().SetKeepTechnologies(KeepTechnologies(host.Games()));
            frame->View().Refresh();
        }
    };
    views.Add(std::move(calculator));
}

void RegisterSimulatorCommands(CCommandRegistry& commands, CGameWindows& games) {
    using R = CCommandRegistry;
    commands.AddGameCommand(GAMECMD::Simulator, VIEWID::Simulator, R::MenuGame, 4,
                            games.ShowViewAction(VIEWID::Simulator));
    // The viewer opens on the battle at the selected planet, when it saw one.
    commands.AddGameCommand(GAMECMD::BattleViewer, VIEWID::BattleViewer, R::MenuGame, 4,
                            [&games](const S_COMMANDCONTEXT& c) {
                                CGameWindowHost* host = games.HostOf(c.document);
                                if (!host) return;
                                auto* viewer = qobject_cast<CBattleViewFrame*>(host->ShowView(VIEWID::BattleViewer));
                                std::list<S_SELECTIONITEM> selection;
                                const S_GAMEKEY key = c.document->Selection().Get(selection);
                                if (viewer && !selection.empty())
                                    viewer->ShowBattleAtPlanet(key, selection.front().link);
                            });
    commands.AddGameCommand(GAMECMD::ShipCalculator, VIEWID::ShipCalculator, R::MenuGame, 4,
                            [&games](const S_COMMANDCONTEXT& c) {
                                if (CGameWindowHost* host = games.HostOf(c.document)) ShipCalculator(*host);
                            });
    // The main window's calculator bars.
    commands.AddFrameCommand(
        STRID::DeskCalculator, STRID::DeskCalculator, R::MenuTools, 3,
        [&games](const S_COMMANDCONTEXT&) {
            if (CZELKMainFrame* frame = games.Frame())
                if (QDockWidget* bar = frame->Bar(MAINFRAME::kCalculatorBar)) bar->setVisible(bar->isHidden());
        },
        {},
        [&games](const S_COMMANDCONTEXT&) {
            CZELKMainFrame* frame = games.Frame();
            QDockWidget* bar = frame ? frame->Bar(MAINFRAME::kCalculatorBar) : nullptr;
            return bar && !bar->isHidden();
        });
    commands.AddFrameCommand(
        STRID::DockedShipCalculator, STRID::DockedShipCalculator, R::MenuTools, 3,
        [&games](const S_COMMANDCONTEXT&) { SetDocked(games, !Docked(&games)); }, {},
        [&games](const S_COMMANDCONTEXT&) { return Docked(&games); });
}

void SetUpCalculatorBars(CZELKMainFrame& frame, CGameWindows& games) {
    // Each bar holds a frame per open game: the docked ship calculator of each game, and a
    // desk calculator of each. The frame of the game whose window is active is the one shown.
    CZELKApp* app = games.Application();
    auto* shipBar = dynamic_cast<CDocumentFramesBar*>(frame.Bar(MAINFRAME::kShipCalcBar));
    auto* deskBar = dynamic_cast<CDocumentFramesBar*>(frame.Bar(MAINFRAME::kCalculatorBar));
    if (!shipBar || !deskBar) return;
    // A game's frame in a bar gets what the games' windows get from their hosts, and the
    // layout its view kept.
    auto hosted = [&games, app](IFrameDocument* document, QWidget* parent, QWidget* view, int viewId) {
        auto* hostFrame = new CBaseFrame(parent);
        hostFrame->setWindowFlags(Qt::Widget);
        hostFrame->viewId = uint32_t(viewId);
        hostFrame->SetDocument(document);
        hostFrame->setCentralWidget(view);
        HandWindowContexts(hostFrame, app ? &app->Settings().windowContexts : nullptr);
        HandShutdownEvent(hostFrame, games.ShutdownEvent());
        HandTableViews(hostFrame, &games.TableViews());
        HandGlobalHotKeys(hostFrame, app ? &app->Settings().globalHotKeys : nullptr);
        ForEachDescendantAs<IContextWindow>(hostFrame, [](IContextWindow& window) { window.RestoreFromContext(); });
        return hostFrame;
    };
    shipBar->SetFactory([&games, app, hosted](IFrameDocument* document, QWidget* parent) -> QWidget* {
        auto* game = dynamic_cast<CGameFrameDocument*>(document);
        if (!game) return nullptr;
        auto* ship = new CShipCalcView(games.DocumentHost().TableCatalog(), &game->Game(), nullptr,
                                       app ? &app->Settings().display : nullptr);
        ship->SetDocked(Docked(&games));
        JoinShipCalculator(*ship, &games);
        // The game's docked calculator follows its turn and selection, as the calculator's
        // own window does; the game's window host may come after its frame here.
        CGameParts* parts = &game->Game();
        auto followViews = [&games, ship](CGameWindowHost* host) {
            QObject::connect(host, &CGameWindowHost::ViewsUpdated, ship, [&games, ship] {
                ship->SetKeepTechnologies(KeepTechnologies(&games));
                ship->Refresh();
            });
        };
        if (CGameWindowHost* host = games.HostOf(parts))
            followViews(host);
        else
            QObject::connect(&games, &CGameWindows::GameOpened, ship, [&games, parts, followViews](CGameParts* opened) {
                if (opened != parts) return;
                if (CGameWindowHost* host = games.HostOf(parts)) followViews(host);
            });
        return hosted(document, parent, ship, CShipCalcView::kDockedViewId);
    });
    deskBar->SetFactory([deskBar, hosted](IFrameDocument* document, QWidget* parent) -> QWidget* {
        // The desk calculator's menu floats its bar out of the frame or docks it again.
        auto* desk = new CCalculator;
        desk->SetDocked(!deskBar->isFloating());
        AcceptRowDrops(*desk);
        QObject::connect(desk, &CCalculator::DockToggled, desk, [deskBar, desk](bool isDocked) {
            desk->SetDocked(isDocked);
            deskBar->setFloating(!isDocked);
        });
        return hosted(document, parent, desk, STRID::DeskCalculator);
    });
    auto follow = [&games, shipBar, deskBar] {
        CGameWindowHost* host = games.ActiveHost();
        // With no game window active the bars keep the game they show.
        if (!host) return;
        CGameFrameDocument* document = games.FrameDocument(&host->Document());
        shipBar->ShowDocument(document);
        deskBar->ShowDocument(document);
    };
    if (QMdiArea* area = games.Area()) QObject::connect(area, &QMdiArea::subWindowActivated, shipBar, follow);
    QObject::connect(&games, &CGameWindows::GameOpened, shipBar, follow);
}
