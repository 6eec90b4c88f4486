#include "client/program/MapWindow.h"

#include <QApplication>
#include <QInputDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>

#include "client/document/ZELKDoc.h"
#include "client/document/windows/IncomingsWindow.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/ViewIds.h"
#include "client/mapview/DocumentMapSource.h"
#include "client/mapview/MapRuleEvaluator.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/objectviews/windows/FleetsView.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/objectviews/windows/PlanetProductionType.h"
#include "client/objectviews/windows/PlanetsInfo.h"
#include "client/objectviews/windows/PlanetsTable.h"
#include "client/objectviews/windows/PlanetsView.h"
#include "client/objectviews/windows/RenamePlanetDlg.h"
#include "client/objectviews/windows/ShipTypesView.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/app/Application.h"
#include "client/shell/base/AppSettings.h"
#include "client/tables/TableEditors.h"
#include "client/tables/sections/RoutesView.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/BaseFrame.h"
#include "client/widgets/CommandRegistry.h"
#include "platform/Profile.h"

namespace {

// The destination of the map's keys in the settings' hot-key table.
constexpr int kMapKeys = 7587;

// The map window a widget lies in (the map view or one of its panes).
CMapWindow* MapWindowOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* map = qobject_cast<CMapWindow*>(w)) return map;
    return nullptr;
}

// The menu's planet dialogs over the selection of the map.
CZELKView::S_PLANETDIALOGS PlanetDialogs(CZELKDoc& document, QWidget* parent) {
    CZELKView::S_PLANETDIALOGS dialogs;
    QPointer<QWidget> owner(parent);
    dialogs.rename = [&document, owner](const S_GAMEKEY& key, const std::list<S_STORAGELINK>& selection) {
        AUTO::CSmartPtr<CGameDBRegistry> registry = document.GetGameDBRegistry();
        AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
        // The names in use are those of the turn on show.
        if (!db || !document.IsCurrentGameKey(key)) return std::u16string();
        PlanetNameMap planets, all;
        {
            CObjectLock<CGameDB> lock(db.Get());
            CRenamePlanetCore::CollectPlanets(*db, std::vector<S_STORAGELINK>(selection.begin(), selection.end()),
                                              planets, all);
        }
        if (planets.empty()) return std::u16string();
        CRenamePlanetDlg dialog(std::move(planets), std::move(all), owner);
        return dialog.exec() == QDialog::Accepted ? dialog.Orders() : std::u16string();
    };
    dialogs.production = [&document, owner](const S_GAMEKEY& key, const std::list<S_STORAGELINK>& selection) {
        AUTO::CSmartPtr<CGameDBRegistry> registry = document.GetGameDBRegistry();
        TableRows rows;
        for (const S_STORAGELINK& link : selection) {
            TableRow row;
            row.CreateNew();
            row->page = link.page;
            row->slot = link.slot;
            rows.push_back(row);
        }
        std::u16string pure[4];
        for (int i = 0; i < 4; ++i) pure[i] = ObjectViewText(STRID::PureDriveScience + i).toStdU16String();
        const auto input = CPlanetsTable::ProductionInput(registry.Get(), key, rows, pure);
        if (!input) return std::u16string();
        return CPlanetProductionType::Runner(&document, owner)(*input);
    };
    return dialogs;
}

// The fleets tab beside the map: its dialogs and questions, and its sends on this map.
void JoinSideFleets(CFleetsView& view, CGameWindowHost& host) {
    JoinFleetDialogs(view);
    QPointer<CFleetsView> self(&view);
    QPointer<CGameWindowHost> owner(&host);
    view.SetMapSearch([self](const QString& planet) {
        if (CMapWindow* map = MapWindowOf(self)) map->View().ShowPlanet(planet);
    });
    view.SetSendOnMap([self](const std::vector<std::u16string>& fleets) {
        CMapWindow* map = MapWindowOf(self);
        return map && self && map->View().StartFleetDrag(fleets, self->State().ViewData()->key);
    });
}

}  // namespace

CMapTablesContainer::CMapTablesContainer(CGameWindowHost& host, bool second, QWidget* parent)
    : CViewTablesContainer(parent), m_ids(second ? kSecondTableIds : kTableIds) {
    CZELKDoc* doc = &host.Document();
    QPointer<CGameWindowHost> owner(&host);
    auto table = [doc](QWidget* w) {
        if (auto* t = qobject_cast<CTableView*>(w)) ConnectToDocument(*t, doc);
        return w;
    };
    auto mapSearch = [this](const QString& planet) {
        if (CMapWindow* map = MapWindowOf(this)) map->View().ShowPlanet(planet);
    };
    AddView(m_ids[0], [doc, owner, table](int id, QWidget* p) -> QWidget* {
        auto* view = new CGroupsView(doc, id, p);
        if (owner) {
            JoinGroupOrders(*view, *owner);
            JoinGroupsWindow(*view, *owner);
        }
        return table(view);
    });
    AddView(m_ids[1], [doc, owner, table](int id, QWidget* p) -> QWidget* {
        auto* view = new CFleetsView(doc, id, p);
        if (owner) JoinSideFleets(*view, *owner);
        return table(view);
    });
    AddView(m_ids[2], [doc](int, QWidget* p) -> QWidget* { return new CIncomingsWindow(*doc, p); });
    AddView(m_ids[3], [doc, table](int id, QWidget* p) -> QWidget* { return table(new CShipTypesView(doc, id, p)); });
    AddView(m_ids[4], [doc, table, mapSearch](int id, QWidget* p) -> QWidget* {
        auto* view = new CRoutesView(doc, id, p);
        view->SetMapSearch(mapSearch);
        JoinRoutesToMap(*view);
        return table(view);
    });
    SelectView(0);
}

CMapExtension::CMapExtension(CZELKDoc& document, QWidget* parent)
    : QScrollArea(parent), m_document(document), m_panel(new CPlanetsInfo) {
    setWidget(m_panel);
    setWidgetResizable(true);
    m_panel->Fill(S_PLANETINFORECORD{DROP::S_DROPPLANET(), 1, 0});
}

void CMapExtension::ShowSelection() {
    std::list<S_SELECTIONITEM> selection;
    const S_GAMEKEY key = m_document.GetSelection(selection);
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document.GetGameDBRegistry();
    S_PLANETINFORECORD record;
    record.options = registry ? int32_t(registry->GetOptions()) : 0;
    if (selection.empty()) {
        record.clear = 1;
        m_panel->Fill(record);
        return;
    }
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return;
    {
        CObjectLock<CGameDB> lock(db.Get());
        if (!CTurnReader(*db).GetPlanet(selection.front().link, record.planet)) return;
    }
    m_panel->Fill(record);
}

void JoinRoutesToMap(CRoutesView& view) {
    CRoutesView::S_MAPDROP drop;
    drop.mapDocument = [](QWidget* window) -> CZELKDoc* {
        CMapWindow* map = MapWindowOf(window);
        return map ? &map->Document() : nullptr;
    };
    // The map comes to the front for the pick (the view's drag start).
    drop.pickDestination = [](QWidget* window, const std::vector<S_PLANETROUTES>& routes) {
        if (CMapWindow* map = MapWindowOf(window)) map->View().StartRouteDrag(routes);
    };
    view.SetMapDrop(std::move(drop));
}

CMapWindow::CMapWindow(CGameWindowHost& host, QWidget* parent)
    : QWidget(parent), m_document(host.Document()), m_source(std::make_unique<CDocumentMapSource>(host.Document())) {
    m_view = new CZELKView(*m_source, nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The map over its tables, or beside the tables, the planet pane and the second tables.
    const CProfile* profile = CProfile::App();
    const bool wide = profile && profile->GetInt(QStringLiteral("Settings"), QStringLiteral("WideScreen"), 0) != 0;
    m_split = new QSplitter(wide ? Qt::Horizontal : Qt::Vertical, this);
    m_split->setChildrenCollapsible(true);
    m_split->addWidget(m_view);
    m_tables[0] = new CMapTablesContainer(host, false);
    if (wide) {
        auto* side = new QSplitter(Qt::Vertical, m_split);
        side->addWidget(m_tables[0]);
        m_extension = new CMapExtension(host.Document());
        side->addWidget(m_extension);
        m_tables[1] = new CMapTablesContainer(host, true);
        side->addWidget(m_tables[1]);
        m_split->addWidget(side);
        side->setSizes({2000, 1000, 2000});
    } else {
        m_split->addWidget(m_tables[0]);
    }
    // The map takes most of the window; the panes keep their share when it is resized.
    m_split->setSizes({3000, 1000});
    m_split->setStretchFactor(0, 3);
    m_split->setStretchFactor(1, 1);
    layout->addWidget(m_split);
    setFocusProxy(m_view);
    m_view->SetPlanetDialogs(PlanetDialogs(host.Document(), this));
    m_view->SetShipDesigns([] {
        CZELKApp* app = CZELKApp::Instance();
        return app ? app->Dictionaries().shipTemplates : std::map<std::u16string, S_SHIPTEMPLATE>();
    });
    // The rules panel's editors are the table dialogs' (the program installs them at start).
    m_view->SetRuleTextEditor([](const QString& text, bool colourRule, QWidget* from) -> std::optional<QString> {
        const S_TABLEEDITORS& editors = TableEditors();
        const S_TABLEEDITORS::Editor& editor = colourRule ? editors.colorRule : editors.expression;
        if (!editor) return std::nullopt;
        return editor(text, STRID::PlanetsTable, from);
    });
    m_view->SetHotKeyCommands([](int value) {
        auto it = g_HotKeys.find(value);
        return it != g_HotKeys.end() && it->second.destination == kMapKeys ? it->second.command : 0;
    });
    QPointer<CGameWindowHost> owner(&host);
    connect(m_view, &CZELKView::planetsToPlanetsView, this, [owner](auto, auto) {
        if (owner) owner->ShowView(VIEWID::Planets);
    });
    m_view->SetHypercastHandler([owner](const S_HYPERCASTREQUEST& request) {
        if (owner) HypercastFromMap(*owner, request);
    });
    connect(m_view, &CZELKView::ownersToMail, this, [owner](const QString& names) {
        if (owner) WriteGameMailTo(*owner, names);
    });
    JoinMapToSimulator(*m_view, host);
    JoinMapOrders(*m_view, host);
    // A drag started from another window brings the map to the front; after the send the
    // window it came from comes back.
    connect(m_view, &CZELKView::dragStarted, this, [owner] {
        if (owner) owner->ActivateView(VIEWID::Map);
    });
    connect(m_view, &CZELKView::sendFinished, this, [this] {
        if (m_returnWindow) {
            if (QMdiArea* area = m_returnWindow->mdiArea()) area->setActiveSubWindow(m_returnWindow);
            m_returnWindow = nullptr;
        }
    });
    connect(m_view, &CZELKView::titleChanged, this, &CMapWindow::UpdateCaption);
    m_host = &host;
}

CMapWindow::~CMapWindow() {
    // A map opened again in this session starts where this one was.
    if (m_host) {
        S_VIEWSTATE state;
        m_view->SaveState(state);
        m_host->KeepViewState(CZELKView::StateKey().toStdU16String(), state);
    }
    // The view and its render thread go before the source they read.
    delete m_view;
    m_view = nullptr;
}

void CMapWindow::DocumentChanged(bool data) {
    // A new selection alone must not rebuild the map's objects.
    const S_GAMEKEY key = m_document.GetCurrentGameKey();
    if (data || !(key == m_shownKey)) {
        m_shownKey = key;
        m_view->OnDocumentUpdate();
    }
    m_view->OnSelectionChanged();
    if (m_extension) m_extension->ShowSelection();
    UpdateCaption();
}

void CMapWindow::UpdateCaption() {
    QWidget* sub = parentWidget();
    if (!sub) return;
    const QString suffix = m_view->GetTitleSuffix();
    sub->setWindowTitle(CBaseFrame::FormatCaption(
        LoadResString(STRID::StarMap), QString::fromStdU16String(m_document.GetGameName()),
        m_document.GetCurrentGameKey(), suffix.isEmpty() ? suffix : QLatin1Char(' ') + suffix));
}

void RegisterMapWindows(CGameWindows& games) {
    S_VIEWKIND map;
    map.viewId = VIEWID::Map;
    map.textId = STRID::StarMap;
    map.make = [](CGameWindowHost& host) -> QWidget* { return new CMapWindow(host); };
    map.update = [](QWidget* content, CGameWindowHost&, bool data) {
        if (auto* window = qobject_cast<CMapWindow*>(content)) window->DocumentChanged(data);
    };
    map.storeState = [](QWidget* content, std::map<std::u16string, S_VIEWSTATE>& states) {
        if (auto* window = qobject_cast<CMapWindow*>(content))
            window->View().SaveState(states[CZELKView::StateKey().toStdU16String()]);
    };
    map.restoreState = [](QWidget* content, const std::map<std::u16string, S_VIEWSTATE>& states) {
        auto* window = qobject_cast<CMapWindow*>(content);
        if (!window) return;
        const auto it = states.find(CZELKView::StateKey().toStdU16String());
        window->View().RestoreState(it == states.end() ? S_VIEWSTATE() : it->second);
    };
    map.closesGame = true;
    map.openedByDefault = true;
    games.Views().Add(std::move(map));
}

void RegisterMapCommands(CCommandRegistry& commands, CGameWindows& games) {
    using R = CCommandRegistry;
    commands.AddGameCommand(GAMECMD::Map, STRID::StarMap, R::MenuGame, 1, games.ShowViewAction(VIEWID::Map));
    // The map's own commands reach the active map window.
    // The search (and its hot keys' id) opens the search panel; the notes commands switch note
    // editing and choose its tool.
    // The context menu's commands on the selection are the map's commands as well.
    const int mapCommands[] = {MAPCMD::ZOOM_IN,         MAPCMD::ZOOM_OUT,
                               MAPCMD::OBJECTS_GROW,    MAPCMD::OBJECTS_SHRINK,
                               MAPCMD::ZOOM_TO_FIT,     MAPCMD::FIND,
                               MAPCMD::GLIDE,           EDITCMD::Find,
                               MAPCMD::NOTE_EDITING,    MAPCMD::NOTE_TEXT_TOOL,
                               MAPCMD::NOTE_ARROW_TOOL, MAPCMD::ROUTE_PICK,
                               MAPCMD::MOVE_TARGET,     MAPCMD::HYPERCAST_ONE,
                               MAPCMD::HYPERCAST_MANY,  MAPCMD::PLANETS_TO_VIEW_2,
                               MAPCMD::OWNERS_TO_MAIL,  MAPCMD::BATTLES_TO_VIEWER,
                               MAPCMD::RACE_COLOURS,    MAPMENU::RENAME,
                               MAPMENU::PRODUCTION,     MAPMENU::CANCEL_CAP,
                               MAPMENU::CANCEL_MAT,     MAPMENU::CANCEL_COL,
                               MAPMENU::PEACE,          MAPMENU::WAR};
    for (int id : mapCommands) {
        auto map = [](const S_COMMANDCONTEXT& c) { return qobject_cast<CMapWindow*>(c.view); };
        commands.AddViewCommand(
            VIEWID::Map, id,
            [map, id](const S_COMMANDCONTEXT& c) {
                if (CMapWindow* w = map(c)) w->View().ExecuteCommand(id);
            },
            [map, id](const S_COMMANDCONTEXT& c) {
                CMapWindow* w = map(c);
                return w && w->View().IsCommandEnabled(id);
            },
            [map, id](const S_COMMANDCONTEXT& c) {
                CMapWindow* w = map(c);
                return w && w->View().IsCommandChecked(id);
            });
    }
}
