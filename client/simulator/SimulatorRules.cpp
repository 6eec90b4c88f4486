/*
 * Works out side numbers, relation states and relation geometry from plain values, keeping no
 * state between calls. PrepareRunRelations changes the list it is given; the other functions only
 * return a result. Degenerate relations are removed before the fallback pairs are considered, so a
 * list holding nothing else counts as empty.
 */
#include "client/simulator/SimulatorRules.h"

#include <QtMath>
#include <algorithm>
#include <cwctype>

uint8_t GetSideNumber(const std::u16string& letters) {
    if (letters.empty()) return 0;
    if (letters.size() == 1) return uint8_t(letters[0] - u'A');
    const auto up = [](char16_t c) { return char16_t(std::towupper(wint_t(c))); };
    // "BA" gives (66 - 64) * 26 + (65 - 65) = 52; lower case is raised first, so "ba" gives the
    // same.
    return uint8_t((up(letters[0]) - 64) * 26 + (up(letters[1]) - 65));
}

std::optional<uint8_t> NewSideNumber(const std::vector<uint8_t>& windows, const SimulatorSides& sides) {
    std::vector<bool> used(256, false);
    int highest = -1;
    for (uint8_t w : windows) {
        used[w] = true;
        highest = std::max(highest, int(w));
    }
    for (const auto& [number, side] : sides) used[number] = true;
    // The highest number comes from the windows alone, while a side without a window still blocks
    // its number: windows 0 and 1 with sides 0, 1 and 2 find 2 taken and fall through to the
    // search, which gives 3.
    if (highest < 255 && !used[size_t(highest + 1)]) return uint8_t(highest + 1);
    for (int n = 0; n < 256; ++n)
        if (!used[size_t(n)]) return uint8_t(n);
    return std::nullopt;
}

int32_t NextRelationState(int32_t state) {
    switch (state) {
        case kRelationNone:
            return kRelationAll;
        case kRelationAll:
            return kRelationToFrom;
        case kRelationToFrom:
            return kRelationFromTo;
        // Covers kRelationFromTo and also any unknown value, which so returns to the start of the
        // cycle.
        default:
            return kRelationNone;
    }
}

void PrepareRunRelations(std::vector<S_VIEWSIMULATOR_RELATION>& relations,
                         const std::vector<std::pair<int, uint8_t>>& windows) {
    std::erase_if(relations, [](const S_VIEWSIMULATOR_RELATION& r) { return r.IsDegenerate(); });
    if (!relations.empty()) return;
    // Starting j above i gives each pair once and no window paired with itself: three windows make
    // 1-2, 1-3 and 2-3.
    for (size_t i = 0; i < windows.size(); ++i)
        for (size_t j = i + 1; j < windows.size(); ++j)
            relations.emplace_back(windows[i].second, windows[j].second, kRelationAll, windows[i].first,
                                   windows[j].first);
}

std::optional<QLineF> RelationLine(const QRect& from, const QRect& to) {
    if (from.intersects(to)) return std::nullopt;
    const auto mid = [](int a, int b) { return (a + b) / 2.0; };
    // Left and right are tested before above and below, so windows lying diagonally are joined by
    // their vertical edges. QRect's right and bottom are the last pixel inside, hence the + 1 to
    // reach the outer edge.
    if (to.right() < from.left())
        return QLineF(QPointF(to.right() + 1, mid(to.top(), to.bottom())),
                      QPointF(from.left(), mid(from.top(), from.bottom())));
    if (to.left() > from.right())
        return QLineF(QPointF(to.left(), mid(to.top(), to.bottom())),
                      QPointF(from.right() + 1, mid(from.top(), from.bottom())));
    if (to.bottom() < from.top())
        return QLineF(QPointF(mid(to.left(), to.right()), to.bottom() + 1),
                      QPointF(mid(from.left(), from.right()), from.top()));
    return QLineF(QPointF(mid(to.left(), to.right()), to.top()),
                  QPointF(mid(from.left(), from.right()), from.bottom() + 1));
}

double RelationDistance(const QLineF& line, const QPointF& p) {
    const QPointF d = line.p2() - line.p1();
    const double length2 = d.x() * d.x() + d.y() * d.y();
    // The share of the way along the line at which the point projects; a line of no length uses
    // its start and avoids dividing by zero.
    double t = length2 > 0 ? ((p.x() - line.x1()) * d.x() + (p.y() - line.y1()) * d.y()) / length2 : 0;
    // Keeps the nearest point on the segment: for a line from (0,0) to (10,0) and the point
    // (13,4), t goes from 1.3 to 1 and the distance is 5.
    t = std::clamp(t, 0.0, 1.0);
    const QPointF nearest = line.p1() + t * d;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}
