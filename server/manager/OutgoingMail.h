#pragma once
// The server's outgoing mail. Every text that leaves the server is a file
// handed to the host's queue with a subject, the recipients, the code page in
// which it is mailed and the archiver that packs it (none: sent as it is).
// The host implements IOutgoingMailQueue; the harness records the mails in an
// outbox folder (RecordingMailQueue).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/kernel/KernelTables.h"

namespace VORLAX_KERNEL {

// One of the server's 15 text codings: the MIME charset, the coding name a
// race's "codepage" holds, and the code page its text is in.
struct ServerCoding {
    const char* charset;
    const char* coding;
    int codePage;
};
extern const ServerCoding g_ServerCodings[15];
// The first coding of that name (compared without case), null when the server has none.
const ServerCoding* FindServerCoding(std::string_view name);

// The code page of mail to the game master, the statistics addresses and
// server-wide answers.
inline constexpr const char* kServerMailCoding = DefaultCodePage.data();

// Blank- and tab-separated addresses, no empty ones.
std::vector<std::string> SplitMailAddresses(std::string_view list);

// One mail of a batch: QueueOutgoingMailOnce's arguments (an empty key: queued every time).
struct OutgoingMailRequest {
    std::string key;
    std::string subject;
    std::string filePath;
    std::string addresses;
    std::string codePage;
    std::string archiver;
};

// Mail handed to a queue one at a time and taken in together, in the order
// it was added: the queue may make each copy as soon as its mail is added
// while the caller goes on (a turn's reports are packed while the next one
// is written). Finish gives one answer per mail; a batch ended without
// Finish queues nothing. One thread adds; the batch ends before its queue.
class OutgoingMailBatch {
public:
    virtual ~OutgoingMailBatch() = default;
    virtual void Add(OutgoingMailRequest mail) = 0;
    virtual std::vector<bool> Finish() = 0;
};

class IOutgoingMailQueue {
public:
    virtual ~IOutgoingMailQueue() = default;
    // Queues a copy of the file (UTF-8 path) for the addresses; the caller may
    // delete its file afterwards. False, with a log line, when nothing was
    // queued: no address, a code page name the server does not know, or a file
    // that is missing or cannot be read. Thread-safe.
    virtual bool QueueOutgoingMail(const std::string& subject, const std::string& filePath,
                                   const std::string& addresses, const std::string& codePage,
                                   const std::string& archiver) = 0;
    // The same, once for a key: a mail whose key the queue has taken before
    // (still waiting or already sent) is not queued again and counts as
    // queued. Work cut short by a stop and done again (a turn's reports, an
    // order file handed over anew) names its mail by such keys, so each goes
    // out once. A queue without memory of keys queues every time.
    virtual bool QueueOutgoingMailOnce(const std::string& key, const std::string& subject, const std::string& filePath,
                                       const std::string& addresses, const std::string& codePage,
                                       const std::string& archiver) {
        (void)key;
        return QueueOutgoingMail(subject, filePath, addresses, codePage, archiver);
    }
    // Several mails taken in their order, each as QueueOutgoingMailOnce (or,
    // without a key, QueueOutgoingMail) takes it; a queue may make their
    // copies at the same time. One answer per mail. Thread-safe.
    virtual std::vector<bool> QueueOutgoingMails(const std::vector<OutgoingMailRequest>& mails) {
        std::vector<bool> queued;
        queued.reserve(mails.size());
        for (const OutgoingMailRequest& m : mails)
            queued.push_back(
                m.key.empty()
                    ? QueueOutgoingMail(m.subject, m.filePath, m.addresses, m.codePage, m.archiver)
                    : QueueOutgoingMailOnce(m.key, m.subject, m.filePath, m.addresses, m.codePage, m.archiver));
        return queued;
    }
    // A batch over this queue; the default one queues its mails at Finish.
    virtual std::unique_ptr<OutgoingMailBatch> StartBatch();
};

// The key of the n-th mail (from 0) with this subject and these addresses
// within a piece of work named by `scope`: 16 hex digits.
std::string OutgoingMailKey(const std::string& scope, const std::string& subject, const std::string& addresses, int n);

// Names the mail queued on its thread while it lives (scopes nest; the
// innermost counts): each mail's key is made of the scope's name, its subject,
// its addresses and how many such mails the scope queued before it.
class OutgoingMailScope {
public:
    explicit OutgoingMailScope(std::string name);
    ~OutgoingMailScope();
    OutgoingMailScope(const OutgoingMailScope&) = delete;
    OutgoingMailScope& operator=(const OutgoingMailScope&) = delete;
    // The key of the next mail in this thread's innermost scope; "" outside any.
    static std::string NextKey(const std::string& subject, const std::string& addresses);

private:
    std::string m_name;
    std::map<std::pair<std::string, std::string>, int> m_counts;
    OutgoingMailScope* m_outer;
};

// While it lives, mail queued through the games manager on its thread is held
// instead of queued: a turn's mail goes out only once the turn is saved (a
// turn stopped before that is made anew, with mail of its own).
class OutgoingMailHold {
public:
    struct Mail {
        std::string subject;
        std::string file;
        std::string addresses;
        std::string codePage;
        std::string archiver;
    };
    OutgoingMailHold();
    ~OutgoingMailHold();
    OutgoingMailHold(const OutgoingMailHold&) = delete;
    OutgoingMailHold& operator=(const OutgoingMailHold&) = delete;
    // The innermost hold of this thread; null outside any.
    static OutgoingMailHold* Active();

    // Where held files are copied (each into a numbered folder of its own,
    // under its own name), so the writer may change or delete its file.
    std::string folder;
    std::vector<Mail> mails;

private:
    OutgoingMailHold* m_outer;
};

// What every queue checks before it takes a mail: "" when the mail may go,
// else the log line of the refusal (ending with a line feed).
std::string CheckOutgoingMail(const std::string& filePath, const std::string& addresses, const std::string& codePage);

// The queue of the harness and the tests: each mail becomes a copy of its file
// in the outbox folder ("ml000001.<extension>", numbered in order; packed as
// "ml000001.zip" holding the file under its own name when an archiver is
// given, as the host's queue sends it) and a line
// in the outbox's "queue.txt": file, subject, addresses, code page and
// archiver separated by tabs (tabs and line ends inside a field become
// blanks). Refusals go to the log sink. Thread-safe.
class RecordingMailQueue final : public IOutgoingMailQueue {
public:
    struct Entry {
        std::string file;  // the copy in the outbox
        std::string subject;
        std::string addresses;
        std::string codePage;
        std::string archiver;
    };
    using LogSink = std::function<void(const std::string& line)>;

    static constexpr const char* kIndexFile = "queue.txt";

    // Creates the outbox folder (and its parents) when missing.
    RecordingMailQueue(std::string outboxFolder, LogSink log = {});

    bool QueueOutgoingMail(const std::string& subject, const std::string& filePath, const std::string& addresses,
                           const std::string& codePage, const std::string& archiver) override;
    // Remembers the keys it took while it lives.
    bool QueueOutgoingMailOnce(const std::string& key, const std::string& subject, const std::string& filePath,
                               const std::string& addresses, const std::string& codePage,
                               const std::string& archiver) override;

    std::vector<Entry> Entries() const;
    const std::string& Folder() const { return m_folder; }

private:
    mutable std::mutex m_lock;
    std::string m_folder;
    LogSink m_log;
    uint32_t m_next = 0;
    std::vector<Entry> m_entries;
    std::set<std::string> m_keys;
};

}  // namespace VORLAX_KERNEL
