#pragma once
// The switches panel: one box per bit of the map switches every map window
// shares; a click sets or clears the bit at once and the map paints again.
#include <vector>

#include "client/mapview/windows/MapToolsDlg.h"

class QCheckBox;

namespace MapsMode {

struct S_MAPOPTIONBOX {
    int control;  // the box's id in the panel
    int byte;     // the switch byte
    uint8_t bit;
};
// The sixteen boxes in the panel's order.
const std::vector<S_MAPOPTIONBOX>& MapOptionBoxes();

class CMapOptions : public CMapToolPanel {
    Q_OBJECT
public:
    explicit CMapOptions(QWidget* parent) : CMapToolPanel(parent) {}
    bool Create(CZELKView* view) override;
    QCheckBox* Box(int control) const;

private:
    void Clicked(size_t index, bool on);
    std::vector<QCheckBox*> m_Boxes;
};

}  // namespace MapsMode
