/*
 * Lays out the filter controls over a table view and turns the user's choices into SetNamedFilter
 * and SetManualFilter calls on the view's Filters(). Typed or edited text is first compiled into a
 * throwaway probe; text that fails reaches neither the view nor the history. The named list merges
 * the panel's own set with the table's set in the catalog, so it is refilled once both have been
 * stored. Dragging and restoring both place the panel through MoveTo, which keeps it against the
 * rows area.
 */
#include "client/tables/TableModeDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/tables/FilterHistory.h"
#include "client/tables/FilterManager.h"
#include "client/tables/TableEditors.h"
#include "client/tables/TableStrings.h"
#include "client/tables/TableView.h"
#include "client/widgets/WindowContext.h"

namespace {
// Compared with a strict less-than: a gap of 19 pixels snaps, a gap of 20 does not.
constexpr int kSnapDistance = 20;
}

CTableModeDlg::CTableModeDlg(CTableView* view) : QFrame(view), m_view(view), m_tableId(view->TableId()) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    auto* grid = m_grid = new QGridLayout(this);
    grid->addWidget(new QLabel(LoadResString(STRID::TableNamedFilter), this), 0, 0);
    m_named = new QComboBox(this);
    m_named->setObjectName(QStringLiteral("namedFilters"));
    grid->addWidget(m_named, 0, 1);
    m_clear = new QPushButton(LoadResString(STRID::TableClearFilter), this);
    grid->addWidget(m_clear, 0, 2);
    grid->addWidget(new QLabel(LoadResString(STRID::TableExpressionFilter), this), 1, 0);
    m_expression = new QComboBox(this);
    m_expression->setObjectName(QStringLiteral("expression"));
    m_expression->setEditable(true);
    // Stops the combo box from adding typed text by itself on Enter; its entries come from the
    // history alone.
    m_expression->setInsertPolicy(QComboBox::NoInsert);
    m_expression->setMinimumWidth(220);
    grid->addWidget(m_expression, 1, 1, 1, 2);
    m_manager = new QPushButton(LoadResString(STRID::TableFilterManagerButton), this);
    m_manager->setObjectName(QStringLiteral("filterManager"));
    grid->addWidget(m_manager, 0, 3);
    m_edit = new QPushButton(LoadResString(STRID::TableEditExpression), this);
    m_edit->setObjectName(QStringLiteral("editExpression"));
    // Without an expression editor the button stays disabled, and OpenExpressionEditor returns
    // early on the same test.
    m_edit->setEnabled(bool(ExpressionEditorOf(Editors())));
    grid->addWidget(m_edit, 1, 3);

    if (CInputHistory* history = History())
        for (const QString& text : history->Copy(m_tableId))
            if (!text.isEmpty()) m_expression->addItem(text);
    FillNamedFilters();
    const S_TABLEVIEWDATA& v = *view->State().ViewData();
    // A name is selected only when its filter has compiled. If the list lacks the name, findText
    // gives -1 and nothing is selected.
    if (v.namedFilter.m_compiled == 1 && !v.namedFilterName.isEmpty())
        m_named->setCurrentIndex(m_named->findText(v.namedFilterName));
    else
        m_named->setCurrentIndex(-1);
    m_expression->setEditText(v.manualFilter.m_compiled == 1 ? QString::fromStdU16String(v.manualFilter.m_text)
                                                             : QString());

    // QComboBox emits activated only for a choice by the user, so the setCurrentIndex calls in
    // this class do not set the filter again.
    connect(m_named, &QComboBox::activated, this,
            [this](int index) { m_view->Filters().SetNamedFilter(m_named->itemText(index)); });
    // Resetting the index emits no activated signal, so the empty name has to be sent to the view
    // explicitly.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_named->setCurrentIndex(-1);
        m_view->Filters().SetNamedFilter(QString());
    });
    connect(m_expression, &QComboBox::activated, this,
            [this](int index) { m_view->Filters().SetManualFilter(m_expression->itemText(index)); });
    // textEdited fires for typing but not for setEditText, so code that fills the field must apply
    // the filter itself.
    connect(m_expression->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) { ExpressionEdited(t); });
    connect(m_expression->lineEdit(), &QLineEdit::editingFinished, this, [this] { ExpressionFinished(); });
    connect(m_manager, &QPushButton::clicked, this, [this] { OpenFilterManager(); });
    connect(m_edit, &QPushButton::clicked, this, [this] { OpenExpressionEditor(); });
    // The panel stays hidden until RestoreFromContext has sized and placed it.
    hide();
}

// Rebuilds the list and then looks the previous selection up by its text, since indexes may have
// shifted. A name that is gone gives -1, which leaves the box without a selection.
void CTableModeDlg::FillNamedFilters() {
    const QSignalBlocker block(m_named);
    const QString current = m_named->currentText();
    m_named->clear();
    for (const auto& entry : m_common) m_named->addItem(entry.first);
    // A name present in both sets is listed once, through the panel's own entry.
    for (const auto& entry : m_view->State().Catalog().Filters(m_tableId))
        if (!m_common.count(entry.first)) m_named->addItem(entry.first);
    m_named->setCurrentIndex(current.isEmpty() ? -1 : m_named->findText(current));
}

bool CTableModeDlg::OpenFilterManager() {
    CTableCatalog& catalog = m_view->State().Catalog();
    CFilterManager manager(catalog, m_tableId, m_common, catalog.Filters(m_tableId), Editors(), this);
    // Anything but OK leaves both filter sets as they were.
    if (manager.exec() != QDialog::Accepted) return false;
    m_common = manager.Core().Local();
    // The shared set must be in the catalog before the broadcast, so that whoever reacts to it
    // reads the new filters. FillNamedFilters also reads the catalog and m_common, hence its place
    // at the end.
    catalog.SetFilters(m_tableId, manager.Core().Shared());
    m_view->Filters().BroadcastFiltersChanged();
    FillNamedFilters();
    return true;
}

void CTableModeDlg::OpenExpressionEditor() {
    const S_TABLEEDITORS::Editor editor = ExpressionEditorOf(Editors());
    if (!editor) return;
    const std::optional<QString> text = editor(m_expression->currentText(), m_tableId, this);
    // No value means the editor gave no result and nothing changes. An empty text is a result: it
    // skips the compile test, clears the field and sets an empty manual filter.
    if (!text) return;
    if (!text->isEmpty()) {
        // The probe is discarded after the test. A text that does not compile returns here, before
        // the field, the filter or the history is touched.
        S_COMPILEDEXPRESSION probe;
        if (probe.SetExpression(&m_view->State().Catalog(), text->toStdU16String(), m_tableId, true) != 1 ||
            probe.m_compiled != 1)
            return;
    }
    m_expression->setEditText(*text);
    // setEditText does not trigger ExpressionEdited, so the filter is set directly.
    m_view->Filters().SetManualFilter(*text);
    if (!text->isEmpty()) AddToHistory(*text);
}

// Runs on each edit by the user. Empty text skips the probe and goes straight to the view; other
// text must compile, or the call returns and the view's filter is not touched.
void CTableModeDlg::ExpressionEdited(const QString& text) {
    if (!text.isEmpty()) {
        S_COMPILEDEXPRESSION probe;
        if (probe.SetExpression(&m_view->State().Catalog(), text.toStdU16String(), m_tableId, true) != 1 ||
            probe.m_compiled != 1)
            return;
    }
    m_view->Filters().SetManualFilter(text);
}

// Only records the text and sets no filter, because ExpressionEdited has already applied a
// compiling text while it was typed. It is compiled again here since the field may hold a
// half-finished expression.
void CTableModeDlg::ExpressionFinished() {
    const QString text = m_expression->currentText();
    if (text.isEmpty()) return;
    S_COMPILEDEXPRESSION probe;
    if (probe.SetExpression(&m_view->State().Catalog(), text.toStdU16String(), m_tableId, true) != 1 ||
        probe.m_compiled != 1)
        return;
    AddToHistory(text);
}

const S_TABLEEDITORS* CTableModeDlg::Editors() const {
    return m_view->TableViews() ? m_view->TableViews()->Editors() : nullptr;
}

CInputHistory* CTableModeDlg::History() const {
    return m_view->TableViews() ? m_view->TableViews()->FilterHistory() : nullptr;
}

void CTableModeDlg::AddToHistory(const QString& text) {
    // Without a history the list is the typed text alone, as a new history's would be.
    CInputHistory* store = History();
    // Works on a copy: the entry is added to it, the result is stored back for this table, and the
    // list is rebuilt from the same copy.
    std::vector<QString> history = store ? store->Copy(m_tableId) : std::vector<QString>();
    CFilterHistory::Add(history, text);
    if (store) store->Store(m_tableId, history);
    const QSignalBlocker block(m_expression);
    m_expression->clear();
    for (const QString& entry : history) m_expression->addItem(entry);
    // Rebuilding the list disturbs the edit field; selecting entry 0 puts the first history text
    // into it.
    m_expression->setCurrentIndex(0);
}

// Pulls the panel to an edge when the gap is under the snap distance. A gap past the edge is
// negative and snaps too, so the panel can't be pushed out. With the client's right edge at 400
// and a panel 100 wide, x = 285 leaves a gap of 15 and x = 350 one of -50; both give x = 300.
QPoint CTableModeDlg::SnapPosition(QPoint position, QSize panel, QRect client) {
    int x = position.x(), y = position.y();
    // QRect::right() is the last pixel inside the rectangle, so the edge itself is one further.
    if (client.right() + 1 - (x + panel.width()) < kSnapDistance) x = client.right() + 1 - panel.width();
    if (client.bottom() + 1 - (y + panel.height()) < kSnapDistance) y = client.bottom() + 1 - panel.height();
    // Left and top are tested last and therefore win: a panel larger than the client area keeps
    // its top left corner in view.
    if (x - client.left() < kSnapDistance) x = client.left();
    if (y - client.top() < kSnapDistance) y = client.top();
    return QPoint(x, y);
}

void CTableModeDlg::MoveTo(QPoint position) { move(SnapPosition(position, size(), m_view->RowsRect())); }

void CTableModeDlg::SaveToContext() {
    S_WINDOWCONTEXT& context = WindowContext(m_tableId);
    context.values[QStringLiteral("mode_x")] = pos().x();
    context.values[QStringLiteral("mode_y")] = pos().y();
}

void CTableModeDlg::RestoreFromContext() {
    S_WINDOWCONTEXT& context = WindowContext(m_tableId);
    auto x = context.values.find(QStringLiteral("mode_x")), y = context.values.find(QStringLiteral("mode_y"));
    // The size must be settled before MoveTo, which snaps by the current size. A position is used
    // only if both coordinates were saved; otherwise the panel goes to the top left of the rows
    // area.
    adjustSize();
    if (x != context.values.end() && y != context.values.end())
        MoveTo(QPoint(x->second, y->second));
    else
        MoveTo(m_view->RowsRect().topLeft());
    show();
}

void CTableModeDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        ExpressionFinished();
        CTableView* view = m_view;
        // Closing the side window deletes the window it shows, so it waits until this handler has
        // returned. The timer is tied to the view and the lambda captures only the view, so
        // neither needs the panel to be alive.
        QTimer::singleShot(0, view, [view] { view->SideWindow().Close(); });
        return;
    }
    QFrame::keyPressEvent(event);
}

void CTableModeDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        // The press stays with the panel: passed on, it would reach the view, which closes the panel.
        event->accept();
        return;
    }
    m_dragging = true;
    // Global coordinates are used because the panel moves under the pointer, which would shift
    // local ones.
    m_dragOrigin = event->globalPosition().toPoint();
    m_panelOrigin = pos();
    // With the mouse grabbed, moves and the release still arrive when the pointer leaves the
    // panel.
    grabMouse();
}

void CTableModeDlg::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) return QFrame::mouseMoveEvent(event);
    // Measured from the start of the drag, not from the last move, so snapping does not add up.
    // With the panel at (50, 40) and the press at (600, 300), a pointer at (610, 295) asks for
    // (60, 35).
    MoveTo(m_panelOrigin + event->globalPosition().toPoint() - m_dragOrigin);
}

void CTableModeDlg::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a drag does not end it; only the right button gives the
    // mouse back.
    if (!m_dragging || event->button() != Qt::RightButton) return QFrame::mouseReleaseEvent(event);
    m_dragging = false;
    releaseMouse();
}
