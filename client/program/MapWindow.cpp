#include "client/program/MapWindow.h"

#include <QPointer>
#include <QVBoxLayout>

#include "client/document/ZELKDoc.h"
#include "client/foundation/StringTable.h"
#include "client/mapview/DocumentMapSource.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/AppSettings.h"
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
    connect(m_view, &CZELKView::titleChanged, this, &CMapWindow::UpdateCaption);
}

CMapWindow::~CMapWindow() {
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
    map.closesGame = true;
    map.openedByDefault = true;
    games.Views().Add(std::move(map));
}

void RegisterMapCommands(CCommandRegistry& commands, CGameWindows& games) {
    using R = CCommandRegistry;
    commands.AddGameCommand(GAMECMD::Map, kCaption, R::MenuGame, 1, games.ShowViewAction(VIEWID::Map));
    // The map's own commands reach the active map window.
    // 57636: the hot keys' id of the map's search.
    const int mapCommands[] = {MAPCMD::ZOOM_IN,     MAPCMD::ZOOM_OUT, MAPCMD::OBJECTS_GROW, MAPCMD::OBJECTS_SHRINK,
                               MAPCMD::ZOOM_TO_FIT, MAPCMD::FIND,     MAPCMD::GLIDE,        57636};
    for (int id : mapCommands) {
        auto map = [](const S_COMMANDCONTEXT& c) { return qobject_cast<CMapWindow*>(c.view); };
        commands.AddViewCommand(
            VIEWID::Map, id,
            [map, id](const S_COMMANDCONTEXT& c) {
                if (CMapWindow* w = map(c)) w->View().ExecuteCommand(id == 57636 ? MAPCMD::FIND : id);
            },
            [map, id](const S_COMMANDCONTEXT& c) {
                CMapWindow* w = map(c);
                return w && w->View().IsCommandEnabled(id == 57636 ? MAPCMD::FIND : id);
            });
    }
}
