/*
 * Builds the submenu from the side ids held in the document's simulator data, read while that data
 * is locked, and numbers the items by position in the menu, not by side id.
 */
#include "client/objectviews/windows/SimulatorSidesMenu.h"

#include <QMenu>

#include "client/document/DocumentData.h"
#include "client/document/GameParts.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/objectviews/GroupCommands.h"
#include "client/objectviews/ObjectViewStrings.h"

QMenu* AddSimulatorSidesMenu(QMenu& menu, CGameParts* document, int firstSideCommand, bool enabled) {
    QMenu* sides = menu.addMenu(ObjectViewText(STRID::SimulatorSidesMenu));
    std::vector<uint8_t> existing;
    if (document) {
        auto* locked = document->Data().GetSimulatorSides();
        CObjectLock lock(locked);
        for (const auto& [id, side] : locked->Value()) existing.push_back(id);
    }
    // With no document the list goes in empty, so the menu is still built.
    const std::vector<uint8_t> ids = CGroupCommands::SideMenuIds(existing);
    for (size_t p = 0; p < ids.size(); ++p) {
        const QString letters = CGroupCommands::SideLetters(ids[p]);
        QAction* action = sides->addAction(
            CStringTable::Format(STRID::SimulatorSideItem, {letters.left(1), letters.mid(1)}).simplified());
        // With firstSideCommand 500 the third item carries 502 whatever its side id, so a handler
        // has to map positions back through the same id list.
        action->setData(int(firstSideCommand + p));
        action->setEnabled(enabled);
    }
    return sides;
}
