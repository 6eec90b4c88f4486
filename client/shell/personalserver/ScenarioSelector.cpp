/*
 * Lets the user pick a scenario from a sorted list with a text preview, then asks the personal
 * server to make a game from it. The constructor scans the server folder and fills the list; each
 * row carries its index into the core's entries, so sorting does not break the link between them.
 * A change of row passes that index to the core, which holds the choice. Accepting checks the
 * choice again, and the request goes out after the dialog has returned Accepted.
 */
#include "client/shell/personalserver/ScenarioSelector.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QTreeWidget>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/shell/personalserver/ServerBridge.h"
#include "platform/Profile.h"

namespace {
constexpr int kEntryRole = Qt::UserRole;
// A preview shows the start of a larger file.
constexpr qint64 kPreviewBytes = 512 * 1024;

// Numbers sort as numbers, names without regard to case.
class CScenarioItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // The tree's sort column picks the rule: in column 0, 9 comes before 10, where text order
    // would put "10" first. An item outside a tree is compared by column 0.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == 0) return data(0, Qt::DisplayRole).toInt() < other.data(0, Qt::DisplayRole).toInt();
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};
}  // namespace

CScenarioSelector::CScenarioSelector(const QString& serverFolder, const CScenarioSelectorCore::Log& log,
                                     QWidget* parent)
    : CResizableDialog(kDialogId, parent), m_serverFolder(serverFolder) {
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(LoadResString(STRID::ScenarioTitle));
    resize(640, 400);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("control%1").arg(kList));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({LoadResString(COLUMNID::Number), LoadResString(COLUMNID::Name)});
    m_list->headerItem()->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSortingEnabled(true);
    m_list->setGeometry(8, 8, 240, 344);
    m_preview = new QTextBrowser(this);
    m_preview->setObjectName(QStringLiteral("control%1").arg(kPreview));
    m_preview->setLineWrapMode(QTextEdit::WidgetWidth);
    m_preview->setGeometry(256, 8, 376, 344);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setGeometry(8, 362, 400, 28);
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setGeometry(468, 362, 78, 28);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setGeometry(554, 362, 78, 28);
    connect(m_ok, &QPushButton::clicked, this, &CScenarioSelector::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    InitResizing(this);
    AddControl(m_list, IResizible::GrowHeight);
    AddControl(m_preview, IResizible::Grow);
    AddControl(m_problem, IResizible::GrowWidthFollowBottom);
    AddControl(m_ok, IResizible::FollowCorner);
    AddControl(cancel, IResizible::FollowCorner);
    RestoreWindowPosition();

    // The default widths share the list's width less a vertical scroll bar and 2 pixels: a quarter
    // for the number, the rest for the name. With 222 pixels left, that is 55 and 167.
    const int a = m_list->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 2;
    CProfile* profile = CProfile::App();
    const int num = profile ? profile->GetInt(Section(), QStringLiteral("Num"), a / 4) : a / 4;
    const int name = profile ? profile->GetInt(Section(), QStringLiteral("Name"), a - a / 4) : a - a / 4;
    m_list->setColumnWidth(0, num > 0 ? num : a / 4);
    m_list->setColumnWidth(1, name > 0 ? name : a - a / 4);
    // Connected after the widths are set, so that setting them here does not write them straight
    // back to the profile.
    connect(m_list->header(), &QHeaderView::sectionResized, this, [this] { SaveColumnWidths(); });
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { OnCurrentRow(); });
    // Activating a row chooses it and presses OK in one step. The index is selected first because
    // accept() looks only at the core's choice.
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (!item) return;
        m_core.Select(item->data(0, kEntryRole).toInt());
        accept();
    });

    m_core.Scan(serverFolder, log);
    Fill();
}

void CScenarioSelector::SaveColumnWidths() {
    if (CProfile* profile = CProfile::App()) {
        profile->WriteInt(Section(), QStringLiteral("Num"), m_list->columnWidth(0));
        profile->WriteInt(Section(), QStringLiteral("Name"), m_list->columnWidth(1));
    }
}

void CScenarioSelector::Fill() {
    // Adding and sorting rows can change the current item; while this flag is set, OnCurrentRow
    // ignores those signals, so no half-built list drives the choice or the preview.
    m_filling = true;
    m_list->clear();
    const auto& entries = m_core.Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        auto* item = new CScenarioItem(m_list);
        item->setData(0, Qt::DisplayRole, entries[i].number);
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(1, entries[i].name);
        item->setData(0, kEntryRole, int(i));
        item->setToolTip(1, entries[i].path);
    }
    m_list->sortItems(0, Qt::AscendingOrder);
    m_filling = false;
    if (entries.empty()) {
        m_preview->setPlainText(
            CStringTable::Format(STRID::ScenarioNone, {CScenarioSelectorCore::ScenarioFolder(m_serverFolder)}));
        m_ok->setEnabled(false);
        return;
    }
    m_list->setCurrentItem(m_list->topLevelItem(0));
    // Called directly as well, because setCurrentItem sends no signal when the first row is
    // already current. A repeated call for the same path leaves a filled preview as it is.
    OnCurrentRow();
}

int CScenarioSelector::RowOfEntry(int entry) const {
    for (int r = 0; r < m_list->topLevelItemCount(); ++r)
        if (m_list->topLevelItem(r)->data(0, kEntryRole).toInt() == entry) return r;
    return -1;
}

void CScenarioSelector::OnCurrentRow() {
    if (m_filling) return;
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item) {
        m_ok->setEnabled(false);
        return;
    }
    // Kept to tell whether the choice moved: the file is read again only for a different path or
    // while the preview is empty.
    const QString before = m_core.ChosenPath();
    m_core.Select(item->data(0, kEntryRole).toInt());
    // A failed accept leaves a message and a disabled OK button; moving to another row undoes
    // both.
    m_problem->clear();
    m_ok->setEnabled(true);
    if (m_core.ChosenPath() != before || m_preview->document()->isEmpty()) ShowPreview(m_core.ChosenPath());
}

void CScenarioSelector::ShowPreview(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_preview->setPlainText(CStringTable::Format(STRID::ScenarioGone, {path}));
        return;
    }
    m_preview->setPlainText(QString::fromUtf8(f.read(kPreviewBytes)));
}

void CScenarioSelector::accept() {
    if (!m_core.CanAccept()) {
        // The file went away since the list was read: say so and let the user choose again.
        if (m_core.Selected() >= 0)
            m_problem->setText(CStringTable::Format(STRID::ScenarioGone, {m_core.ChosenPath()}));
        m_ok->setEnabled(false);
        return;
    }
    SaveColumnWidths();
    QDialog::accept();
}

// A given run function takes the place of exec(), so a caller can drive the dialog without its
// modal loop. True means the request was handed to the bridge, whose outcome is not looked at
// here; false means the user cancelled or there is no server to ask.
bool ChooseScenarioGame(const QString& serverFolder, CServerBridge* bridge, QWidget* parent,
                        const CScenarioSelectorCore::Log& log, const std::function<int(CScenarioSelector&)>& run) {
    CScenarioSelector dialog(serverFolder, log, parent);
    const int result = run ? run(dialog) : dialog.exec();
    if (result != QDialog::Accepted) return false;
    const QString path = dialog.ChosenPath();
    if (!bridge) {
        if (log) log(QStringLiteral("! There is no personal server to make a game from the scenario %1").arg(path));
        return false;
    }
    // Both conditions are needed: a server that is not running but reports no error may still be
    // starting, and the request is then passed on to the bridge.
    if (!bridge->IsRunning() && !bridge->StartError().isEmpty()) {
        if (log)
            log(QStringLiteral("! The personal server is not running (%1): no game is made from the scenario %2")
                    .arg(bridge->StartError(), path));
        return false;
    }
    bridge->RequestScenarioGame(path);
    return true;
}
