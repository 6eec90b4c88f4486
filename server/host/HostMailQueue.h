#pragma once
// The host's outgoing mail: every queued mail is a copy of its file (packed
// into a ZIP when an archiver is asked for) plus a small job file in the
// queue folder, so nothing queued is lost when the host stops. A worker
// sends the jobs in order by SMTP; a job leaves the folder only after the
// server accepted it, and a failed one is tried again on the next pass.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/manager/OutgoingMail.h"

namespace KORBAST_HOST {

struct SSmtpSettings {
    std::string server = "127.0.0.1";
    uint16_t port = 25;
    std::string from;  // the server's own address (orders come back to it)
    std::string user;  // AUTH LOGIN when both user and password are set
    std::string password;
    int timeoutMs = 60000;
    // Seconds between passes over mail that could not be sent.
    int retrySeconds = 60;
    // Seconds sending must have failed without a success before delivery
    // counts as failed: a server away for a moment holds nothing back.
    int failureGraceSeconds = 300;
};

class HostMailQueue final : public VORLAX_KERNEL::IOutgoingMailQueue {
public:
    using LogSink = std::function<void(const std::string& line)>;

    // Creates the queue folder (mode 0700) when missing; jobs left there by
    // an earlier run are sent too.
    HostMailQueue(std::string folder, SSmtpSettings smtp, LogSink log, int retrySeconds = 60);
    ~HostMailQueue() override;

    bool QueueOutgoingMail(const std::string& subject, const std::string& filePath, const std::string& addresses,
                           const std::string& codePage, const std::string& archiver) override;
    // Keys of mail waiting and of mail sent (for kSentKeyDays) are known, also
    // across stops: a key known is not queued again.
    bool QueueOutgoingMailOnce(const std::string& key, const std::string& subject, const std::string& filePath,
                               const std::string& addresses, const std::string& codePage,
                               const std::string& archiver) override;
    static constexpr int kSentKeyDays = 30;
    // The copies (and archives) of a batch are made on up to kMaxCopyThreads
    // threads of the batch as its mails are added; Finish (or the batch's
    // end) joins them. The queue must outlive its batches.
    std::vector<bool> QueueOutgoingMails(const std::vector<VORLAX_KERNEL::OutgoingMailRequest>& mails) override;
    std::unique_ptr<VORLAX_KERNEL::OutgoingMailBatch> StartBatch() override;
    static constexpr size_t kMaxCopyThreads = 8;

    // Starts the sending worker; Stop ends it within the SMTP time-out.
    void Start();
    void Stop();
    // One pass over the queue on the calling thread: the number of mails sent.
    int SendPass();
    // Jobs waiting in the folder.
    int Pending() const;
    // True while mail waits and the SMTP server has been unreachable (or has
    // refused its service) without a mail going out for the grace time: the
    // players would not get what the server sends them now. A mail refused
    // for its addresses does not count.
    bool DeliveryFailed() const;
    // Called on the sending thread when mail goes out again after a failure.
    void SetRecoveredSink(std::function<void()> sink);
    // A pass over the queue now, without waiting for the retry time.
    void Retry();

    struct Job {
        std::string id;  // "ml000012"
        std::string dataFile;
        std::string subject;
        std::string addresses;
        std::string coding;
        std::string key;  // "" for mail queued without one
        bool zipped = false;
        int tries = 0;
        // Made when the mail is queued and sent with every try, so that a
        // receiver can drop the copy a stop between the server's acceptance
        // and the job's removal sends again.
        std::string messageId;  // "<ml000012.5f3a...@games.test>"
        int64_t queued = 0;     // seconds since the epoch: the mail's Date
    };
    // The jobs that can be sent, in their order; damaged ones are left out.
    std::vector<Job> Jobs() const;

private:
    enum class Reservation { Known, Refused, Reserved };
    // Checks a mail and names its job (Reserved); Known: its key was taken before.
    Reservation Reserve(const VORLAX_KERNEL::OutgoingMailRequest& mail, std::set<std::string>& batchKeys, Job& job);
    // The job's copy (or archive) of its source, made without the lock. Its
    // folder is synced by whoever enters the job (SyncFolder after Enter).
    bool MakeCopy(const Job& job, const std::string& source) const;
    // Gives a job whose copy was made its Message-ID and Date and writes its
    // file, synced, under a name the sending pass does not read
    // (StagedJobPath), without the lock.
    bool StageJob(Job& job) const;
    std::string StagedJobPath(const Job& job) const { return m_folder + "/" + job.id + ".job.new"; }
    // Enters a reserved job whose copy was made and file staged (m_lock
    // held): the staged file takes the job's name. False, logged, when it
    // cannot be; its copy and staged file then go. The folder is synced
    // once after the jobs of a batch are entered.
    bool Enter(Job& job, bool made, bool staged);

    class CopyBatch final : public VORLAX_KERNEL::OutgoingMailBatch {
    public:
        explicit CopyBatch(HostMailQueue& queue);
        ~CopyBatch() override;
        void Add(VORLAX_KERNEL::OutgoingMailRequest mail) override;
        std::vector<bool> Finish() override;

    private:
        struct Entry {
            Job job;
            std::string source;
            Reservation reservation = Reservation::Refused;
            bool made = false;
            bool staged = false;
        };
        Entry* Next(bool wait);
        // Makes the entry's copy and stages its job file (on any thread).
        void Prepare(Entry& e);
        void Work();
        void StopWorkers();

        HostMailQueue& m_queue;
        const size_t m_maxThreads;
        std::set<std::string> m_batchKeys;  // the adding thread's alone
        std::mutex m_lock;
        std::condition_variable m_wake;
        std::deque<Entry> m_entries;  // stable addresses for the workers
        std::deque<Entry*> m_work;    // copies no thread has taken
        size_t m_taken = 0;
        bool m_closing = false;
        bool m_finished = false;
        std::vector<std::thread> m_workers;
    };

    // Unreachable: no connection, or the server refused its service (its
    // greeting or HELO); LoginRefused: it refused the login, so it takes no
    // mail until the settings change; Refused: it served but did not take
    // this mail. `why` gets the reason with the server's answer.
    enum class SendResult { Sent, Refused, Unreachable, LoginRefused };
    SendResult SendJob(const Job& job, std::string& why);
    // The keys of mail sent: "<key>\t<time sent>" lines, oldest first.
    std::string SentKeysPath() const { return m_folder + "/sent.keys"; }
    void LoadKeys();
    bool WriteJob(const Job& job) const;
    // Every job file of the folder, read as far as it goes.
    std::vector<Job> ReadJobFiles() const;
    // Why a job can never be sent ("" for a sound one): it names no data
    // file, not its own, one that is missing, or no address.
    std::string JobDamage(const Job& job) const;
    // Moves damaged jobs (and their data) into "damaged" with a log line each (m_lock held).
    void SetAsideDamagedJobs();
    static std::string JobText(const Job& job);
    // Gives a job queued by an older host its Message-ID and Date, saved
    // before it is first sent.
    void CompleteJob(Job& job) const;
    std::string NewMessageId(const std::string& jobId) const;
    void Worker();

    std::string m_folder;
    SSmtpSettings m_smtp;
    LogSink m_log;
    int m_retrySeconds;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_kick = false;
    std::thread m_worker;
    // The highest job number in use: read from the folder once, then counted.
    int m_lastNumber = 0;
    std::set<std::string> m_keys;
    std::mutex m_sendLock;
    int64_t m_failingSince = 0;  // under m_lock; 0 while mail goes out (or none waits)
    std::function<void()> m_recovered;
};

}  // namespace KORBAST_HOST
