#pragma once
// CTypeRename: the modal dialog that renames ship types of the race over
// CTypeRenameCore: one row per type, its new name typed into the second
// column or picked from the names of the race's types of the same design (an
// editable drop-down in place). After OK, OrderText() holds the "T" lines.
// A new name that cannot stand as one word of an order line is red with its
// reason under the list, and OK stays disabled until it is mended.
// Column widths are kept in the profile section "Dialog\175" ("OldName",
// "NewName"). A right click on one selected row offers copying its name.
// UI thread only.
#include <QDialog>

#include "client/objectviews/TypeRenameCore.h"

class QTableWidget;
class QDialogButtonBox;
class QLabel;

class CTypeRename : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 175;

    CTypeRename(std::vector<DROP::S_DROPSHIPTYPE> marked, std::vector<DROP::S_DROPSHIPTYPE> all,
                QWidget* parent = nullptr);

    QTableWidget* List() const { return m_list; }
    CTypeRenameCore& Core() { return m_core; }
    // The order text made by OK (empty before, or when no row has a new name).
    const std::u16string& OrderText() const { return m_orderText; }
    // Copies the selected row's name to the clipboard (exactly one row selected).
    bool CopySelectedName();

    void accept() override;
    // Marks the new names no order can carry; the first one's reason (empty: none).
    QString CheckNames();

private:
    void ShowMenu(const QPoint& at);

    CTypeRenameCore m_core;
    QTableWidget* m_list;
    QDialogButtonBox* m_buttons;
    QLabel* m_problem;
    std::u16string m_orderText;
    bool m_loading = true;
};
