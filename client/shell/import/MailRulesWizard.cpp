/*
 * Shows the rules of a CMailRulesCore as rows and turns clicks, in-place edits and menu commands
 * into calls on it. A row carries the index of its rule, and after a change the row is written
 * again from the core, which holds the truth. Writing to a row raises the same signal as a user's
 * edit, so m_filling is set meanwhile to keep the handler out. EditMailRules gathers the rules and
 * race names, wires the links to the document or the hooks and runs the dialog.
 */
#include "client/shell/import/MailRulesWizard.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/document/DocumentData.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentSelection.h"
#include "client/document/GameParts.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/shell/base/AppSettings.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "platform/Profile.h"

namespace {
// Item data of column 0 holding the rule's index in the core. It differs from the row number once
// a rule above has been deleted.
constexpr int kRuleRole = Qt::UserRole;

// Profile section for the column widths, shared by the constructor that reads them and
// SaveColumnWidths.
QString Section() { return QStringLiteral("Dialog\\%1").arg(CRulesWizard::kDialogId); }
}  // namespace

CRulesWizard::CRulesWizard(std::vector<S_MAILRULE> rules, QStringList first, QStringList second, QString text,
                           S_RULESWIZARDLINKS links, QWidget* parent)
    : QDialog(parent),
      m_core(std::move(rules)),
      m_first(std::move(first)),
      m_second(std::move(second)),
      m_text(std::move(text)),
      m_links(std::move(links)) {
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(LoadResString(STRID::MailRulesTitle));
    resize(560, 340);
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("control%1").arg(kList));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({LoadResString(COLUMNID::Name), LoadResString(COLUMNID::Description)});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_list->setMouseTracking(true);  // hot tracking
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_list);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_apply = buttons->addButton(LoadResString(STRID::MailRulesApply), QDialogButtonBox::ApplyRole);
    m_apply->setObjectName(QStringLiteral("control%1").arg(kApply));
    m_run = buttons->addButton(LoadResString(STRID::MailRulesRun), QDialogButtonBox::ActionRole);
    m_run->setObjectName(QStringLiteral("control%1").arg(kRun));
    // The button is made even without a run link, so UpdateButtons can set its state without a
    // null check.
    m_run->setVisible(bool(m_links.run));
    connect(m_apply, &QPushButton::clicked, this, &CRulesWizard::ApplyChanges);
    connect(m_run, &QPushButton::clicked, this, [this] {
        if (m_links.run && !m_core.Changed()) m_links.run();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &CRulesWizard::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    m_menu = new QMenu(this);
    // The number of a command is also the id of its menu text, so both halves of a pair are equal.
    const std::pair<int, int> commands[] = {
        {ID_RULE_NEW, ID_RULE_NEW}, {ID_RULE_DELETE, ID_RULE_DELETE}, {ID_RULE_COPY, ID_RULE_COPY}};
    for (const auto& [command, textId] : commands) {
        QAction* a = m_menu->addAction(LoadResString(textId));
        a->setData(command);
        connect(a, &QAction::triggered, this, [this, command = command] { Execute(command); });
    }
    m_menu->addSeparator();
    QAction* all = m_menu->addAction(LoadResString(ID_RULE_DELETE_ALL));
    all->setData(int(ID_RULE_DELETE_ALL));
    connect(all, &QAction::triggered, this, [this] { Execute(ID_RULE_DELETE_ALL); });
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ContextMenu()->popup(m_list->viewport()->mapToGlobal(at)); });

    // One signal covers both the check box and the name, so each is compared with the rule to find
    // out which one the user changed.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_filling) return;
        const int index = item->data(0, kRuleRole).toInt();
        if (column == 0) {
            const bool checked = item->checkState(0) == Qt::Checked;
            if (checked != m_core.Rule(index).Enable) m_core.SetEnabled(index, checked);
            if (item->text(0) != m_core.Rule(index).Name) m_core.Rename(index, item->text(0));
            UpdateRow(item);  // a refused name shows the kept one again
        }
        UpdateButtons();
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { EditSelected(); });

    // By default the two columns share the width left beside a scroll bar: a 500 pixel viewport
    // and a 16 pixel bar give (500 - 16) / 2 - 1 = 241. The floor of 120 keeps them readable when
    // the viewport is still small.
    const int half = (m_list->viewport()->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent)) / 2 - 1;
    const int defaultWidth = std::max(half, 120);
    CProfile* profile = CProfile::App();
    m_list->setColumnWidth(0,
                           profile ? profile->GetInt(Section(), QStringLiteral("Name"), defaultWidth) : defaultWidth);
    m_list->setColumnWidth(
        1, profile ? profile->GetInt(Section(), QStringLiteral("Description"), defaultWidth) : defaultWidth);
    // Connected after the stored widths are set, so that restoring them does not write them back.
    connect(m_list->header(), &QHeaderView::sectionResized, this, [this] { SaveColumnWidths(); });
    Fill();
}

void CRulesWizard::SaveColumnWidths() {
    if (CProfile* profile = CProfile::App()) {
        profile->WriteInt(Section(), QStringLiteral("Name"), m_list->columnWidth(0));
        profile->WriteInt(Section(), QStringLiteral("Description"), m_list->columnWidth(1));
    }
}

void CRulesWizard::Fill() {
    m_filling = true;
    m_list->clear();
    for (int index : m_core.Rows()) AddRow(index);
    m_filling = false;
    UpdateButtons();
}

// The earlier value of m_filling is put back rather than false, because Fill calls this with the
// flag already set and needs it to last for all rows. The flag must cover setFlags too: the rule
// index is not stored yet, and the handler would read it as 0.
void CRulesWizard::AddRow(int index) {
    const bool filling = m_filling;
    m_filling = true;
    auto* item = new QTreeWidgetItem(m_list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    item->setData(0, kRuleRole, index);
    UpdateRow(item);
    m_filling = filling;
}

void CRulesWizard::UpdateRow(QTreeWidgetItem* item) {
    const bool filling = m_filling;
    m_filling = true;
    const S_MAILRULE& rule = m_core.Rule(item->data(0, kRuleRole).toInt());
    item->setText(0, rule.Name);
    item->setText(1, rule.Description);
    item->setCheckState(0, rule.Enable ? Qt::Checked : Qt::Unchecked);
    m_filling = filling;
}

void CRulesWizard::UpdateButtons() {
    m_apply->setEnabled(m_core.Changed());
    m_run->setEnabled(!m_core.Changed());
}

// Returns rule indices, not row numbers, in the order of the rows. With rule 1 of three deleted,
// selecting the second row gives 2.
std::vector<int> CRulesWizard::SelectedRules() const {
    std::vector<int> out;
    for (int r = 0; r < m_list->topLevelItemCount(); ++r)
        if (QTreeWidgetItem* item = m_list->topLevelItem(r); item->isSelected())
            out.push_back(item->data(0, kRuleRole).toInt());
    return out;
}

// The one menu is reused, so its commands are enabled anew from the rows and the selection at each
// call.
QMenu* CRulesWizard::ContextMenu() {
    const bool rows = m_list->topLevelItemCount() > 0;
    const bool selected = !m_list->selectedItems().isEmpty();
    for (QAction* a : m_menu->actions()) {
        const int command = a->data().toInt();
        if (command == ID_RULE_DELETE_ALL) a->setEnabled(rows);
        if (command == ID_RULE_DELETE || command == ID_RULE_COPY) a->setEnabled(selected);
    }
    return m_menu;
}

void CRulesWizard::Execute(int command) {
    switch (command) {
        case ID_RULE_NEW: {
            const int index = m_core.AddNew();
            AddRow(index);
            m_list->setCurrentItem(m_list->topLevelItem(m_list->topLevelItemCount() - 1));
            break;
        }
        case ID_RULE_COPY:
            for (int index : m_core.Copy(SelectedRules())) AddRow(index);
            break;
        case ID_RULE_DELETE: {
            const std::vector<int> selected = SelectedRules();
            // The rules are marked while their rows still exist, as the selection is read from the
            // rows. The rows then go from the last to the first, so a removal does not shift those
            // still to be visited; takeTopLevelItem gives up ownership, hence the delete.
            m_core.Delete(selected);
            for (int r = m_list->topLevelItemCount() - 1; r >= 0; --r)
                if (m_list->topLevelItem(r)->isSelected()) delete m_list->takeTopLevelItem(r);
            break;
        }
        case ID_RULE_DELETE_ALL:
            m_core.DeleteAll();
            // The core's list is empty now and the indices in the old rows point at nothing, so
            // the rows are rebuilt.
            Fill();
            break;
        default:
            return;
    }
    UpdateButtons();
}

void CRulesWizard::EditSelected() {
    const std::vector<int> selected = SelectedRules();
    if (selected.size() != 1 || !m_links.edit) return;
    // The editor works on a copy, so cancelling it leaves the rule and the changed mark as they
    // were.
    S_MAILRULE copy = m_core.Rule(selected.front());
    if (!m_links.edit(copy, m_first, m_second, m_text, this)) return;
    m_core.ReplaceEdited(selected.front(), std::move(copy));
    for (int r = 0; r < m_list->topLevelItemCount(); ++r)
        if (m_list->topLevelItem(r)->data(0, kRuleRole).toInt() == selected.front()) UpdateRow(m_list->topLevelItem(r));
    UpdateButtons();
}

void CRulesWizard::ApplyChanges() {
    const std::vector<S_MAILRULE> rules = m_core.Apply();
    if (m_links.store) m_links.store(rules);
    UpdateButtons();
}

void CRulesWizard::accept() {
    // A name still being typed in a row belongs to the list that is stored.
    if (QWidget* editor = m_list->focusWidget(); editor && editor != m_list) m_list->setFocus();
    // Moving the focus closes the editor, and its text reaches the core through itemChanged before
    // the list is taken here. The list is stored whether or not it is marked changed, which
    // matters for a rename, since that sets no mark.
    ApplyChanges();
    QDialog::accept();
}

// One set of hooks for the whole program, made empty at the first call. The reference lets the
// mail part fill them in, and EditMailRules looks at them each time it runs.
S_MAILRULESHOOKS& MailRulesHooks() {
    static S_MAILRULESHOOKS hooks;
    return hooks;
}

int EditMailRules(CGameParts& doc, const CLockedVector<S_MAILRULE>* programRules, QWidget* parent,
                  const std::function<int(CRulesWizard&)>& run) {
    const S_MAILRULESHOOKS& hooks = MailRulesHooks();
    std::vector<S_MAILRULE> rules = doc.Data().m_MailRules.Get();
    if (hooks.store) {
        // The game's rules first, then the program's, as a run sees them.
        const std::vector<S_MAILRULE> program = programRules ? programRules->Get() : std::vector<S_MAILRULE>();
        // Two game rules and three program rules give a list of five, with the program's at
        // indices 2 to 4.
        rules.insert(rules.end(), program.begin(), program.end());
    } else if (rules.empty()) {
        if (programRules) rules = programRules->Get();
    }
    S_RULESWIZARDLINKS links;
    if (hooks.store)
        links.store = [&doc, store = hooks.store](const std::vector<S_MAILRULE>& list) { store(doc, list); };
    else
        links.store = [&doc](const std::vector<S_MAILRULE>& list) {
            // Without a store hook the list goes into the document itself, which must then be
            // flagged as modified.
            doc.Data().m_MailRules.Set(list);
            doc.SetModifiedFlag();
        };
    // The link is set only when the hook exists. A lambda around an empty hook would itself count
    // as set, and the dialog would show a Run button with nothing behind it.
    if (hooks.run) links.run = [&doc, run = hooks.run] { run(doc); };
    links.edit = hooks.edit;
    // The races of the shown turn to pick senders and recipients from: living ones, and all.
    QStringList living, all;
    // Without a registry or a database for the selected turn both lists stay empty and the dialog
    // still opens.
    if (AUTO::CSmartPtr<CGameDBRegistry> registry = doc.GameData().Registry())
        if (AUTO::CSmartPtr<CGameDB> db = registry->Find(doc.Selection().Key())) {
            std::vector<std::u16string> names;
            {
                // The lock covers just the reading of the names and is released well before the
                // modal dialog, which may stay open for long.
                CObjectLock<CGameDB> lock(db.Get());
                CTurnReader(*db).GetRaceNames(names, false);
            }
            for (const auto& n : names) {
                const QString name = QString::fromStdU16String(n);
                all << name;
                // A race whose name ends in "_RIP" goes into the full list only.
                if (!name.endsWith(QLatin1String("_RIP"))) living << name;
            }
        }
    const QString folder = hooks.mailFolder ? hooks.mailFolder(doc) : QString();
    // The links hold a reference to doc, so doc must outlive the dialog; being local, the dialog
    // is gone when this call returns.
    CRulesWizard dialog(std::move(rules), living, all, folder, std::move(links), parent);
    return run ? run(dialog) : dialog.exec();
}
