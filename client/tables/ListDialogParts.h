#pragma once
// The parts the table's list dialogs (filters, custom columns, column
// colours, column names) build alike: the red error line under the list, the
// OK and Cancel buttons, and list column widths kept in the dialog's profile
// section. UI thread only.
#include <QString>
#include <span>

class QDialog;
class QDialogButtonBox;
class QLabel;
class QTreeWidget;
class QVBoxLayout;

// The error line (object name "error", red, wrapping), added to the layout.
QLabel* AddErrorLine(QDialog* dialog, QVBoxLayout* layout);
// OK (accept) and Cancel (reject), added to the layout.
QDialogButtonBox* AddOkCancel(QDialog* dialog, QVBoxLayout* layout);
// The list's column widths come from the profile section (one key a column,
// defaultWidth where none is stored) and go back there whenever one is resized.
void KeepColumnWidths(QTreeWidget* list, const QString& section, std::span<const char* const> keys, int defaultWidth);
