#pragma once
// The filter string editor: one filter text edited in a combo box that lists
// the table's earlier texts, with a menu of the table's columns that inserts
// a column reference ("{Name}") in place of the selection. OK puts the text
// first in the table's history (each text once); Cancel changes nothing.
//
// CFilterStringEditCore is the display-free part: the copies of the table's
// columns and history taken when it is made, the insertion rule and what OK
// stores. CFilterStringEdit is the modal dialog over it. UI thread only (the
// application's column sets and history are read and written under their
// own locks, never across the modal loop).
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class CInputHistory;
class CTableCatalog;
class QComboBox;
class QPushButton;

class CFilterStringEditCore {
public:
    // Commands of the column menu: the first column's, one per column.
    static constexpr int kFirstColumnCommand = 4096;
    static constexpr int kLastColumnCommand = 4351;
    // Items of one column of the column menu; the next item starts a new column.
    static constexpr int kItemsPerMenuColumn = 12;

    // Copies the column names and the history of the table; history: the application's
    // input history, which outlives the core (null: none, and OK stores nothing).
    // The column names come from the table's column set in the catalog.
    CFilterStringEditCore(const CTableCatalog& catalog, int32_t viewId, CInputHistory* history);

    int32_t ViewId() const { return m_viewId; }
    // The text the editor opens with; listed last in the history when it is not there yet.
    void SetFilterText(const QString& text);
    const QString& FilterText() const { return m_text; }
    const std::vector<QString>& History() const { return m_history; }
    // Position of the filter text in the history (-1: no text set).
    int CurrentIndex() const;
    // The column names in column order.
    const QStringList& Columns() const { return m_columns; }
    // The column menu's layout: the column positions of each menu column.
    std::vector<std::vector<int>> MenuColumns() const;
    // The column of a menu command; -1 when the command names none.
    int ColumnOfCommand(int command) const;

    // Replaces the selection (start, length) of the text with a reference to
    // the column; start and length then select the reference, braces included.
    static QString InsertColumn(const QString& text, int& start, int& length, const QString& column);

    // OK with the combo's text: it becomes the filter text; a text that is not
    // empty goes first in the history, which replaces the table's history.
    void Accept(const QString& text);

private:
    int32_t m_viewId;
    CInputHistory* m_store;
    QString m_text;
    std::vector<QString> m_stored;  // the table's history as it was when the editor opened
    std::vector<QString> m_history;
    QStringList m_columns;
};

class CFilterStringEdit : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplate = 260;

    // history: the application's input history, which outlives the dialog (null: none).
    CFilterStringEdit(const CTableCatalog& catalog, int32_t viewId, CInputHistory* history, QWidget* parent = nullptr);

    // Set before exec(): the text the combo shows first.
    void SetFilterText(const QString& text);
    // After OK: the edited text.
    const QString& FilterText() const { return m_core.FilterText(); }

    CFilterStringEditCore& Core() { return m_core; }
    QComboBox* Text() const { return m_text; }
    QPushButton* ColumnButton() const { return m_columnButton; }

    // Inserts a reference to the column (by position) in place of the combo's
    // selection, gives the combo the focus and selects the reference.
    void InsertColumn(int column);
    // The column menu, opened below the column button.
    void ShowColumnMenu();

public slots:
    void accept() override;

private:
    CFilterStringEditCore m_core;
    QComboBox* m_text;
    QPushButton* m_columnButton;
};
