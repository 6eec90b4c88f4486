#pragma once
// The grid circles panel: the radius of the circles drawn around the last
// selected point and their switch. Enter or the switch applies the typed
// radius (not below 0, shown with two decimals); the arrows step it by 1,
// 0.01 with Ctrl and a tenth of that with Shift.
#include "client/mapview/windows/MapToolsDlg.h"

class QCheckBox;
class QLineEdit;

namespace MapsMode {

// The radius a text gives: a number, 0 for anything else or a negative value.
float GridRadiusOfText(const QString& text);
// The radius after one spin step (+1 or -1) from the text's value.
float GridSpinStep(const QString& text, int direction, bool ctrl, bool shift);

class CMapGrid : public CMapToolPanel {
    Q_OBJECT
public:
    explicit CMapGrid(QWidget* parent) : CMapToolPanel(parent) {}
    bool Create(CZELKView* view) override;
    void OnOK() override { Apply(); }
    void Apply();
    void Spin(int direction, Qt::KeyboardModifiers modifiers);
    QLineEdit* RadiusEdit() const { return m_Radius; }
    QCheckBox* Switch() const { return m_Switch; }

private:
    void SetRadius(float radius);
    QLineEdit* m_Radius = nullptr;
    QCheckBox* m_Switch = nullptr;
};

}  // namespace MapsMode
