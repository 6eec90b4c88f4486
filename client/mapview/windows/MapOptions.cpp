/*
 * Shows the map's switch bits as check boxes. Create reads each bit from the view's mode, and a
 * toggle goes through Clicked, which writes the bit back and has the map painted again. A row's
 * position in the shared table is also the index for its label string, for m_Boxes and for
 * Clicked, so the three must keep one order.
 */
#include "client/mapview/windows/MapOptions.h"

#include <QCheckBox>
#include <QGridLayout>

#include "client/foundation/StringTable.h"
#include "client/mapview/MapSettings.h"
#include "client/mapview/windows/MapPanelTexts.h"
#include "client/mapview/windows/ZELKView.h"

namespace MapsMode {

const std::vector<S_MAPOPTIONBOX>& MapOptionBoxes() {
    static const std::vector<S_MAPOPTIONBOX> boxes = {
        {1286, 0, 0x01}, {1002, 0, 0x02}, {1003, 0, 0x04}, {1004, 0, 0x08}, {1005, 0, 0x10}, {1008, 0, 0x20},
        {1014, 0, 0x40}, {1006, 0, 0x80}, {1009, 1, 0x01}, {1010, 1, 0x02}, {1011, 1, 0x04}, {1013, 1, 0x10},
        {1015, 1, 0x20}, {1007, 1, 0x40}, {1016, 2, 0x10}, {1001, 2, 0x20}};
    return boxes;
}

bool CMapOptions::Create(CZELKView* view) {
    m_View = view;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(2);
    const auto& boxes = MapOptionBoxes();
    for (size_t i = 0; i < boxes.size(); ++i) {
        auto* box = new QCheckBox(CStringTable::Get(MAPPANELTEXT::OPTION_FIRST + int(i)), this);
        box->setObjectName(QStringLiteral("box%1").arg(boxes[i].control));
        // Set before toggled is connected, so the first state does not come back through Clicked
        // as a change.
        box->setChecked(view && view->Mode().Bit(boxes[i].byte, boxes[i].bit));
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) { Clicked(i, on); });
        // Eight boxes go to a column: index 9 lands in row 1, column 1.
        grid->addWidget(box, int(i % 8), int(i / 8));
        m_Boxes.push_back(box);
    }
    adjustSize();
    return true;
}

// Finds the box through its table row, so it needs Create to have run; an unknown id gives null.
QCheckBox* CMapOptions::Box(int control) const {
    const auto& boxes = MapOptionBoxes();
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].control == control) return m_Boxes[i];
    return nullptr;
}

void CMapOptions::Clicked(size_t index, bool on) {
    const S_MAPOPTIONBOX& b = MapOptionBoxes()[index];
    if (!m_View) return;
    m_View->Mode().SetBit(b.byte, b.bit, on);
    // Race colours are applied while the objects are built: those need a new build.
    if (b.control == 1015) m_View->OnDocumentUpdate();
    m_View->Invalidate(true);
}

}  // namespace MapsMode
