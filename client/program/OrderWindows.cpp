// The order editor in its bar, the send commands, and the order windows of a game.
#include "client/program/OrderWindows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "client/document/ZELKDoc.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/ViewIds.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/objectviews/windows/FleetsView.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/orders/windows/CargoDialogs.h"
#include "client/orders/windows/GroupDialogs.h"
#include "client/program/DocumentHost.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/MapWindow.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/app/Application.h"
#include "client/shell/frame/MainFrame.h"
#include "client/widgets/CommandRegistry.h"

namespace {

// The map's question before a send of groups that could load first.
constexpr uint32_t kConfirmLoading = 0x4;
// The question before the turn is ended.
constexpr uint32_t kConfirmEndTurn = 0x40;
// The end-of-turn command's text, and its question.
constexpr int kEndTurnText = 32916;
constexpr int kEndTurnQuestion = 40381;

// The game's map, opened when missing, ready to take a drag from the window of `from`
// (that window comes back after the send).
CMapWindow* MapForSending(CGameWindowHost& host, QWidget* from) {
    // Climbs the parents of `from` to the MDI window that holds it; when there is none, sub stays
    // null and the map is told of no window to return to. The result is null when the map could
    // not be shown, so callers test it before they start a drag.
    QMdiSubWindow* sub = nullptr;
    for (QWidget* w = from; w && !sub; w = w->parentWidget()) sub = qobject_cast<QMdiSubWindow*>(w);
    auto* map = qobject_cast<CMapWindow*>(host.ShowView(VIEWID::Map));
    if (map) map->SetReturnWindow(sub);
    return map;
}

}  // namespace

// The log line is written only while the application and its frame exist, but the box appears in
// either case. It is shown with open(), not exec(), so the caller goes on at once. The box deletes
// itself when closed, and as a child of the editor it also goes when the game's editor is deleted.
void CProgramOrderEdit::ShowError(const QString& text) {
    if (app && app->MainFrame()) app->MainFrame()->WriteLog(QStringLiteral("! ") + text + QStringLiteral("\r\n"));
    auto* box = new QMessageBox(QMessageBox::Warning, LoadResString(STRID::OrdersView), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("orderMessage"));
    box->open();
}

// The bar registers itself with the games, which is how Of() finds it later. The label is the
// first page, so there is something to show while no game is open. A newly shown turn and changed
// orders both end in OrdersChanged, as the editor has to follow its document in either case.
COrderBar::COrderBar(CGameWindows& games, QWidget* parent) : QStackedWidget(parent), m_games(games) {
    setObjectName(QStringLiteral("orderBar"));
    m_empty = new QLabel(this);
    addWidget(m_empty);
    games.SetOrderBar(this);
    connect(&games, &CGameWindows::GameOpened, this, &COrderBar::GameOpened);
    connect(&games, &CGameWindows::GameClosing, this, &COrderBar::GameClosing);
    connect(&games, &CGameWindows::TurnShown, this, &COrderBar::OrdersChanged);
    connect(&games, &CGameWindows::OrdersChanged, this, &COrderBar::OrdersChanged);
    if (QMdiArea* area = games.Area()) connect(area, &QMdiArea::subWindowActivated, this, &COrderBar::ShowActive);
}

COrderBar::~COrderBar() {
    // Editors go before the games they show.
    for (auto& [doc, editor] : m_editors) delete editor;
    m_editors.clear();
}

COrderBar* COrderBar::Of(const CGameWindows& games) { return games.OrderBar(); }

// The pointer serves only as a key and is not dereferenced here, so asking for a game that has
// already closed gives null and does no harm.
COrderEdit* COrderBar::Editor(const CGameParts* document) const {
    auto it = m_editors.find(document);
    return it == m_editors.end() ? nullptr : it->second;
}

// A second notice for a game that already has an editor is ignored, which keeps one editor per
// game.
void COrderBar::GameOpened(CGameParts* document) {
    if (!document || m_editors.count(document)) return;
    auto* editor = new CProgramOrderEdit(*document, m_games.DocumentHost(), this,
                                         m_games.Application() ? &m_games.Application()->Settings().display : nullptr);
    editor->app = m_games.Application();
    // The application is held through a QPointer, so a call after it has gone does nothing.
    editor->openFile = [app = QPointer<CZELKApp>(m_games.Application())](const QString& path) {
        if (app) app->OpenFiles({path});
    };
    // Checked lines in the editor change what the turn's orders state reads (the turns tree follows).
    QPointer<COrderBar> self(this);
    editor->ordersShown = [games = QPointer<CGameWindows>(&m_games), document, self] {
        if (games) emit games->OrdersShown(document);
        if (self) self->SendStateChanged();
    };
    // Whoever wrote the orders (typing, a dialog, the map, a file), the send commands follow the text.
    connect(editor, &QPlainTextEdit::textChanged, this, &COrderBar::SendStateChanged);
    m_editors[document] = editor;
    addWidget(editor);
    // The new game need not have the active window yet. For a first game without one, ShowActive
    // finds no editor to show, and as m_editors is no longer empty it changes nothing; the label
    // is then still current, and the next line puts the new editor in its place.
    ShowActive();
    if (currentWidget() == m_empty) setCurrentWidget(editor);
}

void COrderBar::GameClosing(CGameParts* document) {
    auto it = m_editors.find(document);
    if (it == m_editors.end()) return;
    COrderEdit* editor = it->second;
    // Taken out of the map before Finish runs: a notice for this game that arrives meanwhile finds
    // no editor, and CanSend answers false for it.
    m_editors.erase(it);
    // What the player typed and what he asked to send is done before the game goes.
    editor->Finish();
    // removeWidget only takes the page out of the stack and does not free it, hence the delete
    // that follows.
    removeWidget(editor);
    delete editor;
    ShowActive();
}

void COrderBar::OrdersChanged(CGameParts* document) {
    // A late notice of a game that closed meanwhile finds no editor.
    if (COrderEdit* editor = Editor(document)) editor->OnDocumentChanged();
}

// With an editor for the active window's game, that one is shown. With no active game but editors
// still there, the current page stays as it is. The label returns only when the last editor is
// gone.
void COrderBar::ShowActive() {
    CGameWindowHost* host = m_games.ActiveHost();
    COrderEdit* editor = host ? Editor(&host->Document()) : nullptr;
    if (editor)
        setCurrentWidget(editor);
    else if (m_editors.empty())
        setCurrentWidget(m_empty);
}

void COrderBar::SendStateChanged() {
    // Many changes in a row make one update of the commands.
    if (m_commandsPending) return;
    m_commandsPending = true;
    // The zero timer runs once control is back in the event loop: a hundred changes made before
    // that set the flag once and lead to a single update. The flag is cleared before the update,
    // so a change made during it can ask for another. With the bar as context, the call is dropped
    // if the bar is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_commandsPending = false;
        if (CZELKMainFrame* frame = m_games.Frame()) frame->UpdateCommands();
    });
}

bool COrderBar::CanSend(CGameParts* document, bool newOnly) const {
    COrderEdit* editor = Editor(document);
    return editor && editor->CanSend(newOnly);
}

bool COrderBar::Send(CGameParts* document, bool newOnly) {
    COrderEdit* editor = Editor(document);
    return editor && editor->Send(newOnly);
}

// True tells only that the game has an editor; what came of the send itself is not reported here.
bool COrderBar::EndTurn(CGameParts* document) {
    COrderEdit* editor = Editor(document);
    if (!editor) return false;
    editor->OnSendOrdersFinish();
    return true;
}

void JoinGroupOrders(CGroupsView& view, CGameWindowHost& host) {
    view.SetDialogRunner([](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; });
    view.SetQuestion([parent = QPointer<CGroupsView>(&view)](const QString& text, QMessageBox::StandardButtons buttons,
                                                             QMessageBox::StandardButton def) {
        return QMessageBox::question(parent, LoadResString(VIEWID::Groups), text, buttons, def);
    });
    // The hooks other parts of the program gave the view (simulator, calculator) stay.
    CGroupsView::S_GROUPHOOKS hooks = view.GroupHooks();
    // The settings are read at each call, so a changed choice applies without joining the view
    // again. Without an application no bit is set, which means no questions.
    hooks.confirmations = [app = QPointer<CZELKApp>(host.Application())] {
        return app ? uint32_t(app->Settings().confirmations) : 0u;
    };
    QPointer<CGameWindowHost> owner(&host);
    hooks.mailTo = [owner](const QString& races) {
        if (owner) WriteGameMailTo(*owner, races);
    };
    // The send commands drag the groups on the map; a drop there writes the orders.
    QPointer<CGroupsView> self(&view);
    // False tells the view that no drag began, be it that the host or view is gone, the map could
    // not be shown, or the map refused the groups.
    hooks.sendOnMap = [owner, self](int kind, const std::vector<DROP::S_DROPGROUP>& groups) {
        if (!owner || !self) return false;
        CMapWindow* map = MapForSending(*owner, self);
        return map && map->View().Send().StartGroupDrag(kind, groups, self->Key());
    };
    // This hook returns nothing, so a drag that cannot start is made known by a beep.
    hooks.sendFleetsOnMap = [owner, self](const std::vector<std::u16string>& fleets) {
        if (!owner || !self) return;
        CMapWindow* map = MapForSending(*owner, self);
        if (!map || !map->View().Send().StartFleetDrag(fleets, self->Key())) QApplication::beep();
    };
    view.SetGroupHooks(std::move(hooks));
}

void JoinMapOrders(CZELKView& view, CGameWindowHost& host) {
    // A drop of groups through the send dialog: loading first when the player wants it.
    QPointer<CZELKView> self(&view);
    QPointer<CGameWindowHost> owner(&host);
    // The returned text holds the orders to write, and nullopt means there are none. Both dialogs
    // run modally inside this call, with the map view as their parent.
    view.Send().SetSendDialog([self, owner](const S_MAPSENDDIALOG& request) -> std::optional<std::u16string> {
        if (!self || !owner) return std::nullopt;
        // A copy, because the request is constant and loading changes the groups that the send
        // dialog is given.
        std::vector<DROP::S_DROPGROUP> groups = request.groups;
        std::u16string text;
        CZELKApp* app = owner->Application();
        const uint32_t confirmations = app ? uint32_t(app->Settings().confirmations) : 0u;
        if (request.offerLoading && (confirmations & kConfirmLoading)) {
            const auto answer =
                QMessageBox::question(self, LoadResString(STRID::StarMap), LoadResString(STRID::LoadFirstQuestion),
                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
            if (answer == QMessageBox::Cancel) return std::nullopt;
            if (answer == QMessageBox::No) {
                std::list<DROP::S_DROPGROUP> loadable;
                for (const DROP::S_DROPGROUP& g : groups)
                    if (g.shipType.cargo >= 1.0f && g.group.cargo == 3) loadable.push_back(g);
                if (loadable.empty()) return std::nullopt;
                CGroupLoad load(loadable, request.options, self);
                if (load.exec() != QDialog::Accepted) return std::nullopt;
                text += load.OrderText().toStdU16String();
                // Each group that comes back from the load dialog replaces the one with the same
                // number, so the send dialog works with the loaded state. Groups without a match
                // stay as they came.
                for (const DROP::S_DROPGROUP& loaded : load.Groups())
                    for (DROP::S_DROPGROUP& g : groups)
                        if (g.group.number == loaded.group.number) {
                            // The assignment overwrites the whole entry, so this value is saved
                            // first and put back afterwards.
                            const float factor = g.furtherFigure;
                            g = loaded;
                            g.furtherFigure = factor;
                        }
            }
        }
        CGroupSend send(request.key.turn, groups, request.planet, request.options, request.mapSize, self);
        send.setObjectName(QStringLiteral("mapGroupSend"));
        if (send.exec() != QDialog::Accepted) {
            // The load lines the player accepted stay even when the send is cancelled.
            if (text.empty()) return std::nullopt;
            return text;
        }
        // The load lines already stand in the text, so they come before the send lines in the
        // orders.
        text += send.OrderText().toStdU16String();
        return text;
    });
}

// Making the COrderBar is what registers it with the games and connects it to their notices. It
// must happen before a game is opened, as editors are made only on GameOpened.
void SetUpOrderBar(CZELKMainFrame& frame, CGameWindows& games) {
    // The editors, and above them the commands that send what they hold.
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("orderPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* commands = new QToolBar(panel);
    commands->setObjectName(QStringLiteral("orderCommands"));
    commands->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The tool bar shows the frame's own actions, so its buttons are enabled and disabled together
    // with them. An id for which the frame has no action is left out.
    for (const int id : {int(GAMECMD::SendNewOrders), int(GAMECMD::EndTurn)})
        if (QAction* action = frame.Action(id)) commands->addAction(action);
    layout->addWidget(commands);
    // The stretch of 1 gives the editors all the height that the tool bar leaves.
    layout->addWidget(new COrderBar(games, panel), 1);
    frame.SetBarWidget(MAINFRAME::kOrderBar, panel);
}

void JoinFleetDialogs(CFleetsView& view) {
    QPointer<CFleetsView> self(&view);
    view.SetDialogRunner([](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; });
    view.SetQuestion(
        [self](const QString& text, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def) {
            return QMessageBox::question(self, LoadResString(VIEWID::Fleets), text, buttons, def);
        });
    // The dialog takes 0 to 1e9 with two decimals. Cancel gives nullopt, which keeps it apart from
    // an entered 0.
    view.SetNumberInput([self](int prompt, float start) -> std::optional<float> {
        bool ok = false;
        const double value =
            QInputDialog::getDouble(self, LoadResString(VIEWID::Fleets), LoadResString(prompt), start, 0, 1e9, 2, &ok);
        return ok ? std::optional<float>(float(value)) : std::nullopt;
    });
}

namespace {

// The fleets table's hand-overs to the map in the running program.
void JoinFleetOrders(CFleetsView& view, CGameWindowHost& host) {
    JoinFleetDialogs(view);
    JoinFleetsToSimulator(view, host);
    QPointer<CFleetsView> self(&view);
    QPointer<CGameWindowHost> owner(&host);
    view.SetMapSearch([owner](const QString& planet) {
        if (!owner) return;
        if (auto* map = qobject_cast<CMapWindow*>(owner->ShowView(VIEWID::Map)))
            map->View().Selection().ShowPlanet(planet);
    });
    // The fleets sent from the table are dragged on the map to their planet.
    view.SetSendOnMap([owner, self](const std::vector<std::u16string>& fleets) {
        // Works like the group hook, but takes the turn key from the table's current data when the
        // drag starts, not when the hook is set.
        if (!owner || !self) return false;
        CMapWindow* map = MapForSending(*owner, self);
        return map && map->View().Send().StartFleetDrag(fleets, self->State().ViewData()->key);
    });
}

}  // namespace

void RegisterOrderWindows(CGameWindows& games) {
    S_VIEWKIND fleets;
    fleets.viewId = VIEWID::Fleets;
    fleets.textId = VIEWID::Fleets;
    // Runs whenever a host needs this window, and makes a new view bound to that host's document
    // and joined to its map and dialogs.
    fleets.make = [](CGameWindowHost& host) -> QWidget* {
        auto* view = new CFleetsView(host.Document().TableCatalog(), &host.Document());
        JoinFleetOrders(*view, host);
        return view;
    };
    games.Views().Add(std::move(fleets));
}

void RegisterOrderCommands(CCommandRegistry& commands, CGameWindows& games) {
    using R = CCommandRegistry;
    commands.AddGameCommand(GAMECMD::Fleets, VIEWID::Fleets, R::MenuGame, 1, games.ShowViewAction(VIEWID::Fleets));
    // One pass registers the command for all orders, the other the one for new orders. The
    // handlers keep newOnly by value, as the loop variable is gone when they run, but games by
    // reference, so it must outlive the registry's use of them.
    for (const bool newOnly : {false, true}) {
        commands.AddGameCommand(
            newOnly ? GAMECMD::SendNewOrders : GAMECMD::SendAllOrders,
            newOnly ? STRID::OrdersSendNew : STRID::OrdersSendAll, R::MenuGame, 3,
            [&games, newOnly](const S_COMMANDCONTEXT& c) {
                // The bar is looked up at each call and not captured, since it may not exist yet
                // when the commands are registered.
                if (COrderBar* bar = COrderBar::Of(games); bar && c.document) bar->Send(c.document, newOnly);
            },
            [&games, newOnly](const S_COMMANDCONTEXT& c) {
                COrderBar* bar = COrderBar::Of(games);
                return bar && c.document && bar->CanSend(c.document, newOnly);
            });
    }
    // The end of the turn: asked first when the player wants the question.
    commands.AddGameCommand(
        GAMECMD::EndTurn, kEndTurnText, R::MenuGame, 3,
        [&games](const S_COMMANDCONTEXT& c) {
            COrderBar* bar = COrderBar::Of(games);
            if (!bar || !c.document) return;
            CZELKApp* app = games.Application();
            const uint32_t confirmations = app ? uint32_t(app->Settings().confirmations) : 0u;
            // Only this one bit counts: confirmations of 0x44 leave 0x40 and the question is
            // asked, while 0x04 leaves 0 and the turn ends at once.
            if (confirmations & kConfirmEndTurn) {
                // The command's text serves as the title, without the & that marks its menu key.
                // No is the default button, so a hasty Enter does not end the turn.
                const auto answer =
                    QMessageBox::question(games.Frame(), LoadResString(kEndTurnText).remove(QLatin1Char('&')),
                                          LoadResString(kEndTurnQuestion),
                                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
                // No, Cancel and closing the box all leave the turn open.
                if (answer != QMessageBox::Yes) return;
            }
            // Ending a turn does not depend on CanSend: the test below asks only for a game and a
            // bar, so the command stays enabled when there are no new orders.
            bar->EndTurn(c.document);
        },
        [&games](const S_COMMANDCONTEXT& c) { return c.document && COrderBar::Of(games); }, {},
        QStringLiteral("Ctrl+Shift+E"));
}
