#pragma once
// CRenamePlanetDlg: the modal dialog that renames one or several planets
// over CRenamePlanetCore: the text field, the list of the planets with their
// proposed names, and the naming mode (enabled only for several planets). OK
// is enabled while the text is not empty and every proposed name can stand as
// one word of an order line; otherwise the reason is shown under the text. The column widths and the mode are
// kept in the profile section "Dialog\142" ("OldName", "NewName", "Mode").
// A right click on one selected row offers copying its name. UI thread only.
#include <QDialog>

#include "client/objectviews/RenamePlanetCore.h"

class QComboBox;
class QLabel;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CRenamePlanetDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 142;

    CRenamePlanetDlg(PlanetNameMap marked, PlanetNameMap all, QWidget* parent = nullptr);

    const CRenamePlanetCore& Core() const { return m_core; }
    // "N" order lines of the proposed names (read after OK).
    std::u16string Orders() const { return m_core.Orders(); }

    QLineEdit* Text() const { return m_text; }
    QTreeWidget* List() const { return m_list; }
    QComboBox* Mode() const { return m_mode; }
    // Why OK is disabled for the typed name (hidden when it is not).
    QLabel* Problem() const { return m_problem; }
    QPushButton* OkButton() const;

    // The text changed or the mode changed: the names are proposed again.
    void TextChanged();
    void ModeChanged(int mode);
    // Copies the selected row's planet name to the clipboard (exactly one row selected).
    bool CopySelectedName();

private:
    void ColumnResized();
    void ShowMenu(const QPoint& at);

    CRenamePlanetCore m_core;
    QLineEdit* m_text;
    QTreeWidget* m_list;
    QComboBox* m_mode;
    QLabel* m_problem;
    QDialogButtonBox* m_buttons;
    bool m_loading = true;
};
