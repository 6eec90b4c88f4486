#pragma once
// The expression editors the table dialogs open: the expression editor (a
// custom column, the filters panel's expression, a filter of the filter
// manager) and the colour-rules editor (a column's colour rule). They live in
// a library above the tables; the program makes them once at start, keeps
// them and hands them to the table views (through their open views) and the
// windows that open them. Each gets the text to edit, the table id and the
// window it is opened from (which tells the program the game), and answers
// the edited text, or nothing when the user cancelled. A dialog handed no
// editor offers no such editing. UI thread only.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

struct S_TABLEEDITORS {
    using Editor = std::function<std::optional<QString>(const QString& text, int32_t tableId, QWidget* from)>;
    Editor expression;
    Editor colorRule;
};

// The editor of a set that may be missing (null: none).
inline S_TABLEEDITORS::Editor ExpressionEditorOf(const S_TABLEEDITORS* editors) {
    return editors ? editors->expression : S_TABLEEDITORS::Editor();
}
inline S_TABLEEDITORS::Editor ColorRuleEditorOf(const S_TABLEEDITORS* editors) {
    return editors ? editors->colorRule : S_TABLEEDITORS::Editor();
}
