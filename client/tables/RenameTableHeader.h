#pragma once
// CRenameTableHeader: the dialog in which the user gives a table's columns
// (mode 0) or its column groups (mode 1) captions of his own. It lists the
// basic names with their current substitutes and edits the substitution map
// of a copy of the column set; an empty new name removes the substitute. The
// caller takes the copy back after OK. Its list column widths and window
// rectangle are kept in the profile. UI thread.
#include "client/script/TableHeader.h"
#include "client/widgets/Resizible.h"

class QTreeWidget;

class CRenameTableHeader : public CResizableDialog {
public:
    CRenameTableHeader(const CTableHeader& columns, const QString& startName, int mode, QWidget* parent = nullptr);

    const CTableHeader& Columns() const { return m_columns; }
    QTreeWidget* List() const { return m_list; }
    // The new name of a basic name (what an in-place edit of the second column does).
    void SetNewName(const QString& basicName, const QString& text);

private:
    CTableHeader m_columns;
    QTreeWidget* m_list;
    bool m_filling = false;
};
