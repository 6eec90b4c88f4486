#include "client/mapview/MapPainter.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QLineF>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QRawFont>
#include <QSemaphore>
#include <QTextLayout>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <shared_mutex>

#include "client/foundation/Text.h"
#include "client/mapview/MapParallel.h"
#include "platform/Memory.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr double kEpsilon = 1.1920929e-7;

QPen MakePen(const QColor& c, double width, double scaled = 1.0, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(c, width * scaled, style, Qt::FlatCap, Qt::MiterJoin);
    pen.setCosmetic(false);
    return pen;
}

QColor WithAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

QRectF GrowRectF(const QRectF& r, double d) { return r.adjusted(-d, -d, d, d); }

// The pen and brush of the many small records, set only when they change: a
// new pen or brush makes the painter set its fills up again, and a picture
// draws tens of thousands of markers in a few colours.
void SetNoPen(QPainter& p) {
    if (p.pen().style() != Qt::NoPen) p.setPen(Qt::NoPen);
}

void SetSolidBrush(QPainter& p, const QColor& c) {
    const QBrush& now = p.brush();
    if (now.style() == Qt::SolidPattern && now.color() == c && now.transform().isIdentity()) return;
    p.setBrush(c);
}

// Text in a colour that is not opaque is drawn source-atop, which over the
// map's opaque pixels is source-over. Drawn source-over, the painting engine
// writes such a colour as it stands into the pixels of an unsmoothed glyph
// that lies wholly inside the clip, leaving see-through pixels in the
// picture, and blends it only where the clip cuts the glyph: the picture
// then changed with where the bands' edges fell.
class CTextBlend {
public:
    CTextBlend(QPainter& p, const QColor& color) : m_p(p), m_swapped(color.alpha() != 255) {
        if (!m_swapped) return;
        m_mode = p.compositionMode();
        if (m_mode == QPainter::CompositionMode_SourceOver)
            p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        else
            m_swapped = false;
    }
    ~CTextBlend() {
        if (m_swapped) m_p.setCompositionMode(m_mode);
    }
    CTextBlend(const CTextBlend&) = delete;
    CTextBlend& operator=(const CTextBlend&) = delete;

private:
    QPainter& m_p;
    bool m_swapped;
    QPainter::CompositionMode m_mode = QPainter::CompositionMode_SourceOver;
};

// Whether a text lies on one line the same whether it is laid out in a box
// or drawn from its baseline: Latin-1 letters alone, no control character
// and no soft hyphen (which a layout may show).
bool OneLatinLine(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0xAD || u > 0xFF) return false;
    }
    return true;
}

// A line of plain letters shaped in a font: its glyphs (in the font's
// first engine, QRawFont::fromFont's) and where the layout puts each from
// the line's start on its baseline. No glyphs: the line is drawn as text.
struct S_SHAPEDLINE {
    QList<quint32> glyphs;
    QList<QPointF> offsets;
};

// The largest glyphs (device pixels) the painting engine draws from its
// cache of glyph images, which are the ones a shaped line gives the same
// pixels as text; larger ones it fills as outlines.
constexpr double kCachedGlyphPixels = 48;

// The shaped lines of the labels drawn last in a few fonts (map windows
// may draw their labels in sizes of their own), shared by the threads that
// paint a picture's bands: a picture draws the same few thousand labels as
// the one before it, and shaping a label costs the painter several times
// what drawing its glyphs does. A line is shaped by the thread that first
// draws it; what is kept is plain data, which every thread draws in its own
// font engines. A font's lines go when there are too many, or when a fifth
// font takes the place of the one given a new line longest ago. The fonts
// are told apart by their descriptions (fontKey): a font's own data is not
// shared among threads.
std::shared_ptr<const S_SHAPEDLINE> ShapedLine(const QFont& font, const QString& fontKey, const QString& text) {
    struct S_FONTLINES {
        QString font;
        uint64_t used = 0;  // 0: no font yet
        QHash<QString, std::shared_ptr<const S_SHAPEDLINE>> lines;
    };
    struct S_KEPT {
        std::shared_mutex mutex;
        std::array<S_FONTLINES, 4> fonts;
        uint64_t uses = 0;
    };
    constexpr qsizetype kMostKept = 1 << 15;
    static S_KEPT& kept = *new S_KEPT;  // never destroyed: labels may be drawn until the process ends
    {
        const std::shared_lock<std::shared_mutex> lock(kept.mutex);
        for (const S_FONTLINES& f : kept.fonts)
            if (f.used && f.font == fontKey) {
                const auto it = f.lines.constFind(text);
                if (it != f.lines.cend()) return *it;
                break;
            }
    }
    auto shaped = std::make_shared<S_SHAPEDLINE>();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(std::numeric_limits<int>::max() / 256);
        layout.endLayout();
        // One run in the font's first engine, as the painter draws a line of
        // letters the font has.
        const QList<QGlyphRun> runs = line.glyphRuns();
        if (runs.size() == 1 && line.textLength() == text.size() &&
            runs.front().rawFont() == QRawFont::fromFont(font)) {
            shaped->glyphs = runs.front().glyphIndexes();
            const qreal ascent = line.ascent();
            for (const QPointF& at : runs.front().positions())
                shaped->offsets.push_back(QPointF(at.x(), at.y() - ascent));
        }
    } else {
        layout.endLayout();
    }
    const std::unique_lock<std::shared_mutex> lock(kept.mutex);
    S_FONTLINES* slot = nullptr;
    for (S_FONTLINES& f : kept.fonts)
        if (f.used && f.font == fontKey) slot = &f;
    if (!slot) {
        slot = &*std::min_element(kept.fonts.begin(), kept.fonts.end(),
                                  [](const S_FONTLINES& a, const S_FONTLINES& b) { return a.used < b.used; });
        slot->font = fontKey;
        slot->lines.clear();
    }
    slot->used = ++kept.uses;
    if (slot->lines.size() >= kMostKept) slot->lines.clear();
    slot->lines.insert(text, shaped);
    return shaped;
}

// Text from a baseline point in the painter's transform, pixel for pixel
// as QPainter::drawText(QPointF, QString) draws it, with its shaping kept
// (ShapedLine); fontKey: the font's description; raw: its first engine. drawText takes the start at
// 1/64 of a unit, maps each glyph's place through the transform moved
// there, and cuts it to 1/64 of a pixel; the glyphs are handed over each in
// the middle of that 1/64 in the transform without its translation (the
// engine keys its glyph images by the rest), where no rounding can move it
// into the next.
void DrawLine(QPainter& p, const QFont& font, const QString& fontKey, const QRawFont& raw, QPointF baseline,
              const QString& text) {
    const QTransform world = p.worldTransform();
    const double scale = std::max(std::abs(world.m11()), std::abs(world.m22()));
    if (!raw.isValid() || world.type() > QTransform::TxScale || !(world.m11() != 0) || !(world.m22() != 0) ||
        !(double(font.pixelSize()) * scale < kCachedGlyphPixels)) {
        p.drawText(baseline, text);
        return;
    }
    const std::shared_ptr<const S_SHAPEDLINE> shaped = ShapedLine(font, fontKey, text);
    if (shaped->glyphs.isEmpty()) {
        p.drawText(baseline, text);
        return;
    }
    QTransform moved = world;
    moved.translate(double(int(baseline.x() * 64.0)) / 64.0, baseline.y());
    auto middle = [](double v) {
        const int cut = int(v * 64.0);
        return (cut > 0 ? cut + 0.5 : cut < 0 ? cut - 0.5 : 0.0) / 64.0;
    };
    QList<QPointF> places(shaped->offsets.size());
    for (qsizetype i = 0; i < places.size(); ++i) {
        const QPointF device = shaped->offsets[i] * moved;
        places[i] = QPointF(middle(device.x()) / world.m11(), middle(device.y()) / world.m22());
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(shaped->glyphs);
    run.setPositions(places);
    p.setWorldTransform(QTransform(world.m11(), 0, 0, world.m22(), 0, 0));
    p.drawGlyphRun(QPointF(0, 0), run);
    p.setWorldTransform(world);
}

// Text at a point in map units, in the tools' label font: drawn in a painter
// scaled down so small sizes keep their shape. The transform is swapped
// rather than the whole state saved: labels are many. A line of plain
// letters is drawn from its baseline, where a layout in a box at the point
// puts it: laying it out costs many times what drawing its glyphs does, and
// a picture has thousands of labels.
void DrawText(QPainter& p, const S_MAPPAINTTOOLS& t, const QColor& color, QPointF at, const QString& text) {
    if (text.isEmpty()) return;
    const QTransform world = p.worldTransform();
    p.setWorldTransform(QTransform::fromScale(1.0 / kMapTextScale, 1.0 / kMapTextScale) * world);
    p.setFont(t.labelFont);
    p.setPen(color);
    const QPointF q = at * kMapTextScale;
    {
        const CTextBlend blend(p, color);
        if (OneLatinLine(text))
            DrawLine(p, t.labelFont, t.labelFontKey, t.labelRawFont, QPointF(q.x(), q.y() + t.labelAscent), text);
        else
            p.drawText(QRectF(q, QSizeF(0, 0)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    }
    p.setWorldTransform(world);
}

void DrawCentredText(QPainter& p, const QFont& font, const QColor& color, const QRectF& box, const QString& text) {
    const QTransform world = p.worldTransform();
    p.setWorldTransform(QTransform::fromScale(1.0 / kMapTextScale, 1.0 / kMapTextScale) * world);
    p.setFont(font);
    p.setPen(color);
    const QRectF r(box.topLeft() * kMapTextScale, box.size() * kMapTextScale);
    {
        const CTextBlend blend(p, color);
        p.drawText(r, Qt::AlignCenter | Qt::TextDontClip, text);
    }
    p.setWorldTransform(world);
}

void ArrowHead(QPainter& p, QPointF from, QPointF to, const QPen& pen) {
    const QLineF line(to, from);
    if (line.length() <= 0) return;
    const double size = std::max(pen.widthF() * 2.0, 1e-6);
    QLineF a = line, b = line;
    a.setLength(size);
    b.setLength(size);
    a.setAngle(line.angle() + 25);
    b.setAngle(line.angle() - 25);
    p.save();
    p.setBrush(pen.color());
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({to, a.p2(), b.p2()}));
    p.restore();
}

void ArrowLine(QPainter& p, QPointF from, QPointF to, const QPen& pen) {
    p.setPen(pen);
    p.drawLine(from, to);
    ArrowHead(p, from, to, pen);
}

QRadialGradient PlanetGradient(const QRectF& disc, const QColor& c, const QColor& edge) {
    const QPointF focus(disc.left() + disc.width() * 0.4, disc.top() + disc.height() * 0.4);
    QRadialGradient g(disc.center(), std::max(disc.width(), disc.height()) / 2.0, focus);
    g.setColorAt(0, c);
    g.setColorAt(1, edge);
    return g;
}

bool MarkerShown(const S_MAPOBJECT& o, const S_MAPPAINTSETTINGS& s) {
    switch (o.family) {
        case 0:
            return true;
        case 2:
            return s.Bit(0, 0x04);
        case 4:
            return s.Bit(0, 0x02);
        case 5:
            return s.Bit(0, 0x08) && !(s.Bit(0, 0x10) && o.mass <= 2.0f);
        default:
            return false;
    }
}

// The pen of a line record, or none when its family is switched off.
const QPen* LinePen(const S_MAPOBJECT& o, const S_MAPPAINTTOOLS& t) {
    const S_MAPPAINTSETTINGS& s = t.settings;
    const bool trackMode = s.mode == 5 || s.mode == 6;
    switch (o.family) {
        case 1:
            return s.Bit(0, 0x01) ? &t.route : nullptr;
        case 2:
            return s.Bit(0, 0x04) && !trackMode ? &t.incomingCourse : nullptr;
        case 3:
            return s.Bit(0, 0x04) && !trackMode ? &t.incomingCourse2 : nullptr;
        case 4:
            return s.Bit(0, 0x02) && s.Bit(0, 0x20) && !trackMode ? &t.track : nullptr;
        case 5:
            return s.Bit(0, 0x08) && !(s.Bit(0, 0x10) && o.mass <= 2.0f) ? &t.ownCourse : nullptr;
        default:
            return nullptr;
    }
}

void PaintPlanet(QPainter& p, const S_MAPOBJECT& o, const S_MAPPAINTTOOLS& t) {
    const S_MAPPAINTSETTINGS& s = t.settings;
    const S_MAPOBJECTEXTRA& e = o.Extra();
    bool dimmed = false;
    if (e.rule.hidden) {
        if (!s.Bit(1, 0x01)) return;
        dimmed = true;
    }
    if (s.Bit(0, 0x80) && !o.inReach) dimmed = true;
    QColor color = ArgbColor(o.color);
    if (dimmed) color = DimmedColor(color);
    const QColor quarter = WithAlpha(color, (color.alpha() & ~3) >> 2);
    const QColor half = WithAlpha(color, (color.alpha() & ~1) >> 1);
    const bool numbers = s.Bit(1, 0x04);
    const QString label = numbers ? WStringToCString(e.numberText) : WStringToCString(o.name);
    const QRectF labelBox = numbers ? e.numberRect : e.nameRect;
    const bool labels = s.Bit(1, 0x02);
    const QString ruleText = WStringToCString(e.rule.text);

    // The rule's flag.
    if (e.rule.flagged && !dimmed && !s.flag.points.empty()) {
        std::vector<QPointF> pts(s.flag.points.size());
        // The flag flies on its side of the planet: the left, the right or the middle half of its box.
        float left = float(e.markerRect.left()), width = float(e.markerRect.width());
        HalfBoxForFlag(s.flag, left, width);
        PlaceFlagPointsF(s.flag, pts.data(), pts.size(), left, float(e.markerRect.top()), width,
                         float(e.markerRect.height()));
        const QColor fc = e.rule.defaultColor ? color : ArgbColor(e.rule.color);
        p.setBrush(fc);
        p.setPen(MakePen(fc, 0.2));
        p.drawPolygon(QPolygonF(QList<QPointF>(pts.begin(), pts.end())));
    }
    // Movement to the target.
    if (o.kind == MAPOBJ_MOVING_PLANET || o.kind == MAPOBJ_MOVING_PLANET_ALT) {
        p.setPen(o.kind == MAPOBJ_MOVING_PLANET ? t.movementPen : t.movement2);
        p.drawLine(e.moveLineRect.topLeft(),
                   e.moveLineRect.topLeft() + QPointF(e.moveLineRect.width(), e.moveLineRect.height()));
        p.setBrush(t.background);
        p.setPen(t.movement2);
        p.drawEllipse(e.discRect);
    }
    // The selection.
    if (o.selected) {
        if (s.Bit(2, 0x01)) {
            QPen pen = MakePen(color, 0.2, 1.0, Qt::DashLine);
            pen.setCapStyle(Qt::SquareCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(e.highlightRect);
        } else {
            p.setPen(Qt::NoPen);
            for (const QColor& fill : {t.background, half}) {
                p.setBrush(fill);
                p.drawEllipse(e.highlightRect);
            }
            // The label's box is framed in the highlight's colour around the map's own
            // background: a label in its planet's colour on a fill of half that colour could
            // not be read.
            if (labels) {
                p.setBrush(t.background);
                p.setPen(MakePen(half, 0.2));
                // The frame holds the label as this font draws it (its box was measured by the
                // layout, which may have found it narrower).
                auto framed = [&t](QRectF box, const QString& text) {
                    const double drawn = QFontMetricsF(t.labelFont).horizontalAdvance(text) / kMapTextScale;
                    if (drawn > box.width()) box.setWidth(drawn);
                    return GrowRectF(box, 0.5);
                };
                p.drawRect(framed(labelBox, label));
                if (!ruleText.isEmpty()) p.drawRect(framed(e.ruleTextRect, ruleText));
            }
        }
    }
    // The battle cross.
    if (o.battleStyle != 0 && s.Bit(1, 0x40) && !dimmed && !(o.battleStyle == 1 && s.Bit(2, 0x20))) {
        p.setPen(t.shotPen);
        p.drawLine(e.battleRect.topLeft(), e.battleRect.bottomRight());
        p.drawLine(e.battleRect.topRight(), e.battleRect.bottomLeft());
    }
    // The disc.
    if (s.quality == 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(PlanetGradient(o.shapeRect, color, t.background));
    } else {
        p.setPen(t.outline);
        p.setBrush(color);
    }
    p.drawEllipse(o.shapeRect);
    // Wiped or damaged.
    const QRectF& h = e.highlightRect;
    const QRectF& d = o.shapeRect;
    if (o.wiped) {
        const QPointF hs[] = {{h.center().x(), h.top()},
                              {h.right(), h.center().y()},
                              {h.center().x(), h.bottom()},
                              {h.left(), h.center().y()}};
        const QPointF ds[] = {{d.center().x(), d.top()},
                              {d.right(), d.center().y()},
                              {d.center().x(), d.bottom()},
                              {d.left(), d.center().y()}};
        for (int i = 0; i < 4; ++i) ArrowLine(p, hs[i], ds[i], t.shotArrow);
    } else if (o.damaged) {
        p.setPen(t.shotDashed);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(d.adjusted(-(h.width() - d.width()) / 4, -(h.height() - d.height()) / 4,
                                 (h.width() - d.width()) / 4, (h.height() - d.height()) / 4));
    }
    // The label and the rule's text.
    auto styled = [&](const QString& text, const QRectF& box, const QColor& textColor23) {
        switch (o.ringState) {
            case 0:
            case 1:
                p.setPen(Qt::NoPen);
                p.setBrush(color);
                p.drawRect(box);
                DrawText(p, t, t.background, box.topLeft(), text);
                break;
            case 2:
                p.setPen(Qt::NoPen);
                p.setBrush(quarter);
                p.drawRect(box);
                DrawText(p, t, textColor23, box.topLeft(), text);
                break;
            default:
                DrawText(p, t, textColor23, box.topLeft(), text);
                break;
        }
    };
    if (labels && !label.isEmpty()) styled(label, labelBox, color);
    if (!ruleText.isEmpty()) {
        QRectF box = e.ruleTextRect;
        if (!labels) box.translate(0, -labelBox.height());
        styled(ruleText, box, ArgbColor(e.rule.colorB));
    }
}

void PaintNote(QPainter& p, const S_MAPOBJECT& o, const S_MAPPAINTTOOLS& t) {
    const QRectF& r = o.shapeRect;
    if (!(r.width() > kEpsilon) || !(r.height() > kEpsilon)) return;
    const S_MAPPAINTSETTINGS& s = t.settings;
    const QColor c = ArgbColor(o.color);
    auto frame = [&]() {
        if (!s.noteEditing) return;
        p.setPen(o.selected ? t.shotPen : t.gridPen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
    };
    if (o.noteKind == 1) {
        DrawText(p, t, c, r.topLeft(), WStringToCString(o.name));
        frame();
    } else if (o.noteKind == 2) {
        const QRectF& arrow = o.Extra().discRect;
        const double w = arrow.width(), h = arrow.height();
        QPointF start = r.topLeft();
        if (w < 0) start.rx() -= w;
        if (h < 0) start.ry() -= h;
        ArrowLine(p, start, start + QPointF(w, h), MakePen(c, 2, 0.5));
        frame();
    }
}
}  // namespace

QColor ArgbColor(int32_t argb) { return QColor::fromRgba(QRgb(uint32_t(argb))); }

QColor DimmedColor(const QColor& c) { return WithAlpha(c, c.alpha() / 3); }

QString GridCellLabel(int column, int row) { return QString::asprintf("%c%d", 'A' + column, 9 - row); }

float PlanetMoveTravel(float size, float industry, float population, float firstFigure, bool lightMix) {
    if (!(size > 0)) return 0;
    const float P = lightMix ? 0.9f * industry + 0.1f * population : 0.75f * industry + 0.25f * population;
    return (1.0f - 0.0004f * size) * (P * 10.0f * firstFigure / size);
}

S_MAPPAINTTOOLS::S_MAPPAINTTOOLS(const S_MAPPAINTSETTINGS& s, float scale_, float mapSize_)
    : settings(s), scale(scale_ > 0 ? scale_ : 1.0f), mapSize(mapSize_) {
    background = Color(COLOR_BACKGROUND);
    border = Color(COLOR_MAP_BORDER);
    routes = Color(COLOR_ROUTES);
    incoming = Color(COLOR_INCOMING_GROUPS);
    tracks = Color(COLOR_UNIDENTIFIED_TRACKS);
    ownGroups = Color(COLOR_YOUR_GROUPS);
    grid = Color(COLOR_GRID);
    shot = Color(COLOR_SHOOT_LINE);
    movement = Color(COLOR_PLANETS_MOVEMENT);
    hypocentre = Color(COLOR_HYPOCENTERS);
    fields = Color(COLOR_FIELDS);
    hyperchannels = Color(COLOR_HYPERCHANNELS);
    const double w = 2.0 / scale;
    route = MakePen(routes, w, 0.5);
    incomingCourse = MakePen(incoming, 1.0 / scale);
    incomingCourse2 = MakePen(incoming, w, 0.5, Qt::DotLine);
    track = MakePen(tracks, w, 0.3);
    ownCourse = MakePen(ownGroups, w, 0.3, Qt::DashLine);
    shotPen = MakePen(shot, 0.3);
    shotPen.setCapStyle(Qt::RoundCap);
    shotArrow = MakePen(shot, 0.3);
    shotDashed = MakePen(shot, 0.5, 0.3, Qt::DashLine);
    borderPen = MakePen(border, 1);
    gridPen = MakePen(grid, w);
    frame = MakePen(QColor::fromRgba(0x80FFFFFF), 1);
    movementPen = MakePen(movement, w, 0.5, Qt::DashLine);
    movement2 = MakePen(movement, w, 0.5);
    arrow = MakePen(QColor::fromRgba(0x80FFFFFF), 2.0 * scale, 0.5);
    faintArrow = MakePen(QColor::fromRgba(0x20FFFFFF), 2, 0.5);
    hypocentrePen = MakePen(hypocentre, 0.3);
    hypocentrePen.setCapStyle(Qt::RoundCap);
    outline = MakePen(background, 0.5 / scale);
    field = MakePen(WithAlpha(fields, 0x80), 3.0 / scale);
    field2 = MakePen(fields, 3.0 / scale);
    hyperchannel = MakePen(WithAlpha(hyperchannels, 0x20), 3.0 / scale);
    hyperchannelSelected = MakePen(WithAlpha(hyperchannels, 0x80), 3.0 / scale);

    labelFont = QFont(WStringToCString(s.font.face));
    labelFont.setPixelSize(std::max(1, int(std::lround(double(s.font.size) * s.objectsFactor * kMapTextScale))));
    labelFont.setBold(s.font.bold);
    labelFont.setItalic(s.font.italic);
    if (!s.SmoothText()) labelFont.setStyleStrategy(QFont::NoAntialias);
    labelAscent = QFontMetricsF(labelFont).ascent();
    labelRawFont = QRawFont::fromFont(labelFont);
    labelFontKey = labelFont.toString() + QLatin1Char(';') + QString::number(int(labelFont.styleStrategy()));
    gridFont = labelFont;
    gridFont.setPixelSize(std::max(1, int(std::lround(double(mapSize) / 60.0 * 96.0 / 72.0 * kMapTextScale))));
}

QColor S_MAPPAINTSETTINGS::Color(int32_t id) const {
    const auto it = colors.find(id);
    return ArgbColor(int32_t(ColorRefToArgb(it == colors.end() ? COLORREF(0) : it->second.screen)));
}

QColor S_MAPPAINTTOOLS::Color(int32_t id) const { return settings.Color(id); }

void PaintMapObject(QPainter& p, const S_MAPOBJECT& o, const S_MAPPAINTTOOLS& t) {
    const S_MAPPAINTSETTINGS& s = t.settings;
    const QRectF& r = o.shapeRect;
    switch (o.kind) {
        case MAPOBJ_GROUP:
        case MAPOBJ_UNIDENTIFIED_GROUP:
        case MAPOBJ_INCOMING_GROUP:
            if (!MarkerShown(o, s)) return;
            SetNoPen(p);
            SetSolidBrush(p, ArgbColor(o.color));
            p.drawEllipse(r);
            return;
        case MAPOBJ_MOVING_PLANET:
        case MAPOBJ_MOVING_PLANET_ALT:
        case MAPOBJ_PLANET:
            PaintPlanet(p, o, t);
            return;
        case MAPOBJ_WIPED: {
            const QColor c = QColor::fromRgba(0xFFC4C4FF);
            if (s.quality == 0) {
                p.setPen(MakePen(c, 0.3));
                p.setBrush(Qt::NoBrush);
                p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
                p.drawEllipse(r);
            } else if (s.quality == 1) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor::fromRgba(0x20C4C4FF));
                p.drawEllipse(r);
            } else {
                QRadialGradient g(r.center(), std::max(r.width(), r.height()) / 2.0);
                g.setColorAt(0, QColor::fromRgba(0x40C4C4FF));
                g.setColorAt(0.5, QColor::fromRgba(0x40C4C4FF));
                g.setColorAt(1, QColor::fromRgba(0x050000FF));
                p.setPen(Qt::NoPen);
                p.setBrush(g);
                p.drawEllipse(r);
            }
            return;
        }
        case MAPOBJ_LISTED_PLANET:
            if (s.quality == 2) {
                p.setPen(Qt::NoPen);
                p.setBrush(PlanetGradient(r, t.fields, t.background));
            } else {
                p.setPen(t.outline);
                p.setBrush(t.fields);
            }
            p.drawEllipse(r);
            return;
        case MAPOBJ_NOTE_MARKED:
        case MAPOBJ_NOTE:
            PaintNote(p, o, t);
            return;
        case MAPOBJ_HYPOCENTRE:
        case MAPOBJ_HYPOCENTRE_AREA: {
            if (!s.Bit(2, 0x10)) return;
            if (o.kind == MAPOBJ_HYPOCENTRE_AREA) {
                p.setPen(Qt::NoPen);
                p.setBrush(WithAlpha(ArgbColor(o.color), 0x10));
                p.drawEllipse(r);
            }
            const S_MAPOBJECTEXTRA& e = o.Extra();
            const QRectF& b = e.battleRect;
            p.setPen(t.hypocentrePen);
            p.drawLine(QPointF(b.left(), b.center().y()), QPointF(b.right(), b.center().y()));
            p.drawLine(QPointF(b.center().x(), b.top()), QPointF(b.center().x(), b.bottom()));
            DrawText(p, t, t.hypocentre, e.nameRect.topLeft(), WStringToCString(o.name));
            return;
        }
        case MAPOBJ_LINE: {
            const QPointF a = r.topLeft(), b = r.topLeft() + QPointF(r.width(), r.height());
            const QPen* pen = LinePen(o, t);
            if (!pen) return;
            p.setPen(*pen);
            p.drawLine(a, b);
            return;
        }
        case MAPOBJ_LINK_LINE: {
            if (o.points.empty()) return;
            p.setPen(o.selected ? t.hyperchannelSelected : t.hyperchannel);
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF(QList<QPointF>(o.points.begin(), o.points.end())));
            return;
        }
        case MAPOBJ_AREA: {
            if (o.points.empty()) return;
            const QPolygonF poly(QList<QPointF>(o.points.begin(), o.points.end()));
            if (o.battleStyle == 1) {
                p.setPen(Qt::NoPen);
                p.setBrush(WithAlpha(t.fields, 0x20));
                p.drawPolygon(poly);
                p.setPen(t.field);
                p.setBrush(Qt::NoBrush);
                p.drawPolygon(poly);
            } else {
                p.setPen(t.field);
                p.drawPolyline(poly);
            }
            return;
        }
        case MAPOBJ_RADIUS:
        case MAPOBJ_RADIUS2: {
            if (!(r.width() > kEpsilon) || !(r.height() > kEpsilon)) return;
            p.setPen(Qt::NoPen);
            p.setBrush(WithAlpha(
                ArgbColor(o.kind == MAPOBJ_RADIUS ? o.Extra().rule.radiusColor : o.Extra().rule.radiusColor2), 0x40));
            p.drawEllipse(r);
            return;
        }
        default:
            return;
    }
}

namespace {

// A tile's box of a rectangle, as QTransform::mapRect gives it, without its
// type test and call for the translations and scalings every tile is. Worked
// out inline: a band asks it for every tile of each of its records.
[[gnu::always_inline]] inline QRectF TileBox(const QTransform& tile, QTransform::TransformationType type,
                                             const QRectF& r) {
    if (type <= QTransform::TxTranslate) return r.translated(tile.dx(), tile.dy());
    if (type > QTransform::TxScale) return tile.mapRect(r);
    double x = tile.m11() * r.x() + tile.dx();
    double y = tile.m22() * r.y() + tile.dy();
    double w = tile.m11() * r.width();
    double h = tile.m22() * r.height();
    if (w < 0) {
        w = -w;
        x -= w;
    }
    if (h < 0) {
        h = -h;
        y -= h;
    }
    return QRectF(x, y, w, h);
}

// Whether two spans along one axis share a length, as QRectF::intersects
// tells it for that axis (a span of no length shares none; either may run
// backwards), inline for the same reason.
[[gnu::always_inline]] inline bool SpansMeet(double at1, double length1, double at2, double length2) {
    auto span = [](double at, double length, double& from, double& to) {
        from = to = at;
        if (length < 0)
            from += length;
        else
            to += length;
        return from != to;
    };
    double l1, r1, l2, r2;
    if (!span(at1, length1, l1, r1) || !span(at2, length2, l2, r2)) return false;
    return !(l1 >= r2 || l2 >= r1);
}

// Whether two rectangles share an area, as QRectF::intersects tells (a
// rectangle of no width or height shares none; either may be unnormalized).
[[gnu::always_inline]] inline bool ShareArea(const QRectF& a, const QRectF& b) {
    return SpansMeet(a.x(), a.width(), b.x(), b.width()) && SpansMeet(a.y(), a.height(), b.y(), b.height());
}

// A point in a tile, as QTransform::map gives it, inline for the
// translations and scalings every tile is.
[[gnu::always_inline]] inline QPointF TilePoint(const QTransform& tile, QTransform::TransformationType type,
                                                const QPointF& p) {
    switch (type) {
        case QTransform::TxNone:
            return p;
        case QTransform::TxTranslate:
            return QPointF(p.x() + tile.dx(), p.y() + tile.dy());
        case QTransform::TxScale:
            return QPointF(tile.m11() * p.x() + tile.dx(), tile.m22() * p.y() + tile.dy());
        default:
            return tile.map(p);
    }
}

// The tiles of one paint with their types, found once (a transform finds its
// type lazily, writing to itself: each painting thread keeps its own copies).
struct S_TILES {
    explicit S_TILES(const MapTileTransforms& t) : tiles(t) {
        for (size_t i = 0; i < tiles.size(); ++i) {
            types[i] = tiles[i].type();
            scaled = scaled && types[i] <= QTransform::TxScale && tiles[i].m22() == tiles[0].m22();
            grid = grid && tiles[i].m11() == tiles[0].m11() && tiles[i].dx() == tiles[i / 3 * 3].dx() &&
                   tiles[i].dy() == tiles[i % 3].dy();
        }
        grid = grid && scaled;
        // The tiles' rows: three vertical offsets.
        for (size_t i = 0; i < 3; ++i) rowOffsets[i] = tiles[i].dy();
    }
    MapTileTransforms tiles;
    std::array<QTransform::TransformationType, 9> types{};
    bool scaled = true;  // every tile a translation and one vertical scale
    // Scaled alike, and tile i in column i / 3 (one horizontal offset each)
    // and row i % 3 (one vertical offset each), as the viewport lays them out.
    bool grid = true;
    std::array<double, 3> rowOffsets{};
};

// The thin lines and small markers a large turn draws by the ten thousand,
// written straight into the picture's pixels: through the painter each costs
// a path or a walk of its own span machinery, far more than its few pixels.
// What is written depends on the record and the tile alone - a dash pattern
// counts from the line's start, a marker's pixels from its own box - and the
// clip only chooses which of those pixels land, so a band paints exactly the
// pixels a paint of the whole picture gives it.
struct S_PIXELWRITER {
    uchar* bits = nullptr;  // null: everything goes through the painter
    qsizetype bytesPerLine = 0;
    QRect clip;  // device pixels
    bool smooth = false;

    // A writer over the painter's image, when its pixels can be written
    // straight: premultiplied or opaque 32-bit, source-over at full opacity.
    static S_PIXELWRITER Of(QPainter& p, bool smooth) {
        S_PIXELWRITER w;
        QPaintDevice* device = p.device();
        if (!device || device->devType() != QInternal::Image) return w;
        auto* image = static_cast<QImage*>(device);
        if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32) return w;
        if (p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1.0) return w;
        w.clip = image->rect();
        if (p.hasClipping()) {
            // The clip in device pixels; only a plain rectangle is kept to by bounds alone.
            const QTransform world = p.worldTransform();
            p.setWorldTransform(QTransform());
            const QRegion region = p.clipRegion();
            p.setWorldTransform(world);
            if (region.rectCount() > 1) return w;
            w.clip = w.clip.intersected(region.boundingRect());
        }
        w.bits = const_cast<uchar*>(image->constBits());  // the painter has detached it
        w.bytesPerLine = image->bytesPerLine();
        w.smooth = smooth;
        return w;
    }

    uint32_t* Address(int x, int y) const {
        return reinterpret_cast<uint32_t*>(bits + qsizetype(y) * bytesPerLine) + x;
    }
    // Each channel of v times f/256.
    static uint32_t Mul(uint32_t v, uint32_t f) {
        const uint32_t t = ((v & 0xff00ff) * f >> 8) & 0xff00ff;
        v = ((v >> 8) & 0xff00ff) * f & 0xff00ff00;
        return v | t;
    }
    // src (premultiplied) at alpha a/256, the share of the source a pixel takes.
    static uint32_t AtAlpha(uint32_t src, uint32_t a) { return a >= 256 ? src : Mul(src, a); }
    // s, a source at its share already, over the pixel at d.
    static void Over(uint32_t* d, uint32_t s) {
        const uint32_t inv = 255 - (s >> 24);
        *d = s + Mul(*d, inv + (inv >> 7));
    }
    // src (premultiplied) at alpha a/256 over the pixel; the caller has clipped.
    void Blend(int x, int y, uint32_t src, uint32_t a) const { Over(Address(x, y), AtAlpha(src, a)); }
};

// Whether a pen is one the writer draws: a solid, dashed or dotted line no
// wider than a pixel (drawn at the width's share of its colour, as the
// painting engine draws such hair lines).
bool ThinPen(const QPen& pen, double deviceScale) {
    const Qt::PenStyle style = pen.style();
    if (style != Qt::SolidLine && style != Qt::DashLine && style != Qt::DotLine) return false;
    if (pen.brush().style() != Qt::SolidPattern || pen.isCosmetic()) return false;
    const double width = pen.widthF() * deviceScale;
    return width > 0 && width <= 1.0;
}

// A thin line from a to b (device pixels). The pixels are those of the
// columns (rows for a steep line) whose centres lie from a up to b; a dash
// pattern (4 on, 2 off; a dot pattern 1 on, 2 off) counts those steps from a.
// std::floor of a value well within the range of int, without the library's
// care for the values beyond it.
inline int FloorToInt(double v) {
    const int t = int(v);
    return t - int(double(t) > v);
}

// A thin line's steps along its major axis u, lo to hi, each at the minor
// place v0 + (u + 0.5 - u0) * slope, with its dash pattern and colour.
struct S_LINESTEPS {
    int64_t lo, hi;
    double u0, v0, slope;
    int vMin, vMax;  // the clip along the minor axis
    int on, period, dir, phase;
    uint32_t color, opacity;
};

// A colour at each share a/256 a smoothed step may give it (a = 0 to 256),
// worked out once for the last few colours a thread wrote lines in: a
// picture's thousands of smoothed lines come in a few colours, and each
// step of one takes two shares.
const uint32_t* SharesOf(uint32_t color) {
    struct S_SHARES {
        bool made = false;
        uint32_t color = 0;
        uint32_t at[257];
    };
    thread_local std::array<S_SHARES, 4> kept;
    thread_local size_t oldest = 0;
    for (const S_SHARES& k : kept)
        if (k.made && k.color == color) return k.at;
    S_SHARES& k = kept[oldest];
    oldest = (oldest + 1) % kept.size();
    k.made = true;
    k.color = color;
    for (uint32_t a = 0; a <= 256; ++a) k.at[a] = S_PIXELWRITER::AtAlpha(color, a);
    return k.at;
}

// Writes the steps of a line (kSteep: u runs down the rows; kSmooth: two
// pixels a step share its coverage). A step's place is worked out by the
// same expression whatever the step (its number is exact in a double), and
// its place in the dash pattern is counted on one step at a time, in the
// one loop: a loop for each dash cost several times its few steps. Steps
// that put no pixel into the clip cost nothing more. Most of a line's
// pixels are not in the cache (a steep line's lie a row apart, a flat
// line's reach a new line of the cache every few steps): each is asked for
// when its step is reached and blended some steps later, in the order of
// the steps. Blended at once, a flat line's pixels cost fewer instructions
// but waited for the memory about sixteen times as often (callgrind's cache
// simulation of a 4K picture).
template <bool kSteep, bool kSmooth>
void WriteLineSteps(const S_PIXELWRITER& w, const S_LINESTEPS& l) {
    struct S_PENDING {
        uint32_t* pixel;
        // The source at its share over the pixel and over the one after it;
        // 0 blends to the pixel as it was, and is passed over.
        uint32_t first, second;
    };
    constexpr size_t kAhead = 32;
    S_PENDING pending[kAhead];
    size_t queued = 0;
    // From a smoothed step's first pixel to its second: the next column of a
    // steep line, the next row of a flat one.
    const qsizetype next = kSteep ? 1 : w.bytesPerLine / qsizetype(sizeof(uint32_t));
    // Unsmoothed, every pixel takes the colour at the line's opacity.
    const uint32_t solid = S_PIXELWRITER::AtAlpha(l.color, l.opacity);
    const uint32_t* shares = kSmooth ? SharesOf(l.color) : nullptr;
    auto blend = [next](uint32_t* pixel, uint32_t first, uint32_t second) {
        if (first) S_PIXELWRITER::Over(pixel, first);
        if (second) S_PIXELWRITER::Over(pixel + next, second);
    };
    auto put = [&](uint32_t* pixel, uint32_t first, uint32_t second) {
        __builtin_prefetch(pixel, 1);
        S_PENDING& slot = pending[queued % kAhead];
        if (queued >= kAhead) blend(slot.pixel, slot.first, slot.second);
        slot = S_PENDING{pixel, first, second};
        ++queued;
    };
    auto address = [&w](int row, int64_t step) {
        return kSteep ? w.Address(row, int(step)) : w.Address(int(step), row);
    };
    const bool dashed = l.period > 1;
    int phase = l.phase;
    for (int64_t u = l.lo; u <= l.hi; ++u) {
        if (dashed) {
            const bool on = phase < l.on;
            phase += l.dir;
            if (phase >= l.period)
                phase -= l.period;
            else if (phase < 0)
                phase += l.period;
            if (!on) continue;
        }
        const double v = l.v0 + (double(u) + 0.5 - l.u0) * l.slope;
        if constexpr (!kSmooth) {
            const int r = FloorToInt(v);
            if (r >= l.vMin && r <= l.vMax) put(address(r, u), solid, 0);
        } else {
            const double c = v - 0.5;
            const int r = FloorToInt(c);
            const uint32_t lower = uint32_t((c - double(r)) * 256.0 + 0.5);
            const uint32_t a = ((256 - lower) * l.opacity) >> 8, b = (lower * l.opacity) >> 8;
            if (r >= l.vMin && r <= l.vMax) {
                const bool below = b && r + 1 <= l.vMax;
                if (a || below) put(address(r, u), shares[a], below ? shares[b] : 0);
            } else if (b && r + 1 == l.vMin) {
                put(address(l.vMin, u), shares[b], 0);
            }
        }
    }
    for (size_t k = queued > kAhead ? queued - kAhead : 0; k < queued; ++k) {
        const S_PENDING& p = pending[k % kAhead];
        blend(p.pixel, p.first, p.second);
    }
}

void WriteThinLine(const S_PIXELWRITER& w, QPointF a, QPointF b, const QPen& pen, double deviceScale) {
    if (w.clip.isEmpty()) return;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    if (!(std::abs(dx) > 0) && !(std::abs(dy) > 0)) return;
    const uint32_t color = qPremultiply(pen.color().rgba());
    const uint32_t opacity = uint32_t(std::clamp(int(256 * pen.widthF() * deviceScale), 0, 256));
    const int on = pen.style() == Qt::DashLine ? 4 : pen.style() == Qt::DotLine ? 1 : 1;
    const int period = pen.style() == Qt::DashLine ? 6 : pen.style() == Qt::DotLine ? 3 : 1;
    const bool steep = std::abs(dy) > std::abs(dx);
    // Work along the major axis u, with the minor axis v.
    const double u0 = steep ? a.y() : a.x(), u1 = steep ? b.y() : b.x();
    const double v0 = steep ? a.x() : a.y();
    const double slope = steep ? dx / dy : dy / dx;
    const int dir = u1 > u0 ? 1 : -1;
    // The first and last step: centres in [u0, u1) going up, (u1, u0] going down.
    const int64_t first = dir > 0 ? int64_t(std::ceil(u0 - 0.5)) : int64_t(std::floor(u0 - 0.5));
    const int64_t last = dir > 0 ? int64_t(std::ceil(u1 - 0.5)) - 1 : int64_t(std::floor(u1 - 0.5)) + 1;
    if ((last - first) * dir < 0) return;
    // Steps outside the clip on either axis are skipped without a walk.
    const int uMin = steep ? w.clip.top() : w.clip.left(), uMax = steep ? w.clip.bottom() : w.clip.right();
    const int vMin = steep ? w.clip.left() : w.clip.top(), vMax = steep ? w.clip.right() : w.clip.bottom();
    int64_t lo = std::max<int64_t>(std::min(first, last), uMin);
    int64_t hi = std::min<int64_t>(std::max(first, last), uMax);
    if (slope != 0) {
        // v(u) = v0 + (u + 0.5 - u0) * slope must come within [vMin - 1, vMax + 1].
        const double ua = (vMin - 1 - v0) / slope + u0 - 0.5, ub = (vMax + 2 - v0) / slope + u0 - 0.5;
        lo = std::max<int64_t>(lo, int64_t(std::floor(std::min(ua, ub))) - 1);
        hi = std::min<int64_t>(hi, int64_t(std::ceil(std::max(ua, ub))) + 1);
    } else if (v0 < vMin - 1 || v0 > vMax + 2) {
        return;
    }
    // The step's place in the dash pattern, counted from the line's first step.
    const int phase = period > 1 ? int(((lo - first) * dir) % period) : 0;
    const S_LINESTEPS steps{lo, hi, u0, v0, slope, vMin, vMax, on, period, dir, phase, color, opacity};
    if (steep)
        w.smooth ? WriteLineSteps<true, true>(w, steps) : WriteLineSteps<true, false>(w, steps);
    else
        w.smooth ? WriteLineSteps<false, true>(w, steps) : WriteLineSteps<false, false>(w, steps);
}

// The largest marker (device pixels each way) the writer fills itself.
constexpr double kWrittenMarker = 8.0;

// A filled ellipse in the box r (device pixels): a pixel whose centre lies
// inside it, or smooth: its share of four by four samples inside. The
// column and the row just past the box's far edges hold no sample inside
// and are not looked at; smoothed, a sample's share of the sum each way is
// worked out once per column and once per row.
void WriteMarker(const S_PIXELWRITER& w, const QRectF& r, uint32_t color) {
    const double rx = r.width() / 2, ry = r.height() / 2;
    if (!(rx > 0) || !(ry > 0)) return;
    const double cx = r.x() + rx, cy = r.y() + ry;
    const int x0 = std::max(int(std::floor(r.left())), w.clip.left());
    const int x1 = std::min(int(std::ceil(r.right())) - 1, w.clip.right());
    const int y0 = std::max(int(std::floor(r.top())), w.clip.top());
    const int y1 = std::min(int(std::ceil(r.bottom())) - 1, w.clip.bottom());
    const double ix = 1.0 / (rx * rx), iy = 1.0 / (ry * ry);
    if (!w.smooth) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double ex = x + 0.5 - cx, ey = y + 0.5 - cy;
                if (ex * ex * ix + ey * ey * iy <= 1.0) w.Blend(x, y, color, 256);
            }
        return;
    }
    // Columns a block at a time (a written marker spans a few pixels: one
    // block); each pixel takes its one blend, so the order of blocks is free.
    constexpr int kColumns = 16;
    for (int from = x0; from <= x1; from += kColumns) {
        const int to = std::min(x1, from + kColumns - 1);
        double across[kColumns][4];
        for (int x = from; x <= to; ++x)
            for (int sx = 0; sx < 4; ++sx) {
                const double ex = x + (sx + 0.5) / 4 - cx;
                across[x - from][sx] = ex * ex * ix;
            }
        for (int y = y0; y <= y1; ++y) {
            double down[4];
            for (int sy = 0; sy < 4; ++sy) {
                const double ey = y + (sy + 0.5) / 4 - cy;
                down[sy] = ey * ey * iy;
            }
            for (int x = from; x <= to; ++x) {
                const double* a = across[x - from];
                uint32_t inside = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) inside += a[sx] + down[sy] <= 1.0;
                if (inside) w.Blend(x, y, color, inside * 16);
            }
        }
    }
}

// Each channel of x times a/255, rounded as the painting engine rounds it.
inline uint32_t ByteMul(uint32_t x, uint32_t a) {
    uint64_t t = ((uint64_t(x) | (uint64_t(x) << 24)) & 0x00ff00ff00ff00ffull) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffull) + 0x0080008000800080ull) >> 8;
    t &= 0x00ff00ff00ff00ffull;
    return uint32_t(t) | uint32_t(t >> 24);
}

// The premultiplied colour at its coverage c (1 to 255) over the pixel, in
// the painting engine's own arithmetic for a solid fill.
inline void BlendCoverage(uint32_t* d, uint32_t color, uint32_t c) {
    if (c != 255)
        color = ByteMul(color, c);
    else if (color >> 24 == 255) {
        *d = color;
        return;
    }
    *d = color + ByteMul(*d, ~color >> 24);
}

// a / b rounded down, and the remainder left (0 to b - 1); b > 0.
inline int64_t FloorDivide(int64_t a, int64_t b, int64_t& rest) {
    int64_t q = a / b, r = a % b;
    if (r < 0) {
        --q;
        r += b;
    }
    rest = r;
    return q;
}

// The smoothing rasterizer's measure: a pixel is 256 steps each way, and a
// shape's points lie on every fourth step (1/64 of a pixel).
constexpr int64_t kCellSteps = 256;

// What the smoothing rasterizer gathers in one row of a shape's outline:
// for each pixel, the edges' height in it (cover) and twice the area they
// leave to their left there, both in steps, summed over the edges. Its
// pixels' coverage follows from these alone, whichever order the edges
// came in and whichever rows the rasterizer took at a time.
struct S_ROWCELLS {
    int64_t first = 0;  // the pixel column of index 0
    std::vector<int32_t> area, cover;

    void Add(int64_t column, int64_t twiceArea, int64_t height) {
        area[size_t(column - first)] += int32_t(twiceArea);
        cover[size_t(column - first)] += int32_t(height);
    }

    // An edge's piece within one row, from (x1, y1) to (x2, y2): x in steps
    // across the picture, y in steps down the row (0 to 256). Shared out
    // among the columns it crosses as that rasterizer does: the height at
    // each column edge rounded down to a step, the remainders carried on.
    void Piece(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        if (y1 == y2) return;
        int64_t dx = x2 - x1;
        int64_t ex1 = x1 >> 8;
        const int64_t ex2 = x2 >> 8;
        const int64_t fx1 = x1 - (ex1 << 8), fx2 = x2 - (ex2 << 8);
        if (ex1 == ex2) {
            Add(ex1, (fx1 + fx2) * (y2 - y1), y2 - y1);
            return;
        }
        int64_t p = (kCellSteps - fx1) * (y2 - y1), first = kCellSteps, step = 1;
        if (dx < 0) {
            p = fx1 * (y2 - y1);
            first = 0;
            step = -1;
            dx = -dx;
        }
        int64_t mod = 0;
        int64_t delta = FloorDivide(p, dx, mod);
        Add(ex1, (fx1 + first) * delta, delta);
        ex1 += step;
        y1 += delta;
        if (ex1 != ex2) {
            int64_t rem = 0;
            const int64_t lift = FloorDivide(kCellSteps * (y2 - y1 + delta), dx, rem);
            mod -= dx;
            while (ex1 != ex2) {
                delta = lift;
                mod += rem;
                if (mod >= 0) {
                    mod -= dx;
                    ++delta;
                }
                Add(ex1, kCellSteps * delta, delta);
                y1 += delta;
                ex1 += step;
            }
        }
        Add(ex1, (fx2 + kCellSteps - first) * (y2 - y1), y2 - y1);
    }
};

// An edge of an outline in steps, from (ax, ay) to (bx, by).
struct S_STEPEDGE {
    int64_t ax, ay, bx, by;

    // Its piece within row ey, as the rasterizer walks it from its start:
    // the x where it leaves each row it crosses is its start plus the
    // rounded-down share of its run, which this works out for the row
    // directly. False when it does not reach the row.
    bool InRow(int64_t ey, int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2) const {
        const int64_t ey1 = ay >> 8, ey2 = by >> 8;
        const int64_t fy1 = ay - (ey1 << 8), fy2 = by - (ey2 << 8);
        if (ey1 == ey2) {
            if (ey != ey1) return false;
            x1 = ax, y1 = fy1, x2 = bx, y2 = fy2;
            return true;
        }
        const int64_t dx = bx - ax;
        int64_t dy = by - ay, p = (kCellSteps - fy1) * dx, first = kCellSteps, step = 1;
        if (dy < 0) {
            p = fy1 * dx;
            first = 0;
            step = -1;
            dy = -dy;
        }
        const int64_t k = (ey - ey1) * step, rows = (ey2 - ey1) * step;
        if (k < 0 || k > rows) return false;
        int64_t rest = 0;
        auto leaving = [&](int64_t j) { return ax + FloorDivide(p + j * kCellSteps * dx, dy, rest); };
        x1 = k == 0 ? ax : leaving(k - 1);
        y1 = k == 0 ? fy1 : kCellSteps - first;
        x2 = k == rows ? bx : leaving(k);
        y2 = k == rows ? fy2 : first;
        return true;
    }
};

// A point in device pixels as the painting engine hands it to its
// rasterizer: rounded to 1/64 of a pixel, then in steps.
inline int64_t ToSteps(double v) { return int64_t(v >= 0.0 ? int(v * 64 + 0.5) : int(v * 64 - 0.5)) * 4; }

// A closed outline of device points (at most eight) filled at each pixel's
// coverage as the painting engine's smoothing rasterizer gives it (a
// winding fill: nonzero counts as inside), each row of the clip once. The
// engine walks every row of a long shape again for each few dozen rows it
// fills.
void WriteCoveredOutline(const S_PIXELWRITER& w, const QPointF* points, int n, uint32_t color) {
    S_STEPEDGE edges[8];
    int64_t top = std::numeric_limits<int64_t>::max(), bottom = std::numeric_limits<int64_t>::min();
    for (int i = 0; i < n; ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % n];
        edges[i] = S_STEPEDGE{ToSteps(a.x()), ToSteps(a.y()), ToSteps(b.x()), ToSteps(b.y())};
        top = std::min(top, edges[i].ay);
        bottom = std::max(bottom, edges[i].ay);
    }
    const int64_t firstRow = std::max<int64_t>(top >> 8, w.clip.top());
    const int64_t lastRow = std::min<int64_t>(bottom >> 8, w.clip.bottom());
    thread_local S_ROWCELLS cells;
    for (int64_t ey = firstRow; ey <= lastRow; ++ey) {
        struct S_IN {
            int64_t x1, y1, x2, y2;
        } pieces[8];
        int count = 0;
        int64_t left = std::numeric_limits<int64_t>::max(), right = std::numeric_limits<int64_t>::min();
        for (int i = 0; i < n; ++i) {
            S_IN& in = pieces[count];
            if (!edges[i].InRow(ey, in.x1, in.y1, in.x2, in.y2) || in.y1 == in.y2) continue;
            left = std::min({left, in.x1, in.x2});
            right = std::max({right, in.x1, in.x2});
            ++count;
        }
        if (!count) continue;
        cells.first = left >> 8;
        const size_t width = size_t((right >> 8) - cells.first + 1);
        cells.area.assign(width, 0);
        cells.cover.assign(width, 0);
        for (int k = 0; k < count; ++k) cells.Piece(pieces[k].x1, pieces[k].y1, pieces[k].x2, pieces[k].y2);
        // Coverage: the height of the edges at and left of the pixel, less
        // their area to its left, in 1/256ths of a pixel rounded towards
        // minus infinity, taken as a size, and full at most 255.
        uint32_t* row = w.Address(0, int(ey));
        const int64_t from = std::max<int64_t>(cells.first, w.clip.left()) - cells.first;
        int64_t run = 0;
        for (size_t i = 0; i < size_t(std::max<int64_t>(from, 0)) && i < width; ++i) run += cells.cover[i];
        const int64_t to = std::min<int64_t>(cells.first + int64_t(width) - 1, w.clip.right()) - cells.first;
        for (int64_t i = std::max<int64_t>(from, 0); i <= to; ++i) {
            run += cells.cover[size_t(i)];
            int64_t c = (run * 2 * kCellSteps - cells.area[size_t(i)]) >> 9;
            if (c < 0) c = -c;
            if (c > 255) c = 255;
            if (c) BlendCoverage(row + cells.first + i, color, uint32_t(c));
        }
    }
}

// A straight line from a to b (map units) of a wide solid pen with flat
// caps, smoothed: the outline the painter strokes it with (its two sides
// offset by half the width along the normal of each direction, worked out
// as the painter's stroker does), mapped by the tile and filled by
// coverage, pixel for pixel what the painter draws. False leaves it to the
// painter: a pen of another kind or no wider than a pixel (a hair line
// there), or points so far out that the engine would cut the outline first.
bool WriteSmoothWideSegment(const S_PIXELWRITER& w, QPointF a, QPointF b, const QTransform& tile,
                            QTransform::TransformationType type, const QPen& pen) {
    if (!w.smooth || type > QTransform::TxScale || std::abs(tile.m11()) != std::abs(tile.m22()) ||
        pen.style() != Qt::SolidLine || pen.capStyle() != Qt::FlatCap || pen.isCosmetic() ||
        pen.brush().style() != Qt::SolidPattern || !(pen.widthF() * std::abs(tile.m11()) > 1.001))
        return false;
    if (a == b) return true;  // the stroker leaves out a line of no length
    const double offset = pen.widthF() / 2;
    QPointF outline[4];
    auto side = [offset](QPointF from, QPointF to, QPointF& start, QPointF& end) {
        QLineF line(from, to);
        QLineF normal = line.normalVector();
        normal.setLength(offset);
        line.translate(normal.dx(), normal.dy());
        start = line.p1();
        end = line.p2();
    };
    side(a, b, outline[0], outline[1]);
    side(b, a, outline[2], outline[3]);
    constexpr double kLimit = 16384;
    for (QPointF& p : outline) {
        p = TilePoint(tile, type, p);
        if (!(std::abs(p.x()) < kLimit) || !(std::abs(p.y()) < kLimit)) return false;
    }
    WriteCoveredOutline(w, outline, 4, pen.color().rgba64().premultiplied().toArgb32());
    return true;
}

// Draws the record through the writer when it is one of its kinds; false
// leaves it to the painter.
// ends: a line's two ends in the tile, found already.
bool WriteObject(const S_PIXELWRITER& w, const S_MAPOBJECT& o, const QTransform& tile,
                 QTransform::TransformationType type, const S_MAPPAINTTOOLS& t, const QPointF* ends) {
    if (!w.bits || type > QTransform::TxScale) return false;
    switch (o.kind) {
        case MAPOBJ_GROUP:
        case MAPOBJ_UNIDENTIFIED_GROUP:
        case MAPOBJ_INCOMING_GROUP: {
            if (!MarkerShown(o, t.settings)) return true;
            const QRectF box = TileBox(tile, type, o.shapeRect);
            if (box.width() > kWrittenMarker || box.height() > kWrittenMarker) return false;
            WriteMarker(w, box, qPremultiply(QRgb(uint32_t(o.color))));
            return true;
        }
        case MAPOBJ_LINE: {
            const QPen* pen = LinePen(o, t);
            if (!pen) return true;
            const double scale = std::abs(tile.m11());
            if (std::abs(tile.m22()) != scale || !ThinPen(*pen, scale)) return false;
            const QRectF& r = o.shapeRect;
            if (ends)
                WriteThinLine(w, ends[0], ends[1], *pen, scale);
            else
                WriteThinLine(w, tile.map(r.topLeft()), tile.map(r.topLeft() + QPointF(r.width(), r.height())), *pen,
                              scale);
            return true;
        }
        case MAPOBJ_LINK_LINE:
            // A straight link; one of more points keeps its joins with the painter.
            if (o.points.size() != 2) return false;
            return WriteSmoothWideSegment(w, o.points[0], o.points[1], tile, type,
                                          o.selected ? t.hyperchannelSelected : t.hyperchannel);
        default:
            return false;
    }
}

// Records drawn only as wide solid outlines and fills - links and areas,
// often reaching across the whole picture. The painting engine rasterizes
// such a shape over the whole of its device before the clip drops what lies
// outside the band, and a long one costs it far more than its own pixels:
// a band paints them through a painter over its own rows. Thin and dashed
// lines stay with the painter over the whole picture, whose dashes and
// line steps follow from where a line enters the device.
bool DrawnOverBandRows(const S_MAPOBJECT& o) { return o.kind == MAPOBJ_LINK_LINE || o.kind == MAPOBJ_AREA; }

// A picture's pixels, shared by the threads that paint its bands.
struct S_PIXELS {
    uchar* bits;
    int width, height;
    qsizetype bytesPerLine;
    QImage::Format format;
};

// Painters over a band's rows for the records DrawnOverBandRows names, each
// over a slice of them, made when a record first reaches the slice. The
// engine's smoothing rasterizer walks all the rows of such a shape again for
// each few dozen of its device's rows it fills, so that a long link costs it
// about the square of its height: over slices of a few dozen rows, a shape
// is walked about once for each slice it reaches. Every slice paints
// exactly the pixels a painter over the whole picture gives its rows.
// Unsmoothed shapes are walked once whatever their height: one slice then.
class CRowPainters {
public:
    CRowPainters(const S_PIXELS& image, int top, int bottom, const QRectF& clip, const S_MAPPAINTSETTINGS& s)
        : m_image(image),
          m_top(top),
          m_bottom(bottom),
          m_clip(clip),
          m_settings(s),
          m_sliceRows(s.Smooth() ? kSmoothSliceRows : std::max(1, bottom - top)),
          m_slices(size_t((bottom - top + m_sliceRows - 1) / m_sliceRows)) {}

    // The record in the tile (type: its type), through every slice the rows
    // of its box reach, margin rows to spare.
    void Paint(const S_MAPOBJECT& o, const QTransform& tile, QTransform::TransformationType type, double margin,
               const S_MAPPAINTTOOLS& t);

private:
    static constexpr int kSmoothSliceRows = 32;
    struct S_SLICE {
        QImage rows;  // before the painter, which ends first
        std::unique_ptr<QPainter> painter;
    };
    QPainter& Slice(size_t k);

    const S_PIXELS& m_image;
    int m_top, m_bottom;
    QRectF m_clip;
    const S_MAPPAINTSETTINGS& m_settings;
    int m_sliceRows;
    std::vector<S_SLICE> m_slices;
};

QPainter& CRowPainters::Slice(size_t k) {
    S_SLICE& slice = m_slices[k];
    if (slice.painter) return *slice.painter;
    const int from = m_top + int(k) * m_sliceRows, to = std::min(m_bottom, from + m_sliceRows);
    slice.rows = QImage(m_image.bits + qsizetype(from) * m_image.bytesPerLine, m_image.width, to - from,
                        m_image.bytesPerLine, m_image.format);
    slice.painter = std::make_unique<QPainter>(&slice.rows);
    QPainter& p = *slice.painter;
    p.setRenderHint(QPainter::Antialiasing, m_settings.Smooth());
    p.setRenderHint(QPainter::TextAntialiasing, m_settings.SmoothText());
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_settings.Smooth());
    p.setClipRect(m_clip.translated(0, -from));
    p.setClipRect(QRect(0, 0, m_image.width, to - from), Qt::IntersectClip);
    return p;
}

void CRowPainters::Paint(const S_MAPOBJECT& o, const QTransform& tile, QTransform::TransformationType type,
                         double margin, const S_MAPPAINTTOOLS& t) {
    const QRectF box = TileBox(tile, type, o.bounds);
    const double from = std::max(box.top() - margin, double(m_top));
    const double to = std::min(box.bottom() + margin, double(m_bottom - 1));
    if (!(from <= to)) return;
    const size_t first = size_t(int(from) - m_top) / size_t(m_sliceRows);
    const size_t last = std::min(m_slices.size() - 1, size_t(int(to) - m_top) / size_t(m_sliceRows));
    for (size_t k = first; k <= last; ++k) {
        QPainter& p = Slice(k);
        p.setWorldTransform(tile * QTransform::fromTranslate(0, -(m_top + int(k) * m_sliceRows)));
        PaintMapObject(p, o, t);
    }
}

// PaintObjectInTiles, drawing only where the tile's box also comes within the
// rows [cullTop, cullBottom] (the band a thread paints, with a margin): the
// other tiles put no pixel into that band.
void PaintInTiles(QPainter& p, const S_MAPOBJECT& o, const S_TILES& tiles, const QRectF& clip, double cullTop,
                  double cullBottom, const S_MAPPAINTTOOLS& t, const S_PIXELWRITER& writer,
                  CRowPainters* bandRows = nullptr, double bandMargin = 0) {
    if (!(o.bounds.width() > kEpsilon) || !(o.bounds.height() > kEpsilon)) return;
    if (tiles.scaled) {
        // Most records lie in other bands in every tile: a look at the rows
        // (a pixel to spare for rounding) passes them over at once.
        double top = tiles.tiles[0].m22() * o.bounds.y(), height = tiles.tiles[0].m22() * o.bounds.height();
        if (height < 0) {
            height = -height;
            top -= height;
        }
        bool near = false;
        for (const double dy : tiles.rowOffsets)
            near = near || (top + dy + height >= cullTop - 1 && top + dy <= cullBottom + 1);
        if (!near) return;
    }
    // In a grid of tiles a tile's box lies across as its column's and down as
    // its row's: three looks each way tell which of the nine tiles the record
    // meets the clip (and the band) in.
    unsigned columns = 0b111, rows = 0b111;
    if (tiles.grid) {
        columns = rows = 0;
        // The tiles scale alike: the record's box in them is its scaled box
        // plus each tile's offset, by TileBox's expressions, the scaling
        // worked out once.
        const double m11 = tiles.tiles[0].m11(), m22 = tiles.tiles[0].m22();
        const double x = m11 * o.bounds.x(), width = m11 * o.bounds.width();
        const double y = m22 * o.bounds.y(), height = m22 * o.bounds.height();
        for (unsigned k = 0; k < 3; ++k) {
            double left = x + tiles.tiles[3 * k].dx(), across = width;
            if (across < 0) {
                across = -across;
                left -= across;
            }
            if (SpansMeet(left, across, clip.x(), clip.width())) columns |= 1u << k;
            double top = y + tiles.tiles[k].dy(), down = height;
            if (down < 0) {
                down = -down;
                top -= down;
            }
            if (!(top + down < cullTop || top > cullBottom) && SpansMeet(top, down, clip.y(), clip.height()))
                rows |= 1u << k;
        }
        if (!columns || !rows) return;
    }
    const bool line = o.kind == MAPOBJ_LINE || o.kind == MAPOBJ_TRACK;
    for (size_t i = 0; i < tiles.tiles.size(); ++i) {
        if (!(columns >> (i / 3) & 1u) || !(rows >> (i % 3) & 1u)) continue;
        const QTransform& tile = tiles.tiles[i];
        if (!tiles.grid) {
            const QRectF box = TileBox(tile, tiles.types[i], o.bounds);
            if (box.bottom() < cullTop || box.top() > cullBottom) continue;
            if (!ShareArea(box, clip)) continue;
        }
        QPointF ends[2];
        if (line) {
            const QRectF& r = o.shapeRect;
            ends[0] = TilePoint(tile, tiles.types[i], r.topLeft());
            ends[1] = TilePoint(tile, tiles.types[i], r.topLeft() + QPointF(r.width(), r.height()));
            if (!clip.contains(ends[0]) && !RectEdgesCrossSegment(ends[0], ends[1], clip)) continue;
        }
        if (WriteObject(writer, o, tile, tiles.types[i], t, line ? ends : nullptr)) continue;
        if (bandRows && DrawnOverBandRows(o)) {
            bandRows->Paint(o, tile, tiles.types[i], bandMargin, t);
            continue;
        }
        p.setWorldTransform(tile);
        PaintMapObject(p, o, t);
    }
}

// Pixels an object may put outside its bounds: pen widths, arrow heads and
// the overhang of a label's glyphs past its measured box (in map units, so
// it grows with the zoom).
double BandMargin(float scale) { return 16.0 + 8.0 * double(scale); }

// The rows [top, bottom) of the picture: the background, then everything
// else clipped to those rows. Each band has its own painter and tools, so
// bands paint at once in threads of their own; a pixel of the band gets
// exactly what a paint of the whole picture gives it.

// The rows the bands of a picture split at, from 0 to its height. Records
// are drawn over the map square alone, and the picture's other rows only
// take the background: the square's rows are shared out evenly, among twice
// as many bands as threads so that a thread done early takes another (where
// records lie thicker, a band costs more), the first and the last band
// taking the rows above and below it as well. No more: a band draws again
// the labels and planets that reach into it from beside its rows, and
// eight bands for two threads drew a tenth more than two. At most eight
// bands (BandMasks' bits), none of fewer than a few dozen of the square's rows.
std::vector<int> BandEdges(const S_PIXELS& image, const CMapViewport& view, int threads) {
    const int height = image.height;
    if (threads <= 1) return {0, height};
    int mapTop = 0, mapBottom = height;
    if (view.MapSize() > 0) {
        MapTileTransforms transforms;
        QTransform main;
        view.TileTransforms(transforms, main, 1.0f, QPointF(image.width / 2, image.height / 2));
        const QRectF square = main.mapRect(QRectF(0, 0, view.MapSize(), view.MapSize()));
        mapTop = std::clamp(int(std::floor(square.top())), 0, height);
        mapBottom = std::clamp(int(std::ceil(square.bottom())), mapTop, height);
    }
    constexpr int kMinRows = 64;
    const int bands = std::max(1, std::min(std::min(2 * threads, 8), (mapBottom - mapTop) / kMinRows));
    std::vector<int> edges{0};
    for (int k = 1; k < bands; ++k) edges.push_back(mapTop + int(int64_t(mapBottom - mapTop) * k / bands));
    edges.push_back(height);
    return edges;
}

// Which bands each record may put pixels into, one bit a band (edges: the
// bands' rows), found in one pass over the records' bounds: a band then
// looks at its own records only, not at every record of the picture. The
// test is PaintInTiles' own look at the rows, made for every band at once;
// empty when every record must be looked at.
std::vector<uint8_t> BandMasks(const S_PIXELS& image, const std::vector<int>& edges, const CMapViewport& view,
                               const std::vector<S_MAPOBJECT>& records) {
    std::vector<uint8_t> masks;
    const size_t bands = edges.size() - 1;
    if (bands < 2 || bands > 8 || !(view.MapSize() > 0)) return masks;
    MapTileTransforms transforms;
    QTransform main;
    view.TileTransforms(transforms, main, 1.0f, QPointF(image.width / 2, image.height / 2));
    const S_TILES tiles(transforms);
    if (!tiles.scaled) return masks;
    const double margin = BandMargin(view.Snapshot().scale);
    std::array<double, 8> cullTop{}, cullBottom{};
    for (size_t b = 0; b < bands; ++b) {
        cullTop[b] = edges[b] - margin;
        cullBottom[b] = edges[b + 1] + margin;
    }
    const double m22 = tiles.tiles[0].m22();
    masks.resize(records.size());
    // One line of each record is read, far apart: the ones a few on are
    // fetched meanwhile, and the records are shared out among threads.
    ForEachBlock(records.size(), 4096, MapHelperThreads(), [&](size_t begin, size_t end) {
        constexpr size_t kAhead = 16;
        for (size_t i = begin; i < end; ++i) {
            if (i + kAhead < end) __builtin_prefetch(&records[i + kAhead].bounds);
            const QRectF& bounds = records[i].bounds;
            if (!(bounds.width() > kEpsilon) || !(bounds.height() > kEpsilon)) continue;
            double top = m22 * bounds.y(), height = m22 * bounds.height();
            if (height < 0) {
                height = -height;
                top -= height;
            }
            uint8_t mask = 0;
            for (size_t b = 0; b < bands; ++b) {
                bool near = false;
                for (const double dy : tiles.rowOffsets)
                    near = near || (top + dy + height >= cullTop[b] - 1 && top + dy <= cullBottom[b] + 1);
                if (near) mask |= uint8_t(1u << b);
            }
            masks[i] = mask;
        }
    });
    return masks;
}

// The pixel a fill of an image of that format with the colour writes.
uint32_t FillPixel(const QColor& color, QImage::Format format) {
    QImage one(1, 1, format);
    one.fill(color);
    return *reinterpret_cast<const uint32_t*>(one.constScanLine(0));
}

// n pixels from at set to pixel, written past the caches (no line is read
// for ownership, none is kept): for the picture's pixels that take the
// background alone, which nothing draws over, and which would otherwise
// push the pixels the records are drawn into out of the caches.
void StreamFill(uint32_t* at, size_t n, uint32_t pixel) {
#if defined(__SSE2__)
    while (n && (reinterpret_cast<uintptr_t>(at) & 15)) {
        *at++ = pixel;
        --n;
    }
    const __m128i four = _mm_set1_epi32(int(pixel));
    for (; n >= 4; n -= 4, at += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(at), four);
#endif
    std::fill_n(at, n, pixel);
}

// The rows [top, bottom) of a 32-bit picture set to the background pixel:
// the columns [left, right) of the rows [drawnTop, drawnBottom), where the
// records are drawn next, through the caches, the rest past them.
void FillBandRows(const S_PIXELS& image, int top, int bottom, int drawnTop, int drawnBottom, int left, int right,
                  uint32_t pixel) {
    left = std::clamp(left, 0, image.width);
    right = std::clamp(right, left, image.width);
    for (int y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.bits + qsizetype(y) * image.bytesPerLine);
        if (y < drawnTop || y >= drawnBottom || left == right) {
            StreamFill(row, size_t(image.width), pixel);
            continue;
        }
        StreamFill(row, size_t(left), pixel);
        std::fill_n(row + left, right - left, pixel);
        StreamFill(row + right, size_t(image.width - right), pixel);
    }
#if defined(__SSE2__)
    // Streamed stores are ordered with the later ones (the painters', the
    // other threads' once they are told the band is done) by a fence.
    _mm_sfence();
#endif
}

// masks: BandMasks' bits, bit the band's own (no masks: every record).
void PaintBand(const S_PIXELS& image, int top, int bottom, const CMapViewport& view, const S_MAPPAINTSETTINGS& s,
               const std::vector<S_MAPOBJECT>& records, const std::vector<uint8_t>& masks, uint8_t bit,
               const std::atomic<bool>* abandon) {
    // Looked at every few hundred records: a band stops soon once abandoned.
    auto abandoned = [abandon](size_t i) {
        return abandon && (i & 255) == 0 && abandon->load(std::memory_order_relaxed);
    };
    const float size = view.MapSize();
    const S_MAPPAINTTOOLS tools(s, view.Snapshot().scale, size);
    MapTileTransforms transforms;
    QTransform main;
    const QPointF centre(image.width / 2, image.height / 2);
    if (size > 0) view.TileTransforms(transforms, main, 1.0f, centre);
    const QRectF clip =
        size > 0 ? QRectF(0, 0, image.width, image.height).intersected(main.mapRect(QRectF(0, 0, size, size)))
                 : QRectF();
    if (image.format == QImage::Format_ARGB32_Premultiplied || image.format == QImage::Format_RGB32 ||
        image.format == QImage::Format_ARGB32) {
        // The records draw inside the clip alone (a pixel to spare each way for rounding).
        const QRect drawn = clip.isEmpty() ? QRect() : clip.toAlignedRect().adjusted(-1, -1, 1, 1);
        FillBandRows(image, top, bottom, drawn.top(), drawn.bottom() + 1, drawn.left(), drawn.right() + 1,
                     FillPixel(tools.background, image.format));
    } else {
        QImage rows(image.bits + qsizetype(top) * image.bytesPerLine, image.width, bottom - top, image.bytesPerLine,
                    image.format);
        rows.fill(tools.background);
    }
    if (!(size > 0)) return;
    const S_TILES tiles(transforms);
    if (clip.isEmpty() || clip.bottom() < top || clip.top() > bottom) return;
    const double margin = BandMargin(view.Snapshot().scale);
    const double cullTop = top - margin, cullBottom = bottom + margin;
    // A painter over the whole picture, kept to the band by a second clip.
    QImage whole(image.bits, image.width, image.height, image.bytesPerLine, image.format);
    QPainter p(&whole);
    p.setRenderHint(QPainter::Antialiasing, s.Smooth());
    p.setRenderHint(QPainter::TextAntialiasing, s.SmoothText());
    p.setRenderHint(QPainter::SmoothPixmapTransform, s.Smooth());
    p.setClipRect(clip);
    p.setClipRect(QRect(0, top, image.width, bottom - top), Qt::IntersectClip);
    auto inBand = [&](const QRectF& box) { return !(box.bottom() < cullTop || box.top() > cullBottom); };
    // The document's background picture, stretched over the map square in every tile that meets the clip.
    if (!s.background.isNull()) {
        for (const QTransform& tile : tiles.tiles) {
            const QRectF square = tile.mapRect(QRectF(0, 0, size, size));
            if (!square.intersects(clip) || !inBand(square)) continue;
            QTransform t =
                QTransform(s.backgroundScaleX, 0, 0, s.backgroundScaleY, s.backgroundOffsetX, s.backgroundOffsetY) *
                tile;
            p.setWorldTransform(t);
            p.drawImage(QRectF(0, 0, size, size), s.background);
        }
    }
    // The grid: ten by ten cells, labelled A9 at the top left to J0 at the bottom right.
    if (s.Bit(0, 0x40)) {
        const double cell = size / 10.0;
        for (const QTransform& tile : tiles.tiles) {
            for (int col = 0; col < 10; ++col)
                for (int row = 0; row < 10; ++row) {
                    const QRectF box(col * cell, row * cell, cell, cell);
                    const QRectF mapped = tile.mapRect(box);
                    if (!mapped.intersects(clip) || !inBand(mapped)) continue;
                    p.setWorldTransform(tile);
                    p.setPen(tools.gridPen);
                    p.drawLine(box.topLeft(), box.bottomLeft());
                    p.drawLine(box.topLeft(), box.topRight());
                    DrawCentredText(p, tools.gridFont, tools.grid, box, GridCellLabel(col, row));
                }
        }
    }
    // The painters over the band's rows alone (see DrawnOverBandRows),
    // drawing into the same pixels in turn with the first.
    CRowPainters band(image, top, bottom, clip, s);
    const S_PIXELWRITER writer = S_PIXELWRITER::Of(p, s.Smooth());
    if (masks.size() != records.size()) {
        for (size_t i = 0; i < records.size() && !abandoned(i); ++i)
            PaintInTiles(p, records[i], tiles, clip, cullTop, cullBottom, tools, writer, &band, margin);
        return;
    }
    // A record is read at its kind, its shape and its bounds, lines far apart
    // in a large record, and most are not in the cache: those of the band's
    // record a few on are fetched while this one is painted.
    constexpr size_t kAhead = 4;
    size_t ahead = 0;
    auto fetchNext = [&] {
        while (ahead < records.size() && !(masks[ahead] & bit)) ++ahead;
        if (ahead == records.size()) return;
        const S_MAPOBJECT& r = records[ahead++];
        __builtin_prefetch(&r.kind);
        __builtin_prefetch(&r.shapeRect + 1);
        __builtin_prefetch(&r.color);
        __builtin_prefetch(&r.bounds + 1);
    };
    for (size_t k = 0; k < kAhead; ++k) fetchNext();
    for (size_t i = 0; i < records.size() && !abandoned(i); ++i)
        if (masks[i] & bit) {
            fetchNext();
            PaintInTiles(p, records[i], tiles, clip, cullTop, cullBottom, tools, writer, &band, margin);
        }
}

}  // namespace

void PaintObjectInTiles(QPainter& p, const S_MAPOBJECT& o, const MapTileTransforms& tiles, const QRectF& clip,
                        const S_MAPPAINTTOOLS& t) {
    const double inf = std::numeric_limits<double>::infinity();
    PaintInTiles(p, o, S_TILES(tiles), clip, -inf, inf, t,
                 S_PIXELWRITER::Of(p, p.testRenderHint(QPainter::Antialiasing)));
}

QImage NewMapPicture(const QSize& size) {
    if (size.width() <= 0 || size.height() <= 0 || size.width() > (1 << 15) || size.height() > (1 << 15)) return {};
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    auto buffer = std::make_unique<Memory::CLargeBuffer>();
    try {
        buffer->Reserve(size_t(bytesPerLine) * size_t(size.height()));
    } catch (const std::bad_alloc&) {
        return {};
    }
    auto* pixels = static_cast<uchar*>(buffer->Data());
    // The picture owns the buffer: the last copy of the image frees it, on whatever thread that is.
    QImage image(
        pixels, size.width(), size.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied,
        [](void* held) { delete static_cast<Memory::CLargeBuffer*>(held); }, buffer.get());
    if (image.isNull()) return {};
    buffer.release();
    return image;
}

void RenderMapPicture(QImage& image, const CMapViewport& view, const S_MAPPAINTSETTINGS& s,
                      const std::vector<S_MAPOBJECT>& records, const std::atomic<bool>* abandon) {
    const S_PIXELS pixels{image.bits(), image.width(), image.height(), image.bytesPerLine(), image.format()};
    if (!pixels.bits) return;
    // The painting engine hands the spans of every large fill to the global
    // thread pool and waits for them, unless it runs in that pool already:
    // tens of thousands of such hand-overs cost more than the fills, and on a
    // busy machine each wait may last a time slice. So the picture is painted
    // in the pool, in bands painted at once. A caller below normal priority
    // (the window's picture worker) has its bands painted in the pool of
    // threads as low as it: painted at normal priority, they would take the
    // processors from the window's thread, which waits behind its own picture.
    QThreadPool* pool = &MapPoolForCaller();
    const int threads = std::max(1, std::min(pool->maxThreadCount(), 8));
    const std::vector<int> edges = BandEdges(pixels, view, threads);
    const int bands = int(edges.size()) - 1;
    const std::vector<uint8_t> masks = BandMasks(pixels, edges, view, records);
    auto paint = [&](int b) {
        PaintBand(pixels, edges[size_t(b)], edges[size_t(b) + 1], view, s, records, masks, uint8_t(1u << b), abandon);
    };
    if (InMapPool()) {
        // Already in the pool: waiting there for other tasks could starve it.
        for (int b = 0; b < bands; ++b) paint(b);
        return;
    }
    // The pool's threads take the bands in the order they are handed over,
    // each the next one as it finishes the last: the bands with the most
    // records go first, and the ones left over even out the threads' shares.
    std::array<size_t, 8> shown{};
    for (const uint8_t mask : masks)
        for (int b = 0; b < bands; ++b) shown[size_t(b)] += mask >> b & 1u;
    std::vector<int> order;
    for (int b = 0; b < bands; ++b) order.push_back(b);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return shown[size_t(a)] > shown[size_t(b)]; });
    // Each band's task owns the semaphore with the caller: a task may still be
    // inside release() (which, after adding to the count the caller takes, still
    // writes the semaphore's waiter bits) when the caller has taken its count and returned.
    const auto done = std::make_shared<QSemaphore>();
    for (const int b : order)
        StartMapTask(*pool, [&paint, done, b] {
            try {
                paint(b);
            } catch (...) {
                // A band that cannot be painted (out of memory) keeps its background.
            }
            done->release();
        });
    done->acquire(bands);
}

void PaintMapOverlays(QPainter& p, const CMapViewport& view, const S_MAPPAINTSETTINGS& s, const S_MAPOVERLAY& ov) {
    const float size = view.MapSize();
    const float scale = view.Snapshot().scale;
    const S_MAPPAINTTOOLS tools(s, scale, size);
    MapTileTransforms tiles;
    QTransform main;
    view.TileTransforms(tiles, main);
    p.save();
    if (size > 0) {
        p.setClipRect(main.mapRect(QRectF(0, 0, size, size)));
        // The tracked object's track.
        if ((ov.mode == 5 || ov.mode == 6) && ov.trackLines) {
            for (const QTransform& tile : tiles) {
                p.setWorldTransform(tile);
                for (const S_MAPOBJECT& line : *ov.trackLines) {
                    if (line.kind != MAPOBJ_LINE && line.kind != MAPOBJ_TRACK) break;
                    const QRectF& r = line.shapeRect;
                    const QPointF a = r.topLeft(), b = a + QPointF(r.width(), r.height());
                    p.setPen(ov.trackStyle == 3 ? tools.incomingCourse : tools.track);
                    p.drawLine(a, b);
                    if (ov.trackStyle == 3) continue;
                    float v[2];
                    std::memcpy(v, line.Extra().trackExtra, sizeof v);
                    for (int i = 0; i < 2; ++i) {
                        const QPointF at = i == 0 ? a : b;
                        const QString text = QString::asprintf("%.02f", double(v[i]));
                        const QFontMetricsF m(tools.labelFont);
                        const QSizeF sz = m.size(0, text) / kMapTextScale;
                        const QRectF box(at.x() - sz.width() / 2, at.y() - 1 - sz.height(), sz.width(), sz.height());
                        p.setPen(Qt::NoPen);
                        p.setBrush(tools.shot);
                        p.drawRect(box);
                        DrawText(p, tools, tools.background, box.topLeft(), text);
                    }
                }
            }
        }
        // Grid circles around the last selected object.
        if (ov.selectionPointValid && ov.circleRadius > 0 && ov.circlesOn) {
            p.setBrush(Qt::NoBrush);
            for (const QTransform& tile : tiles) {
                p.setWorldTransform(tile);
                p.setPen(tools.gridPen);
                for (int k = 1; k <= s.radiusNum && k * ov.circleRadius < size; ++k) {
                    const double r = k * ov.circleRadius;
                    p.drawEllipse(ov.selectionPoint, r, r);
                }
            }
        }
        // The border.
        p.setWorldTransform(main);
        p.setBrush(Qt::NoBrush);
        QPen border = tools.borderPen;
        border.setWidthF(1.0 / scale);
        p.setPen(border);
        const double inset = 0.5 / scale;
        p.drawRect(QRectF(0, 0, size, size).adjusted(inset, inset, -inset, -inset));
    }
    p.restore();
    p.save();
    p.setWorldTransform(QTransform());
    const QPen frame(QColor::fromRgba(0x80FFFFFF), 1);
    switch (ov.mode) {
        case 3:
        case 9:
            p.setPen(frame);
            p.setBrush(Qt::NoBrush);
            p.drawRect(ov.band);
            break;
        case 4:
            p.setPen(frame);
            p.setBrush(QColor::fromRgba(0x20FFFFFF));
            p.drawEllipse(ov.band);
            break;
        case 5:
        case 6:
        case 7:
        case 8:
            p.setPen(frame);
            p.drawLine(ov.band.topLeft(), ov.band.topLeft() + QPointF(ov.band.width(), ov.band.height()));
            break;
        case 12:
        case 13:
            if (ov.subMode == 3) {
                const QPointF target = QPointF(view.MapToScreen(ov.pickTarget));
                std::vector<QPointF> seen;
                for (const S_MAPOVERLAY::S_PICKED& planet : ov.picked) {
                    if (std::find(seen.begin(), seen.end(), planet.position) != seen.end()) continue;
                    seen.push_back(planet.position);
                    const QPointF from = QPointF(view.MapToScreen(planet.position));
                    p.setPen(frame);
                    p.drawLine(from, target);
                    QPointF last = from;
                    const QLineF line(from, target);
                    const double step = double(planet.travel) * scale;
                    if (std::round(double(planet.travel) * 100.0) > 0 && line.length() > 0) {
                        p.setBrush(Qt::NoBrush);
                        for (int k = 1; k <= 99 && k * step <= line.length(); ++k) {
                            last = line.pointAt(k * step / line.length());
                            p.drawEllipse(last, planet.circleRadius, planet.circleRadius);
                        }
                    }
                    p.setPen(Qt::NoPen);
                    p.setBrush(QColor::fromRgba(0x20FFFFFF));
                    p.drawEllipse(last, ov.largestEmpty * scale, ov.largestEmpty * scale);
                    p.drawEllipse(last, ov.smallestLoaded * scale, ov.smallestLoaded * scale);
                }
            } else {
                ArrowLine(p, ov.band.topLeft(), ov.band.topLeft() + QPointF(ov.band.width(), ov.band.height()),
                          ov.subMode == 4 ? QPen(QColor::fromRgba(0x80FFFFFF), scale) : frame);
            }
            break;
        default:
            break;
    }
    p.restore();
}
