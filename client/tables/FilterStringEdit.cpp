/*
 * Edits one filter text with the help of the table's column names and earlier texts. The core
 * copies both when it is made; the dialog fills its combo from the core's history and builds its
 * menu from the core's columns. Choosing a column maps a menu command back to a column position
 * and puts a reference into the line edit. Until OK the typed text lives only in the combo, and
 * accept hands it to the core, which updates the stored history.
 */
#include "client/tables/FilterStringEdit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "client/foundation/ObjectLock.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/tables/FilterHistory.h"
#include "client/tables/TableStrings.h"

// ---- core -------------------------------------------------------------------------------------

CFilterStringEditCore::CFilterStringEditCore(const CTableCatalog& catalog, int32_t viewId, CInputHistory* history)
    : m_viewId(viewId), m_store(history) {
    for (const S_TABLECELLHEADER& column : catalog.FindHeader(viewId).m_columns) m_columns << column.m_name;
    if (m_store) m_stored = m_store->Copy(viewId);
    m_history = m_stored;
}

void CFilterStringEditCore::SetFilterText(const QString& text) {
    m_text = text;
    // Starts again from the stored list, so texts set earlier do not pile up: with {A, B} stored,
    // setting C gives {A, B, C}, and setting D after that gives {A, B, D}.
    m_history = m_stored;
    if (!text.isEmpty() && std::find(m_history.begin(), m_history.end(), text) == m_history.end())
        m_history.push_back(text);
}

int CFilterStringEditCore::CurrentIndex() const {
    if (m_text.isEmpty()) return -1;
    const auto it = std::find(m_history.begin(), m_history.end(), m_text);
    return it == m_history.end() ? -1 : int(it - m_history.begin());
}

std::vector<std::vector<int>> CFilterStringEditCore::MenuColumns() const {
    std::vector<std::vector<int>> menu;
    // The command range allows 4351 - 4096 + 1 = 256 columns; later ones get no menu item. With 30
    // columns the groups hold 12, 12 and 6 positions. Position 0 opens the first group, so back()
    // always has one to work on.
    const int count = std::min(int(m_columns.size()), kLastColumnCommand - kFirstColumnCommand + 1);
    for (int i = 0; i < count; ++i) {
        if (i % kItemsPerMenuColumn == 0) menu.emplace_back();
        menu.back().push_back(i);
    }
    return menu;
}

int CFilterStringEditCore::ColumnOfCommand(int command) const {
    if (command < kFirstColumnCommand || command > kLastColumnCommand) return -1;
    // Reverses the numbering used by the menu: command 4100 is column 4, or -1 when the table has
    // only three columns.
    const int column = command - kFirstColumnCommand;
    return column < int(m_columns.size()) ? column : -1;
}

QString CFilterStringEditCore::InsertColumn(const QString& text, int& start, int& length, const QString& column) {
    // start is clamped first because the limit for length depends on it. With the text "a > 5",
    // start 0, length 1 and column Name, the result is "{Name} > 5" and length becomes 6.
    start = std::clamp(start, 0, int(text.size()));
    length = std::clamp(length, 0, int(text.size()) - start);
    const QString reference = QLatin1Char('{') + column + QLatin1Char('}');
    const QString result = text.left(start) + reference + text.mid(start + length);
    length = int(reference.size());
    return result;
}

void CFilterStringEditCore::Accept(const QString& text) {
    m_text = text;
    // An empty text is a valid result but leaves the history and its store untouched.
    if (text.isEmpty()) return;
    CFilterHistory::Add(m_history, text);
    if (m_store) m_store->Store(m_viewId, m_history);
}

// ---- dialog -----------------------------------------------------------------------------------

CFilterStringEdit::CFilterStringEdit(const CTableCatalog& catalog, int32_t viewId, CInputHistory* history,
                                     QWidget* parent)
    : QDialog(parent), m_core(catalog, viewId, history) {
    setWindowTitle(LoadResString(STRID::TableFilterStringTitle));
    setObjectName(QStringLiteral("FilterStringEdit"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_text = new QComboBox(this);
    m_text->setEditable(true);
    // Keeps the combo from adding typed text to its list on Enter; the core alone decides what
    // enters the history.
    m_text->setInsertPolicy(QComboBox::NoInsert);
    m_text->setMinimumWidth(360);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(m_text, 1);
    m_columnButton = new QPushButton(LoadResString(STRID::TableColumnList), this);
    // The button takes no focus, so the text's selection stays for the insertion.
    m_columnButton->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_columnButton);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFilterStringEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_columnButton, &QPushButton::clicked, this, &CFilterStringEdit::ShowColumnMenu);
    m_columnButton->setEnabled(!m_core.Columns().isEmpty());
    // Fills the combo with the stored history even if the caller sets no text.
    SetFilterText(QString());
}

void CFilterStringEdit::SetFilterText(const QString& text) {
    m_core.SetFilterText(text);
    m_text->clear();
    for (const QString& entry : m_core.History()) m_text->addItem(entry);
    m_text->setCurrentIndex(m_core.CurrentIndex());
    // Comes last because adding items and changing the index can alter the edit line.
    m_text->setEditText(text);
}

void CFilterStringEdit::InsertColumn(int column) {
    if (column < 0 || column >= int(m_core.Columns().size())) return;
    QLineEdit* edit = m_text->lineEdit();
    // Without a selection the reference goes in at the cursor and replaces nothing.
    int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    int length = edit->hasSelectedText() ? int(edit->selectedText().size()) : 0;
    const QString text = CFilterStringEditCore::InsertColumn(edit->text(), start, length, m_core.Columns()[column]);
    m_text->setEditText(text);
    m_text->setFocus();
    // Done after setEditText, since replacing the text drops the selection. The whole reference is
    // selected, so choosing another column replaces it.
    edit->setSelection(start, length);
}

void CFilterStringEdit::ShowColumnMenu() {
    QMenu menu(this);
    const QStringList& columns = m_core.Columns();
    bool first = true;
    // Qt menus have no column breaks: each menu column is a section of its own.
    for (const std::vector<int>& menuColumn : m_core.MenuColumns()) {
        if (!first) menu.addSeparator();
        first = false;
        for (int column : menuColumn) {
            QAction* action = menu.addAction(columns[column]);
            // The action carries its command number, which ColumnOfCommand turns back into a
            // position after exec.
            action->setData(CFilterStringEditCore::kFirstColumnCommand + column);
        }
    }
    QAction* chosen = menu.exec(m_columnButton->mapToGlobal(QPoint(0, m_columnButton->height())));
    // exec returns null when the menu is closed without a choice.
    if (chosen) InsertColumn(m_core.ColumnOfCommand(chosen->data().toInt()));
}

void CFilterStringEdit::accept() {
    // The core must have the text before the base class ends the dialog, because the caller reads
    // FilterText afterwards.
    m_core.Accept(m_text->currentText());
    QDialog::accept();
}
