#pragma once
// The receiving side of the offline folder channel. Every game that takes
// its files from one input folder shares one folder watcher; a check of any
// folder container wakes every watcher. A watcher takes each finished file
// out of its folder: ZIP archives through the capped intake, reports to the
// client's import, anything else to its mail box. With Tracking set the
// watcher also reacts to files written or moved into the folder.
#include <QString>
#include <memory>
#include <set>
#include <thread>

#include "platform/Event.h"
#include "transport/core/ThreadWrapper.h"
#include "transport/core/TransportRecords.h"

class CFolderWatcher {
public:
    CFolderWatcher(QString folder, bool tracking);
    ~CFolderWatcher();
    void Check() { m_check.Set(); }
    // Processes the folder once; explicit scans log how many files they take.
    void Scan(bool explicitCheck);
    int m_shares = 1;

private:
    void ThreadProc();
    QString m_folder;
    bool m_tracking;
    CEvent m_stop = CEvent::ManualReset();
    CEvent m_check = CEvent::AutoReset();
    // Archives the intake refused stay in the folder; they are reported once.
    std::set<std::pair<QString, qint64>> m_refused;
    int m_fd = -1;  // the inotify watch when tracking, armed before the watcher counts as running
    std::thread m_thread;
};

class CPathContainer : public CThreadWrapper {
public:
    explicit CPathContainer(const S_TRANSPORT_OFFLINE& offline);
    ~CPathContainer() override;
    void OnTimer() override {}
    // Wakes every folder watcher, of every game.
    void OnTrigger() override;

private:
    QString m_input;
    bool m_share = false;
};

// How many folder watchers run (tests).
size_t FolderWatcherCount();
