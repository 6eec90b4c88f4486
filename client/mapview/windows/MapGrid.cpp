/*
 * Turns typed text and arrow clicks into a circle radius and hands it, with the switch's state, to
 * the view's panels. The text of the edit field is the only copy of the radius kept here: Apply
 * and Spin both start from it, and SetRadius writes the cleaned value back before passing it on.
 * Create must have run first, because it makes the field and the switch that the other methods use
 * without a null test.
 */
#include "client/mapview/windows/MapGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/foundation/StringTable.h"
#include "client/mapview/windows/MapPanelTexts.h"
#include "client/mapview/windows/ZELKView.h"

namespace MapsMode {

namespace {
QString RadiusText(float radius) { return QString::asprintf("%.02f", double(radius)); }
}  // namespace

float GridRadiusOfText(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0) return 0;
    return float(value);
}

// The factors multiply onto the step of +1 or -1. From "0.50" a plain step down gives -0.5, which
// is held at 0; unreadable text counts as 0, so a step up gives 1.
float GridSpinStep(const QString& text, int direction, bool ctrl, bool shift) {
    double step = direction;
    if (ctrl) step *= 0.01;
    if (shift) step *= 0.1;
    bool ok = false;
    double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) value = 0;
    return float(std::max(0.0, value + step));
}

bool CMapGrid::Create(CZELKView* view) {
    m_View = view;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 4);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(CStringTable::Get(MAPPANELTEXT::GRID_RADIUS), this));
    m_Radius = new QLineEdit(RadiusText(view->Panels().CircleRadius()), this);
    m_Radius->setMaximumWidth(80);
    row->addWidget(m_Radius);
    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    up->setObjectName(QStringLiteral("up"));
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    down->setObjectName(QStringLiteral("down"));
    for (QToolButton* b : {up, down}) b->setFixedSize(16, 11);
    arrows->addWidget(up);
    arrows->addWidget(down);
    row->addLayout(arrows);
    column->addLayout(row);
    m_Switch = new QCheckBox(CStringTable::Get(MAPPANELTEXT::GRID_SWITCH), this);
    m_Switch->setChecked(view->Panels().CirclesOn());
    column->addWidget(m_Switch);
    // setChecked does not emit clicked, so setting the box from code applies nothing.
    connect(m_Switch, &QCheckBox::clicked, this, &CMapGrid::Apply);
    // The clicked signal carries no modifiers, so the keyboard is asked at the moment of the
    // click.
    connect(up, &QToolButton::clicked, this, [this] { Spin(1, QApplication::keyboardModifiers()); });
    connect(down, &QToolButton::clicked, this, [this] { Spin(-1, QApplication::keyboardModifiers()); });
    setFocusProxy(m_Radius);
    adjustSize();
    return true;
}

void CMapGrid::SetRadius(float radius) {
    m_Radius->setText(RadiusText(radius));
    if (m_View) m_View->Panels().SetCircles(radius, m_Switch->isChecked());
}

void CMapGrid::Apply() { SetRadius(GridRadiusOfText(m_Radius->text())); }

void CMapGrid::Spin(int direction, Qt::KeyboardModifiers m) {
    SetRadius(GridSpinStep(m_Radius->text(), direction, m & Qt::ControlModifier, m & Qt::ShiftModifier));
}

}  // namespace MapsMode
