/*
 * Builds the tool panel that belongs to a button index and gives the panels a shared frame and
 * shared handling of Enter and Escape.
 */
#include "client/mapview/windows/MapToolsDlg.h"

#include <QKeyEvent>

#include "client/mapview/windows/MapGrid.h"
#include "client/mapview/windows/MapModel.h"
#include "client/mapview/windows/MapOptions.h"
#include "client/mapview/windows/MapSearch.h"
#include "client/mapview/windows/MapSnapshot.h"

namespace MapsMode {

CMapToolPanel::CMapToolPanel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    // The panel itself can take the focus by click or Tab, so keys reach it without a focused
    // control.
    setFocusPolicy(Qt::StrongFocus);
}

void CMapToolPanel::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Virtual, so a derived panel may do its own work here; the key is not passed on.
            OnOK();
            return;
        case Qt::Key_Escape:
            OnCancel();
            return;
        default:
            QFrame::keyPressEvent(e);
    }
}

CMapToolPanel* MakeToolPanel(int index, QWidget* parent) {
    switch (index) {
        case 0:
            return new CMapOptions(parent);
        case 1:
            return new CMapSearch(parent);
        case 2:
            return new CMapSnapshot(parent);
        case 3:
            return new CMapModel(parent);
        case 4:
            return new CMapGrid(parent);
        default:
            // Callers must check for null.
            return nullptr;
    }
}

}  // namespace MapsMode
