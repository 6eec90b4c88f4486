/*
 * Links the treaties table window to the commands that act on its rows. A right click builds a
 * menu enabled by what the marked rows allow, and the chosen item's command number, carried as the
 * action's data, goes to Execute. From there m_commands runs it on the rows marked at that moment,
 * with two replaceable callbacks for asking a question and editing a treaty, and its own callback
 * requests a table update through the view's subscription.
 */
#include "client/tables/sections/TreatiesView.h"

#include <QMenu>
#include <QMessageBox>

#include "client/document/DocumentRefresh.h"
#include "client/document/DocumentServices.h"
#include "client/document/GameParts.h"
#include "client/foundation/StringTable.h"
#include "client/widgets/BaseFrame.h"

CTreatiesView::CTreatiesView(CGameParts& document, QWidget* parent)
    : CTableView(document.TableCatalog(), CTreatiesTable::kTableId, CTreatiesTable::FillRoutine(&document), parent),
      m_document(document),
      m_commands(document, [this] { Subscription().RequestUpdate(); }) {
    CTreatiesTable::InstallDefaultColumns(document.TableCatalog());
    SubscribeTo(document.Refresh());
    SetFrameMode(FRAME_PANE);    // the top pane of the notes frame
    SetGroupingRowShown(false);  // no column of the table has a group
    m_ask = [this](int, const QString& text) {
        const int answer = AskQuestion(this, text);
        // Any answer other than Yes or No counts as Cancel.
        return answer == QMessageBox::Yes ? EAnswer::Yes : answer == QMessageBox::No ? EAnswer::No : EAnswer::Cancel;
    };
    m_edit = [this](CTreatyForm& form) { return CTreatyEditor(form, this).exec() == QDialog::Accepted; };
}

void CTreatiesView::BuildMenu(QMenu& menu) {
    static const int kCommands[] = {CTreatiesTable::kNew,  CTreatiesTable::kEdit,  CTreatiesTable::kDelete,
                                    CTreatiesTable::kSign, CTreatiesTable::kBreak, CTreatiesTable::kClose};
    // Read once for the marked rows; every item below is judged by the same states.
    const std::vector<int> states = m_commands.States(MarkedRows());
    for (int command : kCommands) {
        QAction* action = menu.addAction(LoadResString(command));
        action->setData(command);
        action->setEnabled(CTreatiesTable::IsEnabled(command, states));
        if (command == CTreatiesTable::kEdit) menu.addSeparator();
    }
}

bool CTreatiesView::Execute(int command) { return m_commands.Execute(command, MarkedRows(), m_ask, m_edit); }

void CTreatiesView::OnRowsContextMenu(const TableRows&, const S_GAMEKEY&, const QPoint& globalPos) {
    QMenu menu(this);
    BuildMenu(menu);
    // A menu dismissed without a choice gives null, and no command runs.
    if (QAction* chosen = menu.exec(globalPos)) Execute(chosen->data().toInt());
}
