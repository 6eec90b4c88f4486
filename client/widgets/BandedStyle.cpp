#include "client/widgets/BandedStyle.h"

#include <QApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace {

// Draws r's control through a picture of its own, band by band (see the
// header), and answers true; false, having drawn nothing, where the control
// fits in a band, or the painter does not merely move it by whole pixels onto
// a 32-bit raster picture at full opacity (the picture could not be laid on unchanged).
template <class F>
bool DrawThroughBands(QPainter* painter, const QRect& r, F&& draw) {
    constexpr int kBand = CBandedStyle::kBandRows;
    if (!painter || !painter->isActive() || r.height() <= kBand || r.width() <= 0 || r.width() > 8192 ||
        r.height() > 8192)
        return false;
    const QTransform t = painter->deviceTransform();
    QPaintEngine* engine = painter->paintEngine();
    if (engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image || t.type() > QTransform::TxTranslate ||
        t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()) ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0)
        return false;
    // The picture starts as the pixels the control is drawn over, in their
    // format: each of its fills blends with them as it would on the window.
    const QImage& under = *static_cast<const QImage*>(engine->paintDevice());
    if (under.depth() != 32) return false;
    QImage picture = under.copy(t.mapRect(r));
    if (picture.isNull() || picture.size() != r.size()) return false;
    for (int y = 0; y < r.height(); y += kBand) {
        // The band's rows of the picture: whatever the control clips to, it cannot draw past them.
        QImage band(picture.bits() + qsizetype(y) * picture.bytesPerLine(), r.width(), std::min(kBand, r.height() - y),
                    picture.bytesPerLine(), picture.format());
        QPainter p(&band);
        p.setFont(painter->font());
        p.setPen(painter->pen());
        p.setBrush(painter->brush());
        p.setBackground(painter->background());
        p.setBackgroundMode(painter->backgroundMode());
        p.setLayoutDirection(painter->layoutDirection());
        p.setRenderHints(painter->renderHints());
        p.translate(-r.left(), -(r.top() + y));
        p.setBrushOrigin(painter->brushOrigin());
        draw(p);
    }
    // Laid on as it stands: the window's clip keeps what lies outside it.
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    for (int y = 0; y < r.height(); y += kBand)
        painter->drawImage(QPoint(r.left(), r.top() + y), picture,
                           QRect(0, y, r.width(), std::min(kBand, r.height() - y)));
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

}  // namespace

CBandedStyle::CBandedStyle(QStyle* base) : QProxyStyle(base) {}

void CBandedStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    if (element == CE_ToolBar && option && DrawThroughBands(painter, option->rect, [&](QPainter& p) {
            QProxyStyle::drawControl(element, option, &p, widget);
        }))
        return;
    QProxyStyle::drawControl(element, option, painter, widget);
}

void CBandedStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                      const QWidget* widget) const {
    if (control == CC_ScrollBar && option && DrawThroughBands(painter, option->rect, [&](QPainter& p) {
            QProxyStyle::drawComplexControl(control, option, &p, widget);
        }))
        return;
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void UseBandedStyle() {
    if (dynamic_cast<CBandedStyle*>(QApplication::style())) return;
    // Over the style whose scroll bars and tool bars are drawn of upright lines,
    // rectangles, fills and pictures alone, which come out the same cut into
    // bands; a slanted line cut at a band's edge may not.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) return;
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (!base) return;
    QApplication::setStyle(new CBandedStyle(base));
}
