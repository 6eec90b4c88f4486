#pragma once
// Status lines: user-composed strips of texts, gaps and expression items that
// views show for their current object. A view restores or sets its line,
// binds the expressions to its table id, and when the current object changes
// evaluates the line, measures it for its client width and draws it.
// User-interface thread only (the evaluation runs synchronously there).
#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "client/foundation/FontsAndColors.h"
#include "client/script/CompiledExpression.h"

class CProfile;
class CTableCatalog;
class IBasicAccess;

struct S_STATUSITEM {
    enum Type : int32_t { Text = 0, Separator = 1, Space = 2, Expression = 3 };
    static constexpr int kSeparatorWidth = 30;
    static constexpr int kSpaceWidth = 8;

    S_STATUSITEM() = default;
    // Copies get their own copy of the expression.
    S_STATUSITEM(const S_STATUSITEM& other);
    S_STATUSITEM& operator=(const S_STATUSITEM& other);
    S_STATUSITEM(S_STATUSITEM&&) noexcept = default;
    S_STATUSITEM& operator=(S_STATUSITEM&&) noexcept = default;

    QRect rect;  // place in line coordinates, set by MeasureStatusLine (empty until then)
    COLORREF textColor = 0;
    COLORREF backColor = 0xFFFFFF;
    int32_t useDefaultText = 1;
    int32_t useDefaultBack = 1;
    int32_t endOfRow = 0;
    int32_t type = Text;
    QString text;                                      // the text, or an expression's last value
    std::unique_ptr<S_COMPILEDEXPRESSION> expression;  // used while type is Expression
};

struct S_STATUSLINE {
    std::vector<S_STATUSITEM> items;
    int32_t mode = 0;  // 0 left, 1 centred, 2 right; others: rows at their measured places

    // Saves or loads the line in the profile section (items "Count", "Mode.<i>",
    // "Text.<i>", expressions in the subsection "<section>\<i>"). Loading does not compile.
    void SerializeProfile(CProfile& profile, bool save, const QString& section);
};

// One item as callers describe it (eight values).
struct S_STATUSITEMDESCRIPTION {
    COLORREF textColor = 0;
    COLORREF backColor = 0xFFFFFF;
    int32_t useDefaultText = 1;
    int32_t useDefaultBack = 1;
    int32_t endOfRow = 0;
    int32_t type = S_STATUSITEM::Text;
    const char16_t* text = nullptr;
    const char16_t* expression = nullptr;
};

// The expressions are compiled against the table's columns in the catalog
// (null: a line of no table, whose expressions name no column).
void SetStatusLineItems(S_STATUSLINE& line, const S_STATUSITEMDESCRIPTION* items, int count, CTableCatalog* catalog,
                        int32_t tableId, int32_t mode);

// Width and height of a text in the font the line is drawn with.
using TextExtent = std::function<QSize(const QString&)>;
// Lays the items out in rows no wider than maxWidth, stores each item's rect
// and answers the bounding rectangle of all rows.
QRect MeasureStatusLine(S_STATUSLINE& line, const TextExtent& extent, int maxWidth);
QRect MeasureStatusLine(S_STATUSLINE& line, const QFontMetrics& metrics, int maxWidth);

// Where each item is drawn: the item's rect of the last measuring, moved by its row's offset.
struct S_STATUSPLACE {
    size_t item;
    QRect rect;
};
std::vector<S_STATUSPLACE> PlaceStatusLine(const S_STATUSLINE& line, const QRect& target, int boundsWidth);
// Draws the rows within target, breaking them where they would exceed boundsWidth.
void DrawStatusLine(const S_STATUSLINE& line, QPainter& painter, const QColor& defaultBack, const QColor& defaultText,
                    const QRect& target, int boundsWidth);

// Sets each expression item's text from its expression for the object (empty
// texts without an object or when the expression fails).
void EvaluateStatusLine(S_STATUSLINE& line, IBasicAccess* context, int32_t tableId, VARIABLE_SCOPE* scope);
// Recompiles every expression item against the table's columns, messages kept in the expression.
void BindStatusLineExpressions(CTableCatalog& catalog, S_STATUSLINE& line, int32_t tableId);
