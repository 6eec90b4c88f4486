#include "client/widgets/BandedStyle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The tiles' size for a control of the given size (see the header).
QSize TileSize(const QSize& control) {
    constexpr int kTile = CBandedStyle::kTileRowsAndColumns;
    if (control.width() <= kTile / 2) return {control.width(), kTile - control.width()};
    if (control.height() <= kTile / 2) return {kTile - control.height(), control.height()};
    return {kTile / 2, kTile / 2};
}

// Copies the pixels of rect from one 32-bit picture to another of its size and format.
void CopyPixels(const QImage& from, QImage& to, const QRect& rect) {
    const qsizetype bytes = qsizetype(rect.width()) * 4;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        std::memcpy(to.scanLine(y) + qsizetype(rect.left()) * 4, from.constScanLine(y) + qsizetype(rect.left()) * 4,
                    size_t(bytes));
}

// Draws r's control through a picture of its own, tile by tile (see the
// header), and answers true; false, having drawn nothing, where the control
// fits in one tile, or the painter does not merely move it by whole pixels
// onto a 32-bit raster picture at full opacity (the picture could not be laid
// on unchanged).
template <class F>
bool DrawThroughBands(QPainter* painter, const QRect& r, F&& draw) {
    if (!painter || !painter->isActive() || r.width() <= 0 || r.height() <= 0 || r.width() > 8192 || r.height() > 8192)
        return false;
    // Small enough to draw straight on the window.
    if (r.height() <= CBandedStyle::kBandRows && r.width() + r.height() <= CBandedStyle::kTileRowsAndColumns)
        return false;
    const QSize tile = TileSize(r.size());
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
    const QImage start = under.copy(t.mapRect(r));
    if (start.isNull() || start.size() != r.size()) return false;
    QImage picture = start.copy();
    // Laid on as it stands: the window's clip keeps what lies outside it.
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    for (int y = 0; y < r.height(); y += tile.height())
        for (int x = 0; x < r.width(); x += tile.width()) {
            const QRect piece(x, y, std::min(tile.width(), r.width() - x), std::min(tile.height(), r.height() - y));
            // Whatever an earlier tile's drawing left here past its clip (a
            // control may set a clip of its own) goes.
            CopyPixels(start, picture, piece);
            {
                QPainter p(&picture);
                p.setFont(painter->font());
                p.setPen(painter->pen());
                p.setBrush(painter->brush());
                p.setBackground(painter->background());
                p.setBackgroundMode(painter->backgroundMode());
                p.setLayoutDirection(painter->layoutDirection());
                p.setRenderHints(painter->renderHints());
                p.setClipRect(piece);
                p.translate(-r.left(), -r.top());
                p.setBrushOrigin(painter->brushOrigin());
                draw(p);
            }
            for (int band = piece.top(); band <= piece.bottom(); band += CBandedStyle::kBandRows) {
                const QRect rows(piece.left(), band, piece.width(),
                                 std::min(CBandedStyle::kBandRows, piece.bottom() + 1 - band));
                painter->drawImage(r.topLeft() + rows.topLeft(), picture, rows);
            }
        }
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

// The icons kept: those of the windows' frames, which the frames ask for as
// they are made and drawn, and of the tool bars' overflow buttons. (Some
// others the base style makes afresh each time load their pictures as they
// are drawn, and a kept one would be drawn at sizes it loaded earlier.)
bool IsKept(QStyle::StandardPixmap icon) {
    return (icon >= QStyle::SP_TitleBarMenuButton && icon <= QStyle::SP_DockWidgetCloseButton) ||
           icon == QStyle::SP_ToolBarHorizontalExtensionButton || icon == QStyle::SP_ToolBarVerticalExtensionButton;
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

QIcon CBandedStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const {
    // The base style picks an icon's pictures by the option's direction, or
    // the application's without an option.
    if (!IsKept(standardIcon)) return QProxyStyle::standardIcon(standardIcon, option, widget);
    const bool rightToLeft =
        option ? option->direction == Qt::RightToLeft : QGuiApplication::layoutDirection() == Qt::RightToLeft;
    const std::pair<int, bool> key(int(standardIcon), rightToLeft);
    const auto kept = m_icons.find(key);
    if (kept != m_icons.end()) return kept->second;
    QIcon made = QProxyStyle::standardIcon(standardIcon, option, widget);
    m_icons.emplace(key, made);
    return made;
}

void UseBandedStyle() {
    if (dynamic_cast<CBandedStyle*>(QApplication::style())) return;
    // Over the style whose scroll bars and tool bars are known to come out the
    // same drawn a tile at a time: the tests hold it to that, pixel for pixel.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) return;
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (!base) return;
    QApplication::setStyle(new CBandedStyle(base));
}
