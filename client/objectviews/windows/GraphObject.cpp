/*
 * Paints a chart into a widget from the model it holds. A repaint runs through Paint, which fills
 * the background, takes the title and caption off the top of the free rectangle and hands what is
 * left to the pie or the bar painter. One ink colour, derived from the background, goes down to
 * both painters so that text and outlines stay readable. Nothing is cached between paints: sizes,
 * legend and scale are worked out again from the model and the current area each time.
 */
#include "client/objectviews/windows/GraphObject.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

constexpr int kMargin = 8;
constexpr int kSwatch = 10;  // the colour box of a legend line

// The ink that stands out from the middle of the background.
QColor InkOn(const QColor& top, const QColor& bottom) {
    // The mean of the two lightness values decides: black over white gives 0.5, which is not below
    // the limit, so the ink is black.
    const double lightness = (top.lightnessF() + bottom.lightnessF()) / 2;
    return lightness < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
}

void PaintSwatch(QPainter& painter, const QRect& box, const QColor& color, const QColor& ink) {
    painter.setPen(QPen(ink, 1));
    painter.setBrush(color);
    painter.drawRect(box);
}

}  // namespace

CGraphObject::CGraphObject(QWidget* parent) : CBaseViewOf<QWidget>(parent) {
    // Qt does not clear the widget before a paint with this attribute, so Paint has to cover the
    // whole area itself; its gradient fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 100);
}

// Only schedules a repaint; the model is read when Qt delivers the paint event, so several calls
// in a row can end in one paint.
void CGraphObject::Draw() { update(); }

// The result is a multiple of 5, at least 5 and above the highest value: 0 and 4 give 5, 5 gives
// 10, 12 gives 15. Negative input counts as 0. PaintBars relies on this to divide by the result
// and to label whole steps.
int CGraphObject::ScaleTop(int highest) { return std::max(1, (std::max(0, highest) + 5) / 5) * 5; }

void CGraphObject::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint(painter, rect());
}

void CGraphObject::Paint(QPainter& painter, const QRect& area) const {
    painter.setRenderHint(QPainter::Antialiasing);
    // A colour the model leaves unset is invalid: the top then comes from the palette, and the
    // bottom repeats the top, which makes the gradient flat.
    const QColor top = m_model.BackgroundTop().isValid() ? m_model.BackgroundTop() : palette().window().color();
    const QColor bottom = m_model.BackgroundBottom().isValid() ? m_model.BackgroundBottom() : top;
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(area, gradient);
    const QColor ink = InkOn(top, bottom);

    // The title line, and under it the caption line when the layout has one.
    QRect rest = area.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    painter.setPen(ink);
    if (!m_model.Title().isEmpty()) {
        painter.setFont(titleFont);
        const int h = QFontMetrics(titleFont).height();
        painter.drawText(QRect(rest.left(), rest.top(), rest.width(), h), Qt::AlignCenter, m_model.Title());
        // Each text line drawn moves the top of the free rectangle down, so an empty title or
        // caption takes no room.
        rest.setTop(rest.top() + h + 2);
    }
    if (m_model.TitleLayout() == CGraphModel::kTitleAndCaption && !m_model.Caption().isEmpty()) {
        painter.setFont(font());
        const int h = QFontMetrics(font()).height();
        painter.drawText(QRect(rest.left(), rest.top(), rest.width(), h), Qt::AlignCenter,
                         QFontMetrics(font()).elidedText(m_model.Caption(), Qt::ElideRight, rest.width()));
        rest.setTop(rest.top() + h + kMargin);
    }
    painter.setFont(font());
    // With under 20 pixels left either way the chart is dropped and only the background and texts
    // show.
    if (rest.width() < 20 || rest.height() < 20) return;
    if (m_model.Kind() == CGraphModel::KIND_PIE)
        PaintPie(painter, rest, ink);
    else if (m_model.Kind() == CGraphModel::KIND_BARS)
        PaintBars(painter, rest, ink);
}

void CGraphObject::PaintPie(QPainter& painter, const QRect& area, const QColor& ink) const {
    const auto& segments = m_model.Segments();
    if (segments.empty()) return;
    const QFontMetrics metrics(painter.font());
    // The legend at the right: one line per segment.
    int legendWidth = 0;
    QStringList lines;
    for (const auto& s : segments) {
        lines << QStringLiteral("%1 %2%").arg(s.label).arg(s.percent);
        legendWidth = std::max(legendWidth, metrics.horizontalAdvance(lines.back()));
    }
    // The legend gets at most half the width; longer lines are shortened with an ellipsis when
    // drawn.
    legendWidth = std::min(legendWidth + kSwatch + 6, area.width() / 2);
    // The pie is a square limited by the tighter side: in a 300 by 200 area with an 80 pixel
    // legend, 212 pixels are free across and 200 down, so the side is 200.
    const int side = std::max(10, std::min(area.width() - legendWidth - kMargin, area.height()));
    const QRect pie(area.left(), area.top() + (area.height() - side) / 2, side, side);
    // Clockwise from the top; Qt counts angles anticlockwise in sixteenths of a degree.
    int start = 90 * 16;
    for (const auto& s : segments) {
        // Negative spans run clockwise. 25 percent gives -1440 sixteenths, a quarter turn from the
        // top to the right, and the next segment starts there.
        const int span = -int(s.percent * 360 * 16 / 100.0 + 0.5);
        painter.setPen(QPen(ink, 1));
        painter.setBrush(s.color);
        // A full circle is drawn as an ellipse, because drawPie would add an outline from the
        // centre to the rim.
        if (s.percent >= 100)
            painter.drawEllipse(pie);
        else
            painter.drawPie(pie, start, span);
        start += span;
    }
    const int lineHeight = std::max(metrics.height(), kSwatch + 2);
    int y = area.top() + std::max(0, (area.height() - lineHeight * int(segments.size())) / 2);
    const int x = pie.right() + kMargin;
    // Lines that would pass the lower edge are left out. QRect's bottom() is the last row inside
    // the area, hence the 1 added to it.
    for (size_t i = 0; i < segments.size() && y + lineHeight <= area.bottom() + 1; ++i, y += lineHeight) {
        PaintSwatch(painter, QRect(x, y + (lineHeight - kSwatch) / 2, kSwatch, kSwatch), segments[i].color, ink);
        painter.setPen(ink);
        painter.drawText(QRect(x + kSwatch + 4, y, area.right() - x - kSwatch - 4, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(lines[int(i)], Qt::ElideRight, area.right() - x - kSwatch - 4));
    }
}

void CGraphObject::PaintBars(QPainter& painter, const QRect& area, const QColor& ink) const {
    const auto& series = m_model.Series();
    const auto& groups = m_model.Groups();
    if (groups.empty()) return;
    const QFontMetrics metrics(painter.font());
    // Starting from 0 keeps the scale valid when there are no series or no positive values.
    int highest = 0;
    for (const auto& s : series)
        for (int v : s.values) highest = std::max(highest, v);
    const int scaleTop = ScaleTop(highest);

    // The legend below: the series one after another, wrapped into lines.
    const int lineHeight = std::max(metrics.height(), kSwatch + 2);
    std::vector<QRect> legend;
    int x = area.left(), y = 0, lines = series.empty() ? 0 : 1;
    for (const auto& s : series) {
        const int w = kSwatch + 4 + metrics.horizontalAdvance(s.label) + 12;
        // The second condition keeps a label wider than the area on its line instead of leaving an
        // empty line before it.
        if (x + w > area.right() && x > area.left()) {
            x = area.left();
            y += lineHeight;
            ++lines;
        }
        // Stored with y counted from 0, since the legend's top is known only once its lines are
        // counted; the last loop moves the boxes into place.
        legend.emplace_back(x, y, w, lineHeight);
        x += w;
    }
    const int legendTop = area.bottom() - lines * lineHeight + 1;
    const bool groupLabels = std::any_of(groups.begin(), groups.end(), [](const QString& g) { return !g.isEmpty(); });
    const int labelWidth = metrics.horizontalAdvance(QString::number(scaleTop)) + 6;
    // Half a text line stays free above the plot, because the scale labels are centred on their
    // lines and the top one reaches above it.
    const QRect plot(area.left() + labelWidth, area.top() + metrics.height() / 2, area.width() - labelWidth,
                     legendTop - area.top() - metrics.height() / 2 - (groupLabels ? lineHeight : 4) - 4);
    if (plot.height() < 10 || plot.width() < 10) return;

    // The scale: five whole steps.
    painter.setPen(QPen(ink, 1));
    for (int step = 0; step <= 5; ++step) {
        // The division is exact because scaleTop is a multiple of 5: a top of 15 gives 0, 3, 6, 9,
        // 12 and 15.
        const int value = scaleTop / 5 * step;
        const int py = plot.bottom() - int(double(value) / scaleTop * plot.height());
        // The base line is opaque, the lines above it are faint.
        painter.setPen(QPen(QColor(ink.red(), ink.green(), ink.blue(), step ? 60 : 255), 1));
        painter.drawLine(plot.left(), py, plot.right(), py);
        painter.setPen(ink);
        painter.drawText(QRect(area.left(), py - metrics.height() / 2, labelWidth - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(value));
    }
    painter.drawLine(plot.left(), plot.top(), plot.left(), plot.bottom());

    // Each group takes an equal slot; its bars share four fifths of it.
    const int slot = plot.width() / int(groups.size());
    const int count = std::max<int>(1, int(series.size()));
    // With a plot 300 wide, three groups and two series, a slot is 100 and a bar 40 wide, which
    // leaves 10 pixels on each side of the pair.
    const int barWidth = std::max(2, slot * 4 / 5 / count);
    for (size_t g = 0; g < groups.size(); ++g) {
        const int left = plot.left() + int(g) * slot + (slot - barWidth * count) / 2;
        for (size_t s = 0; s < series.size(); ++s) {
            // A series with fewer values than there are groups counts as 0 for the rest.
            const int value = g < series[s].values.size() ? series[s].values[g] : 0;
            const int h = int(double(value) / scaleTop * plot.height());
            const QRect bar(left + int(s) * barWidth, plot.bottom() - h, barWidth - 2, h);
            painter.setPen(QPen(ink, 1));
            painter.setBrush(series[s].color);
            // A bar without height gets no box, but its number is still written on the base line.
            if (h > 0) painter.drawRect(bar);
            painter.setPen(ink);
            painter.drawText(
                QRect(bar.left() - 10, bar.top() - metrics.height() - 1, bar.width() + 20, metrics.height()),
                Qt::AlignHCenter | Qt::AlignBottom, QString::number(value));
        }
        if (groupLabels)
            painter.drawText(QRect(plot.left() + int(g) * slot, plot.bottom() + 4, slot, lineHeight),
                             Qt::AlignHCenter | Qt::AlignTop, groups[g]);
    }

    for (size_t s = 0; s < series.size(); ++s) {
        // legend holds one box per series in the same order, so the index serves both.
        const QRect r = legend[s].translated(0, legendTop);
        PaintSwatch(painter, QRect(r.left(), r.top() + (lineHeight - kSwatch) / 2, kSwatch, kSwatch), series[s].color,
                    ink);
        painter.setPen(ink);
        painter.drawText(r.adjusted(kSwatch + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, series[s].label);
    }
}
