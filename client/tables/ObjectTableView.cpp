/*
 * Links table views to a game document and gives them shared handling of menus, modes and marks. A
 * menu command is a string id that labels the action and travels as its data, from AddCommand
 * through OnRowsContextMenu to RunMenuCommand. Mode changes spread to the views under the same
 * window, while marks go to listeners under the nearest frame.
 */
#include "client/tables/ObjectTableView.h"

#include <QMenu>

#include "client/document/DocumentDescriptions.h"
#include "client/document/DocumentRefresh.h"
#include "client/document/DocumentScript.h"
#include "client/document/GameParts.h"
#include "client/foundation/StringTable.h"
#include "client/widgets/BaseFrame.h"
#include "client/widgets/InputDialogs.h"

void ConnectToDocument(CTableView& view, CGameParts* document) {
    if (!document) return;
    view.SetDescriptions(&document->Script());
    view.SubscribeTo(document->Refresh());
    // Both requests go through the view's own subscription: a view pass becomes a reload, a refill
    // becomes an update.
    view.SetViewPassRequest([](CTableView& v) { v.Subscription().RequestReload(); });
    view.SetRefillRequest([](CTableView& v) { v.Subscription().RequestUpdate(); });
}

CObjectTableView::CObjectTableView(CTableCatalog& catalog, CGameParts* document, int32_t tableId,
                                   TABLE_RASTERIZATOR::FillRoutine fill, QWidget* parent)
    : CTableView(catalog, tableId, std::move(fill), parent), m_document(document) {}

S_GAMEKEY CObjectTableView::Key() { return State().ViewData()->key; }

bool CObjectTableView::BuildMenu(QMenu&) { return false; }

void CObjectTableView::RunMenuCommand(int) {}

QAction* CObjectTableView::AddCommand(QMenu& menu, int command, std::optional<bool> enabled) {
    QAction* action = menu.addAction(LoadResString(command));
    action->setData(command);
    if (enabled) action->setEnabled(*enabled);
    return action;
}

QAction* CObjectTableView::AddCommand(QMenu& menu, int command, const std::map<int, bool>& enabling) {
    auto it = enabling.find(command);
    // A command missing from the map passes no value, so its action keeps the enabled state it was
    // created with.
    return AddCommand(menu, command, it != enabling.end() ? std::optional<bool>(it->second) : std::nullopt);
}

void CObjectTableView::AddCommands(QMenu& menu, std::initializer_list<std::pair<int, bool>> commands) {
    for (const auto& [command, enabled] : commands) AddCommand(menu, command, enabled);
}

void CObjectTableView::OnRowsContextMenu(const TableRows&, const S_GAMEKEY&, const QPoint& globalPos) {
    QMenu menu(this);
    if (!BuildMenu(menu)) return;
    // exec blocks until the menu closes and returns null when it is dismissed; an action without
    // data is not treated as a command.
    if (QAction* chosen = menu.exec(globalPos); chosen && chosen->data().isValid())
        RunMenuCommand(chosen->data().toInt());
}

// The record is set and saved before it is sent round, so the view already holds it when the
// others react.
void CObjectTableView::PublishMode(const AUTO::CSmartPtr<IBaseViewMode>& record) {
    State().SetMode(record);
    SaveState();
    QWidget* root = window();
    // isAncestorOf is false for the widget itself, so a view that is its own window takes the
    // other branch and handles the change directly.
    if (root && root != this && root->isAncestorOf(this))
        SendModeChange(root, TableId(), record);
    else
        OnModeChanged(TableId(), record);
}

std::map<std::u16string, std::u16string>& CObjectTableView::TableSettings() {
    if (m_document) return m_document->Descriptions().TableSettings(TableId());
    // Without a document each call empties the same map, so entries written through an earlier
    // reference are lost.
    m_scratchSettings.clear();
    return m_scratchSettings;
}

std::function<bool(QString&)> CObjectTableView::TextInput(int titleId) {
    // The text is replaced on OK and left alone on Cancel. The function captures this view as the
    // dialog's parent and must not be called after the view is gone.
    return [this, titleId](QString& text) {
        CStringInput dialog(LoadResString(titleId), text, this);
        if (dialog.exec() != QDialog::Accepted) return false;
        text = dialog.Text();
        return true;
    };
}

// Climbs to the nearest CBaseFrame, falls back to the top window, and gives null if that is the
// view itself.
QWidget* CObjectTableView::FrameRoot() {
    QWidget* frame = parentWidget();
    while (frame && !dynamic_cast<CBaseFrame*>(frame)) frame = frame->parentWidget();
    if (!frame) frame = window();
    return frame == this ? nullptr : frame;
}

void CObjectTableView::TellMarks(const S_MARKEDROWS& rows, void (IFrameMarksListener::*heard)(const S_MARKEDROWS&)) {
    // Two empty sets count as equal whatever their game keys, so going from no marks in one turn
    // to none in the next tells nothing. The same rows under another key are told again.
    if (rows.rows == m_lastMarks.rows && (rows.rows.empty() || rows.key == m_lastMarks.key)) return;
    // Stored before the call, so a listener that leads back here with the same marks ends at the
    // check above.
    m_lastMarks = rows;
    TellFrame<IFrameMarksListener>([&rows, heard](IFrameMarksListener& window) { (window.*heard)(rows); });
}
