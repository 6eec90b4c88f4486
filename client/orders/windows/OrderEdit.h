#pragma once
// COrderEdit: the order editor of one game document, a thin text window over
// COrderEditorCore. It shows the checked lines of the turn the document shows
// (comments green, errors red, the line being typed blue, the order reader's
// message as a tip over a wrong line), and makes the three products of the
// text: a message on the clipboard, an order file, an item in the send queue.
// Everything that touches the turn database runs on its COrderChecker, which
// lives exactly as long as the editor.
//
// The main frame creates one per document and calls OnDocumentChanged when the
// document's orders or shown turn changed and OnSendOrdersFinish for the
// document's end-of-turn command. User-interface thread only; the document
// and the host must outlive the editor. The checked lines are drawn into a
// text document of their own on the checker's thread, and the window swaps it
// in: a turn of thousands of lines never holds the windows' thread for long
// (the plain-text layout lays out only the lines in sight).
#include <QColor>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "client/document/DocumentServices.h"
#include "client/orders/OrderChecker.h"
#include "client/orders/OrderEditorCore.h"

class CDisplaySettings;
class CToolTip2;
class CGameParts;
class QMenu;

class COrderEdit : public QPlainTextEdit {
public:
    // Starts the checker at idle priority and asks it to load the current turn.
    // display: the program's fonts, for the order font (null: its default).
    COrderEdit(CGameParts& doc, IDocumentHost& host, QWidget* parent = nullptr,
               const CDisplaySettings* display = nullptr);
    ~COrderEdit() override;

    // The document's orders or its shown turn changed: reload.
    void OnDocumentChanged();
    // The document's end-of-turn command: send from the last marker with "#finish".
    void OnSendOrdersFinish();

    // Sends through the checker: all lines, or those after the last "Sent at" line
    // (which need not be checked yet). False when there is nothing to send.
    bool Send(bool newOnly);
    bool CanSend(bool newOnly) const;
    // The game closes: the checker ends after its job; then the text the player
    // left unchecked is imported and a send he asked for is made, here and now.
    void Finish();

    // Commands of the editor (EOrderCommand ids).
    bool IsCommandEnabled(int command);
    void RunCommand(int command);
    // The context menu's commands with their current states.
    QMenu* BuildContextMenu();

    // Opens reports and order files as File Open does (set by the main frame;
    // without it the open command is disabled).
    std::function<void(const QString&)> openFile;
    // The editor becomes (true, on a left click) or stops being (false, when it
    // loses the focus) the main frame's active view, so the main window's commands reach it.
    std::function<void(bool)> activeView;
    // Called after the editor showed freshly checked or loaded lines (the other
    // windows that show the state of the orders follow).
    std::function<void()> ordersShown;

    // How long typing must pause before the text is checked.
    static constexpr int kTypingPauseMs = 600;
    // A checked text of more lines than this is shown in two steps (see Redraw).
    static constexpr int kLinesShownAtOnce = 500;

    COrderEditorCore& Core() { return m_Core; }
    COrderChecker& Checker() { return *m_Checker; }
    bool InSync() const { return m_InSync; }
    const CToolTip2& Tip() const { return *m_Tip; }

protected:
    // Questions to the user; tests answer them without a window.
    virtual int AskValidator(const S_ORDERREQUEST& request);
    virtual QString AskSavePath(const QString& defaultName);
    virtual QStringList AskLoadPaths();
    virtual QStringList AskOpenPaths();
    virtual void ShowError(const QString& text);

    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The checker's way back (called on its thread). It never waits for this
    // window: the text is the copy the window shared when it gave the checker
    // work, and the answers are queued for the window's thread.
    class CLink : public IOrderEditorLink {
    public:
        explicit CLink(COrderEdit& edit) : m_Edit(edit) {}
        bool TakeText(QString& text) override;
        bool TakeShownText(QString& text, std::optional<S_ORDERSNAPSHOT>& shown) override;
        void OrdersReady(bool changed, bool sameKey) override;
        void RequestAnswered(S_ORDERREQUEST& request) override;

    private:
        COrderEdit& m_Edit;
    };

    // The lines in their colours, drawn on whichever thread makes it; moved to the windows' thread.
    struct S_DRAWING {
        S_ORDERSNAPSHOT snapshot;
        std::unique_ptr<QTextDocument> text;
    };
    std::shared_ptr<S_DRAWING> Draw(S_ORDERSNAPSHOT snapshot) const;
    // Shows the drawing (drawn here from the newest snapshot when none is given); the
    // caret goes to the end (sameKey: stays where it was), in a turn of the event loop
    // of its own for a long text, and InSync holds once it is there.
    void Redraw(bool sameKey, std::shared_ptr<S_DRAWING> drawing = {});
    // Gives the checker a copy of the text (before each job that reads it).
    void ShareText();
    // A checked or loaded snapshot arrived; textRevision: the edit count of the text it came from.
    void SnapshotArrived(bool changed, bool sameKey, int textRevision, std::shared_ptr<S_DRAWING> drawing);
    void MarkEditedLine();
    // The pause in typing is over: the checker imports the text.
    void CheckTypedText();
    // Colours the lines of the text that the checked lines stand for, where they
    // are; false when the text does not hold exactly those lines.
    // The snapshot is taken over when they are.
    bool RecolourInPlace(S_ORDERSNAPSHOT& snapshot);
    // The turn the text belongs to: the one it was last drawn from.
    S_GAMEKEY TextKey() const;
    void PostRequest(int first, int last, EOrderReply reply, bool finish);
    void Answer(S_ORDERREQUEST& request);
    void ReplaceByNormalized(int first, int last);
    void AddOrderLine(const std::u16string& line);
    void LoadFiles();
    void ShowTipAt(const QPoint& viewportPoint);
    void CleanClipboard();
    static QTextCharFormat Format(uint32_t color, bool bold, const QColor& text);
    QTextCharFormat Format(uint32_t color, bool bold) const;
    uint32_t GameOptions() const;
    S_ORDERCHECKERSETUP CheckerSetup();
    // Whether the automated player holds data for the shown turn. The answer needs a lock shared
    // with other programs and the plug-in's files, so it is found on a thread of its own and the
    // command rule reads the last answer (asking again when the turn changed or it grew old).
    bool AIHasDataCached();

    CGameParts& m_Doc;
    IDocumentHost& m_Host;
    COrderEditorCore m_Core;
    CEvent m_Closing = CEvent::ManualReset();
    CToolTip2* m_Tip;
    bool m_InSync = false;
    int m_EditRevision = 0;      // counts the player's edits (UI thread)
    uint64_t m_Redraws = 0;      // counts the drawings shown (the last one places the caret)
    bool m_Typed = false;        // the player typed since the last redraw
    bool m_TypingCheck = false;  // the last check asked for was of the player's text: it colours in place
    QTimer m_TypingPause;
    std::vector<int> m_LineOfBlock;  // snapshot line of each text line (empty: the same index)
    // The snapshot the shown text was drawn from, never changed once made: the
    // checker is given it as it stands, without a copy of its thousands of lines.
    std::shared_ptr<const S_ORDERSNAPSHOT> m_Shown = std::make_shared<const S_ORDERSNAPSHOT>();
    bool m_RequestOpen = false;  // a request was posted and not answered yet
    bool m_Finished = false;
    bool m_FinishWhenShown = false;  // the turn was ended before its lines were shown
    mutable std::mutex m_SharedLock;
    QString m_SharedText;
    std::shared_ptr<const S_ORDERSNAPSHOT> m_SharedShown = m_Shown;  // the snapshot the shared text was drawn from
    int m_SharedRevision = 0;
    std::atomic<int> m_TakenRevision{0};
    bool m_FontBold = false;
    QColor m_TextColor;  // the palette's, for drawing on the checker's thread (under m_SharedLock)
    CLink m_Link{*this};
    std::unique_ptr<COrderChecker> m_Checker;
    struct S_AIPROBE {
        std::mutex lock;
        S_GAMEKEY key;       // the turn the answer is for
        bool known = false;  // an answer for key arrived
        bool hasData = false;
        bool running = false;
        int64_t askedMs = 0;  // when the answer for key was last asked for
    };
    std::shared_ptr<S_AIPROBE> m_AIProbe = std::make_shared<S_AIPROBE>();
    std::thread m_AIProbeThread;
};
