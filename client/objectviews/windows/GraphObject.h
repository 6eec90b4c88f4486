#pragma once
// CGraphObject: a chart pane that draws a CGraphModel with QPainter over the
// model's vertical gradient: the title above its caption line, then a pie
// (segments clockwise from the top, a legend of labels and percentages
// beside it) or bars (each series side by side per group, on a scale of
// whole numbers, its value above each bar, a legend of the series below).
// Draw() takes the model as it is now; nothing is drawn before the first
// Draw() but the background. UI thread only.
#include <QWidget>

#include "client/objectviews/GraphModel.h"
#include "client/widgets/BaseFrame.h"

class CGraphObject : public CBaseViewOf<QWidget> {
public:
    explicit CGraphObject(QWidget* parent = nullptr);

    CGraphModel& Model() { return m_model; }
    const CGraphModel& Model() const { return m_model; }
    // The model changed: repaint.
    void Draw();
    // The highest value of the bar scale for the highest bar (five whole steps with room above it).
    static int ScaleTop(int highest);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Paint(QPainter& painter, const QRect& area) const;
    void PaintPie(QPainter& painter, const QRect& area, const QColor& ink) const;
    void PaintBars(QPainter& painter, const QRect& area, const QColor& ink) const;

    CGraphModel m_model;
};
