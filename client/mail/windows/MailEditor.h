#pragma once
// CMailEditor: the text pane of the mail window. It shows the message marked
// in the mail table: a header with its kind, sender, recipient and
// description, and its text with quoted lines in blue. A message not sent
// yet ("new") is edited in place; the edit is written back to the message
// file (in the mail's code page) before another message is shown, before
// messages are sent (Save) and when the pane closes. Its menu pastes the
// clipboard as a quotation, copies the message as a mail command and
// re-flows the text into justified lines of 79 characters.
//
// The marked message is read by the loader's worker, so the table stays
// responsive. UI thread.
#include <functional>
#include <list>

#include "client/foundation/SmartPtr.h"
#include "client/widgets/ExRichEditView.h"
#include "client/widgets/MailLoader.h"

class CTableItem;
class QMenu;

class CMailEditor : public CExRichEditView, public IMailLoaderTarget {
public:
    enum Command : int { kPasteQuoted = 33000, kCopyAsCommand = 33003, kFormat = 33004 };
    static constexpr int kWidth = 79;

    // shutdown: the program's shutdown event, which also ends the message loader (null: none);
    // catalog: where the loader reads the mail table's columns (it outlives the editor).
    // display: the program's fonts (null: the mail editor font's default); they outlive the editor.
    explicit CMailEditor(const CTableCatalog& catalog, CEvent* shutdown = nullptr, QWidget* parent = nullptr,
                         const CDisplaySettings* display = nullptr);
    ~CMailEditor() override;

    // The rows marked in the table: the loader reads the one marked message.
    void SetRows(const std::list<AUTO::CSmartPtr<CTableItem>>& rows);
    // Writes an edited text back to its file; false when that failed (the player was told).
    bool Save();
    void PasteQuoted();
    void Format();
    QMenu* ContextMenu();
    void Execute(int command);

    // The copy-as-command of the table (the window routes it).
    std::function<void()> onCopyAsCommand;
    // Shows a save error (a message box unless set).
    std::function<void(const QString&)> showError;

    QString ShownPath() const { return subclassText; }
    QString ShownStatus() const { return m_status; }
    QString HeaderText() const { return m_header; }

    // The text with every paragraph justified to lines of 79 characters.
    static QString Justify(const QString& text);
    // Clipboard text as quoted lines.
    static QString Quote(const QString& text);

    // IMailLoaderTarget
    void OnMailSelCount(int count) override;
    void OnMailHeader(const S_MAILHEADER* header) override;
    void OnMailText(bool isNew, const S_MAILTEXT& text) override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CMailLoader m_loader;
    QString m_status, m_header;
    QMenu* m_menu = nullptr;
};
