// The game's object views and report tables as windows of the game, and the
// game's commands that open them or step its shown turn.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>
#include <optional>
#include <tuple>

#include "client/document/DocumentScript.h"
#include "client/document/ZELKDoc.h"
#include "client/document/windows/IncomingsWindow.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/ViewIds.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/objectviews/windows/FleetsView.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/objectviews/windows/PlanetCalcTable.h"
#include "client/objectviews/windows/PlanetCalculator.h"
#include "client/objectviews/windows/PlanetProductionType.h"
#include "client/objectviews/windows/PlanetsFrame.h"
#include "client/objectviews/windows/PlanetsView.h"
#include "client/objectviews/windows/RacesView.h"
#include "client/objectviews/windows/SciencesView.h"
#include "client/objectviews/windows/ShipTypesView.h"
#include "client/program/DocumentHost.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/MapWindow.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/tables/TableFill.h"
#include "client/tables/sections/BombingsView.h"
#include "client/tables/sections/BroadcastsView.h"
#include "client/tables/sections/DamagesView.h"
#include "client/tables/sections/PlanetEventsView.h"
#include "client/tables/sections/RoutesView.h"
#include "client/tables/sections/TeamsView.h"
#include "client/tables/sections/TreatiesTable.h"
#include "client/tables/sections/TreatiesView.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/widgets/CommandRegistry.h"
#include "client/widgets/WindowInterfaces.h"

namespace {

// Record kinds of a turn database that some windows need.
enum : int32_t { kBombingRecords = 11, kIncomingRecords = 13, kTeamRecords = 16, kDamageRecords = 25 };

// A table view made by a view factory, joined to the document's fill cycle.
QWidget* TableWindow(const CViewTablesContainer::ViewFactory& factory, int viewId, CGameParts& doc) {
    QWidget* view = factory(viewId, nullptr);
    if (auto* table = qobject_cast<CTableView*>(view)) ConnectToDocument(*table, &doc);
    return view;
}

// The star map of the game centred on a planet ("#" and its number).
void ShowOnMap(CGameWindowHost& host, const QString& planet) {
    if (auto* map = qobject_cast<CMapWindow*>(host.ShowView(VIEWID::Map))) map->View().Selection().ShowPlanet(planet);
}

void JoinPlanetsView(CPlanetsView& view, CGameWindowHost& host) {
    QPointer<CGameWindowHost> owner(&host);
    view.SetMapSearch([owner](const QString& planet) {
        if (owner) ShowOnMap(*owner, planet);
    });
    view.SetProductionDialog(CPlanetProductionType::Runner(&host.Document(), view.window()));
    view.SetPlanetCalculatorOpener([owner] {
        if (owner) owner->ShowView(VIEWID::PlanetCalculator);
    });
}

// The suggest pane a dragged row is over (its own window, or one inside it); null when none.
CIncomingsSuggest* SuggestPaneOf(QWidget* window) {
    for (; window; window = window->parentWidget())
        if (auto* pane = qobject_cast<CIncomingsSuggest*>(window)) return pane;
    return nullptr;
}

// The tables below the incomings window: the groups, ship types, planets and races of the
// turn, whose rows dragged onto the suggest pane give it a candidate, a design, a planet's
// production or a race's technologies.
QWidget* IncomingsTables(CGameParts& doc, const CDisplaySettings* display) {
    auto* tabs = new CViewTablesContainer;
    // Each view joins the document's fill cycle as it is made, so the first refill it asks for is filled.
    auto add = [&](int id, const CViewTablesContainer::ViewFactory& factory) {
        CGameParts* document = &doc;
        return qobject_cast<CTableView*>(tabs->AddView(id, [factory, document](int viewId, QWidget* parent) {
            QWidget* view = factory(viewId, parent);
            if (auto* table = qobject_cast<CTableView*>(view)) ConnectToDocument(*table, document);
            return view;
        }));
    };
    if (auto* groups = qobject_cast<CGroupsView*>(
            add(STRID::SimulatorGroupsTab, CGroupsView::Factory(doc.TableCatalog(), &doc, display)))) {
        CGroupsView::S_GROUPDROP drop;
        drop.kindOf = [](QWidget* w, const QPoint&, bool&, bool&) {
            return SuggestPaneOf(w) ? CGroupsView::TARGET_INCOMINGS : CGroupsView::TARGET_NONE;
        };
        drop.drop = [](QWidget* w, CGroupsView::ETarget, const std::vector<DROP::S_DROPGROUP>& list) {
            if (CIncomingsSuggest* pane = SuggestPaneOf(w)) pane->DropGroups(list);
        };
        groups->SetGroupDrop(std::move(drop));
    }
    if (auto* types = qobject_cast<CShipTypesView*>(
            add(STRID::ShipTypesTab, CShipTypesView::Factory(doc.TableCatalog(), &doc)))) {
        CShipTypesView::S_TYPESDROP drop;
        drop.accepts = [](QWidget* w) { return SuggestPaneOf(w) != nullptr; };
        drop.drop = [](QWidget* w, const std::vector<DROP::S_DROPSHIPTYPE>& list) {
            if (CIncomingsSuggest* pane = SuggestPaneOf(w)) pane->DropShipTypes(list);
        };
        types->SetTypesDrop(std::move(drop));
    }
    if (auto* planets =
            qobject_cast<CPlanetsView*>(add(STRID::PlanetsTable, CPlanetsView::Factory(doc.TableCatalog(), &doc)))) {
        CPlanetsView::S_PLANETDROP drop;
        drop.accepts = [](QWidget* w) { return SuggestPaneOf(w) != nullptr; };
        drop.drop = [](QWidget* w, const std::vector<DROP::S_DROPPLANET>& list) {
            if (CIncomingsSuggest* pane = SuggestPaneOf(w)) pane->DropPlanets(list);
        };
        planets->SetPlanetDrop(std::move(drop));
    }
    if (auto* races =
            qobject_cast<CRacesView*>(add(STRID::RacesTable, CRacesView::Factory(doc.TableCatalog(), &doc)))) {
        CRacesView::S_RACESDROP drop;
        drop.accepts = [](QWidget* w) { return SuggestPaneOf(w) != nullptr; };
        drop.drop = [](QWidget* w, const std::vector<DROP::S_DROPRACE>& list) {
            if (CIncomingsSuggest* pane = SuggestPaneOf(w)) pane->DropRaces(list);
        };
        races->SetRacesDrop(std::move(drop));
    }
    tabs->SelectView(0);
    return tabs;
}

S_VIEWKIND Kind(int viewId, int textId, std::function<QWidget*(CGameWindowHost&)> make) {
    S_VIEWKIND kind;
    kind.viewId = viewId;
    kind.textId = textId;
    kind.make = std::move(make);
    return kind;
}

}  // namespace

void JoinGameTables(QWidget* window, CGameWindowHost& host) {
    QPointer<CGameWindowHost> owner(&host);
    // A double click on a row shows its planet on the game's map.
    const auto mapSearch = [owner](const QString& planet) {
        if (owner) ShowOnMap(*owner, planet);
    };
    auto join = [&host, owner, mapSearch](QWidget* w) {
        if (auto* groups = dynamic_cast<CGroupsView*>(w)) {
            JoinGroupOrders(*groups, host);
            JoinGroupsToMap(*groups);
            groups->SetMapSearch(mapSearch);
        } else if (auto* planets = dynamic_cast<CPlanetsView*>(w)) {
            JoinPlanetsView(*planets, host);
        } else if (auto* routes = dynamic_cast<CRoutesView*>(w)) {
            routes->SetMapSearch(mapSearch);
        } else if (auto* events = dynamic_cast<CPlanetEventsView*>(w)) {
            events->SetMapSearch(mapSearch);
        } else if (auto* races = dynamic_cast<CRacesView*>(w)) {
            races->SetMailStarter([owner](const std::u16string& race) {
                if (owner) WriteGameMailTo(*owner, QString::fromStdU16String(race));
            });
        } else if (auto* types = dynamic_cast<CShipTypesView*>(w)) {
            JoinShipTypesToCalculator(*types, host);
        } else if (auto* fleets = dynamic_cast<CFleetsView*>(w)) {
            JoinFleetsToMap(*fleets);
        }
    };
    join(window);
    ForEachDescendant(window, join);
}

void RegisterObjectWindows(CGameWindows& games) {
    CViewRegistry& views = games.Views();

    // The tables the scripts' select reads besides the groups, planets and races the
    // document walks itself: each as its window fills it, with its columns as the
    // window would first show them.
    using Install = CProgramDocumentHost::TableColumns;
    // The treaties are the document's own list, not the turn's.
    const TABLE_RASTERIZATOR::FillRoutine treaties = [](TABLE_RASTERIZATOR::CTableFillContext& context,
                                                        const S_REFRESHCONTEXT& params,
                                                        IDescriptionsAccess* descriptions) {
        if (auto* document = CDocumentScript::DocumentOf(descriptions))
            CTreatiesTable::FillRoutine(document)(context, params, descriptions);
    };
    // The last number: the string the table is named by, where the window's title names another id.
    const std::tuple<int, Install, TABLE_RASTERIZATOR::FillRoutine, int> selectable[] = {
        {VIEWID::Sciences, &CSciencesTable::InstallDefaultColumns, CSciencesTable::FillRoutine(), 0},
        {VIEWID::ShipTypes, &CShipTypesTable::InstallDefaultColumns, CShipTypesTable::FillRoutine(), 0},
        {VIEWID::Routes, &CRoutesTable::InstallDefaultColumns, CRoutesTable::FillRoutine(), 0},
        {VIEWID::Bombings, &CBombingsTable::InstallDefaultColumns, CBombingsTable::FillRoutine(), 0},
        {VIEWID::Damages, &CDamagesTable::InstallDefaultColumns, CDamagesTable::FillRoutine(), 0},
        {VIEWID::Teams, &CTeamsTable::InstallDefaultColumns, CTeamsTable::FillRoutine(), 0},
        {VIEWID::Fleets, &CFleetsView::InstallDefaultColumns, CFleetsView::FillRoutine(), 0},
        {VIEWID::Treaties, &CTreatiesTable::InstallDefaultColumns, treaties, 0},
        {VIEWID::Incomings, &CIncomingsView::InstallDefaultColumns, CIncomingsView::FillRoutine(), 0},
        // The planet calculator's projection of the current planet, its default twenty turns.
        {CPlanetCalcTable::kTableId, &CPlanetCalcTable::InstallDefaultColumns, CPlanetCalcTable::FillRoutine(),
         VIEWID::PlanetCalculator},
    };
    for (const auto& [id, install, fill, nameId] : selectable)
        games.DocumentHost().AddTableFill(id, install, fill, nameId);

    S_VIEWKIND planets = Kind(VIEWID::Planets, VIEWID::Planets, [](CGameWindowHost& host) -> QWidget* {
        auto* frame = new CPlanetsFrame(host.Document().TableCatalog(), &host.Document(), nullptr, host.Display());
        // The groups under the planets reach the simulator and the calculators as the groups window does.
        if (auto* groups = frame->Tabs()->findChild<CGroupsView*>()) JoinGroupsWindow(*groups, host);
        return frame;
    });
    planets.openedByDefault = true;
    views.Add(std::move(planets));

    // The table windows made by their views' own factories.
    const std::pair<int, std::function<CViewTablesContainer::ViewFactory(CGameParts&)>> tables[] = {
        {VIEWID::Races, [](CGameParts& d) { return CRacesView::Factory(d.TableCatalog(), &d); }},
        {VIEWID::Sciences, [](CGameParts& d) { return CSciencesView::Factory(d.TableCatalog(), &d); }},
        {VIEWID::ShipTypes, [](CGameParts& d) { return CShipTypesView::Factory(d.TableCatalog(), &d); }},
        {VIEWID::Routes, [](CGameParts& d) { return CRoutesView::Factory(d.TableCatalog(), &d); }},
        {VIEWID::Bombings, [](CGameParts& d) { return CBombingsView::Factory(d.TableCatalog()); }},
        {VIEWID::Damages, [](CGameParts& d) { return CDamagesView::Factory(d.TableCatalog()); }},
        {VIEWID::Teams, [](CGameParts& d) { return CTeamsView::Factory(d.TableCatalog()); }},
    };
    for (const auto& [id, factoryOf] : tables)
        views.Add(Kind(id, id, [id = id, factoryOf = factoryOf](CGameWindowHost& host) {
            QWidget* window = TableWindow(factoryOf(host.Document()), id, host.Document());
            if (auto* routes = qobject_cast<CRoutesView*>(window)) JoinRoutesToMap(*routes);
            if (auto* sciences = qobject_cast<CSciencesView*>(window)) JoinSciencesToMap(*sciences);
            return window;
        }));
    // The groups window starts with the own race's groups, not only those of the selected objects.
    views.Add(Kind(VIEWID::Groups, VIEWID::Groups, [](CGameWindowHost& host) -> QWidget* {
        auto* view =
            new CGroupsView(host.Document().TableCatalog(), &host.Document(), VIEWID::Groups, nullptr, host.Display());
        S_GROUPSMODEVALUES mode = view->Mode();
        mode.raceFilter = 1;
        mode.filterBySelection = false;
        view->SetMode(mode);
        JoinGroupsWindow(*view, host);
        return view;
    }));
    views.Add(Kind(VIEWID::Broadcasts, VIEWID::Broadcasts, [](CGameWindowHost& host) -> QWidget* {
        return new CBroadcastsView(&host.Document(), nullptr, host.Display());
    }));
    views.Add(Kind(VIEWID::Treaties, CTreatiesTable::kTableId, [](CGameWindowHost& host) -> QWidget* {
        auto* view = new CTreatiesView(host.Document());
        ConnectToDocument(*view, &host.Document());
        return view;
    }));
    views.Add(Kind(VIEWID::Incomings, VIEWID::Incomings, [](CGameWindowHost& host) -> QWidget* {
        auto* window = new CIncomingsWindow(host.Document());
        window->SetTables(IncomingsTables(host.Document(), host.Display()));
        return window;
    }));
    views.Add(Kind(VIEWID::PlanetCalculator, VIEWID::PlanetCalculator, [](CGameWindowHost& host) -> QWidget* {
        auto* view = new CPlanetCalculator(host.Document().TableCatalog(), &host.Document());
        return view;
    }));
}

void RegisterObjectCommands(CCommandRegistry& commands, CGameWindows& games) {
    using R = CCommandRegistry;
    // The shown turn holds records of a kind; a turn whose database is not open keeps the state it had.
    auto holds = [](int32_t kind) {
        return [kind](const S_COMMANDCONTEXT& c) {
            bool known = false;
            return c.document && c.document->GameData().TurnHasRecords(c.document->Selection().Key(), kind, known) &&
                   known;
        };
    };
    struct S_VIEWCOMMAND {
        int command, text, view, group;
        int32_t records;  // the records the shown turn must hold; 0: always enabled
    };
    const S_VIEWCOMMAND viewCommands[] = {
        {GAMECMD::Planets, STRID::PlanetsWindow, VIEWID::Planets, 1, 0},
        {GAMECMD::Groups, STRID::GroupsWindow, VIEWID::Groups, 1, 0},
        {GAMECMD::ShipTypes, STRID::ShipTypesWindow, VIEWID::ShipTypes, 1, 0},
        {GAMECMD::Races, STRID::RacesWindow, VIEWID::Races, 1, 0},
        {GAMECMD::Sciences, STRID::SciencesWindow, VIEWID::Sciences, 1, 0},
        {GAMECMD::Routes, VIEWID::Routes, VIEWID::Routes, 2, 0},
        {GAMECMD::Incomings, STRID::IncomingsWindow, VIEWID::Incomings, 2, kIncomingRecords},
        {GAMECMD::Bombings, STRID::BombingsWindow, VIEWID::Bombings, 2, kBombingRecords},
        {GAMECMD::Damages, VIEWID::Damages, VIEWID::Damages, 2, kDamageRecords},
        {GAMECMD::Teams, STRID::TeamsWindow, VIEWID::Teams, 2, kTeamRecords},
        {GAMECMD::Broadcasts, VIEWID::Broadcasts, VIEWID::Broadcasts, 2, 0},
        {GAMECMD::Treaties, CTreatiesTable::kTableId, VIEWID::Treaties, 2, 0},
    };
    for (const S_VIEWCOMMAND& v : viewCommands)
        commands.AddGameCommand(v.command, v.text, R::MenuGame, v.group, games.ShowViewAction(v.view),
                                v.records ? R::Rule(holds(v.records)) : R::Rule{});
    commands.AddGameCommand(GAMECMD::PlanetCalculator, STRID::CalculatorWindow, R::MenuGame, 4,
                            games.ShowViewAction(VIEWID::PlanetCalculator));

    // The shown turn of the game, one step forward or back among the turns it holds.
    auto target = [](const CGameParts& document, int direction) -> std::optional<S_GAMEKEY> {
        auto registry = document.GameData().Registry();
        if (!registry) return std::nullopt;
        std::vector<S_GAMEKEY> keys;
        registry->GetKeys(keys);
        const S_GAMEKEY current = document.Selection().Key();
        std::optional<S_GAMEKEY> best;
        for (const S_GAMEKEY& k : keys) {
            if (k.raceName != current.raceName) continue;
            const bool ahead = direction > 0 ? k.turn > current.turn : k.turn < current.turn;
            if (!ahead) continue;
            const bool closer = !best || (direction > 0 ? k.turn < best->turn : k.turn > best->turn) ||
                                (k.turn == best->turn && k.revision > best->revision);
            if (closer) best = k;
        }
        return best;
    };
    auto step = [&games, target](int direction) {
        return [&games, target, direction](const S_COMMANDCONTEXT& c) {
            if (!c.document) return;
            const std::optional<S_GAMEKEY> key = target(*c.document, direction);
            if (!key) return;
            SwitchTurnKeepingMapSelection(games, *c.document, *key);
        };
    };
    // Enabled only when the game holds a turn that way.
    auto held = [target](int direction) {
        return [target, direction](const S_COMMANDCONTEXT& c) {
            return c.document && target(*c.document, direction).has_value();
        };
    };
    // "Show the next turn", "Show the previous turn": what the menu items and the turns toolbar's buttons do.
    constexpr int kShowNextTurnText = 40392, kShowPreviousTurnText = 40393;
    commands.AddGameCommand(GAMECMD::NextTurn, kShowNextTurnText, R::MenuGame, 0, step(1), held(1));
    commands.AddGameCommand(GAMECMD::PreviousTurn, kShowPreviousTurnText, R::MenuGame, 0, step(-1), held(-1));
    // Close game: as closing the game's map does, run after the menu has let go.
    commands.AddGameCommand(
        GAMECMD::CloseGame, GAMECMD::CloseGame, R::MenuGame, 5,
        [&games](const S_COMMANDCONTEXT& c) {
            if (!c.document) return;
            const QString game = QString::fromStdU16String(c.document->Paths().GetGameName());
            QMetaObject::invokeMethod(
                &games, [&games, game] { games.CloseGameAsUser(game); }, Qt::QueuedConnection);
        },
        [](const S_COMMANDCONTEXT& c) { return c.document != nullptr; });

    // The keyboard focus to the game's next window, in the order the game opened them; nothing
    // when none of the game's windows has the focus.
    commands.AddGameCommand(
        GAMECMD::NextView, GAMECMD::NextView, R::MenuWindow, 2,
        [&games](const S_COMMANDCONTEXT& c) {
            CGameWindowHost* host = c.document ? games.HostOf(c.document) : nullptr;
            if (!host) return;
            const std::vector<int> ids = host->ViewIds();
            const auto at = std::find(ids.begin(), ids.end(), host->ViewIdOf(QApplication::focusWidget()));
            if (at == ids.end() || ids.size() < 2) return;
            host->ActivateView(std::next(at) == ids.end() ? ids.front() : *std::next(at));
        },
        [&games](const S_COMMANDCONTEXT& c) {
            CGameWindowHost* host = c.document ? games.HostOf(c.document) : nullptr;
            return host && host->ViewIds().size() > 1;
        },
        {}, QStringLiteral("Ctrl+F6"));

    // Commands the hot keys name by ids of their own: check now, and closing the active window.
    commands.AddFrameCommand(FRAMECMD::CheckNowKey, 0, R::MenuNone, 0, [&games](const S_COMMANDCONTEXT&) {
        if (CZELKMainFrame* frame = games.Frame()) frame->ExecuteCommand(MAINFRAME::ID_CHECK_NOW);
    });
    commands.AddFrameCommand(
        FRAMECMD::CloseWindowKey, 0, R::MenuNone, 0,
        [&games](const S_COMMANDCONTEXT&) {
            if (QMdiArea* area = games.Area())
                if (QMdiSubWindow* sub = area->activeSubWindow()) sub->close();
        },
        [&games](const S_COMMANDCONTEXT&) { return games.Area() && games.Area()->activeSubWindow(); });
}
