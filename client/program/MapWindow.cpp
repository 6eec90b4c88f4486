#include "client/program/MapWindow.h"

#include <QApplication>
#include <QInputDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/document/DocumentGameData.h"
#include "client/document/ZELKDoc.h"
#include "client/document/windows/BackgroundImage.h"
#include "client/document/windows/IncomingsView.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/ViewIds.h"
#include "client/mapview/DocumentMapSource.h"
#include "client/mapview/MapRuleEvaluator.h"
#include "client/mapview/MapSettings.h"
#include "client/mapview/windows/MapDragSend.h"
#include "client/mapview/windows/MapPanelTexts.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/objectviews/GroupCommands.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/objectviews/windows/FleetsView.h"
#include "client/objectviews/windows/GroupsTable.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/objectviews/windows/PlanetProductionType.h"
#include "client/objectviews/windows/PlanetsInfo.h"
#include "client/objectviews/windows/PlanetsTable.h"
#include "client/objectviews/windows/PlanetsView.h"
#include "client/objectviews/windows/RenamePlanetDlg.h"
#include "client/objectviews/windows/SciencesView.h"
#include "client/objectviews/windows/ShipTypesView.h"
#include "client/program/DocumentHost.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/app/Application.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/base/ApplicationDictionaries.h"
#include "client/simulator/windows/SimulatorDrops.h"
#include "client/tables/TableCells.h"
#include "client/tables/TableEditors.h"
#include "client/tables/sections/RoutesView.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/BaseFrame.h"
#include "client/widgets/ChildFrame.h"
#include "client/widgets/CommandRegistry.h"
#include "platform/Profile.h"

namespace {

// The text of a map switch: its line of the switches panel.
int SwitchText(int command);

// The destination of the map's keys in the settings' hot-key table.
constexpr int kMapKeys = 7587;

// The map window a widget lies in (the map view or one of its panes).
CMapWindow* MapWindowOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* map = qobject_cast<CMapWindow*>(w)) return map;
    return nullptr;
}

// The menu's planet dialogs over the selection of the map.
CMapMenus::S_PLANETDIALOGS PlanetDialogs(CGameParts& document, QWidget* parent) {
    CMapMenus::S_PLANETDIALOGS dialogs;
    QPointer<QWidget> owner(parent);
    dialogs.rename = [&document, owner](const S_GAMEKEY& key, const std::list<S_STORAGELINK>& selection) {
        AUTO::CSmartPtr<CGameDBRegistry> registry = document.GameData().Registry();
        AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
        // The names in use are those of the turn on show.
        if (!db || !document.Selection().IsKey(key)) return std::u16string();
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
        AUTO::CSmartPtr<CGameDBRegistry> registry = document.GameData().Registry();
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
    JoinFleetsToSimulator(view, host);
    JoinFleetsToMap(view);
    QPointer<CFleetsView> self(&view);
    QPointer<CGameWindowHost> owner(&host);
    view.SetMapSearch([self](const QString& planet) {
        if (CMapWindow* map = MapWindowOf(self)) map->View().Selection().ShowPlanet(planet);
    });
    view.SetSendOnMap([self](const std::vector<std::u16string>& fleets) {
        CMapWindow* map = MapWindowOf(self);
        return map && self && map->View().Send().StartFleetDrag(fleets, self->State().ViewData()->key);
    });
}

}  // namespace

CMapTablesContainer::CMapTablesContainer(CGameWindowHost& host, bool second, QWidget* parent)
    : CViewTablesContainer(parent), m_ids(second ? kSecondTableIds : kTableIds) {
    SetShutdownEvent(host.ShutdownEvent());
    SetTableViews(host.OpenTableViews());
    CGameParts* doc = &host.Document();
    QPointer<CGameWindowHost> owner(&host);
    auto table = [doc](QWidget* w) {
        if (auto* t = qobject_cast<CTableView*>(w)) ConnectToDocument(*t, doc);
        return w;
    };
    auto mapSearch = [this](const QString& planet) {
        if (CMapWindow* map = MapWindowOf(this)) map->View().Selection().ShowPlanet(planet);
    };
    AddView(m_ids[0], [doc, owner, table, display = host.Display()](int id, QWidget* p) -> QWidget* {
        auto* view = new CGroupsView(doc->TableCatalog(), doc, id, p, display);
        if (owner) {
            JoinGroupOrders(*view, *owner);
            JoinGroupsWindow(*view, *owner);
        }
        return table(view);
    });
    AddView(m_ids[1], [doc, owner, table](int id, QWidget* p) -> QWidget* {
        auto* view = new CFleetsView(doc->TableCatalog(), doc, id, p);
        if (owner) JoinSideFleets(*view, *owner);
        return table(view);
    });
    AddView(m_ids[2], [doc, table](int id, QWidget* p) -> QWidget* {
        return table(new CIncomingsView(doc->TableCatalog(), doc, id, p));
    });
    AddView(m_ids[3], [doc, table](int id, QWidget* p) -> QWidget* {
        return table(new CShipTypesView(doc->TableCatalog(), doc, id, p));
    });
    AddView(m_ids[4], [doc, table, mapSearch](int id, QWidget* p) -> QWidget* {
        auto* view = new CRoutesView(doc->TableCatalog(), doc, id, p);
        view->SetMapSearch(mapSearch);
        JoinRoutesToMap(*view);
        return table(view);
    });
    SelectView(0);
}

CMapExtension::CMapExtension(CGameParts& document, QWidget* parent)
    : QScrollArea(parent), m_document(document), m_panel(new CPlanetsInfo) {
    setWidget(m_panel);
    setWidgetResizable(true);
    m_panel->Fill(S_PLANETINFORECORD{DROP::S_DROPPLANET(), 1, 0});
}

void CMapExtension::ShowSelection() {
    std::list<S_SELECTIONITEM> selection;
    const S_GAMEKEY key = m_document.Selection().Get(selection);
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_document.GameData().Registry();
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
    drop.mapDocument = [](QWidget* window) -> CGameParts* {
        CMapWindow* map = MapWindowOf(window);
        return map ? &map->Document() : nullptr;
    };
    // The map comes to the front for the pick (the view's drag start).
    drop.pickDestination = [](QWidget* window, const std::vector<S_PLANETROUTES>& routes) {
        if (CMapWindow* map = MapWindowOf(window)) map->View().Picks().StartRouteDrag(routes);
    };
    view.SetMapDrop(std::move(drop));
}

namespace {
// Whether rows dragged over `window` are over a star map; if so, whether it is the map of
// `document` and whether the point lies on its picture.
bool MapUnderDrag(QWidget* window, const QPoint& at, const CGameParts* document, bool& sameDocument, bool& insideMap) {
    CMapWindow* map = MapWindowOf(window);
    if (!map) return false;
    sameDocument = &map->Document() == document;
    const CZELKView& canvas = map->View();
    insideMap = canvas.rect().contains(canvas.mapFromGlobal(at));
    return true;
}
}  // namespace

void JoinGroupsToMap(CGroupsView& view) {
    CGroupsView::S_GROUPDROP drop = view.GroupDrop();
    CGameParts* document = view.Document();
    drop.kindOf = [others = drop.kindOf, document](QWidget* window, const QPoint& at, bool& sameDocument,
                                                   bool& insideMap) {
        if (MapUnderDrag(window, at, document, sameDocument, insideMap)) return CGroupsView::TARGET_MAP;
        return others ? others(window, at, sameDocument, insideMap) : CGroupsView::TARGET_NONE;
    };
    // The map goes on with its send mode; groups it cannot send (a rival's, one in space) leave it as it was.
    drop.sendToMap = [document](QWidget* window, const S_MARKEDROWS& rows) {
        CMapWindow* map = MapWindowOf(window);
        if (!map || !document) return false;
        AUTO::CSmartPtr<CGameDBRegistry> registry = document->GameData().Registry();
        const std::vector<DROP::S_DROPGROUP> groups = CGroupCommands::MovableOnMap(
            CGroupsTable::ReadGroups(registry.Get(), rows.key, LinksOf(rows.rows)), rows.key.raceName);
        return map->View().Send().StartGroupDrag(CMapDragSend::DRAG_SEND_DIALOG, groups, rows.key);
    };
    view.SetGroupDrop(std::move(drop));
}

void JoinFleetsToMap(CFleetsView& view) {
    CGameParts* document = view.Document();
    view.SetMapTarget([document](QWidget* window, const QPoint& at, bool& sameDocument, bool& insideMap) {
        return MapUnderDrag(window, at, document, sameDocument, insideMap);
    });
}

void JoinSciencesToMap(CSciencesView& view) {
    view.SetMapDocument([](QWidget* window) -> CGameParts* {
        CMapWindow* map = MapWindowOf(window);
        return map ? &map->Document() : nullptr;
    });
}

CMapWindow::CMapWindow(CGameWindowHost& host, CMapViewNotifier* notifier, QWidget* parent)
    : QWidget(parent), m_document(host.Document()), m_source(std::make_unique<CDocumentMapSource>(host.Document())) {
    CZELKApp* app = host.Application();
    // The program's pictures give the strip its war and peace signs.
    if (!app) m_ownMode = std::make_unique<S_DRAWMAPMODE>();
    m_view = new CZELKView(host.Document().TableCatalog(), *m_source, app ? app->Settings().drawMapMode : *m_ownMode,
                           app ? &app->Images() : nullptr, this, true, host.ShutdownEvent(), host.Display());
    // Rows dragged out of the game's tables (groups to send, routes to redirect) are dropped on the map.
    AcceptRowDrops(*m_view);
    if (app) {
        const CDictionaries& dictionaries = app->Dictionaries();
        m_view->Canvas().SetDictionaries(dictionaries.colorNames, dictionaries.flagShapes);
        m_view->Strip().SetWindowContexts(&app->Settings().windowContexts);
    }
    m_view->Strip().SetNotifier(notifier);
    // Escape on the idle map closes it when the settings say so (bit 0x08 of the program's
    // flags), asking first when the confirmations say so (bit 0x20); read at each press.
    m_view->Input().SetCloseOnEscape([this] {
        CZELKApp* a = m_host ? m_host->Application() : nullptr;
        if (!a || !(a->Settings().flags & 0x08)) return;
        if ((a->Settings().confirmations & 0x20) &&
            QMessageBox::question(this, LoadResString(STRID::StarMap), LoadResString(STRID::CloseMapQuestion),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                  QMessageBox::No) != QMessageBox::Yes)
            return;
        QPointer<QWidget> sub = parentWidget();
        QTimer::singleShot(0, this, [sub] {
            if (sub) sub->close();
        });
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The map's frame: the map over its tables, or (wide screen) beside the tables, the planet pane
    // and the second tables; the splitters are the frame's, and so is the map's tool bar.
    m_frame = new CChildFrame(
        [this, &host](CChildFrame::PaneKind kind, QWidget* pane) -> QWidget* {
            switch (kind) {
                case CChildFrame::PaneMapView:
                    m_view->setParent(pane);
                    return m_view;
                case CChildFrame::PaneMapTables:
                    return m_tables[0] = new CMapTablesContainer(host, false, pane);
                case CChildFrame::PaneMapExtension:
                    return m_extension = new CMapExtension(host.Document(), pane);
                case CChildFrame::PaneMapTablesSecond:
                    return m_tables[1] = new CMapTablesContainer(host, true, pane);
            }
            return nullptr;
        },
        -1, this);
    m_frame->setWindowFlags(Qt::Widget);
    m_frame->setVisible(true);
    m_frame->viewId = VIEWID::Map;
    layout->addWidget(m_frame);
    m_split = m_frame->MainSplitter();
    m_split->setChildrenCollapsible(true);
    // The map takes what the frame gains; the panes keep their size.
    if (CExSplitterWnd* side = m_frame->SideSplitter()) {
        m_split->SetColumnInfo(0, 800, 0);
        m_split->SetColumnInfo(1, 400, 0);
        side->SetRowInfo(0, 300, 0);
        side->SetRowInfo(1, 200, 0);
        side->SetRowInfo(2, 200, 0);
        side->keepLastSize = true;
    } else {
        m_split->SetRowInfo(0, 600, 0);
        m_split->SetRowInfo(1, 220, 0);
    }
    m_split->RecalcLayout();
    FillToolBar();
    LoadBackground();
    // A double click on the strip spreads the map's pane over the frame, one on the map itself the
    // tables' pane (the wide arrangement keeps the map's clicks to the map); the same again gives
    // the space back.
    connect(m_view, &CZELKView::doubleClicked, this,
            [this](bool inClient) { m_split->Spread(inClient && m_split->RowCount() > 1 ? 1 : 0); });
    setFocusProxy(m_view);
    m_view->Menus().SetPlanetDialogs(PlanetDialogs(host.Document(), this));
    m_view->Menus().SetShipDesigns([this] {
        CZELKApp* app = m_host ? m_host->Application() : nullptr;
        return app ? app->Dictionaries().shipTemplates : std::map<std::u16string, S_SHIPTEMPLATE>();
    });
    // The rules panel's editors are the table dialogs' (the program keeps them and hands them to its games).
    m_view->Panels().SetRuleTextEditor(
        [editors = host.Games() ? &host.Games()->TableEditors() : nullptr](const QString& text, bool colourRule,
                                                                           QWidget* from) -> std::optional<QString> {
            const S_TABLEEDITORS::Editor editor = colourRule ? ColorRuleEditorOf(editors) : ExpressionEditorOf(editors);
            if (!editor) return std::nullopt;
            return editor(text, STRID::PlanetsTable, from);
        });
    m_view->Input().SetHotKeyCommands([app = QPointer<CZELKApp>(app)](int value) {
        if (!app) return 0;
        const HotKeyTable& keys = app->Settings().hotKeys;
        auto it = keys.find(value);
        return it != keys.end() && it->second.destination == kMapKeys ? it->second.command : 0;
    });
    QPointer<CGameWindowHost> owner(&host);
    connect(&m_view->Commands(), &CMapViewCommands::planetsToPlanetsView, this, [owner](auto, auto) {
        if (owner) owner->ShowView(VIEWID::Planets);
    });
    m_view->Picks().SetHypercastHandler([owner](const S_HYPERCASTREQUEST& request) {
        if (owner) HypercastFromMap(*owner, request);
    });
    connect(&m_view->Commands(), &CMapViewCommands::ownersToMail, this, [owner](const QString& names) {
        if (owner) WriteGameMailTo(*owner, names);
    });
    JoinMapToSimulator(*m_view, host);
    JoinMapOrders(*m_view, host);
    // A drag started from another window brings the map to the front; after the send the
    // window it came from comes back.
    connect(m_view, &CZELKView::dragStarted, this, [this, owner] {
        // The map takes back the space a spread pane took from it: the drop is made on it.
        m_split->SwitchSpreadPane(0);
        if (owner) owner->ActivateView(VIEWID::Map);
    });
    connect(m_view, &CZELKView::sendFinished, this, [this] {
        if (m_returnWindow) {
            if (QMdiArea* area = m_returnWindow->mdiArea()) area->setActiveSubWindow(m_returnWindow);
            m_returnWindow = nullptr;
        }
    });
    connect(m_view, &CZELKView::titleChanged, this, &CMapWindow::UpdateCaption);
    connect(m_view, &CZELKView::titleChanged, this, &CMapWindow::UpdateToolBar);
    // Only the map of the game the user works in keeps its large pictures.
    if (QMdiArea* area = host.Area())
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* active) {
            // The map renders at its low priority while its window is the active one, and
            // only on an otherwise idle processor while it is not.
            m_view->Renderer().SetFrameActive(active && active == parentWidget());
            // Judged once the event is over: a window being opened is the game's only after that.
            QPointer<QMdiSubWindow> window(active);
            QTimer::singleShot(0, this, [this, window] {
                if (!window || !m_host || !m_host->Area() || m_host->Area()->activeSubWindow() != window) return;
                m_view->Canvas().SetActive(window == parentWidget() || m_host->Owns(window));
            });
        });
    // Script annotations of planets (a script's "color" and "commentary") reach the picture.
    connect(&host, &CGameWindowHost::MapMarksChanged, m_view, [this] { m_view->Renderer().RequestAnnotations(); });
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

QSplitter* CMapWindow::MainSplitter() const { return m_split; }

void CMapWindow::FillToolBar() {
    QToolBar* bar = m_frame->MapToolBar();
    bar->setWindowTitle(CStringTable::Get(MAPPANELTEXT::TOOL_BAR));
    const std::pair<int, int> tools[] = {{MAPCMD::ZOOM_IN, STRID::HotKeyZoomIn},
                                         {MAPCMD::ZOOM_OUT, STRID::HotKeyZoomOut},
                                         {MAPCMD::ZOOM_TO_FIT, MAPPANELTEXT::TOOL_WHOLE_MAP},
                                         {MAPCMD::FIND, MAPPANELTEXT::SEARCH_BUTTON},
                                         {MAPCMD::NOTE_EDITING, MAPPANELTEXT::TOOL_NOTES}};
    static const char* const kGlyphs[] = {"+", "\u2212", "\u25A3", "?", "\u270E"};
    int i = 0;
    for (const auto& [command, text] : tools) {
        QAction* a = bar->addAction(QString::fromUtf8(kGlyphs[i++]));
        a->setToolTip(CStringTable::Get(text));
        a->setData(command);
        a->setCheckable(command == MAPCMD::NOTE_EDITING);
        connect(a, &QAction::triggered, this, [this, command = command] {
            m_view->Commands().Execute(command);
            UpdateToolBar();
        });
    }
    bar->addSeparator();
    // The map's switches, checked while on.
    for (const S_MAPSWITCH& sw : MapSwitchCommands()) {
        QAction* a = bar->addAction(CStringTable::Get(SwitchText(sw.command)).left(1));
        a->setToolTip(CStringTable::Get(SwitchText(sw.command)));
        a->setData(sw.command);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, command = sw.command] {
            m_view->Commands().Execute(command);
            UpdateToolBar();
        });
    }
    for (QAction* a : bar->actions())
        if (QWidget* w = bar->widgetForAction(a)) w->setAccessibleName(a->toolTip());
    // The button that shows the tools the bar has no room for.
    for (QToolButton* more : bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(CStringTable::Get(MAPPANELTEXT::TOOL_MORE));
    UpdateToolBar();
}

void CMapWindow::UpdateToolBar() {
    for (QAction* a : m_frame->MapToolBar()->actions()) {
        if (!a->data().isValid()) continue;
        const int command = a->data().toInt();
        a->setEnabled(m_view->Commands().IsEnabled(command));
        if (a->isCheckable())
            a->setChecked(command == MAPCMD::NOTE_EDITING ? m_view->Notes().Editing() == 1
                                                          : m_view->Commands().IsChecked(command));
    }
}

void CMapWindow::LoadBackground() {
    CZELKApp* app = m_host ? m_host->Application() : nullptr;
    const S_BACKGROUNDIMAGE own = m_document.GetGameSettings().background;
    const S_BACKGROUNDIMAGE application = app ? app->Settings().background : S_BACKGROUNDIMAGE();
    if (m_backgroundLoaded && own == m_backgroundOwn && application == m_backgroundApplication) return;
    m_backgroundLoaded = true;
    m_backgroundOwn = own;
    m_backgroundApplication = application;
    // The document's form of the settings; the picture is made ready (its opacity applied) once.
    auto source = [](const S_BACKGROUNDIMAGE& settings) {
        S_BACKGROUNDSOURCE s;
        s.enabled = settings.enabled;
        s.useApplication = settings.useDefault;
        s.path = QString::fromStdU16String(settings.fileName);
        std::copy(std::begin(settings.position), std::end(settings.position), std::begin(s.placement));
        s.opacity = settings.opacity;
        return s;
    };
    const S_MAPBACKGROUND picture = LoadBackgroundImage(source(own), source(application));
    std::array<float, 4> placement{};
    std::copy(std::begin(picture.placement), std::end(picture.placement), placement.begin());
    m_view->Canvas().SetBackground(picture.image ? *picture.image : QImage(), placement);
}

void CMapWindow::DocumentChanged(bool data) {
    // A new selection alone must not rebuild the map's objects.
    const S_GAMEKEY key = m_document.Selection().Key();
    if (data || !(key == m_shownKey)) {
        m_shownKey = key;
        LoadBackground();
        m_view->OnDocumentUpdate();
    }
    m_view->OnSelectionChanged();
    if (m_extension) m_extension->ShowSelection();
    UpdateCaption();
    UpdateToolBar();
}

void CMapWindow::UpdateCaption() {
    QWidget* sub = parentWidget();
    if (!sub) return;
    const QString suffix = m_view->GetTitleSuffix();
    sub->setWindowTitle(CBaseFrame::FormatCaption(
        LoadResString(STRID::StarMap), QString::fromStdU16String(m_document.Paths().GetGameName()),
        m_document.Selection().Key(), suffix.isEmpty() ? suffix : QLatin1Char(' ') + suffix));
}

void SwitchTurnKeepingMapSelection(CGameWindows& games, CGameParts& document, const S_GAMEKEY& key) {
    CGameWindowHost* host = games.HostOf(&document);
    CMapWindow* map = host ? qobject_cast<CMapWindow*>(host->FindView(VIEWID::Map)) : nullptr;
    if (map) map->View().Selection().BeforeTurnChange();
    document.Selection().SetKey(key);
    if (map) map->View().Selection().AfterTurnChange();
    games.TurnChanged(document);
}

void ShowBroadcastsAfterImport(CGameWindowHost& host) {
    // Asked once the import's own updates have run, as the map's other work after an import is.
    // Whether the turn holds broadcasts is read on the game's worker: the UI thread never
    // locks a turn database (the import's last steps or the load thread may hold it).
    QPointer<CGameWindowHost> owner(&host);
    QTimer::singleShot(0, &host, [owner] {
        if (!owner || !owner->FindView(VIEWID::Map)) return;
        CGameParts& document = owner->Document();
        AUTO::CSmartPtr<CGameDBRegistry> registry = document.GameData().Registry();
        if (!registry) return;
        const S_GAMEKEY key = document.Selection().Key();
        document.Refresh().RunOnWorker([registry, key, owner]() -> std::function<void()> {
            AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
            if (!db) return {};
            {
                CObjectLock<CGameDB> lock(db.Get());
                if (!CTurnReader(*db).HasBroadcast()) return {};
            }
            return [owner] {
                if (!owner || !owner->FindView(VIEWID::Map) || owner->FindView(VIEWID::Broadcasts)) return;
                // A game put behind another one meanwhile (its windows hidden) gets the window
                // hidden with its others: it comes forward with them.
                const QMdiSubWindow* map = owner->WindowOf(VIEWID::Map);
                const bool behind = map && map->isHidden();
                // Opened beside the window the user works in, which stays the active one; a bar
                // or another window outside the area the user typed in keeps the focus.
                QMdiArea* area = owner->Area();
                QPointer<QMdiSubWindow> active = area ? area->activeSubWindow() : nullptr;
                QPointer<QWidget> focus = QApplication::focusWidget();
                const bool focusOutside = focus && (!area || !area->isAncestorOf(focus));
                owner->ShowView(VIEWID::Broadcasts);
                if (QMdiSubWindow* opened = behind ? owner->WindowOf(VIEWID::Broadcasts) : nullptr) opened->hide();
                if (area && active) area->setActiveSubWindow(active);
                if (focusOutside && focus) focus->setFocus(Qt::OtherFocusReason);
            };
        });
    });
}

void RegisterMapWindows(CGameWindows& games) {
    S_VIEWKIND map;
    map.viewId = VIEWID::Map;
    map.textId = STRID::StarMap;
    // The map windows of every game share their status lines through the application's window
    // contexts and hear of an edit through the map kind's notifier (the registry keeps it past them).
    map.make = [notifier = std::make_shared<CMapViewNotifier>()](CGameWindowHost& host) -> QWidget* {
        return new CMapWindow(host, notifier.get());
    };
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

namespace {
int SwitchText(int command) {
    switch (command) {
        case 33086:
            return MAPPANELTEXT::OPTION_FIRST + 0;
        case 33091:
            return MAPPANELTEXT::OPTION_FIRST + 2;
        case 33089:
            return MAPPANELTEXT::OPTION_FIRST + 3;
        case 33092:
            return MAPPANELTEXT::OPTION_FIRST + 4;
        case 33087:
            return MAPPANELTEXT::OPTION_FIRST + 5;
        case 33093:
            return MAPPANELTEXT::OPTION_FIRST + 9;
        case 33094:
            return MAPPANELTEXT::OPTION_FIRST + 13;
        case 33097:
            return MAPPANELTEXT::OPTION_FIRST + 15;
        default:
            return 0;
    }
}
}  // namespace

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
    auto map = [](const S_COMMANDCONTEXT& c) { return qobject_cast<CMapWindow*>(c.view); };
    // The map's switches in the View menu, checked while on; they reach the active map window.
    for (const S_MAPSWITCH& sw : MapSwitchCommands()) {
        const int id = sw.command;
        R::S_COMMAND c;
        c.id = id;
        c.textId = SwitchText(id);
        c.menu = R::MenuView;
        c.group = 5;
        c.reach = R::EReach::View;
        c.viewId = VIEWID::Map;
        c.run = [map, id](const S_COMMANDCONTEXT& ctx) {
            if (CMapWindow* w = map(ctx)) {
                w->View().Commands().Execute(id);
                w->UpdateToolBar();
            }
        };
        c.enabled = [map](const S_COMMANDCONTEXT& ctx) { return map(ctx) != nullptr; };
        c.checked = [map, id](const S_COMMANDCONTEXT& ctx) {
            CMapWindow* w = map(ctx);
            return w && w->View().Commands().IsChecked(id);
        };
        commands.Add(std::move(c));
    }
    for (int id : mapCommands) {
        commands.AddViewCommand(
            VIEWID::Map, id,
            [map, id](const S_COMMANDCONTEXT& c) {
                if (CMapWindow* w = map(c)) w->View().Commands().Execute(id);
            },
            [map, id](const S_COMMANDCONTEXT& c) {
                CMapWindow* w = map(c);
                return w && w->View().Commands().IsEnabled(id);
            },
            [map, id](const S_COMMANDCONTEXT& c) {
                CMapWindow* w = map(c);
                return w && w->View().Commands().IsChecked(id);
            });
    }
}
