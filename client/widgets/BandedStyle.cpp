#include "client/widgets/BandedStyle.h"

#include <QApplication>
#include <QDataStream>
#include <QGuiApplication>
#include <QIODevice>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QThread>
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
// kept: the picture kept for the pixels under the control (null: none); keep
// takes the pixels under it and its picture once drawn.
template <class F, class K, class S>
bool DrawThroughBands(QPainter* painter, const QRect& r, F&& draw, K&& kept, S&& keep) {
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
    const QImage* const earlier = kept(start);
    QImage picture = earlier ? *earlier : start.copy();
    // Laid on as it stands: the window's clip keeps what lies outside it.
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    for (int y = 0; y < r.height(); y += tile.height())
        for (int x = 0; x < r.width(); x += tile.width()) {
            const QRect piece(x, y, std::min(tile.width(), r.width() - x), std::min(tile.height(), r.height() - y));
            if (!earlier) {
                // Whatever an earlier tile's drawing left here past its clip (a
                // control may set a clip of its own) goes.
                CopyPixels(start, picture, piece);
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
    if (!earlier) keep(start, std::move(picture));
    return true;
}

// What a scroll bar's or tool bar's picture depends on besides the pixels
// under it: the control, the widget, every field of its option and the
// painter's settings the picture's painter takes. Empty for an option of
// another kind (its picture is not kept).
QByteArray LookOf(int control, const QStyleOption* o, const QPainter* painter, const QWidget* widget) {
    QByteArray look;
    QDataStream s(&look, QIODevice::WriteOnly);
    s << control << quintptr(widget) << quintptr(o->styleObject) << o->type << o->version << o->rect << int(o->state)
      << int(o->direction) << o->palette.cacheKey() << o->palette.resolveMask();
    if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(o)) {
        s << int(slider->subControls) << int(slider->activeSubControls) << int(slider->orientation) << slider->minimum
          << slider->maximum << int(slider->tickPosition) << slider->tickInterval << slider->upsideDown
          << slider->sliderPosition << slider->sliderValue << slider->singleStep << slider->pageStep
          << slider->notchTarget << slider->dialWrapping << int(slider->keyboardModifiers);
    } else if (const auto* bar = qstyleoption_cast<const QStyleOptionToolBar*>(o)) {
        s << int(bar->toolBarArea) << int(bar->positionOfLine) << int(bar->positionWithinLine) << int(bar->features)
          << bar->lineWidth << bar->midLineWidth;
    } else {
        return {};
    }
    s << painter->font() << painter->pen() << painter->brush() << painter->background()
      << int(painter->backgroundMode()) << int(painter->layoutDirection()) << int(painter->renderHints())
      << painter->brushOrigin();
    return look;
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

template <class F>
bool CBandedStyle::DrawKept(const QByteArray& look, QPainter* painter, const QRect& r, F&& draw) const {
    // Pictures are kept for the user-interface thread's drawing only.
    const bool keeps = !look.isEmpty() && QThread::currentThread() == qApp->thread() &&
                       qsizetype(r.width()) * r.height() * 8 <= kKeptBytes / 4;
    auto kept = [&](const QImage& under) -> const QImage* {
        if (!keeps) return nullptr;
        for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it)
            if (it->look == look && it->under == under) {
                m_pictures.splice(m_pictures.begin(), m_pictures, it);
                return &m_pictures.front().picture;
            }
        return nullptr;
    };
    auto keep = [&](const QImage& under, QImage picture) {
        if (!keeps) return;
        m_keptBytes += under.sizeInBytes() + picture.sizeInBytes();
        m_pictures.push_front({look, under, std::move(picture)});
        while (m_keptBytes > kKeptBytes && !m_pictures.empty()) {
            m_keptBytes -= m_pictures.back().under.sizeInBytes() + m_pictures.back().picture.sizeInBytes();
            m_pictures.pop_back();
        }
    };
    return DrawThroughBands(painter, r, std::forward<F>(draw), kept, keep);
}

void CBandedStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    if (element == CE_ToolBar && option && painter &&
        DrawKept(LookOf(int(element), option, painter, widget), painter, option->rect,
                 [&](QPainter& p) { QProxyStyle::drawControl(element, option, &p, widget); }))
        return;
    QProxyStyle::drawControl(element, option, painter, widget);
}

void CBandedStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                      const QWidget* widget) const {
    // Apart from the drawing elements' numbers.
    constexpr int kComplex = 1 << 20;
    if (control == CC_ScrollBar && option && painter &&
        DrawKept(LookOf(kComplex + int(control), option, painter, widget), painter, option->rect,
                 [&](QPainter& p) { QProxyStyle::drawComplexControl(control, option, &p, widget); }))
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
