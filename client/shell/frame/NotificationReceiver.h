#pragma once
// CNotificationReceiver: where the transport's notifications (and the
// program's own log lines) arrive: log lines for the three log panes, a
// received message for the game's mail store, the completion of a queued
// send (a "Sent at" line after sent orders, a "sent" mark on a sent mail
// message), configuration notices of failing games and received files for
// the import worker. Codes and payloads are the transport's (NotifySink.h);
// every text is UTF-8.
//
// Threads: Notify runs on the user-interface thread. The transport calls its
// sinks on its own threads, so the program hands the transport this receiver
// wrapped in the transport's CThreadNotifySink (queued to the UI thread), as
// client/TransportLink does. The receiver never waits for a worker: the two
// queues are only locked while an item is appended. The target, the queues
// and the receiver are owned by the main frame and outlive the transport.
//
// A received message never creates a game on its own: a game that has no
// document and no files yet is created only when the user agrees. Nor is it
// dropped when the user does not: it is kept until the game is here. While a
// report received before it is still being imported (it may be the one that
// makes the game, as a new game's first report and welcome letter come in
// one check), the message waits for that import before anyone is asked.
#include <QByteArray>
#include <QString>
#include <QTimer>
#include <mutex>
#include <vector>

#include "client/shell/import/ImportQueue.h"
#include "transport/core/NotifySink.h"

class CGameParts;

// The log panes of the notification bar.
enum ELogPane : int { LP_TRANSPORT = 0, LP_CALCULATOR = 1, LP_PROGRAM = 2 };

// What the receiver needs of the main frame and the application (UI thread).
class INotificationTarget {
public:
    virtual ~INotificationTarget() = default;
    // Appends text to a pane; a flashing pane is marked unless it is the current one.
    virtual void AppendLog(ELogPane pane, const QString& text, bool flash) = 0;
    // The document of a game that is open or whose files exist (it is opened);
    // null otherwise. Never creates a game.
    virtual CGameParts* FindGameDocument(const QString& game, const QString& race) = 0;
    // Asks whether to create a game that a received message names, then
    // creates it (the new-game dialog may still be cancelled). Null when not.
    virtual CGameParts* AskAndCreateGame(const QString& game, const QString& race) = 0;
    // Files a received message (the whole document) in the game's mail store.
    virtual void StoreReceivedMail(CGameParts& doc, const QByteArray& xml) = 0;
    // Keeps a received message whose game is not here, to be filed when it is.
    virtual void KeepReceivedMail(const QString& game, const QByteArray& xml) = 0;
    // The game's mail views read their index again.
    virtual void RefreshMailViews(CGameParts& doc) = 0;
    // A short word on what just happened, for the program's status bar.
    virtual void ShowStatus(const QString& text) { (void)text; }
};

class CNotificationReceiver : public INotifySink {
public:
    CNotificationReceiver(INotificationTarget& target, CImportQueue& files, CConfigNoticeQueue& notices);

    // One notification; UI thread only.
    void Notify(uint32_t code, const QByteArray& bytes) override;

    // The mail folder ("<document path without extension>.mail/") and file
    // name of a sent message's id (leading folders separated by backslashes);
    // false for a document path without extension or an id that would leave
    // the mail folder.
    static bool MailFileOfMessage(const QString& documentPath, const QString& messageId, QString& folder,
                                  QString& fileName);
    // Marks the one "message" of the index whose "file" is the file name as
    // "sent" when it is "to send"; the index is written back in every case.
    // False when the index cannot be read or written.
    static bool MarkMailSent(const QString& indexPath, const QString& fileName);

    // How long a message waits at most for a report received before it.
    static constexpr int kReportWaitMs = 60000;

private:
    void OpenMail(const QByteArray& xml);
    // Files the message, or asks for its game; held: it waited for reports.
    void DeliverMail(const QByteArray& xml, const QString& game, const QString& race, bool held);
    // Whether a received report is still on its way into a game (its file is there until imported).
    bool ReceivedReportsPending();
    void DeliverHeldMail();
    void SendComplete(const QByteArray& xml);
    void ConfigurationNotice(const QString& game, const QString& text);
    void LogXmlError(int code, const QString& what);

    INotificationTarget& m_Target;
    CImportQueue& m_Files;
    CConfigNoticeQueue& m_Notices;
    struct S_RECEIVEDREPORT {
        QString path;
        qint64 until = 0;  // msecs since the epoch
    };
    std::vector<S_RECEIVEDREPORT> m_ReceivedReports;
    std::vector<QByteArray> m_HeldMail;  // in the order received
    QTimer m_HeldTimer;
};
