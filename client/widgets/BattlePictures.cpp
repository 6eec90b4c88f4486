/*
 * Turns a ship design and its groups into rectangles, paints them and places them on the scene. A
 * ShipPicture first gets its groups and counts, then MeasurePicture derives the rectangles, and
 * the drawing and arranging functions read those without recomputing them, so a change of design,
 * groups or counts calls for a new measurement. Measured pictures are centred on the origin with
 * the guns to the right, which lets a caller place, scale and turn one with a single transform.
 */
#include "client/widgets/BattlePictures.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <map>

#include "client/foundation/FontsAndColors.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/turndata/ShipFigures.h"
#include "client/widgets/WindowHelpers.h"

// One gun costs the full weapons value and each further gun half of it: drive 10, weapons 4, guns
// 3, shields 5 and cargo 1 give 10 + 8 + 5 + 1 = 24.
float ShipPicture::Mass() const {
    return design.drive + design.weapons * float(design.guns + 1) * 0.5f + design.shields + design.cargo;
}

float ShipPicture::FullMass(const S_PICTUREGROUP& g) const {
    return Mass() + (g.tech[3] > 0 ? g.load / g.tech[3] : 0.0f);
}

// The cube root is 1 at a full mass of 30 and 0.5 at 240, so a heavier ship gets less from the
// same shields. Without mass the result is 0, which avoids the division.
float ShipPicture::Defence(const S_PICTUREGROUP& g) const {
    const float mass = FullMass(g);
    return mass > 0 ? design.shields * g.tech[2] * float(std::cbrt(30.0 / mass)) : 0.0f;
}

namespace {
void RecomputeMaxMass(ShipPicture& p) {
    p.maxMass = 0;
    for (const S_PICTUREGROUP& g : p.groups) p.maxMass = std::max(p.maxMass, p.FullMass(g));
}
QRectF Unite(const QRectF& a, const QRectF& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return a.united(b);
}
// Rounds to the nearest step: fade 20 gives 255, 10 gives 128 and 0 gives 0.
int FadeAlpha(int fade) { return int(std::lround(255.0 * fade / 20.0)); }
}  // namespace

// The count is one ship whatever group.ships says, and the names stay empty. Both colours are the
// same, so useSecondColor makes no difference.
ShipPicture CreatePicture(const QRectF& bounds, const S_PICTUREDESIGN& design, const S_PICTUREGROUP& group,
                          const QColor& color) {
    ShipPicture p;
    p.bounds = bounds;
    p.design = design;
    p.groups = {group};
    p.initialCount = p.aliveCount = 1;
    p.colors[0] = p.colors[1] = color;
    RecomputeMaxMass(p);
    return p;
}

// The tighter direction decides: 300 x 100 in an area of 150 x 100 has the ratio 2 and gives 1 /
// 2.2, about 0.45. An area without width or height answers 1 instead of dividing by zero.
double DesignPictureScale(const QSizeF& bounds, const QSizeF& area) {
    if (area.width() <= 0 || area.height() <= 0) return 1;
    const double ratio = std::max(bounds.width() / area.width(), bounds.height() / area.height());
    return ratio > 1 ? 1 / (1.1 * ratio) : 1;
}

bool DrawDesignPicture(QPainter& painter, const QRectF& area, const S_PICTUREDESIGN& design,
                       const S_PICTUREGROUP& group, const QColor& color, COLORREF background) {
    ShipPicture p = CreatePicture(area, design, group, color);
    if (!(p.FullMass(group) > 0)) return false;
    // This font only measures: the labels are not drawn here, yet their rectangles count in the
    // bounds and so in the scale.
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    const QFontMetricsF metrics(font);
    MeasurePicture(p, [&](const QString& text) { return metrics.size(0, text); });
    painter.save();
    // The steps reach the picture in reverse: it is scaled, turned half round, then moved to the
    // area's centre. This relies on the measured picture being centred on the origin.
    QTransform t;
    t.translate(area.center().x(), area.center().y());
    t.rotate(180);
    const double scale = DesignPictureScale(p.bounds.size(), area.size());
    t.scale(scale, scale);
    painter.setTransform(t, true);
    DrawPicture(p, painter, background);
    painter.restore();
    return true;
}

// The new group's ships count as both initial and alive, and a fade or loss count still showing is
// cleared. The rectangles are not touched, so MeasurePicture has to follow before drawing.
void AddGroupToPicture(ShipPicture& p, const S_PICTUREGROUP& group) {
    p.groups.push_back(group);
    p.initialCount += group.ships;
    p.aliveCount += group.ships;
    p.fade = 0;
    p.volleyLosses = 0;
    RecomputeMaxMass(p);
}

// Lays the parts out with the hull's corner at the origin, sets the labels and frame around them,
// then shifts everything so that the common centre lies at the origin.
void MeasurePicture(ShipPicture& p, const LabelExtent& extent) {
    const S_PICTUREDESIGN& d = p.design;
    const double n = std::max(1, p.GroupCount());
    // A mass of 100 gives a length of 20 and a height of about 14.3; a mass of 0 still gives 5 by
    // 5.
    const double L = std::sqrt(std::max(0.0, double(p.Mass()))) * 1.5 + 5;
    const double Hh = std::max(5.0, L * 5 / 7);
    p.hull = QRectF(0, 0, L, Hh);
    p.shieldAbove = p.shieldBelow = p.gunBlock = p.driveFlame = QRectF();
    if (d.shields > 0) {
        double sum = 0;
        for (const S_PICTUREGROUP& g : p.groups) sum += p.Defence(g);
        // One group with a defence of 100 gives 0.5, a bar half as long as the hull. The cap of 1
        // keeps a bar within the hull's length, and the minimums below keep weak shields visible.
        const double s = std::min(1.0, std::sqrt(sum) / n * 0.05);
        const double K = std::max(4.0, s * L), k = std::max(1.0, s * Hh);
        p.shieldAbove = QRectF((L - K) / 2, -k, K, k);
        p.shieldBelow = QRectF((L - K) / 2, Hh, K, k);
    }
    if (d.guns > 0) {
        // Five guns make 5 rows and a block 9 high; from 40 guns on, the 14 rows and the height of
        // 27 no longer grow.
        const int rows = std::min(14, int(std::sqrt(5.0 * d.guns)));
        const double h = 2 * rows - 1;
        double sum = 0;
        for (const S_PICTUREGROUP& g : p.groups) sum += p.Attack(g);
        const double w = std::min(10.0, sum / n * 0.1 + 3);
        p.gunBlock = QRectF(L - 1, (Hh - h) / 2, w, h);
    }
    if (d.drive > 0) {
        double J = std::sqrt(double(d.drive)) + 3;
        // A long hull stretches the flame: drive 25 gives 8, but a hull of 20 raises it to 12. A
        // third of that, 4, sticks out behind the hull, and the tip lies under it.
        if (L * 0.5 + 1 > J) J = L * 0.5 + 2;
        const double q = std::sqrt(double(d.drive)) * 2.5 + 4;
        p.driveFlame = QRectF(-J / 3, (Hh - q) / 2, J, q);
    }
    // Labels and frame are centred on the hull and shield bars alone; flame and guns would pull
    // them sideways.
    const QRectF body = Unite(Unite(p.hull, p.shieldAbove), p.shieldBelow);
    // The extra digit leaves room to spare, and the type name counts with at most 15 characters;
    // DrawPictureLabels elides what does not fit.
    const QSizeF first =
        extent(QStringLiteral("%1 %2").arg(QString::number(p.aliveCount) + QLatin1Char('0'), p.typeName.left(15)));
    p.firstLabel = QRectF(body.center().x() - first.width() / 2, body.bottom() + first.height() / 2, first.width(),
                          first.height());
    const QSizeF second = extent(QString::number(p.initialCount) + QLatin1Char('0'));
    p.secondLabel = QRectF(body.center().x() - second.width() / 2, body.top() - 1.5 * second.height(), second.width(),
                           second.height());
    const double side = body.height() + 6;
    p.frame = QRectF(body.center().x() - side / 2, body.top() - 3, side, side);
    QRectF* parts[] = {&p.hull,        &p.gunBlock,   &p.driveFlame,  &p.shieldAbove,
                       &p.shieldBelow, &p.firstLabel, &p.secondLabel, &p.frame};
    QRectF all;
    for (QRectF* r : parts) all = Unite(all, *r);
    // From here on the origin is the picture's centre, the point DrawSide puts at x, y and turns
    // about.
    const QPointF shift = -all.center();
    for (QRectF* r : parts)
        if (!r->isEmpty()) r->translate(shift);
    p.bounds = all.translated(shift).adjusted(-10, -10, 10, 10);
    p.armament = d.guns <= 0 ? 0 : d.shields == 0 ? 1 : 2;
}

// Paints back to front in the measured coordinates. The flame has to come before the hull, which
// covers its tip. The fade counts only when no ship is left alive.
void DrawPicture(const ShipPicture& p, QPainter& painter, COLORREF background) {
    const int alpha = p.aliveCount == 0 ? FadeAlpha(p.fade) : 255;
    QColor c = p.colors[p.useSecondColor ? 1 : 0];
    c.setAlpha(alpha);
    const QColor dark(c.red() / 4, c.green() / 4, c.blue() / 4, alpha);
    QColor line = ColorFromRef(background);
    line.setAlpha(0x60);
    QColor faint = ColorFromRef(background);
    faint.setAlpha(0x34);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    auto radial = [&](const QRectF& r) {
        QRadialGradient g(r.center(), std::max(r.width(), r.height()) / 2);
        g.setColorAt(0, c);
        g.setColorAt(1, dark);
        return QBrush(g);
    };
    if (!p.driveFlame.isEmpty()) {
        const QRectF& f = p.driveFlame;
        QPainterPath flame;
        flame.moveTo(f.topLeft());
        flame.lineTo(f.bottomLeft());
        flame.lineTo(f.right(), f.center().y());
        flame.closeSubpath();
        QRadialGradient g(QPointF(f.left(), f.center().y()), f.width());
        g.setColorAt(0, c);
        g.setColorAt(1, dark);
        painter.fillPath(flame, g);
    }
    QPainterPath hull;
    hull.addEllipse(p.hull);
    painter.fillPath(hull, radial(p.hull));
    painter.setPen(QPen(line, 1));
    painter.drawArc(QRectF(p.hull.left() + p.hull.width() * 0.2, p.hull.top(), p.hull.width() * 0.6, p.hull.height()),
                    -90 * 16, 180 * 16);
    painter.setPen(QPen(faint, 1));
    const double cy = p.hull.center().y(), Hh = p.hull.height();
    painter.drawLine(QPointF(p.hull.left(), cy), QPointF(p.hull.left() + p.hull.width() * 10 / 17, cy));
    painter.drawLine(QPointF(p.hull.left(), cy - Hh / 15), QPointF(p.hull.center().x(), cy - Hh * 0.1));
    painter.drawLine(QPointF(p.hull.left(), cy + Hh / 15), QPointF(p.hull.center().x(), cy + Hh * 0.1));
    if (!p.gunBlock.isEmpty()) {
        QLinearGradient g(p.gunBlock.topLeft(), p.gunBlock.topLeft() + QPointF(0, 3));
        g.setColorAt(0, c);
        g.setColorAt(1, dark);
        g.setSpread(QGradient::RepeatSpread);
        painter.fillRect(p.gunBlock, g);
    }
    for (const QRectF& bar : {p.shieldAbove, p.shieldBelow}) {
        if (bar.isEmpty()) continue;
        // The gradient is laid over three times the bar's width, so the bar's ends get only a
        // third of the way to the dark colour.
        painter.fillRect(
            bar, radial(QRectF(bar.center().x() - bar.width() * 1.5, bar.top(), bar.width() * 3, bar.height())));
        painter.setPen(QPen(line, 1));
        painter.drawLine(QPointF(bar.left() + 2, bar.top()), QPointF(bar.left() + 2, bar.bottom()));
        painter.drawLine(QPointF(bar.right() - 2, bar.top()), QPointF(bar.right() - 2, bar.bottom()));
    }
    if (p.highlighted && p.aliveCount > 0) {
        painter.fillRect(p.frame, QColor(0, 0, 0xFF, 0x60));
        painter.setPen(QPen(QColor(0, 0, 0xFF, 0xD0), 2));
        const double q = p.frame.width() / 4;
        const QRectF& f = p.frame;
        painter.drawLine(f.topLeft(), f.topLeft() + QPointF(q, 0));
        painter.drawLine(f.topLeft(), f.topLeft() + QPointF(0, q));
        painter.drawLine(f.topRight(), f.topRight() - QPointF(q, 0));
        painter.drawLine(f.topRight(), f.topRight() + QPointF(0, q));
        painter.drawLine(f.bottomLeft(), f.bottomLeft() + QPointF(q, 0));
        painter.drawLine(f.bottomLeft(), f.bottomLeft() - QPointF(0, q));
        painter.drawLine(f.bottomRight(), f.bottomRight() - QPointF(q, 0));
        painter.drawLine(f.bottomRight(), f.bottomRight() - QPointF(0, q));
    }
    painter.restore();
}

// Works in the painter's current font, which has to match the one MeasurePicture was given, or the
// text no longer fits its rectangle.
void DrawPictureLabels(const ShipPicture& p, QPainter& painter) {
    const int alpha = p.aliveCount == 0 ? FadeAlpha(p.fade) : 255;
    painter.save();
    painter.setPen(QColor(255, 255, 255, alpha));
    const QFontMetricsF metrics(painter.font());
    auto draw = [&](const QRectF& r, const QString& text) {
        painter.drawText(r, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(text, Qt::ElideRight, r.width() + 1));
    };
    draw(p.firstLabel, QStringLiteral("%1 %2").arg(p.aliveCount).arg(p.typeName));
    if (p.fade > 0) {
        painter.setPen(QColor(255, 255, 0, FadeAlpha(p.fade)));
        draw(p.secondLabel, QString::number(p.volleyLosses));
    }
    painter.restore();
}

void DrawSide(const std::vector<ShipPicture*>& pictures, QPainter& painter, int side, float scale,
              COLORREF background) {
    for (const ShipPicture* p : pictures) {
        painter.save();
        // Drops any transform the caller set, so x and y count from the paint device's own origin.
        painter.resetTransform();
        QTransform t;
        t.translate(p->x, p->y);
        t.scale(scale, scale);
        if (side == 1) t.rotate(180);
        painter.setTransform(t);
        DrawPicture(*p, painter, background);
        // Same place and scale without the half turn, so side 1 keeps readable text.
        QTransform upright;
        upright.translate(p->x, p->y);
        upright.scale(scale, scale);
        painter.setTransform(upright);
        DrawPictureLabels(*p, painter);
        painter.restore();
    }
}

// Stacks pictures into columns by their measured bounds. Armament ascends either way, so unarmed
// pictures stand nearest the starting edge; grouping also starts a new column for each armament.
QSizeF ArrangePictures(const std::vector<ShipPicture*>& pictures, const QRectF& area, int side, float scale,
                       bool groupByArmament, bool place) {
    std::map<int, std::vector<ShipPicture*>> buckets;
    for (ShipPicture* p : pictures) buckets[groupByArmament ? p->armament : 0].push_back(p);
    if (!groupByArmament) {
        std::stable_sort(buckets[0].begin(), buckets[0].end(),
                         [](const ShipPicture* a, const ShipPicture* b) { return a->armament < b->armament; });
    }
    double edge = side == 0 ? area.right() : area.left();
    double totalWidth = 0, tallest = 0;
    auto placeColumn = [&](const std::vector<ShipPicture*>& column, double width, double height) {
        if (place) {
            double top = area.top() + (area.height() - height) / 2;
            const double x = side == 0 ? edge - width / 2 : edge + width / 2;
            for (ShipPicture* p : column) {
                const double h = p->bounds.height() * scale;
                p->x = float(x);
                p->y = float(top + h / 2);
                top += h;
            }
        }
        edge += side == 0 ? -width : width;
        totalWidth += width;
        tallest = std::max(tallest, height);
    };
    for (auto& [armament, bucket] : buckets) {
        std::vector<ShipPicture*> column;
        double width = 0, height = 0;
        for (ShipPicture* p : bucket) {
            const double w = p->bounds.width() * scale, h = p->bounds.height() * scale;
            // A column takes at least one picture, however tall. In an area 100 high, three
            // pictures of 40 make a column of two and a column of one.
            if (!column.empty() && height + h > area.height()) {
                placeColumn(column, width, height);
                column.clear();
                width = height = 0;
            }
            column.push_back(p);
            width = std::max(width, w);
            height += h;
        }
        // The last column is still open here; the test covers an ungrouped side without pictures,
        // whose one bucket is empty.
        if (!column.empty()) placeColumn(column, width, height);
    }
    return QSizeF(totalWidth, tallest);
}

QString PictureTooltip(const ShipPicture& p) {
    if (p.aliveCount <= 0 || p.groups.empty()) return {};
    S_SHIPTYPERECORD type;
    type.drive = p.design.drive;
    type.weapons = p.design.weapons;
    type.shields = p.design.shields;
    type.cargo = p.design.cargo;
    type.armament = p.design.guns;
    S_ATTACKDEFENCERANGE range;
    // The range keeps a pointer to the local type, which has to outlive the updates in the loop.
    range.type = &type;
    for (const S_PICTUREGROUP& g : p.groups) {
        S_GROUPTECHSTATE state;
        std::copy(std::begin(g.tech), std::end(g.tech), state.tech);
        state.load = g.load;
        UpdateAttackDefenceRange(state, range);
    }
    auto num = [](float v) { return QString::number(double(v), 'f', 2); };
    // One differing pair is enough for the range text. The values are compared before num rounds
    // them to two decimals.
    if (range.minAttack != range.maxAttack || range.minDefence != range.maxDefence)
        return CStringTable::Format(STRID::BattleGroupRangeTip,
                                    {p.typeName, p.ownerName, QString::number(p.aliveCount), num(range.minAttack),
                                     num(range.maxAttack), num(range.minDefence), num(range.maxDefence)});
    return CStringTable::Format(STRID::BattleGroupTip, {p.typeName, p.ownerName, QString::number(p.aliveCount),
                                                        num(range.minAttack), num(range.minDefence)});
}
