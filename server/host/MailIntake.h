#pragma once
// Received mail coming in: from the POP3 mailbox of the settings and from the
// drop folder. Each mail is handed over to the games once: journals in the
// host's work folder name the mail handed over, so a host stopped in the
// middle neither loses a mail nor hands it over twice. One poll and one scan
// at a time; any thread may call them while the host runs.
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "server/host/HostConfig.h"

namespace VORLAX_KERNEL {
class GamesManager;
}

namespace KORBAST_HOST {

class MailIntake {
public:
    // Hands a received mail file (its text, commands first) and its sender to the games.
    using HandOver = std::function<bool(const std::string& path, const std::string& sender)>;
    struct Folders {
        std::string work;       // the host's own folder: journals and copies of mail in hand
        std::string drop;       // where received mail files are dropped
        std::string processed;  // where dropped files go once handed over
    };

    // The account, the manager and the sinks must outlive the intake.
    MailIntake(const SPop3Settings& account, VORLAX_KERNEL::GamesManager& manager, Folders folders, HandOver handOver,
               std::function<void(const std::string&)> log);
    MailIntake(const MailIntake&) = delete;
    MailIntake& operator=(const MailIntake&) = delete;

    // At start: mail whose handing over a stop cut short counts as handed
    // over when its game was saved since, and is handed over again otherwise.
    void ResolveJournals();
    // Files a root of the earlier layout kept in its received-mail folder move to the drop folder.
    void MoveOldDropFiles(const std::string& from);
    // One session with the mailbox; the number of mails handed over.
    int PollMailboxOnce();
    // One scan of the drop folder; the number of files handed over.
    int ScanDropFolderOnce();

private:
    // A handed-over mail file goes to the processed folder, under a free name.
    void KeepProcessed(const std::filesystem::path& file);
    // The journals of mail handed over (from the POP3 mailbox, and from the
    // drop folder): "done" lines with the ids of mail handed over, "taking"
    // lines with a mail being handed over and its game's database stamp.
    std::string MailJournalPath() const;
    std::string DropJournalPath() const;
    std::set<std::string> ReadMailJournal(const std::string& journal) const;
    void WriteMailJournal(const std::string& journal, const std::set<std::string>& done) const;
    void ResolveMailJournal(const std::string& journal);
    void HandOverJournaled(const std::string& journal, const std::string& path, const std::string& sender,
                           const std::string& id);

    const SPop3Settings& m_account;
    VORLAX_KERNEL::GamesManager& m_manager;
    const std::string m_workFolder;
    const std::string m_dropFolder;
    const std::string m_processedFolder;
    HandOver m_handOver;
    std::function<void(const std::string&)> m_log;
    std::mutex m_pollLock;
    std::mutex m_dropLock;
};

}  // namespace KORBAST_HOST
