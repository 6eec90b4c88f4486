#include "client/program/MapWindow.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QVBoxLayout>

#include "client/document/ZELKDoc.h"
#include "client/foundation/StringTable.h"
#include "client/mapview/DocumentMapSource.h"
#include "client/mapview/MapRuleEvaluator.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/AppSettings.h"
#include "client/tables/TableEditors.h"
#include "client/widgets/BaseFrame.h"
#include "client/widgets/CommandRegistry.h"

namespace {

// The destination of the map's keys in the settings' hot-key table.
constexpr int kMapKeys = 7587;
// The caption of the map's window ("Star map").
constexpr int kCaption = 40325;

}  // namespace

CMapWindow::CMapWindow(CGameWindowHost& host, QWidget* parent)
    : QWidget(parent), m_document(host.Document()), m_source(std::make_unique<CDocumentMapSource>(host.Document())) {
    m_view = new CZELKView(*m_source, nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    // The rules panel's editors are the table dialogs' (the program installs them at start).
    m_view->SetRuleTextEditor([](const QString& text, bool colourRule, QWidget* from) -> std::optional<QString> {
        const S_TABLEEDITORS& editors = TableEditors();
        const S_TABLEEDITORS::Editor& editor = colourRule ? editors.colorRule : editors.expression;
        if (!editor) return std::nullopt;
        return editor(text, kMapRuleTableId, from);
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
    UpdateCaption();
}

void CMapWindow::UpdateCaption() {
    QWidget* sub = parentWidget();
    if (!sub) return;
    const QString suffix = m_view->GetTitleSuffix();
    sub->setWindowTitle(CBaseFrame::FormatCaption(
        LoadResString(kCaption), QString::fromStdU16String(m_document.GetGameName()), m_document.GetCurrentGameKey(),
        suffix.isEmpty() ? suffix : QLatin1Char(' ') + suffix));
}

void RegisterMapWindows(CGameWindows& games) {
    S_VIEWKIND map;
    map.viewId = VIEWID::Map;
    map.textId = kCaption;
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
    commands.AddGameCommand(GAMECMD::Map, kCaption, R::MenuGame, 1, games.ShowViewAction(VIEWID::Map));
    // The map's own commands reach the active map window.
    // 57636: the hot keys' id of the map's search.
    // The search (and its hot keys' id) opens the search panel; the notes commands switch note
    // editing and choose its tool.
    const int mapCommands[] = {MAPCMD::ZOOM_IN,        MAPCMD::ZOOM_OUT,       MAPCMD::OBJECTS_GROW,
                               MAPCMD::OBJECTS_SHRINK, MAPCMD::ZOOM_TO_FIT,    MAPCMD::FIND,
                               MAPCMD::GLIDE,          MAPCMD::FIND_HOT_KEY,   MAPCMD::NOTE_EDITING,
                               MAPCMD::NOTE_TEXT_TOOL, MAPCMD::NOTE_ARROW_TOOL};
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
