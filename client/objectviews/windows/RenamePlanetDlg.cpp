/*
 * Wraps a rename dialog around m_core, which works out the names; the widgets feed it a text and a
 * mode and show what it returns. A change of text or mode ends in TextChanged, which proposes the
 * names again and updates the second column, the problem label and OK together. Each row carries
 * its core key in Qt::UserRole, so lookups do not depend on row order or on the shown text. The
 * mode and column widths go to the profile as soon as they change, even if the dialog is then
 * cancelled.
 */
#include "client/objectviews/windows/RenamePlanetDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/widgets/WindowHelpers.h"
#include "platform/Profile.h"

namespace {

QString Section() { return QStringLiteral("Dialog\\%1").arg(CRenamePlanetDlg::kDialogId); }

// Without an application profile the default is used, and WriteProfileInt does nothing, so the
// dialog also works with no stored settings.
int ProfileInt(const char* key, int def) {
    CProfile* profile = CProfile::App();
    return profile ? profile->GetInt(Section(), QLatin1String(key), def) : def;
}

void WriteProfileInt(const char* key, int value) {
    if (CProfile* profile = CProfile::App()) profile->WriteInt(Section(), QLatin1String(key), value);
}

}  // namespace

CRenamePlanetDlg::CRenamePlanetDlg(PlanetNameMap marked, PlanetNameMap all, QWidget* parent)
    : QDialog(parent), m_core(std::move(marked), std::move(all)) {
    setWindowTitle(ObjectViewText(kRenamePlanetTitle));
    auto* grid = new QGridLayout(this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("1253"));
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("1443"));
    for (int id : {STRID::RenameModeNameAndNumber, STRID::RenameModeAppendName, STRID::RenameModePrependName,
                   STRID::RenameModeNameAndCounter})
        m_mode->addItem(ObjectViewText(id));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("1038"));
    m_list->setColumnCount(2);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({ObjectViewText(STRID::OldNameColumn), ObjectViewText(STRID::NewNameColumn)});
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    grid->addWidget(new QLabel(ObjectViewText(STRID::NewNamePrompt), this), 0, 0);
    grid->addWidget(m_text, 0, 1);
    m_problem = new QLabel(this);
    m_problem->setWordWrap(true);
    m_problem->setVisible(false);
    QPalette red = m_problem->palette();
    red.setColor(QPalette::WindowText, QColor(0xE1, 0, 0));
    m_problem->setPalette(red);
    grid->addWidget(m_problem, 1, 0, 1, 2);
    grid->addWidget(new QLabel(ObjectViewText(STRID::NamingModePrompt), this), 2, 0);
    grid->addWidget(m_mode, 2, 1);
    grid->addWidget(m_list, 3, 0, 1, 2);
    grid->addWidget(m_buttons, 4, 0, 1, 2);
    resize(400, 320);

    // The planet's name as the turn writes it; the lower-cased key that finds its entry rides along.
    for (const auto& [key, entry] : m_core.Marked()) {
        auto* item = new QTreeWidgetItem(m_list);
        // An entry with an empty name shows its key instead, so the row is never blank for want of
        // a name.
        item->setText(0, QString::fromStdU16String(entry.name.empty() ? key : entry.name));
        item->setData(0, Qt::UserRole, QString::fromStdU16String(key));
    }
    // Half of the list's width less a scroll bar each, unless the user set them.
    // The list spans the dialog less its margins; its viewport is not laid out before the dialog is shown.
    const int listWidth = width() - 2 * style()->pixelMetric(QStyle::PM_LayoutLeftMargin) - 4;
    // Worked through with a 9 pixel margin and a 16 pixel scroll bar: the 400 wide dialog leaves
    // 400 - 18 - 4 = 378 for the list, and (378 - 16) / 2 - 1 = 180 for each column.
    const int half = (listWidth - style()->pixelMetric(QStyle::PM_ScrollBarExtent)) / 2 - 1;
    // The floor of 20 keeps a column visible and wide enough to drag when the stored width is zero
    // or negative.
    m_list->setColumnWidth(0, std::max(20, ProfileInt("OldName", half)));
    m_list->setColumnWidth(1, std::max(20, ProfileInt("NewName", half)));
    const int mode = ProfileInt("Mode", 0);
    // A stored mode outside 0 to MODES - 1 falls back to the first one, so the combo box always
    // has a valid index to hand to Propose.
    m_mode->setCurrentIndex(mode >= 0 && mode < CRenamePlanetCore::MODES ? mode : 0);
    m_mode->setEnabled(m_list->topLevelItemCount() > 1);
    // No name has been proposed yet; the first textChanged signal decides whether OK may be
    // pressed.
    OkButton()->setEnabled(false);

    // The signals are connected after the stored widths and mode are applied, so restoring them
    // does not write them back.
    connect(m_text, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this](int index) { ModeChanged(index); });
    connect(m_list->header(), &QHeaderView::sectionResized, this, [this] { ColumnResized(); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowMenu(at); });
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_text->setFocus();
    // ModeChanged and ColumnResized ignore signals until this point; from here on a change counts
    // as one to be stored.
    m_loading = false;
}

QPushButton* CRenamePlanetDlg::OkButton() const { return m_buttons->button(QDialogButtonBox::Ok); }

void CRenamePlanetDlg::TextChanged() {
    const bool ok = m_core.Propose(m_text->text(), m_mode->currentIndex());
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        item->setText(
            1, QString::fromStdU16String(m_core.NewName(item->data(0, Qt::UserRole).toString().toStdU16String())));
    }
    const QString problem = m_core.Problem();
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    // Both conditions are needed: OK stays off when Propose refuses the text, even if there is no
    // reason to show.
    OkButton()->setEnabled(ok && problem.isEmpty());
}

// The mode affects every proposed name, so after storing it the current text is proposed again.
void CRenamePlanetDlg::ModeChanged(int mode) {
    if (m_loading) return;
    WriteProfileInt("Mode", mode);
    TextChanged();
}

// The signal's section index is dropped by the connection, so both widths are written whichever
// column moved.
void CRenamePlanetDlg::ColumnResized() {
    if (m_loading) return;
    WriteProfileInt("OldName", m_list->columnWidth(0));
    WriteProfileInt("NewName", m_list->columnWidth(1));
}

bool CRenamePlanetDlg::CopySelectedName() {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.size() != 1) return false;
    // Column 0 holds the present name; the proposed one in column 1 is not copied.
    return CopyTextToClipboard(this, selected.front()->text(0));
}

void CRenamePlanetDlg::ShowMenu(const QPoint& at) {
    if (m_list->selectedItems().size() != 1) return;
    QMenu menu(this);
    QAction* copy = menu.addAction(ObjectViewText(kCopyCommand));
    // The position is relative to the viewport, not to the whole list with its header, so it is
    // mapped from there. A dismissed menu returns null, which differs from copy.
    if (menu.exec(m_list->viewport()->mapToGlobal(at)) == copy) CopySelectedName();
}
