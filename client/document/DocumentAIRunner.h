#pragma once
// CDocumentAIRunner: a game's automated player. Each imported report the
// settings enable becomes a job; the runner's thread (idle priority) runs the
// jobs one at a time, either as an external program or through the in-process
// plug-in, and hands the orders to the game's orders (stored, and sent with
// AutoRun). Every wait also ends on the runner's stop and the shutdown event.
#include <QString>
#include <QStringList>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "client/document/DocumentRecords.h"
#include "client/document/DocumentServices.h"
#include "client/foundation/ObjectLock.h"
#include "client/script/GameKey.h"
#include "platform/Event.h"

class CDocumentOrders;

// One automated-player job: the new turn, the settings when it was queued, the report.
struct S_AIJOB {
    S_GAMEKEY key;
    S_AISETTINGS settings;
    QString reportPath;
};

// The automated player's command: the line as the player reads it in the
// settings, and the program with its arguments that is actually started.
struct S_AICOMMAND {
    std::u16string commandLine;
    QString program;
    QStringList arguments;
};

// The lock every automated player of the user's programs takes while it runs
// (a flock on a file, released if its holder dies). Waits end on any abort event.
class CSharedAILock {
public:
    explicit CSharedAILock(const QString& path);
    ~CSharedAILock();
    CSharedAILock(const CSharedAILock&) = delete;
    CSharedAILock& operator=(const CSharedAILock&) = delete;
    bool Acquire(const std::vector<CEvent*>& abort);
    void Release();
    static QString DefaultPath();

private:
    QString m_Path;
    int m_Fd = -1;
};

class CDocumentAIRunner {
public:
    // ownSettings answers the game's own settings (they may ask for the application's).
    CDocumentAIRunner(IDocumentHost& host, const S_DOCUMENTTIMING& timing, CDocumentOrders& orders,
                      std::function<S_AISETTINGS()> ownSettings);
    ~CDocumentAIRunner();
    CDocumentAIRunner(const CDocumentAIRunner&) = delete;
    CDocumentAIRunner& operator=(const CDocumentAIRunner&) = delete;

    // Starts the thread at idle priority.
    void Start();
    // Ends the thread (raised from idle first); a running program is killed, a plug-in call abandoned.
    void Stop();
    // The game's settings, or the application's when the game asks for them.
    S_AISETTINGS GetAISettings() const;
    // Queues a job when the settings enable the player; true hands the report file to the runner.
    bool QueueAIJob(const QString& reportPath, const S_GAMEKEY& key);
    static S_AICOMMAND BuildAICommand(const S_AISETTINGS& settings);
    // The player's text followed by "#finish" and "#end", a line break put in between when missing.
    static std::u16string ComposeAIMessage(const std::u16string& orders);

private:
    void ThreadProc();
    bool RunExternalAI(const S_AIJOB& job, std::u16string& orders, bool& dropped);
    bool RunPluginAI(const S_AIJOB& job, std::u16string& orders);
    void StoreAndSendAIOrders(const S_GAMEKEY& key, const S_AISETTINGS& settings, const std::u16string& orders);

    IDocumentHost& m_Host;
    S_DOCUMENTTIMING m_Timing;
    CDocumentOrders& m_Orders;
    std::function<S_AISETTINGS()> m_OwnSettings;
    CLockedValue<std::list<S_AIJOB>> m_Jobs;
    CEvent m_JobEvent = CEvent::AutoReset();
    CEvent m_StopEvent = CEvent::ManualReset();
    std::thread m_Thread;
};
