#pragma once
// CMapMenus: the map's context menu and the strip's menu, and the orders the context
// menu writes for the selection: renaming and production through the program's planet
// dialogs, a ship design to build, cancelled cargo routes, peace and war. The menu's
// other items are the map's commands. Owned by the map window; user-interface thread only.
#include <QObject>
#include <QPoint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "client/mapview/MapCommands.h"
#include "client/script/GameKey.h"
#include "client/turndata/GameFormulas.h"

class CZELKView;
class IMapDocument;
class QAction;
class QMenu;

class CMapMenus : public QObject {
    Q_OBJECT
public:
    CMapMenus(CZELKView& map, IMapDocument& document);

    // Runs a popup menu at a screen point and answers the chosen action (null: none).
    // Unset: the menu runs modally there (tests answer it instead).
    using MenuRunner = std::function<QAction*(QMenu& menu, QPoint global)>;
    void SetMenuRunner(MenuRunner run) { m_RunMenu = std::move(run); }
    QAction* RunMenu(QMenu& menu, QPoint global);
    // The map's context menu at a client point. Without the "right click centres" switch a
    // planet near the point that is not selected becomes the selection first.
    void ShowContextMenu(QPoint at);
    // The strip's menu at a client point: the status lines.
    void ShowStripMenu(QPoint at);
    // What enables the context menu's items for the selection now.
    S_MAPMENUSTATE MenuState() const;
    // The ship designs the production items offer (name to template; the program's design table).
    void SetShipDesigns(std::function<std::map<std::u16string, S_SHIPTEMPLATE>()> designs) {
        m_Designs = std::move(designs);
    }
    // The names of the designs offered by the last context menu, sorted (items 26368 + i).
    const std::vector<std::u16string>& DesignNames() const { return m_DesignNames; }
    // The planet dialogs of the menu: each runs over the selection (its key and links) and
    // answers its order text (empty: cancelled or nothing to write).
    struct S_PLANETDIALOGS {
        std::function<std::u16string(const S_GAMEKEY&, const std::list<S_STORAGELINK>&)> rename, production;
    };
    void SetPlanetDialogs(S_PLANETDIALOGS dialogs) { m_PlanetDialogs = std::move(dialogs); }
    // Writes the orders of a menu item for the selection; false when there is nothing to write.
    bool RunMenuCommand(int command);

private:
    CZELKView& m_Map;
    IMapDocument& m_Doc;
    MenuRunner m_RunMenu;
    std::function<std::map<std::u16string, S_SHIPTEMPLATE>()> m_Designs;
    std::vector<std::u16string> m_DesignNames;
    S_PLANETDIALOGS m_PlanetDialogs;
};
