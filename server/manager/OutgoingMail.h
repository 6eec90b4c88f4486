#pragma once
// The server's outgoing mail. Every text that leaves the server is a file
// handed to the host's queue with a subject, the recipients, the code page in
// which it is mailed and the archiver that packs it (none: sent as it is).
// The host implements IOutgoingMailQueue; the harness records the mails in an
// outbox folder (RecordingMailQueue).
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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
inline constexpr const char* kServerMailCoding = "KOI8";

// Blank- and tab-separated addresses, no empty ones.
std::vector<std::string> SplitMailAddresses(std::string_view list);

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

    std::vector<Entry> Entries() const;
    const std::string& Folder() const { return m_folder; }

private:
    mutable std::mutex m_lock;
    std::string m_folder;
    LogSink m_log;
    uint32_t m_next = 0;
    std::vector<Entry> m_entries;
};

}  // namespace VORLAX_KERNEL
