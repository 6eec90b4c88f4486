/*
 * Turns flag dictionary lines into shapes measured in fractions of a box, then scales those shapes
 * into pixel or float boxes. ParseFlagLine must fill a FlagShape first, since the placing
 * functions and HalfBoxForFlag read its points and alignment. The outline's mirroring and the
 * choice of half box both hang on that one alignment number. StepViewPosition and ColorRefToArgb
 * stand apart and use no flag.
 */
#include "client/records/MapFlags.h"

#include <cmath>
#include <list>

#include "client/foundation/Text.h"
#include "client/foundation/TextScan.h"
#include "client/turndata/GameFormulas.h"

namespace {
// "3/4" scans as two fields and gives 0.75, while "2" gives 2. A zero divisor, as in "5/0", and
// text with no leading integer both give 0 instead of failing.
float Coordinate(const QString& text) {
    std::vector<S_SCANFIELD> f;
    const int n = CTextScan::Scan(text.toStdU16String(), "%d/%d", f);
    if (n == 1) return float(f[0].integer);
    if (n == 2) return f[1].integer == 0 ? 0.0f : float(f[0].integer) / float(f[1].integer);
    return 0;
}
}  // namespace

// Both refusals come before the first assignment, so a rejected line leaves the caller's flag as
// it was.
bool ParseFlagLine(const QString& line, FlagShape& flag) {
    std::vector<S_SCANFIELD> f;
    if (CTextScan::Scan(line.toStdU16String(), "%f %255s %255s", f) < 3) return false;
    const QString word = QString::fromStdU16String(f[1].text).toLower();
    int alignment;
    if (word == QLatin1String("left"))
        alignment = 0;
    else if (word == QLatin1String("right"))
        alignment = 1;
    else if (word == QLatin1String("both") || word == QLatin1String("center") || word == QLatin1String("centre"))
        alignment = 2;
    else
        return false;
    flag.scale = float(f[0].real);
    flag.alignment = alignment;
    flag.name = QString::fromStdU16String(f[2].text);
    flag.points.clear();
    std::list<QString> pieces;
    SplitToList(line, QLatin1Char(' '), pieces);
    // The first three pieces are the scale, alignment and name already taken from the scan; points
    // start at the fourth.
    int skip = 3;
    for (const QString& piece : pieces) {
        if (skip > 0) {
            --skip;
            continue;
        }
        const qsizetype comma = piece.indexOf(QLatin1Char(','));
        // A piece without a comma still adds a point, at (0, 0), so later points keep their index.
        if (comma < 0) {
            flag.points.emplace_back(0, 0);
            continue;
        }
        flag.points.emplace_back(Coordinate(piece.left(comma)), Coordinate(piece.mid(comma + 1)));
    }
    return true;
}

// The y fraction grows upwards: with top 100 and bottom 200, 0.25 lands at 175. Alignment 0
// measures x back from the right edge, the others forward from the left. The count is cut to the
// points the flag has, so entries of out beyond that are not written.
void PlaceFlagPoints(const FlagShape& flag, QPoint* out, size_t count, int left, int top, int right, int bottom) {
    count = std::min(count, flag.points.size());
    for (size_t i = 0; i < count; ++i) {
        const QPointF& p = flag.points[i];
        const int y = bottom - int((bottom - top) * p.y());
        const int dx = int((right - left) * p.x());
        out[i] = QPoint(flag.alignment == 0 ? right - dx : left + dx, y);
    }
}

void PlaceFlagPointsF(const FlagShape& flag, QPointF* out, size_t count, float left, float top, float width,
                      float height) {
    count = std::min(count, flag.points.size());
    for (size_t i = 0; i < count; ++i) {
        const QPointF& p = flag.points[i];
        const float y = top + height - height * float(p.y());
        const float dx = width * float(p.x());
        out[i] = QPointF(flag.alignment == 0 ? left + width - dx : left + dx, y);
    }
}

// For x 10 and width 40 the width becomes 20, and x becomes 10, 30 or 20 for alignment 0, 1 or 2.
void HalfBoxForFlag(const FlagShape& flag, float& x, float& width) {
    width *= 0.5f;
    if (flag.alignment == 1)
        x += width;
    else if (flag.alignment == 2)
        x += width * 0.5f;
}

// Scale moves linearly: from 1 to 3, step 4 gives 1.8. The position covers the same tenths of the
// wrapped distance, and the flag stays that of the start.
S_VIEWPOSITION StepViewPosition(const S_VIEWPOSITION& start, const S_VIEWPOSITION& target, int a, float mapSize) {
    S_VIEWPOSITION out;
    out.scale = start.scale + float(a) * (target.scale - start.scale) * 0.1f;
    const float d = std::sqrt(WrappedDistanceSquared(target.x - start.x, target.y - start.y, mapSize));
    S_POINT from{start.x, start.y}, to{target.x, target.y}, moved;
    MoveTowardsWrapped(to, from, d * float(a) * 0.1f, mapSize, moved);
    out.x = moved.x;
    out.y = moved.y;
    out.flag = start.flag;
    return out;
}

uint32_t ColorRefToArgb(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
