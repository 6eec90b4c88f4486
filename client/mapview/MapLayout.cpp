/*
 * Turns game records (planets, groups, incoming items, routes, areas, notes) into S_MAPOBJECT
 * records that hold boxes, colours, names and tip text in map coordinates. A layout builds its
 * boxes round the object's stored position and then, on a map that wraps, shifts them by a whole
 * map size; the position itself stays unshifted. The context carries the shared state: the tip
 * templates that ReadTipTexts prepares, the text measurer, the colour settings and the race colour
 * cache. Planet layout fills that cache and LayoutHypocentre reads it, so planets have to be laid
 * out first. ApplyRuleResult is a second pass over finished planet and radius records, adding the
 * text or the radius of a display rule.
 */
#include "client/mapview/MapLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/records/MapFlags.h"

namespace {

// Sizes at or below this count as empty.
constexpr double kEpsilon = 1.1920929e-7;
constexpr float kSqrt2 = 1.4142135f;
constexpr float kThird = 0.33333334f;

// A figure as the tips show it, written into a buffer of its own: a group's
// tip was made of a list and three strings, each allocated and freed, for
// each of a build's tens of thousands of groups.
class CFigure {
public:
    // A whole number as QString::number writes it.
    static CFigure Whole(int64_t v) {
        CFigure f;
        f.PutWhole(v);
        return f;
    }

    // Two decimals, as QString::asprintf("%.2f") writes them - it rounds a
    // value lying exactly halfway away from zero, printf's rounding takes the
    // even digit - without its general formatter, which costs more than the
    // rest of a group's record. The halfway values (an odd number of
    // eighths), values below zero (a negative zero shows without its sign
    // there), very large ones and those that are no number are left to it.
    static CFigure TwoDecimals(double v) {
        CFigure f;
        // Written with negations so that a value that is no number, for which each comparison is
        // false, also takes this branch.
        if (!(v >= 0) || std::signbit(v) || !(v < 1e15)) {
            f.m_long = QString::asprintf("%.2f", v);
            return f;
        }
        // Below 2^53 eighths: a whole number of them converts exactly.
        const double eighths = v * 8;
        const int64_t whole = int64_t(eighths);
        // 0.125 gives 1 eighth, which is odd: it is 12.5 hundredths, exactly halfway, and goes to
        // Qt. 0.25 gives 2 eighths and is an exact 25 hundredths, so it goes on.
        if (double(whole) == eighths && (whole & 1) != 0) {
            f.m_long = QString::asprintf("%.2f", v);
            return f;
        }
        const double hundred = v * 100;
        if (double(float(v)) == v) {
            // Most figures are floats: a float times 100 is exact in a double
            // (24 bits of mantissa and 7 of the hundred), and rounded to the
            // nearest whole it gives the digits a correctly rounded
            // conversion gives (halfway values are not seen here). Below 2^52
            // adding a half is exact too, and cutting the sum rounds as
            // std::round does.
            const uint64_t hundredths =
                hundred < 4503599627370496.0 ? uint64_t(hundred + 0.5) : uint64_t(std::round(hundred));
            // 12.34 held as a float times 100 is a little over 1234; with the half added and the
            // rest cut it stays 1234, written as 12, a point, then 3 and 4. The two digits are put
            // one by one so that 5.03 keeps its zero.
            f.PutWhole(int64_t(hundredths / 100));
            f.m_text[f.m_size++] = u'.';
            f.m_text[f.m_size++] = char16_t(u'0' + hundredths % 100 / 10);
            f.m_text[f.m_size++] = char16_t(u'0' + hundredths % 10);
            return f;
        }
        // Values that are not floats in disguise need a correctly rounded conversion, since their
        // product with 100 may itself be rounded. Below 1e15 the text has at most 19 characters,
        // so it fits this buffer and m_text.
        char text[24];
        const std::to_chars_result end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 2);
        for (const char* c = text; c != end.ptr; ++c) f.m_text[f.m_size++] = char16_t(*c);
        return f;
    }

    // The view points into this object, so the figure must outlive it. A temporary figure inside a
    // call's arguments lives until that call has returned, which is enough for FillTip.
    QStringView View() const { return m_long.isNull() ? QStringView(m_text, m_size) : QStringView(m_long); }

private:
    CFigure() = default;

    // Appends the digits of v (its sign first).
    void PutWhole(int64_t v) {
        // Negating as unsigned keeps the smallest 64-bit value right; its magnitude does not fit a
        // signed number.
        uint64_t magnitude = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
        char16_t digits[24];
        int n = 0;
        // The digits come out last first and are turned round below. The loop runs at least once,
        // so that zero gives "0" and not an empty text.
        do {
            digits[n++] = char16_t(u'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (v < 0) m_text[m_size++] = u'-';
        while (n) m_text[m_size++] = digits[--n];
    }

    // Written up to m_size only: a figure is made for each of tens of
    // thousands of records, and clearing the rest would cost as much as the digits.
    char16_t m_text[32];
    qsizetype m_size = 0;
    QString m_long;  // what Qt's formatter wrote, when it was asked
};

// The result is a directed segment rather than a plain box: its origin is the first point and its
// width and height are signed. Callers keep it so in shapeRect or moveLineRect and normalise a
// copy for the bounds.
QRectF PlainOrWrapped(const S_MAPWRAP& wrap, double x1, double y1, double x2, double y2) {
    if (wrap.noWrap) return QRectF(x1, y1, x2 - x1, y2 - y1);
    return WrapRect(wrap, x1, y1, x2, y2);
}

// Moves every part of one object by the shift its union needs, so the parts stay together.
template <typename... Rects>
void WrapTogether(const S_MAPWRAP& wrap, const QPointF& reference, Rects*... rects) {
    if (wrap.noWrap) return;
    ((*rects = WrapOrigin(*rects, wrap, reference)), ...);
}

}  // namespace

QRectF GrowRect(const QRectF& r, double dx, double dy) {
    return QRectF(r.x() - dx, r.y() - dy, r.width() + 2 * dx, r.height() + 2 * dy);
}

QRectF GrowPoint(double x, double y, double dx, double dy) { return QRectF(x - dx, y - dy, 2 * dx, 2 * dy); }

QRectF NormalizeRect(const QRectF& r) {
    QRectF n = r;
    // A box of x 10 and width -4 becomes x 6 and width 4. setX keeps the right edge and thereby
    // changes the width, so the width must be set after it, and both are computed from the
    // untouched r.
    if (n.width() < 0) {
        n.setX(r.x() + r.width());
        n.setWidth(-r.width());
    }
    if (n.height() < 0) {
        n.setY(r.y() + r.height());
        n.setHeight(-r.height());
    }
    return n;
}

// Unlike QRectF::united this counts empty boxes too: a box of no size still pulls the union to its
// position. So callers leave out boxes that were never set, and normalise those with a negative
// extent first.
QRectF UnionRect(const QRectF& a, const QRectF& b) {
    const double left = std::min(a.left(), b.left());
    const double top = std::min(a.top(), b.top());
    const double right = std::max(a.right(), b.right());
    const double bottom = std::max(a.bottom(), b.bottom());
    return QRectF(left, top, right - left, bottom - top);
}

QRectF WrapRect(const S_MAPWRAP& wrap, double x1, double y1, double x2, double y2) {
    if (wrap.noWrap) return QRectF(x1, y1, x2 - x1, y2 - y1);
    const double s = wrap.size;
    auto axis = [s](double& a1, double& a2) {
        // More than half the map apart, two points are nearer to each other across the edge, so
        // the smaller coordinate moves up by one map. With size 100, going from 95 to 5 becomes 95
        // to 105, a width of 10; going from 5 to 95 becomes 105 to 95, a width of -10.
        if (std::fabs(a2 - a1) > s / 2) (a1 < a2 ? a1 : a2) += s;
        // The segment moves as a whole, so its direction and length survive.
        if (a1 < 0) {
            a1 += s;
            a2 += s;
        }
    };
    axis(x1, x2);
    axis(y1, y2);
    return QRectF(x1, y1, x2 - x1, y2 - y1);
}

// Takes two opposite corners as the ends of a segment, so a box wider than half the map comes back
// the short way round and its width may turn negative. LayoutNote normalises the result for its
// bounds.
QRectF WrapRectFromRect(const QRectF& r, const S_MAPWRAP& wrap) {
    if (wrap.noWrap) return r;
    return WrapRect(wrap, r.x(), r.y(), r.x() + r.width(), r.y() + r.height());
}

// The sign of the reference decides, not that of r, so boxes sharing one reference get the same
// shift. Each axis is judged alone and the size of r stays. Only coordinates below zero are moved;
// a box reaching past the far edge is left there.
QRectF WrapOrigin(const QRectF& r, const S_MAPWRAP& wrap, const QPointF& reference) {
    if (wrap.noWrap) return r;
    QRectF out = r;
    if (reference.x() < 0) out.moveLeft(r.x() + wrap.size);
    if (reference.y() < 0) out.moveTop(r.y() + wrap.size);
    return out;
}

// Both sides must be strictly under half the map. LayoutHypocentre picks the record's kind by this
// and gives a failing area a shape of no size.
bool IsHypocentreAreaVisible(const S_RACEAREA& area, float mapSize) {
    return area.computed != 0 && area.width < mapSize / 2 && area.height < mapSize / 2;
}

namespace {
// Measures text with a Qt font made once from the setting, so that repeated measuring does not
// build a font each time. The factor scales the setting's size to the pixel size.
class CFontMeasurer : public ITextMeasurer {
public:
    CFontMeasurer(const S_FONTSETTING& setting, float factor) {
        QFont font(QString::fromStdU16String(setting.face));
        // A small factor can round the size to 0, which Qt does not accept as a pixel size, hence
        // the floor of 1.
        font.setPixelSize(std::max(1, int(std::lround(double(setting.size) * double(factor)))));
        font.setBold(setting.bold);
        font.setItalic(setting.italic);
        m_Metrics = std::make_unique<QFontMetricsF>(font);
    }
    QSizeF Measure(const std::u16string& text) override {
        if (text.empty()) return QSizeF(0, 0);
        // This overload breaks the text at its line breaks, so the size covers a text of several
        // lines. The empty rectangle sets no limit because TextDontClip is given.
        return m_Metrics->boundingRect(QRectF(), Qt::AlignLeft | Qt::TextDontClip, QString::fromStdU16String(text))
            .size();
    }

private:
    std::unique_ptr<QFontMetricsF> m_Metrics;
};
}  // namespace

std::unique_ptr<ITextMeasurer> MakeFontMeasurer(const S_FONTSETTING& font, float factor) {
    return std::make_unique<CFontMeasurer>(font, factor);
}

namespace {
// The ids of the tips the layouts write.
constexpr int kTipIds[] = {STRID::MapTipUnidentifiedPlanetArchive,
                           STRID::MapTipUnidentifiedPlanet,
                           STRID::MapTipUninhabitedArchive,
                           STRID::MapTipUninhabited,
                           STRID::MapTipOwnArchive,
                           STRID::MapTipOwn,
                           STRID::MapTipForeignArchive,
                           STRID::MapTipForeign,
                           STRID::MapTipListed,
                           STRID::MapTipGroup,
                           STRID::MapTipUnidentified,
                           STRID::MapTipIncoming};
}  // namespace

namespace {
// The table's placeholders as CStringTable::Format fills them: "%%" a percent
// sign, %s, %d and %u the next argument, %1 to %9 that argument.
S_TIPTEXT TakeApart(const QString& text) {
    // Scans a template once, so that FillTip only has to join pieces. "#%d (%s)%%" becomes the run
    // "#", argument 0, the run " (", argument 1 and the run ")%". A piece with argument -1 is a
    // stretch of the template's own text, given by its start and length.
    S_TIPTEXT tip;
    tip.text = text;
    auto run = [&](qsizetype from, qsizetype length) {
        if (length > 0) tip.pieces.push_back({int32_t(from), int32_t(length), -1});
    };
    // next counts only %s, %d and %u; a numbered placeholder such as %2 neither uses it nor moves
    // it on. from is the start of the text not yet put into a piece.
    qsizetype next = 0, from = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('%')) continue;
        const QChar c = text[i + 1];
        qsizetype argument = -1;
        if (c == QLatin1Char('%')) {
            // The run takes the first percent sign with it, and the second is skipped below; that
            // is how "%%" turns into one sign without a piece of its own.
            run(from, i + 1 - from);
        } else if (c == QLatin1Char('s') || c == QLatin1Char('d') || c == QLatin1Char('u')) {
            run(from, i - from);
            argument = next++;
        } else if (c.isDigit() && c != QLatin1Char('0')) {
            run(from, i - from);
            argument = c.digitValue() - 1;
        } else {
            // from stays where it is, so a percent sign before any other character remains
            // ordinary text of the current run.
            continue;
        }
        if (argument >= 0) tip.pieces.push_back({0, 0, int32_t(argument)});
        // Steps over the placeholder's second character. Without it the second sign of "%%" could
        // start another placeholder with the character after it.
        ++i;
        from = i + 1;
    }
    run(from, text.size() - from);
    return tip;
}
}  // namespace

// Takes copies of the string table's texts, so it has to run again when the table's texts change.
// An id not read here still gets its tip, through the slower path in FillTip.
void ReadTipTexts(S_MAPLAYOUTCONTEXT& ctx) {
    ctx.tipTexts.clear();
    for (const int id : kTipIds) ctx.tipTexts[id] = TakeApart(CStringTable::Get(id));
}

namespace {
// FormatTip over the arguments' text wherever it lies: the tip is measured,
// then written into a string of that size.
QString FillTip(const S_MAPLAYOUTCONTEXT& ctx, int id, const QStringView* args, qsizetype count) {
    // Without a prepared template the string table formats the tip itself, which needs the
    // arguments as strings of their own.
    const auto it = ctx.tipTexts.find(id);
    if (it == ctx.tipTexts.end()) {
        QStringList list;
        for (qsizetype k = 0; k < count; ++k) list.push_back(args[k].toString());
        return CStringTable::Format(id, list);
    }
    const S_TIPTEXT& tip = it->second;
    auto piece = [&](const S_TIPTEXT::S_PIECE& p) {
        if (p.argument < 0) return QStringView(tip.text).mid(p.from, p.length);
        // A placeholder without a matching argument yields nothing; the rest of the tip is still
        // written.
        return p.argument < count ? args[p.argument] : QStringView();
    };
    qsizetype length = 0;
    for (const S_TIPTEXT::S_PIECE& p : tip.pieces) length += piece(p).size();
    // The string starts uninitialised, so the second loop must write exactly the length the first
    // one summed. Both ask the same piece function, which keeps the two in step.
    QString out(length, Qt::Uninitialized);
    QChar* at = out.data();
    for (const S_TIPTEXT::S_PIECE& p : tip.pieces) {
        const QStringView part = piece(p);
        // An empty view may have a null data pointer, which memcpy must not be given even for a
        // length of zero.
        if (part.isEmpty()) continue;
        std::memcpy(static_cast<void*>(at), part.data(), size_t(part.size()) * sizeof(QChar));
        at += part.size();
    }
    return out;
}

QString FillTip(const S_MAPLAYOUTCONTEXT& ctx, int id, std::initializer_list<QStringView> args) {
    return FillTip(ctx, id, args.begin(), qsizetype(args.size()));
}
}  // namespace

QString FormatTip(const S_MAPLAYOUTCONTEXT& ctx, int id, const QStringList& args) {
    // The views point into the strings of args, which live through the call. Up to eight of them
    // need no heap memory.
    QVarLengthArray<QStringView, 8> views;
    for (const QString& a : args) views.push_back(a);
    return FillTip(ctx, id, views.data(), views.size());
}

// An id without a setting gives colour value 0, which is black.
int32_t S_MAPLAYOUTCONTEXT::Color(int32_t id) const {
    auto it = colors.find(id);
    return int32_t(ColorRefToArgb(it == colors.end() ? COLORREF(0) : it->second.screen));
}

// Without a measurer texts have no size: their boxes shrink to a point or a line, and the layouts
// still work.
QSizeF S_MAPLAYOUTCONTEXT::Measure(const std::u16string& text) const {
    return measurer ? measurer->Measure(text) : QSizeF(0, 0);
}

// The growth is steeper than linear: an objectsSize of 5 gives 1 times the scale, 10 gives about
// 3.03 times.
float ObjectSizeUnit(int32_t objectsSize, float docScale) {
    return float(std::pow(double(objectsSize) * 0.2, 1.6)) * docScale;
}

// With scale and G both 1, a planet of size 1000 gets radius 4, while one of size 100 would get
// 0.4 and is raised to the floor of 0.8. Listed planets take a fixed radius that ignores size and
// scale.
float PlanetRadius(const S_MAPLAYOUTCONTEXT& ctx, float size, bool listed) {
    if (listed) return 0.3f;
    return std::max(0.8f * ctx.docScale, 0.004f * size * ctx.G);
}

// The box reaches 30 map units to each side of the planet, whatever its size or the scale. No
// name, colour or tip is set here.
S_MAPOBJECT LayoutWiped(const S_MAPLAYOUTCONTEXT& ctx, const DROP::S_DROPPLANET& planet) {
    S_MAPOBJECT o;
    o.kind = MAPOBJ_WIPED;
    o.inReach = 1;
    o.link = planet.planetLink;
    o.x = planet.planet.x;
    o.y = planet.planet.y;
    o.shapeRect = GrowPoint(o.x, o.y, 30, 30);
    if (ctx.wrap.Wraps()) o.shapeRect = NormalizeRect(o.shapeRect);
    o.shapeRect = WrapOrigin(o.shapeRect, ctx.wrap);
    o.bounds = o.shapeRect;
    return o;
}

namespace {
// The cache key is the owner alone, so the colour found at the first call stands for that owner
// until the cache is emptied, whatever kind later calls pass. It must be emptied when the colour
// settings change.
int32_t RaceColor(S_MAPLAYOUTCONTEXT& ctx, const DROP::S_DROPPLANET& planet, int32_t kind) {
    const S_STORAGELINK owner(planet.planet.owner);
    auto it = ctx.raceColorCache.find(owner);
    if (it != ctx.raceColorCache.end()) return it->second;
    // The general colour for hostile or friendly planets stands unless the document's race colours
    // are switched on and the callback knows the race.
    int32_t color = ctx.Color(kind == 3 ? COLOR_HOSTILE_PLANETS : COLOR_FRIENDLY_PLANETS);
    COLORREF friendly = 0, hostile = 0;
    if (ctx.documentRaceColors && ctx.raceColors && ctx.raceColors(planet.owner.raceName, friendly, hostile))
        color = int32_t(ColorRefToArgb(kind == 3 ? hostile : friendly));
    ctx.raceColorCache[owner] = color;
    return color;
}

void DescribePlanet(S_MAPLAYOUTCONTEXT& ctx, const DROP::S_DROPPLANET& planet, S_MAPOBJECT& o) {
    const S_PLANETSTATE& p = planet.planet;
    // For archive data the tips add the turn the data comes from and leave out industry and
    // population. An archive planet also takes its colour straight from the settings and never
    // touches the race colour cache.
    const bool archive = p.dataOrigin == 1;
    const QStringView name(planet.name), owner(planet.owner.raceName);
    // The figures need names of their own because the views taken from them below are used until
    // the end of the switch. The order of the arguments in each call is what the placeholders in
    // the string table count on.
    const CFigure numberFigure = CFigure::Whole(p.number), stampFigure = CFigure::Whole(p.olderTurn);
    const CFigure sizeFigure = CFigure::TwoDecimals(p.size), resourcesFigure = CFigure::TwoDecimals(p.resources);
    const CFigure industryFigure = CFigure::TwoDecimals(p.industry);
    const CFigure populationFigure = CFigure::TwoDecimals(p.population);
    const QStringView number = numberFigure.View(), stamp = stampFigure.View(), size = sizeFigure.View();
    const QStringView resources = resourcesFigure.View(), industry = industryFigure.View();
    const QStringView population = populationFigure.View();
    switch (planet.displayKind) {
        case 0:
            o.color = ctx.Color(archive ? COLOR_ARCHIVE_EMPTY : COLOR_UNIDENTIFIED_PLANETS);
            o.tipText = archive ? FillTip(ctx, STRID::MapTipUnidentifiedPlanetArchive, {number, stamp, size})
                                : FillTip(ctx, STRID::MapTipUnidentifiedPlanet, {number});
            break;
        case 1:
            o.color = ctx.Color(archive ? COLOR_ARCHIVE_EMPTY : COLOR_UNINHABITED_PLANETS);
            o.tipText = archive ? FillTip(ctx, STRID::MapTipUninhabitedArchive, {name, number, stamp, size, resources})
                                : FillTip(ctx, STRID::MapTipUninhabited, {name, number, size, resources});
            break;
        case 2:
            o.color = ctx.Color(archive ? COLOR_YOUR_PLANETS_ARCHIVE : COLOR_YOUR_PLANETS);
            o.tipText = archive ? FillTip(ctx, STRID::MapTipOwnArchive, {name, number, stamp, size, resources})
                                : FillTip(ctx, STRID::MapTipOwn, {name, number, size, resources, industry, population});
            break;
        case 3:
        case 4:
            if (archive)
                o.color = ctx.Color(planet.displayKind == 3 ? COLOR_ARCHIVE_HOSTILE : COLOR_ARCHIVE_FRIENDLY);
            else
                o.color = RaceColor(ctx, planet, planet.displayKind);
            o.tipText =
                archive
                    ? FillTip(ctx, STRID::MapTipForeignArchive, {owner, name, number, stamp, size, resources})
                    : FillTip(ctx, STRID::MapTipForeign, {owner, name, number, size, resources, industry, population});
            break;
        // Another kind leaves colour and tip text as the record had them.
        default:
            break;
    }
}
}  // namespace

bool PlanetInReach(const S_MAPLAYOUTCONTEXT& ctx, const S_PLANETSTATE& planet) {
    // A planet of the own race is in reach whatever its distance; the others need the race to have
    // planets at all.
    if (planet.state == 2 && !ctx.ownRace.IsNone() && planet.owner == ctx.ownRace) return true;
    if (!ctx.ownPlanets) return false;
    const float size = ctx.wrap.size;
    // On a map with a size the distance is capped at half of it. With size 200 a stored distance
    // of 130 counts as 100, so a reach of 110 covers the planet and a reach of exactly 100 does
    // not.
    const float nearest = size > 0 ? std::min(planet.nearestDistance, size / 2) : planet.nearestDistance;
    return ctx.reach > nearest;
}

// Builds the boxes round the planet's own position first, unites them, and only then wraps them
// all by one common shift. The record's x, y and target stay as stored. The rule text box is a
// mere point until ApplyRuleResult fills it.
S_MAPOBJECT LayoutPlanet(S_MAPLAYOUTCONTEXT& ctx, const DROP::S_DROPPLANET& planet, bool listed,
                         const S_PLANETDAMAGE& damage, float battleSum, bool allSingle) {
    const S_PLANETSTATE& p = planet.planet;
    S_MAPOBJECT o;
    o.kind = listed ? MAPOBJ_LISTED_PLANET : MAPOBJ_PLANET;
    const bool moving = planet.moving != 0;
    // Moving overrides the listed kind, while listed still decides the radius and the tip below.
    if (moving) o.kind = planet.arrival ? MAPOBJ_MOVING_PLANET_ALT : MAPOBJ_MOVING_PLANET;
    o.wiped = damage.wiped ? 1 : 0;
    // A wiped planet is never marked as damaged as well.
    o.damaged = damage.damaged && !damage.wiped ? 1 : 0;
    o.inReach = PlanetInReach(ctx, p) ? 1 : 0;
    o.link = planet.planetLink;
    o.x = p.x;
    o.y = p.y;
    const float r = PlanetRadius(ctx, p.size, listed);

    o.shapeRect = GrowPoint(o.x, o.y, r, r);
    S_MAPOBJECTEXTRA& e = o.EditExtra();
    e.discRect = o.shapeRect;
    e.highlightRect = GrowRect(o.shapeRect, 1, 1);
    e.ruleTextRect = QRectF(o.x, o.y, 0, 0);

    const float f = ctx.flagFactor;
    QRectF marker = GrowPoint(o.x, o.y, f * 0.00066666666f, f * 0.0013333333f);
    // Lifts the marker by half its height and the planet's radius, so that its lower edge touches
    // the top of the disc.
    marker.translate(0, -(f * 0.0013333333f + r));
    // Half the width is added on either side, which makes the marker square: a factor of 3000
    // gives 4 by 8 before this line and 8 by 8 after it.
    e.markerRect = GrowRect(marker, marker.width() / 2, 0);

    if (moving) {
        o.targetX = planet.nextX;
        o.targetY = planet.nextY;
        // For a moving planet the disc stands at the target, while shapeRect stays at the start.
        e.discRect = GrowPoint(o.targetX, o.targetY, r, r);
        e.moveLineRect = PlainOrWrapped(ctx.wrap, o.x, o.y, o.targetX, o.targetY);
    }

    if (battleSum > 0) {
        // The battle box grows with the square root of the sum and is never smaller than the
        // planet. With scale and G both 1 a sum of 100 gives 10 * 0.05 + 0.5 = 1, times 1.5: a
        // half side of 1.5.
        const double grow =
            std::max(double(r), (std::sqrt(double(battleSum)) * 0.05 / ctx.docScale + 0.5) * ctx.G * 1.5);
        e.battleRect = GrowPoint(o.x, o.y, grow, grow);
        o.battleStyle = allSingle ? 1 : 2;
    }

    if (listed) {
        o.tipText = FillTip(
            ctx, STRID::MapTipListed,
            {CFigure::Whole(p.number).View(), CFigure::TwoDecimals(p.x).View(), CFigure::TwoDecimals(p.y).View()});
    } else {
        DescribePlanet(ctx, planet, o);
    }

    o.name = planet.name;
    e.numberText = u"#" + QString::number(p.number).toStdU16String();
    // This must come before the measuring, so that a planet without a name gets a name box that
    // fits its number.
    if (o.name.empty()) o.name = e.numberText;
    e.rule = S_MAPRULERESULT();
    o.number = p.number;
    const QSizeF nameSize = ctx.Measure(o.name);
    const QSizeF numberSize = ctx.Measure(e.numberText);
    // The gap under the planet is a third of the text's height: a text 12 high below a radius of 5
    // starts 9 under the centre. Name and number both start from the planet's centre line, so
    // their boxes overlap.
    e.nameRect =
        QRectF(o.x - nameSize.width() / 2, o.y + r + nameSize.height() * kThird, nameSize.width(), nameSize.height());
    e.numberRect = QRectF(o.x - numberSize.width() / 2, o.y + r + numberSize.height() * kThird, numberSize.width(),
                          numberSize.height());

    QRectF all = e.highlightRect;
    if (moving) {
        all = UnionRect(all, NormalizeRect(e.discRect));
        // The move line has a signed extent, and UnionRect needs it normalised to see its real
        // edges.
        all = UnionRect(all, NormalizeRect(e.moveLineRect));
    }
    all = UnionRect(all, GrowRect(e.nameRect, 0.5, 0.5));
    all = UnionRect(all, GrowRect(e.numberRect, 0.5, 0.5));
    if (battleSum > 0) all = UnionRect(all, e.battleRect);
    // Copied before the shift, because all is itself among the boxes being moved. If the union
    // starts at x -8 on a map of 200, every listed box moves by 200, even those that lie wholly
    // inside the map; otherwise a name could end up a map's width from its planet.
    const QPointF reference = all.topLeft();
    WrapTogether(ctx.wrap, reference, &o.shapeRect, &e.highlightRect, &e.battleRect, &e.nameRect, &e.numberRect,
                 &e.ruleTextRect, &e.discRect, &e.moveLineRect, &e.markerRect, &all);
    o.bounds = all;
    return o;
}

// Only sets the centre; the boxes have no size until ApplyRuleResult gives them the radius that
// belongs to the kind.
S_MAPOBJECT LayoutRadius(const S_MAPOBJECT& planetRecord, int32_t kind) {
    S_MAPOBJECT o;
    o.kind = kind;
    o.inReach = 1;
    o.link = planetRecord.link;
    o.x = planetRecord.x;
    o.y = planetRecord.y;
    o.number = planetRecord.number;
    S_MAPOBJECTEXTRA& e = o.EditExtra();
    o.shapeRect = e.highlightRect = e.discRect = o.bounds = QRectF(o.x, o.y, 0, 0);
    return o;
}

float GroupSpaceMass(const S_GROUPTECHSTATE& g, const S_SHIPTYPERECORD& t) {
    const float cargoTech = g.tech[3];
    // Load counts divided by the cargo technology; with a technology of 0 it counts as nothing,
    // which avoids a division by zero.
    const double load = cargoTech > 0 ? double(g.load) / cargoTech : 0.0;
    // Weapons 10 with armament 3 count 10 * 4 / 2 = 20; with shields 5, cargo 1, drive 14 and a
    // load of 6 at cargo technology 2 (counting 3) a ship comes to 43, and a group of two to 86.
    const double perShip =
        load + double(t.weapons) * (double(t.armament) + 1) * 0.5 + t.shields + t.cargo + double(t.drive);
    return float(perShip * g.ships);
}

float GroupSpaceMass(const DROP::S_DROPGROUP& g) { return GroupSpaceMass(g.group, g.shipType); }

// Copies what the group layouts need out of the database records, so they can run on plain values
// later. A null destination is allowed; LayoutGroupCourse then sets no line.
S_GROUPFIGURES GroupFigures(const DROP::S_DROPGROUP& group, const S_STORAGELINK& link, int32_t relation,
                            const DROP::S_DROPPLANET* destination) {
    S_GROUPFIGURES f;
    f.link = link;
    f.x = group.group.x;
    f.y = group.group.y;
    f.number = group.group.number;
    f.mass = GroupSpaceMass(group);
    f.relation = relation;
    if (destination) {
        f.destinationRead = true;
        f.destinationX = destination->planet.x;
        f.destinationY = destination->planet.y;
    }
    return f;
}

S_MAPOBJECT LayoutGroup(const S_MAPLAYOUTCONTEXT& ctx, const S_GROUPFIGURES& group) {
    S_MAPOBJECT o;
    LayoutGroup(ctx, group, o);
    return o;
}

// Writes into the caller's record and sets only the fields a group uses, so the record should come
// in fresh. The forms that return a record see to that themselves.
void LayoutGroup(const S_MAPLAYOUTCONTEXT& ctx, const S_GROUPFIGURES& group, S_MAPOBJECT& o) {
    o.kind = MAPOBJ_GROUP;
    o.inReach = 1;
    o.family = MAPFAMILY_GROUP;
    o.link = group.link;
    o.x = group.x;
    o.y = group.y;
    o.mass = group.mass;
    o.shapeRect = GrowPoint(o.x, o.y, ctx.G / 2, ctx.G / 2);
    o.color = ctx.Color(group.relation == 2 ? COLOR_YOUR_GROUPS : COLOR_ENEMY_GROUPS);
    o.color2 = ctx.Color(COLOR_BACKGROUND);
    o.shapeRect = WrapOrigin(o.shapeRect, ctx.wrap);
    o.bounds = NormalizeRect(o.shapeRect);
    o.tipText =
        FillTip(ctx, STRID::MapTipGroup, {CFigure::Whole(group.number).View(), CFigure::TwoDecimals(o.mass).View()});
}

S_MAPOBJECT LayoutGroup(const S_MAPLAYOUTCONTEXT& ctx, const DROP::S_DROPGROUP& group, const S_STORAGELINK& link,
                        int32_t relation) {
    return LayoutGroup(ctx, GroupFigures(group, link, relation, nullptr));
}

S_MAPOBJECT LayoutGroupCourse(const S_MAPLAYOUTCONTEXT& ctx, const S_GROUPFIGURES& group) {
    S_MAPOBJECT o;
    LayoutGroupCourse(ctx, group, o);
    return o;
}

void LayoutGroupCourse(const S_MAPLAYOUTCONTEXT& ctx, const S_GROUPFIGURES& group, S_MAPOBJECT& o) {
    o.kind = MAPOBJ_LINE;
    o.inReach = 1;
    o.family = MAPFAMILY_GROUP;
    o.link = group.link;
    o.x = group.x;
    o.y = group.y;
    o.mass = group.mass;
    // Without a destination the record still gets its kind and link, but its boxes are left alone.
    if (group.destinationRead) {
        o.shapeRect = PlainOrWrapped(ctx.wrap, o.x, o.y, group.destinationX, group.destinationY);
        // A line of no length would be clipped away; it keeps a hair's width.
        if (o.shapeRect.width() <= kEpsilon || o.shapeRect.height() <= kEpsilon) {
            QRectF line = o.shapeRect;
            line.setWidth(line.width() + 0.0001);
            line.setHeight(line.height() + 0.0001);
            o.shapeRect = line;
        }
        o.bounds = NormalizeRect(o.shapeRect);
    }
}

S_MAPOBJECT LayoutGroupCourse(const S_MAPLAYOUTCONTEXT& ctx, const DROP::S_DROPGROUP& group, const S_STORAGELINK& link,
                              const DROP::S_DROPPLANET* destination) {
    // The relation is passed as 0 because a course does not use it; only LayoutGroup chooses a
    // colour by it.
    return LayoutGroupCourse(ctx, GroupFigures(group, link, 0, destination));
}

S_MAPOBJECT LayoutUnidentified(const S_MAPLAYOUTCONTEXT& ctx, const S_UNIDENTIFIEDGROUP& group) {
    S_MAPOBJECT o;
    o.kind = MAPOBJ_UNIDENTIFIED_GROUP;
    o.inReach = 1;
    o.family = MAPFAMILY_UNIDENTIFIED;
    o.link = group.link;
    o.x = group.record.x;
    o.y = group.record.y;
    // A damaged record may count no groups; it still shows as one.
    const double n = std::max<int32_t>(group.record.groups, 1);
    // The mark grows with the number of groups but levels off: half of G for one group, G for two,
    // 1.25 G for four, and always below 1.5 G.
    const double half = ((n - 1) * 2 / n + 1) * 0.5 * ctx.G;
    o.shapeRect = GrowPoint(o.x, o.y, half, half);
    o.color = ctx.Color(COLOR_UNIDENTIFIED_GROUPS);
    o.color2 = ctx.Color(COLOR_BACKGROUND);
    o.shapeRect = WrapOrigin(o.shapeRect, ctx.wrap);
    o.bounds = NormalizeRect(o.shapeRect);
    // The tip gives the stored count, not the one raised to 1 for the size.
    o.tipText = FillTip(ctx, STRID::MapTipUnidentified,
                        {CFigure::Whole(group.record.groups).View(), CFigure::TwoDecimals(o.x).View(),
                         CFigure::TwoDecimals(o.y).View()});
    return o;
}

S_MAPOBJECT LayoutTrackStep(const S_MAPLAYOUTCONTEXT& ctx, const S_UNIDENTIFIEDGROUP& group, size_t step,
                            const DROP::S_DROPPLANET* from, const DROP::S_DROPPLANET* to) {
    S_MAPOBJECT o;
    // Steps run from 0 to 4. A missing planet or a step beyond that returns an untouched record
    // without a link, so the caller has to expect one.
    if (!from || !to || step >= 5) return o;
    const S_ROUTECANDIDATE& c = group.record.candidate[step];
    o.link = group.link;
    o.inReach = 1;
    S_MAPOBJECTEXTRA& e = o.EditExtra();
    e.trackFrom = c.first;
    e.trackTo = c.second;
    static_assert(sizeof(c.distanceFirst) + sizeof(c.distanceSecond) == sizeof(e.trackExtra));
    // The two distances are carried over byte for byte, the second at offset 4; whoever reads
    // trackExtra has to copy them back the same way.
    std::memcpy(e.trackExtra, &c.distanceFirst, sizeof(c.distanceFirst));
    std::memcpy(e.trackExtra + 4, &c.distanceSecond, sizeof(c.distanceSecond));
    // The first candidate is made an ordinary line and the later ones tracks, so the two can be
    // told apart by kind.
    o.kind = step == 0 ? MAPOBJ_LINE : MAPOBJ_TRACK;
    o.family = MAPFAMILY_UNIDENTIFIED;
    o.x = from->planet.x;
    o.y = from->planet.y;
    o.shapeRect = PlainOrWrapped(ctx.wrap, from->planet.x, from->planet.y, to->planet.x, to->planet.y);
    o.bounds = NormalizeRect(o.shapeRect);
    return o;
}

S_MAPOBJECT LayoutIncoming(const S_MAPLAYOUTCONTEXT& ctx, const S_INCOMINGITEM& item) {
    S_MAPOBJECT o;
    o.kind = MAPOBJ_INCOMING_GROUP;
    o.inReach = 1;
    o.family = MAPFAMILY_INCOMING;
    o.link = item.link;
    o.x = item.x;
    o.y = item.y;
    o.shapeRect = GrowPoint(o.x, o.y, ctx.G / 2, ctx.G / 2);
    o.color = ctx.Color(COLOR_INCOMING_GROUPS);
    o.shapeRect = WrapOrigin(o.shapeRect, ctx.wrap);
    o.bounds = NormalizeRect(o.shapeRect);
    o.tipText = FillTip(ctx, STRID::MapTipIncoming,
                        {CFigure::TwoDecimals(item.mass).View(), CFigure::TwoDecimals(item.distance).View(),
                         CFigure::TwoDecimals(item.speed).View()});
    return o;
}

S_MAPOBJECT LayoutIncomingCourse(const S_MAPLAYOUTCONTEXT& ctx, const S_INCOMINGITEM& item, bool destinationRead) {
    S_MAPOBJECT o;
    o.kind = MAPOBJ_LINE;
    o.inReach = 1;
    o.link = item.link;
    // Items with a mass of 1 or less go into a family of their own.
    o.family = item.mass > 1 ? MAPFAMILY_INCOMING : MAPFAMILY_INCOMING_SLOW;
    o.x = item.x;
    o.y = item.y;
    if (destinationRead) {
        const S_PLANETSTATE& d = item.destinationPlanet.planet;
        o.shapeRect = PlainOrWrapped(ctx.wrap, item.x, item.y, d.x, d.y);
        o.bounds = NormalizeRect(o.shapeRect);
    }
    return o;
}

S_MAPOBJECT LayoutIncomingOrigin(const S_MAPLAYOUTCONTEXT& ctx, const S_INCOMINGITEM& item, bool originRead) {
    S_MAPOBJECT o;
    o.kind = MAPOBJ_TRACK;
    o.inReach = 1;
    o.family = MAPFAMILY_UNIDENTIFIED;
    o.link = item.link;
    // The line runs from the origin planet to the item, so the record's position is the planet's
    // and not the item's. If the origin was not read, neither position nor boxes are set.
    if (originRead) {
        const S_PLANETSTATE& p = item.originPlanet.planet;
        o.x = p.x;
        o.y = p.y;
        o.shapeRect = PlainOrWrapped(ctx.wrap, p.x, p.y, item.x, item.y);
        o.bounds = NormalizeRect(o.shapeRect);
    }
    return o;
}

S_MAPOBJECT LayoutRouteLine(const S_MAPLAYOUTCONTEXT& ctx, const DROP::S_DROPPLANET& planet,
                            const DROP::S_DROPPLANET* destination) {
    S_MAPOBJECT o;
    // A route without a destination gives an untouched record, not even a link.
    if (!destination) return o;
    o.kind = MAPOBJ_LINE;
    o.inReach = 1;
    o.family = MAPFAMILY_ROUTE;
    o.link = planet.planetLink;
    o.x = planet.planet.x;
    o.y = planet.planet.y;
    o.shapeRect = PlainOrWrapped(ctx.wrap, o.x, o.y, destination->planet.x, destination->planet.y);
    o.bounds = NormalizeRect(o.shapeRect);
    return o;
}

namespace {
QRectF PathBounds(const std::vector<S_MAPPOINT>& points, bool closed, const S_MAPWRAP& wrap) {
    if (points.empty()) return QRectF();
    QPainterPath path;
    path.moveTo(points.front().x, points.front().y);
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
    if (closed) path.closeSubpath();
    QRectF r = path.boundingRect();
    if (wrap.Wraps()) {
        // Only the box is shifted. The points that LayoutLinkLine and LayoutArea store stay in
        // their own coordinates, so they can lie one map size away from the box.
        if (r.x() < 0) r.moveLeft(r.x() + wrap.size);
        if (r.y() < 0) r.moveTop(r.y() + wrap.size);
    }
    return r;
}
}  // namespace

S_MAPOBJECT LayoutLinkLine(const S_MAPLAYOUTCONTEXT& ctx, const S_STORAGELINK& first, const S_STORAGELINK& second,
                           const std::vector<S_MAPPOINT>& points) {
    S_MAPOBJECT o;
    o.kind = MAPOBJ_LINK_LINE;
    o.inReach = 1;
    o.link = first;
    o.link2 = second;
    for (const S_MAPPOINT& p : points) o.points.emplace_back(p.x, p.y);
    o.shapeRect = PathBounds(points, false, ctx.wrap);
    o.bounds = o.shapeRect;
    return o;
}

S_MAPOBJECT LayoutArea(const S_MAPLAYOUTCONTEXT& ctx, const S_STORAGELINK& link, const std::vector<S_MAPPOINT>& points,
                       bool closed) {
    S_MAPOBJECT o;
    o.kind = MAPOBJ_AREA;
    o.inReach = 1;
    o.link = link;
    // For an area battleStyle tells whether the outline is closed; it has nothing to do with
    // battles here.
    o.battleStyle = closed ? 1 : 0;
    for (const S_MAPPOINT& p : points) o.points.emplace_back(p.x, p.y);
    o.shapeRect = PathBounds(points, closed, ctx.wrap);
    o.bounds = o.shapeRect;
    return o;
}

S_MAPOBJECT LayoutHypocentre(const S_MAPLAYOUTCONTEXT& ctx, const std::u16string& race, const S_RACEAREA& area) {
    S_MAPOBJECT o;
    const bool visible = IsHypocentreAreaVisible(area, ctx.wrap.size);
    o.kind = visible ? MAPOBJ_HYPOCENTRE_AREA : MAPOBJ_HYPOCENTRE;
    o.inReach = 1;
    o.link = area.race;
    o.x = area.x;
    o.y = area.y;
    S_MAPOBJECTEXTRA& e = o.EditExtra();
    e.battleRect = QRectF(o.x - 1, o.y - 1, 2, 2);
    o.shapeRect = QRectF(o.x, o.y, 0, 0);
    // An ellipse through the corners of a box has half axes of the square root of 2 times the half
    // sides. An area 20 wide thus gets a shape about 28.28 wide, which encloses the area's
    // corners.
    if (visible) o.shapeRect = GrowRect(o.shapeRect, area.width * 0.5f * kSqrt2, area.height * 0.5f * kSqrt2);
    o.color = ctx.Color(COLOR_YOUR_PLANETS);
    // A race has an entry only if one of its planets went through RaceColor before; otherwise the
    // colour of the own planets stays.
    if (auto it = ctx.raceColorCache.find(area.race); it != ctx.raceColorCache.end()) o.color = it->second;
    o.name = race;
    const QSizeF size = ctx.Measure(race);
    // The name stands to the upper right of the point, half a unit away both ways.
    e.nameRect = QRectF(o.x + 0.5, o.y - 0.5 - size.height(), size.width(), size.height());
    QRectF all = UnionRect(UnionRect(e.battleRect, e.nameRect), o.shapeRect);
    if (ctx.wrap.Wraps()) {
        const QPointF reference = all.topLeft();
        o.shapeRect = WrapOrigin(o.shapeRect, ctx.wrap, reference);
        e.battleRect = WrapOrigin(e.battleRect, ctx.wrap, reference);
        e.nameRect = WrapOrigin(e.nameRect, ctx.wrap, reference);
        all = WrapOrigin(all, ctx.wrap, reference);
    }
    o.bounds = all;
    return o;
}

S_MAPOBJECT LayoutNote(const S_MAPLAYOUTCONTEXT& ctx, const S_MAPNOTE& note) {
    S_MAPOBJECT o;
    o.kind = (note.flags & 2) ? MAPOBJ_NOTE_MARKED : MAPOBJ_NOTE;
    o.inReach = 1;
    o.noteKind = note.kind;
    o.number = note.id;
    o.selected = 0;
    o.x = note.x;
    o.y = note.y;
    if (note.kind == 1) {
        // Flag 1 empties the name, so the measured size and with it the box become zero while the
        // note keeps its place.
        o.name = (note.flags & 1) ? std::u16string() : note.text;
        o.color = ctx.Color(COLOR_YOUR_PLANETS);
        const QSizeF size = ctx.Measure(o.name);
        // The note's position is the lower left corner of its text.
        o.shapeRect = QRectF(note.x, note.y - size.height(), size.width(), size.height());
    } else if (note.kind == 2) {
        o.color = ctx.Color(COLOR_YOUR_PLANETS);
        // discRect keeps the signed extent and so the arrow's direction; shapeRect becomes a
        // normalised box half a unit larger, so that a level or upright arrow still has an area.
        o.shapeRect = o.EditExtra().discRect = QRectF(note.x, note.y, note.width, note.height);
        o.shapeRect = GrowRect(NormalizeRect(o.shapeRect), 0.5, 0.5);
    } else {
        // An unknown kind keeps its id and position but gets no boxes.
        return o;
    }
    if (ctx.wrap.Wraps()) o.shapeRect = WrapRectFromRect(o.shapeRect, ctx.wrap);
    o.bounds = ctx.wrap.Wraps() ? NormalizeRect(o.shapeRect) : o.shapeRect.Get();
    return o;
}

// Runs after the layout that made the record, since it places the text by the name box and the
// radius by the record's centre.
void ApplyRuleResult(const S_MAPLAYOUTCONTEXT& ctx, S_MAPOBJECT& o, const S_MAPRULERESULT& result) {
    switch (o.kind) {
        case MAPOBJ_PLANET:
        case MAPOBJ_MOVING_PLANET:
        case MAPOBJ_MOVING_PLANET_ALT: {
            S_MAPOBJECTEXTRA& e = o.EditExtra();
            e.rule = result;
            // Without a text the result is stored and the boxes and bounds stay as they are.
            if (result.text.empty()) return;
            const QSizeF size = ctx.Measure(result.text);
            // Centred under the name where the name box now stands, so that a
            // planet moved across the map's edge keeps its text with it.
            e.ruleTextRect = QRectF(e.nameRect.center().x() - size.width() / 2, e.nameRect.y() + e.nameRect.height(),
                                    size.width(), size.height());
            QRectF all = UnionRect(UnionRect(e.highlightRect, e.nameRect), UnionRect(e.numberRect, e.ruleTextRect));
            const bool moving = o.kind != MAPOBJ_PLANET;
            if (moving) all = UnionRect(all, e.discRect);
            // The battle sum is not known any more, so the box's size tells whether there was a
            // battle. An unset box must stay out, because UnionRect would count its position.
            if (e.battleRect.width() > kEpsilon && e.battleRect.height() > kEpsilon) all = UnionRect(all, e.battleRect);
            // A wide text can reach over the edge where the planet did not: 20 wide and centred on
            // x 3 it starts at -7, and the boxes then move by one map size together.
            const QPointF reference = all.topLeft();
            WrapTogether(ctx.wrap, reference, &e.highlightRect, &e.nameRect, &e.numberRect, &e.ruleTextRect,
                         &e.battleRect, &all);
            if (moving) WrapTogether(ctx.wrap, reference, &e.discRect);
            o.bounds = all;
            return;
        }
        case MAPOBJ_RADIUS:
        case MAPOBJ_RADIUS2: {
            S_MAPOBJECTEXTRA& e = o.EditExtra();
            e.rule = result;
            // Two records can show the two radii of one result; the kind says which one this
            // record takes. The box is rebuilt from the centre, so a new result simply replaces
            // the old size.
            const double r = o.kind == MAPOBJ_RADIUS ? result.radius : result.radius2;
            QRectF box = WrapOrigin(QRectF(o.x - r, o.y - r, 2 * r, 2 * r), ctx.wrap);
            o.shapeRect = e.discRect = e.highlightRect = o.bounds = box;
            return;
        }
        // Kinds without a display rule ignore the result, so the caller may pass any record.
        default:
            return;
    }
}
