/*
 * Lists basic names beside their new names and turns each edit of the second column into a
 * substitution in m_columns, the dialog's own copy. Nothing is written back from here, so a
 * cancelled dialog leaves the caller's column set as it was.
 */
#include "client/tables/RenameTableHeader.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/tables/ListDialogParts.h"
#include "client/tables/TableStrings.h"
#include "platform/Profile.h"

namespace {
constexpr uint32_t kTemplate = 279;
const char* const kWidthKeys[] = {"BasicName", "NewName"};
}  // namespace

CRenameTableHeader::CRenameTableHeader(const CTableHeader& columns, const QString& startName, int mode, QWidget* parent)
    : CResizableDialog(kTemplate, parent), m_columns(columns) {
    setWindowTitle(LoadResString(kStrRenameDialogTitle));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({LoadResString(COLUMNID::Name), LoadResString(STRID::NewNameColumn)});
    layout->addWidget(m_list);
    QDialogButtonBox* buttons = AddOkCancel(this, layout);
    resize(400, 320);
    KeepColumnWidths(m_list, Section(), kWidthKeys, 180);
    m_filling = true;
    // In mode 1 the second cell is looked up with GetSubstitution for each group text collected
    // from the copy.
    if (mode == 1) {
        QStringList groups;
        m_columns.CollectGroupTexts(groups);
        for (const QString& g : groups) new QTreeWidgetItem(m_list, {g, m_columns.GetSubstitution(g)});
    } else {
        for (const auto& c : m_columns.m_columns) new QTreeWidgetItem(m_list, {c.m_name, c.m_name});
    }
    // Tree items are not editable by default, so the flag has to be added to each one.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setFlags(m_list->topLevelItem(i)->flags() | Qt::ItemIsEditable);
    // This sorts once; sorting is not switched on, so a later edit does not move its row.
    m_list->sortItems(0, Qt::AscendingOrder);
    m_filling = false;
    if (!startName.isEmpty()) {
        // The start name is matched against the basic names; if none equals it, no row is selected
        // here.
        const auto found = m_list->findItems(startName, Qt::MatchExactly, 0);
        if (!found.isEmpty()) {
            m_list->setCurrentItem(found.front());
            m_list->scrollToItem(found.front());
        }
    }
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (!m_filling && column == 1) SetNewName(item->text(0), item->text(1));
    });
    InitResizing(this);
    AddControl(m_list, Grow);
    AddControl(buttons, CentreFollowBottom);
    RestoreWindowPosition();
}

// Changes the copy only. A caller other than the list's own edit does not see the text appear in
// the list.
void CRenameTableHeader::SetNewName(const QString& basicName, const QString& text) {
    m_columns.SetSubstitution(basicName, text);
}
