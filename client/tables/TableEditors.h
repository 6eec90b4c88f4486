#pragma once
// The expression editors the table dialogs open: the expression editor (a
// custom column, the filters panel's expression, a filter of the filter
// manager) and the colour-rules editor (a column's colour rule). They live in
// a library above the tables; the program installs them once at start. Each
// gets the text to edit, the table id and the window it is opened from
// (which tells the program the game), and answers the edited text, or
// nothing when the user cancelled. Without an installed editor the dialogs
// offer no such editing. UI thread only.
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

void SetTableEditors(S_TABLEEDITORS editors);
const S_TABLEEDITORS& TableEditors();
