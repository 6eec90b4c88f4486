/*
 * Lays out, paints, evaluates and stores a strip of small text items arranged in rows. Evaluating
 * writes expression results into the items' texts, measuring turns those texts into rects in line
 * coordinates, and drawing shifts the rects into a target and paints them. The three steps share
 * the item fields text and rect, so after a text changes the line has to be measured again before
 * it is drawn. Expressions have to be bound after loading from a profile, since loading restores
 * them without compiling.
 */
#include "client/widgets/StatusLine.h"

#include "client/foundation/TextScan.h"
#include "client/script/TableCatalog.h"
#include "client/widgets/WindowHelpers.h"
#include "platform/Profile.h"

// The unique_ptr rules out a default copy, so the members are listed by hand. A member added to
// the struct must be added here and in the assignment operator, or copies will silently lose it.
S_STATUSITEM::S_STATUSITEM(const S_STATUSITEM& o)
    : rect(o.rect),
      textColor(o.textColor),
      backColor(o.backColor),
      useDefaultText(o.useDefaultText),
      useDefaultBack(o.useDefaultBack),
      endOfRow(o.endOfRow),
      type(o.type),
      text(o.text),
      expression(o.expression ? std::make_unique<S_COMPILEDEXPRESSION>(*o.expression) : nullptr) {}

S_STATUSITEM& S_STATUSITEM::operator=(const S_STATUSITEM& o) {
    if (this == &o) return *this;
    rect = o.rect;
    textColor = o.textColor;
    backColor = o.backColor;
    useDefaultText = o.useDefaultText;
    useDefaultBack = o.useDefaultBack;
    endOfRow = o.endOfRow;
    type = o.type;
    text = o.text;
    // The clone is finished before the assignment releases the expression held so far. A source
    // without an expression clears this one's.
    expression = o.expression ? std::make_unique<S_COMPILEDEXPRESSION>(*o.expression) : nullptr;
    return *this;
}

void SetStatusLineItems(S_STATUSLINE& line, const S_STATUSITEMDESCRIPTION* items, int count, CTableCatalog* catalog,
                        int32_t tableId, int32_t mode) {
    line.mode = mode;
    // A negative count gives an empty line, and the loop below then does not touch the items
    // pointer. Without the clamp the cast to size_t would turn it into a huge size.
    line.items.resize(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        const S_STATUSITEMDESCRIPTION& d = items[i];
        S_STATUSITEM& item = line.items[size_t(i)];
        item.textColor = d.textColor;
        item.backColor = d.backColor;
        item.useDefaultText = d.useDefaultText;
        item.useDefaultBack = d.useDefaultBack;
        item.endOfRow = d.endOfRow;
        item.type = d.type;
        item.text = d.text ? QString::fromUtf16(d.text) : QString();
        // The expression is built whatever the item's type is; evaluating and binding look at it
        // only when the type is Expression.
        if (d.expression) {
            auto expression = std::make_unique<S_COMPILEDEXPRESSION>();
            expression->SetExpression(catalog, d.expression, tableId, false);
            item.expression = std::move(expression);
        }
    }
}

namespace {
// Rectangles as left, top, right, bottom (right and bottom exclusive); one
// whose width or height is not positive is empty and adds nothing to a union.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    QRect ToQRect() const { return QRect(QPoint(left, top), QSize(Width(), Height())); }
    // Uses x plus width because QRect::right() is one less than the exclusive edge: x 10 and width
    // 30 give 40 here, while right() answers 39.
    static Box From(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
};
// Empty boxes are left out so that a fresh Box at the origin does not stretch the result to 0,0.
// Two empty boxes give the zero box, not the position of either.
Box Union(const Box& a, const Box& b) {
    if (a.IsEmpty()) return b.IsEmpty() ? Box{} : b;
    if (b.IsEmpty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}
}  // namespace

// One pass that keeps the box of the current row and the union of the finished rows. With maxWidth
// 100 and two texts of 60x16 and 50x16, 60 + 50 exceeds 100, so the second goes to left 0, top 16,
// and the answer is 60x32.
QRect MeasureStatusLine(S_STATUSLINE& line, const TextExtent& extent, int maxWidth) {
    Box row, total;
    for (size_t i = 0; i < line.items.size(); ++i) {
        S_STATUSITEM& item = line.items[i];
        QSize size;
        switch (item.type) {
            // Gaps take the height of the row as it stands before this item. A gap that starts a
            // later row therefore gets the height of the row above it, and one that is the line's
            // first item has height 0.
            case S_STATUSITEM::Separator:
                size = QSize(S_STATUSITEM::kSeparatorWidth, row.Height());
                break;
            case S_STATUSITEM::Space:
                size = QSize(S_STATUSITEM::kSpaceWidth, row.Height());
                break;
            case S_STATUSITEM::Text:
            case S_STATUSITEM::Expression:
                size = extent(item.text);
                break;
            default:
                size = QSize(0, 0);
        }
        Box placed;
        // The item is tested before it is placed, so one wider than maxWidth still gets a place,
        // at the start of its own row. The endOfRow flag acts on the item after the one that
        // carries it.
        if (row.Width() + size.width() > maxWidth || (i > 0 && line.items[i - 1].endOfRow)) {
            if (i == 0) {
                // The first item never forces an empty row before it.
                placed = {0, 0, size.width(), size.height()};
                row = placed;
            } else {
                // The finished row must join the total first, because total.bottom is the top of
                // the new row.
                total = Union(total, row);
                placed = {0, total.bottom, size.width(), total.bottom + size.height()};
                row = placed;
            }
        } else {
            placed = {row.right, row.top, row.right + size.width(), row.top + size.height()};
            row = Union(row, placed);
        }
        item.rect = placed.ToQRect();
    }
    // The last row has not been added to the total inside the loop, so it joins here.
    return Union(total, row).ToQRect();
}

QRect MeasureStatusLine(S_STATUSLINE& line, const QFontMetrics& metrics, int maxWidth) {
    return MeasureStatusLine(
        line, [&](const QString& text) { return QSize(metrics.horizontalAdvance(text), metrics.height()); }, maxWidth);
}

// Finds the rows again from the measured rects, this time against boundsWidth, and gives one place
// for each item in item order. The line itself is not changed.
std::vector<S_STATUSPLACE> PlaceStatusLine(const S_STATUSLINE& line, const QRect& target, int boundsWidth) {
    std::vector<S_STATUSPLACE> out;
    Box pending;
    size_t first = 0;
    const Box t = Box::From(target);
    auto close = [&](size_t end) {
        // A row drawn narrower than it was measured starts further right than
        // 0; aligning its own left edge keeps it inside the target.
        int dx = 0, dy = 0;
        // For a target at left 10 with width 200 and a row 80 wide, centring puts the row's left
        // edge at 70 and right alignment at 130. Subtracting pending.left makes this hold for a
        // row that does not start at 0. The vertical shift is the same for all rows, as the
        // measured rects already carry their row's top.
        switch (line.mode) {
            case 0:
                dx = t.left - pending.left;
                dy = t.top;
                break;
            case 1:
                dx = t.left + (t.Width() - pending.Width()) / 2 - pending.left;
                dy = t.top;
                break;
            case 2:
                dx = t.right - pending.Width() - pending.left;
                dy = t.top;
                break;
            // Both offsets stay 0, so the rects keep their line coordinates and the target has no
            // effect.
            default:
                break;
        }
        for (size_t k = first; k < end; ++k) out.push_back({k, line.items[k].rect.translated(dx, dy)});
    };
    for (size_t i = 0; i < line.items.size(); ++i) {
        const Box r = Box::From(line.items[i].rect);
        if (i == 0 || pending.Width() + r.Width() > boundsWidth || line.items[i - 1].endOfRow) {
            // Closes the row of items first to i - 1; this must come before pending and first are
            // overwritten, since the lambda reads both.
            if (i > 0) close(i);
            pending = r;
            first = i;
        } else {
            pending = Union(pending, r);
        }
    }
    // No later item closes the last row, so it is done here.
    if (!line.items.empty()) close(line.items.size());
    return out;
}

void DrawStatusLine(const S_STATUSLINE& line, QPainter& painter, const QColor& defaultBack, const QColor& defaultText,
                    const QRect& target, int boundsWidth) {
    for (const S_STATUSPLACE& place : PlaceStatusLine(line, target, boundsWidth)) {
        const S_STATUSITEM& item = line.items[place.item];
        // The test is on the text and not on the type: gaps without text and expressions with an
        // empty result get no background fill either, though they still take up their width.
        if (item.text.isEmpty() || place.rect.isEmpty()) continue;
        painter.fillRect(place.rect, item.useDefaultBack ? defaultBack : ColorFromRef(item.backColor));
        painter.setPen(item.useDefaultText ? defaultText : ColorFromRef(item.textColor));
        painter.drawText(place.rect, Qt::AlignLeft | Qt::AlignTop, item.text);
    }
}

// Replaces texts but not rects, so the line needs measuring afterwards. Items of other types keep
// their texts.
void EvaluateStatusLine(S_STATUSLINE& line, IBasicAccess* context, int32_t tableId, VARIABLE_SCOPE* scope) {
    VALUE_STACK stack;
    for (S_STATUSITEM& item : line.items) {
        if (item.type != S_STATUSITEM::Expression || !item.expression) continue;
        item.text =
            QString::fromStdU16String(item.expression->EvaluateToString(stack, context, tableId, nullptr, scope));
    }
}

void BindStatusLineExpressions(CTableCatalog& catalog, S_STATUSLINE& line, int32_t tableId) {
    for (S_STATUSITEM& item : line.items)
        if (item.type == S_STATUSITEM::Expression && item.expression) item.expression->Compile(&catalog, tableId, true);
}

// The line's mode is neither written nor read, so after loading it is still what it was before.
void S_STATUSLINE::SerializeProfile(CProfile& profile, bool save, const QString& section) {
    const QString countKey = QStringLiteral("Count");
    if (save) {
        profile.WriteInt(section, countKey, int(items.size()));
        for (size_t k = 0; k < items.size(); ++k) {
            const S_STATUSITEM& item = items[k];
            const int i = int(k) + 1;
            profile.WriteString(section, QStringLiteral("Mode.%1").arg(i),
                                QStringLiteral("%1,%2,%3,%4,%5,%6")
                                    .arg(item.textColor)
                                    .arg(item.backColor)
                                    .arg(item.useDefaultText)
                                    .arg(item.useDefaultBack)
                                    .arg(item.endOfRow)
                                    .arg(item.type));
            // An expression's text is its last result and can be evaluated again, so the
            // expression is stored instead of the text.
            if (item.type == S_STATUSITEM::Text)
                profile.WriteString(section, QStringLiteral("Text.%1").arg(i), item.text);
            if (item.type == S_STATUSITEM::Expression && item.expression)
                item.expression->SerializeProfile(profile, true, section + QStringLiteral("\\%1").arg(i));
        }
        return;
    }
    // A missing count reads as 0 and empties the line; a negative one is clamped because it would
    // become a huge size.
    const int count = std::max(0, profile.GetInt(section, countKey, 0));
    items.resize(size_t(count));
    std::vector<S_SCANFIELD> f;
    for (int i = 1; i <= count; ++i) {
        S_STATUSITEM& item = items[size_t(i - 1)];
        const QString mode = profile.GetString(section, QStringLiteral("Mode.%1").arg(i));
        const int n = CTextScan::Scan(mode.toStdU16String(), "%lu,%lu,%d,%d,%d,%d", f);
        // The colours are taken as they are read; the rest only from a whole value.
        if (n >= 1) item.textColor = COLORREF(f[0].integer);
        if (n >= 2) item.backColor = COLORREF(f[1].integer);
        // A value such as "255,0,1" sets both colours but leaves the flags and the type as they
        // were, and no text or expression is read for the item.
        if (n < 6) continue;
        item.useDefaultText = int32_t(f[2].integer);
        item.useDefaultBack = int32_t(f[3].integer);
        item.endOfRow = int32_t(f[4].integer);
        item.type = int32_t(f[5].integer);
        if (item.type == S_STATUSITEM::Text) item.text = profile.GetString(section, QStringLiteral("Text.%1").arg(i));
        if (item.type == S_STATUSITEM::Expression) {
            item.expression = std::make_unique<S_COMPILEDEXPRESSION>();
            item.expression->SerializeProfile(profile, false, section + QStringLiteral("\\%1").arg(i));
        }
    }
}
