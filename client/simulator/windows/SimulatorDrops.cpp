/*
 * Connects rows dragged from a groups view with the simulator's windows and the calculators. A
 * window prepared by AcceptRowDrops passes its drag events to CTableView, and
 * JoinGroupsViewToSimulator gives the view two callbacks: kindOf names the target from the
 * window's ancestors, and drop hands the groups to that target. Both search the ancestors afresh,
 * so no pointer to a target is kept between them.
 */
#include "client/simulator/windows/SimulatorDrops.h"

#include <QCursor>
#include <list>

#include "client/console/tools/Calculator.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/simulator/windows/GroupsInSimulator.h"
#include "client/simulator/windows/ShipCalcView.h"
#include "client/simulator/windows/SimulatorFrame.h"
#include "client/simulator/windows/SimulatorRelations.h"

namespace {

// Hands the window's drag events to the source view of dragged rows.
class CRowDropFilter : public QObject {
public:
    using QObject::QObject;
    // True stops the event here as handled; false lets the window process it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* target = qobject_cast<QWidget*>(watched);
        return target && CTableView::RouteRowsDrag(target, event);
    }
};

// The search starts with the widget itself and returns the nearest match, so a drop on a child
// control counts for the window around it. Null gives null.
template <class T>
T* Ancestor(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* t = qobject_cast<T*>(w)) return t;
    return nullptr;
}

// The side window under the cursor, or -1.
int SideUnderCursor(CSimulatorRelations& relations) {
    // geometry() is relative to the parent, so the cursor is converted to the relations window's
    // coordinates. If windows overlap, the first in the list wins.
    const QPoint at = relations.mapFromGlobal(QCursor::pos());
    for (CSimulatorSideWindow* w : relations.SideWindows())
        if (w->geometry().contains(at)) return w->Side();
    return -1;
}

}  // namespace

void AcceptRowDrops(QWidget& window) {
    // Without this Qt sends the window no drag events and the filter would have nothing to route.
    // The filter is the window's child and is deleted with it.
    window.setAcceptDrops(true);
    window.installEventFilter(new CRowDropFilter(&window));
}

void JoinGroupsViewToSimulator(CGroupsView& view, CGameParts* document, std::function<void(int side)> simulatorChanged,
                               std::function<void(const std::vector<DROP::S_DROPGROUP>&)> shipCalculator) {
    // The other hooks (orders, mail, questions) stay as the program set them.
    CGroupsView::S_GROUPHOOKS hooks = view.GroupHooks();
    // The second argument is dropped, and an empty callback is tolerated.
    hooks.simulatorChanged = [changed = std::move(simulatorChanged)](int side, bool) {
        if (changed) changed(side);
    };
    hooks.shipCalculator = std::move(shipCalculator);
    view.SetGroupHooks(std::move(hooks));

    CGroupsView::S_GROUPDROP drop;
    // The document pointer is only compared, never followed.
    drop.kindOf = [document](QWidget* window, const QPoint&, bool& sameDocument, bool& insideMap) {
        // Both flags are cleared first so that every return leaves them defined; only the ship
        // calculator may then set sameDocument.
        sameDocument = insideMap = false;
        if (Ancestor<CSimulatorRelations>(window)) return CGroupsView::TARGET_SIMULATOR_RELATIONS;
        if (Ancestor<CGroupsInSimulator>(window)) return CGroupsView::TARGET_SIMULATOR_GROUPS;
        if (auto* calc = Ancestor<CShipCalcView>(window)) {
            sameDocument = calc->Document() == document;
            return CGroupsView::TARGET_SHIP_CALCULATOR;
        }
        if (Ancestor<CCalculator>(window)) return CGroupsView::TARGET_CALCULATOR;
        return CGroupsView::TARGET_NONE;
    };
    drop.drop = [](QWidget* window, CGroupsView::ETarget kind, const std::vector<DROP::S_DROPGROUP>& groups) {
        if (groups.empty()) return;
        // The relations window and the calculator take a list, while the view delivers a vector.
        const std::list<DROP::S_DROPGROUP> list(groups.begin(), groups.end());
        switch (kind) {
            case CGroupsView::TARGET_SIMULATOR_RELATIONS:
                if (auto* relations = Ancestor<CSimulatorRelations>(window))
                    relations->AddGroups(SideUnderCursor(*relations), list, relations->mapFromGlobal(QCursor::pos()));
                break;
            case CGroupsView::TARGET_SIMULATOR_GROUPS:
                // Groups dropped here go to the side now shown, and are added through the frame's
                // relations window. The cursor is not over that window, so a fixed point is passed
                // instead of the drop position.
                if (auto* frame = Ancestor<CSimulatorFrame>(window))
                    frame->Relations().AddGroups(frame->Groups().ShownSide(), list, QPoint(200, 10));
                break;
            case CGroupsView::TARGET_SHIP_CALCULATOR:
                // The ship calculator takes one group: of five dropped, the first is used and four
                // are ignored.
                if (auto* calc = Ancestor<CShipCalcView>(window)) calc->DropGroup(groups.front());
                break;
            case CGroupsView::TARGET_CALCULATOR:
                if (auto* calc = Ancestor<CCalculator>(window)) calc->ShowGroupValues(list);
                break;
            default:
                break;
        }
    };
    view.SetGroupDrop(std::move(drop));
}
