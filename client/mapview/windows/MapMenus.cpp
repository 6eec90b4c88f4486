/*
 * Builds and runs the map's context menu and the strip's menu, and passes the chosen command to
 * the map's commands. Every item that can be chosen carries its command number as action data, and
 * the context menu's items are enabled from a state read from the selection and its turn.
 * RunMenuCommand turns commands on the selected planets into order text and posts it under the
 * selection's game key. m_DesignNames ties the two halves together: ShowContextMenu fills it, and
 * a design command is an index into it, so the list must stay unchanged until the command has run.
 */
#include "client/mapview/windows/MapMenus.h"

#include <QMenu>

#include "client/foundation/StringTable.h"
#include "client/mapview/MapDocument.h"
#include "client/mapview/MapSettings.h"
#include "client/mapview/windows/MapPanelTexts.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/tools/OrderLines.h"
#include "client/turndata/tools/TurnPredicates.h"

CMapMenus::CMapMenus(CZELKView& map, IMapDocument& document) : m_Map(map), m_Doc(document) {}

// A set m_RunMenu takes the place of QMenu::exec; a null result means that nothing was chosen.
QAction* CMapMenus::RunMenu(QMenu& menu, QPoint global) {
    return m_RunMenu ? m_RunMenu(menu, global) : menu.exec(global);
}

S_MAPMENUSTATE CMapMenus::MenuState() const {
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    const uint32_t options = registry ? registry->GetOptions() : 0;
    // A selection of another turn than the one shown is not read: everything is allowed.
    AUTO::CSmartPtr<CGameDB> db =
        registry && key == m_Doc.GetCurrentGameKey() ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return ReadMapMenuState(nullptr, key.raceName, selection, options);
    // The lock covers only the reading. The state is returned by value, so the menu can stay open
    // without holding up other users of the turn data.
    CSingleLock lock(db->m_cs);
    return ReadMapMenuState(db.Get(), key.raceName, selection, options);
}

void CMapMenus::ShowContextMenu(QPoint at) {
    m_Map.Input().HideTip();
    m_DesignNames.clear();
    if (m_Designs)
        for (const auto& [name, tpl] : m_Designs()) {
            // Keeps the names within the design commands. If the range were 100 to 109, the
            // difference would be 9: the tenth name is still added at size 9, and the loop ends at
            // size 10, so the last index gives exactly 109.
            if (m_DesignNames.size() > size_t(MAPMENU::LAST_DESIGN - MAPMENU::FIRST_DESIGN)) break;
            m_DesignNames.push_back(name);
        }
    // A right click selects the planet it was meant for; only a planet near the point
    // counts, so a click on empty space never puts a far planet under the menu's orders.
    if (!m_Map.Mode().Bit(2, MAPFLAGS::RIGHT_CLICK_CENTRES) && m_Map.Selection().SelectPlanetNear(at))
        m_Map.Invalidate(true);
    // Must come after the right click's selection above, so that the items are enabled for the
    // planet now selected and not for the earlier selection.
    const S_MAPMENUSTATE state = MenuState();
    QMenu menu(&m_Map);
    auto item = [&state](QMenu& into, int command, const QString& text) {
        QAction* a = into.addAction(text);
        a->setData(command);
        a->setEnabled(IsMapMenuItemEnabled(command, state));
        return a;
    };
    using T = MAPPANELTEXT::EMenuText;
    item(menu, MAPMENU::RENAME, LoadResString(T::MENU_RENAME));
    item(menu, MAPMENU::PRODUCTION, LoadResString(T::MENU_PRODUCTION));
    QMenu* designs = menu.addMenu(LoadResString(T::MENU_DESIGNS));
    designs->setEnabled(IsMapMenuItemEnabled(kDesignsSubMenu, state) && !m_DesignNames.empty());
    for (size_t i = 0; i < m_DesignNames.size(); ++i)
        item(*designs, MAPMENU::FIRST_DESIGN + int(i), QString::fromStdU16String(m_DesignNames[i]));
    item(menu, MAPCMD::MOVE_TARGET, LoadResString(T::MENU_MOVE_TARGET));
    item(menu, MAPCMD::ROUTE_PICK, LoadResString(T::MENU_ROUTE));
    QMenu* cancel = menu.addMenu(LoadResString(T::MENU_CANCEL_ROUTES));
    cancel->setEnabled(IsMapMenuItemEnabled(kRoutesSubMenu, state));
    // k counts through the commands and the texts together, so both enumerations must keep these
    // three next to each other and in the same order. RunMenuCommand subtracts CANCEL_CAP again to
    // get the route's number, starting from 0.
    for (int k = 0; k < 3; ++k) item(*cancel, MAPMENU::CANCEL_CAP + k, LoadResString(T::MENU_CANCEL_CAP + k));
    menu.addSeparator();
    // Peace, war and a letter are with other races: a selection of one's own planets has none of them.
    const bool others = state.count == 0 || state.foreign;
    item(menu, MAPMENU::PEACE, LoadResString(T::MENU_PEACE))->setVisible(others);
    item(menu, MAPMENU::WAR, LoadResString(T::MENU_WAR))->setVisible(others);
    item(menu, MAPCMD::RACE_COLOURS, LoadResString(T::MENU_RACE_COLOUR));
    item(menu, MAPCMD::OWNERS_TO_MAIL, LoadResString(T::MENU_OWNERS_TO_MAIL))->setVisible(others);
    item(menu, MAPCMD::HYPERCAST_ONE, LoadResString(T::MENU_HYPERCAST_ONE));
    item(menu, MAPCMD::HYPERCAST_MANY, LoadResString(T::MENU_HYPERCAST_MANY));
    menu.addSeparator();
    item(menu, MAPCMD::PLANETS_TO_VIEW_2, LoadResString(T::MENU_PLANETS_TO_VIEW));
    item(menu, MAPCMD::BATTLES_TO_VIEWER, LoadResString(T::MENU_BATTLES_TO_VIEWER));
    QMenu* simulator = menu.addMenu(LoadResString(T::MENU_SIMULATOR));
    item(*simulator, MAPCMD::BATTLE_TO_SIMULATOR, LoadResString(T::MENU_SIMULATOR_FIRST));
    item(*simulator, MAPCMD::BATTLE_TO_SIMULATOR_2, LoadResString(T::MENU_SIMULATOR_SECOND));
    QAction* chosen = RunMenu(menu, m_Map.mapToGlobal(at));
    // A runner set in place of exec may hand back a disabled item or a submenu's title, which has
    // no command as data; neither is executed.
    if (chosen && chosen->isEnabled() && chosen->data().isValid()) m_Map.Commands().Execute(chosen->data().toInt());
}

void CMapMenus::ShowStripMenu(QPoint at) {
    QMenu menu(&m_Map);
    using T = MAPPANELTEXT::EMenuText;
    const std::pair<int, int> items[] = {{MAPCMD::EDIT_LINE_ONE, T::STRIP_LINE_ONE},
                                         {MAPCMD::EDIT_LINE_SEVERAL, T::STRIP_LINE_SEVERAL},
                                         {MAPCMD::EDIT_LINE_NONE, T::STRIP_LINE_NONE},
                                         {MAPCMD::RESET_STATUS_LINES, T::STRIP_RESET}};
    for (const auto& [command, text] : items) menu.addAction(LoadResString(text))->setData(command);
    QAction* chosen = RunMenu(menu, m_Map.mapToGlobal(at));
    if (chosen && chosen->data().isValid()) m_Map.Commands().Execute(chosen->data().toInt());
}

// False means that no orders were posted: the selection is empty, the dialog, design or turn is
// not there, or the command needs planets of the key's own race and the selection has others.
bool CMapMenus::RunMenuCommand(int command) {
    std::list<S_STORAGELINK> selection;
    const S_GAMEKEY key = m_Doc.GetSelection(selection);
    if (selection.empty()) return false;
    // These two get their order text from a dialog and return before the turn data is locked, so
    // no lock is held while the player types.
    if (command == MAPMENU::RENAME || command == MAPMENU::PRODUCTION) {
        const auto& dialog = command == MAPMENU::RENAME ? m_PlanetDialogs.rename : m_PlanetDialogs.production;
        if (!dialog) return false;
        m_Map.PostOrders(key, dialog(key, selection));
        return true;
    }
    S_SHIPTEMPLATE design;
    if (command >= MAPMENU::FIRST_DESIGN && command <= MAPMENU::LAST_DESIGN) {
        const size_t i = size_t(command - MAPMENU::FIRST_DESIGN);
        if (i >= m_DesignNames.size() || !m_Designs) return false;
        // The designs are fetched again and looked up by name: one changed since the menu was
        // built is used as it is now, and one that has gone makes the command fail.
        const auto designs = m_Designs();
        const auto found = designs.find(m_DesignNames[i]);
        if (found == designs.end()) return false;
        design = found->second;
    }
    AUTO::CSmartPtr<CGameDBRegistry> registry = m_Doc.GetRegistry();
    AUTO::CSmartPtr<CGameDB> db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return false;
    QString text;
    {
        CSingleLock lock(db->m_cs);
        // Peace and war come before the ownership test, which would refuse the other races'
        // planets they are meant for.
        if (command == MAPMENU::PEACE || command == MAPMENU::WAR) {
            MakeRelationOrders(*db, command == MAPMENU::WAR, selection, text);
        } else if (!ArePlanetsOwnedBy(*db, key.raceName, selection)) {
            // Routes and production are the race's own planets' only.
            return false;
        } else if (command >= MAPMENU::CANCEL_CAP && command <= MAPMENU::CANCEL_COL) {
            MakeRouteOrders(*db, command - MAPMENU::CANCEL_CAP, selection, text);
        } else {
            MakeProductionOrders(*db, design, selection, text);
        }
    }
    // Posted only after the block above has released the lock, so PostOrders does not run under
    // it.
    m_Map.PostOrders(key, text.toStdU16String());
    return true;
}
