/*
 * Computes form rectangles in passes that build on each other. The first measures each group with
 * its children and the whole strip, from which come the row count, the groups per row and the
 * needed size. The next places the visible groups row by row, and the last derives each child's
 * rectangle from how far its group moved and grew. Design rectangles are only read; results go to
 * current.
 */
#include "client/foundation/ControlLayout.h"

#include <algorithm>
#include <cmath>

namespace {
// Rectangles as left, top, right, bottom, right and bottom exclusive.
struct Box {
    int l = 0, t = 0, r = 0, b = 0;
    int W() const { return r - l; }
    int H() const { return b - t; }
    bool Empty() const { return r <= l || b <= t; }
    static Box Of(const QRect& q) { return {q.x(), q.y(), q.x() + q.width(), q.y() + q.height()}; }
    QRect ToQRect() const { return QRect(QPoint(l, t), QSize(r - l, b - t)); }
};
// An empty box is left out, so a total that starts as 0,0,0,0 does not stretch the union to the
// origin.
Box Join(const Box& a, const Box& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.l, b.l), std::min(a.t, b.t), std::max(a.r, b.r), std::max(a.b, b.b)};
}
}  // namespace

bool LayoutItems(std::vector<S_LAYOUTITEM>& items, QSize& needed, QSize& given, int availableWidth,
                 int availableHeight) {
    const int count = int(items.size());
    std::vector<Box> extent(items.size());
    Box total;
    std::vector<int> visible;
    int groups = 0, breaks = 0;
    for (int i = 0; i < count; ++i) {
        const S_LAYOUTITEM& it = items[size_t(i)];
        const Box design = Box::Of(it.design);
        if (it.isGroup) {
            // Assigns rather than joins, so a group must stand before its children in the list or
            // their extents would be lost.
            extent[size_t(i)] = design;
            ++groups;
            if (!it.hidden) visible.push_back(i);
            if (it.rowBreak) ++breaks;
        } else if (it.parent >= 0 && it.parent < count) {
            extent[size_t(it.parent)] = Join(extent[size_t(it.parent)], design);
        }
        total = Join(total, design);
    }
    if (visible.empty()) return false;
    const int H = total.H();
    // Rounds to the nearest number of strips that fit: with H = 100, a height of 250 gives 3 rows
    // and 249 gives 2. Each group with a row break adds one more.
    int rows = (H > 0 ? int(std::floor(double(availableHeight) / H + 0.5)) : 0) + breaks;
    if (rows == 0 || groups == 1) rows = 1;
    // Rounds up so that no group is left without a row: 5 visible groups in 2 rows give 3 per row.
    const int perRow = int(double(visible.size()) / rows + 0.999999);
    const Box first = extent[size_t(visible[0])];
    // The first visible group's design offset serves as the margin and as the gap between boxes
    // and rows.
    const int X = first.l, Y = first.t;

    int W = 0;
    for (int r = 0; r < rows; ++r) {
        const size_t begin = size_t(r * perRow);
        // Only full rows set the needed width. The first row is always full, since perRow never
        // exceeds the number of visible groups.
        if (begin + size_t(perRow) > visible.size()) continue;
        int width = X;
        for (size_t k = begin; k < begin + size_t(perRow); ++k) width += extent[size_t(visible[k])].W() + X;
        W = std::max(W, width);
    }
    const int neededHeight = (rows + 1) * Y + rows * H;
    needed = QSize(W, neededHeight);
    given = QSize(std::max(availableWidth, W), std::max(availableHeight, neededHeight));
    const int formWidth = given.width();

    bool changed = false;
    for (int r = 0; r < rows; ++r) {
        const size_t begin = size_t(r * perRow);
        // Rounding up can leave trailing rows empty: 5 groups in 4 rows take 2 per row, so the
        // fourth row would begin at 6.
        if (begin >= visible.size()) break;
        const size_t end = std::min(visible.size(), begin + size_t(perRow));
        const int y = Y + r * (Y + H);
        std::vector<int> lefts, stretch, rights;
        int sum = 0;
        for (size_t k = begin; k < end; ++k) {
            const int i = visible[k];
            sum += extent[size_t(i)].W() + X;
            switch (items[size_t(i)].kind) {
                case 1:
                    lefts.push_back(i);
                    break;
                case 2:
                    rights.push_back(i);
                    break;
                case 4:
                case 6:
                case 9:
                    stretch.push_back(i);
                    break;
                default:
                    break;
            }
        }
        std::vector<int> ordered = lefts;
        ordered.insert(ordered.end(), stretch.begin(), stretch.end());
        ordered.insert(ordered.end(), rights.begin(), rights.end());
        const int S = int(stretch.size());
        // sum already holds one gap per box. With form width 1000, X = 10, a left box of 200 and a
        // stretching one of 300, sum is 520 and F is 1000 - 520 - 20 = 460.
        const int F = formWidth - sum - (S + 1) * X;
        int x = X;
        for (int i : ordered) {
            S_LAYOUTITEM& g = items[size_t(i)];
            int width = g.design.width();
            // Kind 6 counts in S but does not grow, so its share of F stays unused.
            if ((g.kind == 4 || g.kind == 9) && S > 0) width += F / S;
            int height = g.design.height();
            if (g.kind == 9 && availableHeight - neededHeight > 0) height += availableHeight - neededHeight;
            const QRect rect = Box{x, y, x + width, y + height}.ToQRect();
            if (rect != g.current) changed = true;
            g.current = rect;
            x += width + X;
        }
    }

    for (int i = 0; i < count; ++i) {
        S_LAYOUTITEM& it = items[size_t(i)];
        if (it.isGroup) {
            if (it.hidden) it.current = QRect();
            continue;
        }
        if (it.parent < 0 || it.parent >= count) continue;
        const S_LAYOUTITEM& g = items[size_t(it.parent)];
        if (g.hidden) {
            it.current = QRect();
            continue;
        }
        // Needs the group's new rectangle, so children come after all groups. A group moved from x
        // 10 to 220 and widened from 300 to 760 gives dx 210 and growth 460; a kind 2 child at 250
        // to 300 then lands at 920 to 970, still 10 from the right edge.
        const int dx = g.current.x() - g.design.x(), dy = g.current.y() - g.design.y();
        const int growth = g.current.width() - g.design.width();
        Box b = Box::Of(it.design);
        switch (it.kind) {
            case 0:
            case 1:
                b = {b.l + dx, b.t + dy, b.r + dx, b.b + dy};
                break;
            case 2:
                b = {b.l + dx + growth, b.t + dy, b.r + dx + growth, b.b + dy};
                break;
            case 6:
                b = {b.l + dx, b.t + dy, b.r + dx + growth, b.b + dy};
                break;
            case 8: {
                if (availableWidth > W) {
                    // The spare width is split evenly over all items from the last row break at or
                    // before this one up to the next break, whatever their kind. With 100 spare
                    // and 4 items, the share is 25, and the item at position 2 moves its left edge
                    // by 50 and its right edge by 75. The span includes the item itself, so the
                    // divisor is at least 1.
                    int start = 0;
                    for (int k = i; k >= 0; --k)
                        if (items[size_t(k)].rowBreak) {
                            start = k;
                            break;
                        }
                    int end = count;
                    for (int k = start + 1; k < count; ++k)
                        if (items[size_t(k)].rowBreak) {
                            end = k;
                            break;
                        }
                    const unsigned share = unsigned(availableWidth - W) / unsigned(end - start);
                    const int position = i - start;
                    b.l += int(share) * position;
                    b.r += int(share) * position + int(share);
                }
                const int down = dy + availableHeight - neededHeight;
                b = {b.l + dx, b.t + down, b.r + dx, b.b + down};
                break;
            }
            default:
                // Other kinds stay where they are; after their group was hidden, current is null
                // and they start again from the design.
                b = Box::Of(it.current.isNull() ? it.design : it.current);
                break;
        }
        it.current = b.ToQRect();
    }
    return changed;
}
