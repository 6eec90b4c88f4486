/*
 * Checks, copies and records outgoing mail, and makes the keys that stop a mail from being queued
 * twice. A mail passes CheckOutgoingMail, is read into memory, gets a number and is written to the
 * outbox plain or zipped, then listed in the index. Batches collect requests and pass them to
 * their queue at Finish. Scopes and holds are per-thread stacks linked through their outer
 * pointers, so they must end in reverse order on the thread that made them.
 */
#include "server/manager/OutgoingMail.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "server/kernel/KernelText.h"

namespace VORLAX_KERNEL {

const ServerCoding g_ServerCodings[15] = {
    {"windows-1251", "ansi", 1251}, {"x-cp1251", "win", 1251},    {"koi8-r", "koi8", 20866},
    {"csKOI8R", "koi8r", 20866},    {"koi", "koi", 20866},        {"koi8", "koi8", 20866},
    {"koi8r", "koi8", 20866},       {"cp866", "alt", 866},        {"ibm866", "dos", 866},
    {"x-mac-cyrillic", "mac", 855}, {"iso-8859-5", "iso", 28595}, {"koi8-u", "koi8", 21866},
    {"koi8-ru", "koi8", 21866},     {"utf-8", "utf8", 65001},     {"unicode-1-1-utf-8", "utf8", 65001},
};

// Several rows share a coding name and the first one wins: "koi8" finds koi8-r with code page
// 20866, not the later koi8-u row.
const ServerCoding* FindServerCoding(std::string_view name) {
    for (const ServerCoding& c : g_ServerCodings)
        if (EqualsNoCase(name, c.coding)) return &c;
    return nullptr;
}

std::vector<std::string> SplitMailAddresses(std::string_view list) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && (list[i] == ' ' || list[i] == '\t')) ++i;
        size_t start = i;
        while (i < list.size() && list[i] != ' ' && list[i] != '\t') ++i;
        // Trailing blanks leave start at the end of the list, and this test keeps them from adding
        // an empty address.
        if (i > start) words.emplace_back(list.substr(start, i - start));
    }
    return words;
}

std::string CheckOutgoingMail(const std::string& filePath, const std::string& addresses, const std::string& codePage) {
    if (SplitMailAddresses(addresses).empty()) return "Message without addresses is not queued.\n";
    if (!FindServerCoding(codePage))
        return "Invalid codepage in message to \"" + addresses + "\": \"" + codePage + "\".\n";
    // The error_code overload turns a file system error into "no file" instead of an exception.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(filePath, ec))
        return "Can't queue the message to \"" + addresses + "\": no file \"" + filePath + "\".\n";
    std::ifstream in(filePath, std::ios::binary);
    if (!in) return "Can't queue the message to \"" + addresses + "\": can't read \"" + filePath + "\".\n";
    return "";
}

namespace {

// A zip archive holding one entry; false when it could not be written whole.
bool WriteZip(const std::string& path, const std::string& entryName, const std::string& body) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    // The final 0 leaves the buffer with the caller. libzip reads it only in zip_close, so body
    // must outlive the archive handle.
    zip_source_t* source = zip_source_buffer(archive, body.data(), body.size(), 0);
    if (!source || zip_file_add(archive, entryName.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        // zip_file_add takes over the source only when it succeeds; after a failure it must be
        // freed here, before the archive is discarded.
        if (source) zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    // The entry is compressed and written at this point, so only this result tells whether the
    // archive is complete.
    return zip_close(archive) == 0;
}

// Keeps one mail on one index line with a fixed number of fields: a subject "a\tb" is listed as "a
// b".
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

}  // namespace

RecordingMailQueue::RecordingMailQueue(std::string outboxFolder, LogSink log)
    : m_folder(std::move(outboxFolder)), m_log(std::move(log)) {
    // File names are appended to the folder directly, so it needs its closing slash.
    if (!m_folder.empty() && m_folder.back() != '/') m_folder += '/';
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
}

bool RecordingMailQueue::QueueOutgoingMail(const std::string& subject, const std::string& filePath,
                                           const std::string& addresses, const std::string& codePage,
                                           const std::string& archiver) {
    std::string refusal = CheckOutgoingMail(filePath, addresses, codePage);
    // The whole file is read before the lock is taken, so a slow read does not hold up other
    // threads.
    std::string body;
    if (refusal.empty()) {
        std::ifstream in(filePath, std::ios::binary);
        body.assign(std::istreambuf_iterator<char>(in), {});
        if (in.bad()) refusal = "Can't queue the message to \"" + addresses + "\": can't read \"" + filePath + "\".\n";
    }
    if (!refusal.empty()) {
        if (m_log) m_log(refusal);
        return false;
    }
    // From here the number, the copy, the index line and the entry belong together. Under one
    // lock, index lines cannot mix and their order matches m_entries.
    std::lock_guard<std::mutex> guard(m_lock);
    const std::filesystem::path source(filePath);
    // Any archiver name leads to a zip; the name itself is only recorded.
    const bool packed = !archiver.empty();
    char name[32];
    // Increments first, so numbering starts at ml000001. A copy that fails to write still uses up
    // its number.
    std::snprintf(name, sizeof name, "ml%06u", ++m_next);
    Entry entry{name + (packed ? std::string(".zip") : source.extension().string()), subject, addresses, codePage,
                archiver};
    bool written = false;
    if (packed) {
        written = WriteZip(m_folder + entry.file, source.filename().string(), body);
    } else {
        std::ofstream out(m_folder + entry.file, std::ios::binary | std::ios::trunc);
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
        written = static_cast<bool>(out);
    }
    if (!written) {
        if (m_log) m_log("Can't write \"" + m_folder + entry.file + "\" of the outbox.\n");
        return false;
    }
    std::ofstream index(m_folder + kIndexFile, std::ios::binary | std::ios::app);
    index << entry.file << '\t' << OneLine(subject) << '\t' << OneLine(addresses) << '\t' << OneLine(codePage) << '\t'
          << OneLine(archiver) << "\r\n";
    // The stored entry keeps its fields as given, tabs included; only the index line is flattened.
    // The move comes last because the index line still needs entry.file.
    m_entries.push_back(std::move(entry));
    return true;
}

bool RecordingMailQueue::QueueOutgoingMailOnce(const std::string& key, const std::string& subject,
                                               const std::string& filePath, const std::string& addresses,
                                               const std::string& codePage, const std::string& archiver) {
    {
        // Held only for the lookup, because QueueOutgoingMail locks the same non-recursive mutex
        // and would deadlock.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_keys.count(key)) return true;
    }
    if (!QueueOutgoingMail(subject, filePath, addresses, codePage, archiver)) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // The key is remembered only after success, so a refused mail can be tried again under the
    // same key.
    m_keys.insert(key);
    return true;
}

namespace {

// Keeps its mails and queues them one after another at Finish.
class DeferredMailBatch final : public OutgoingMailBatch {
public:
    explicit DeferredMailBatch(IOutgoingMailQueue& queue) : m_queue(queue) {}
    void Add(OutgoingMailRequest mail) override { m_mails.push_back(std::move(mail)); }
    std::vector<bool> Finish() override {
        std::vector<bool> answers = m_queue.QueueOutgoingMails(m_mails);
        // Emptied so that a second Finish does not queue the same mails again.
        m_mails.clear();
        return answers;
    }

private:
    IOutgoingMailQueue& m_queue;
    std::vector<OutgoingMailRequest> m_mails;
};

}  // namespace

std::unique_ptr<OutgoingMailBatch> IOutgoingMailQueue::StartBatch() {
    return std::make_unique<DeferredMailBatch>(*this);
}

std::string OutgoingMailKey(const std::string& scope, const std::string& subject, const std::string& addresses, int n) {
    // FNV-1a over the fields, each closed by a byte no field holds.
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const std::string& text) {
        for (const char c : text) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
        // Closing each field keeps its borders in the hash: "ab" with "c" differs from "a" with
        // "bc".
        hash ^= 0xFFu;
        hash *= 1099511628211ull;
    };
    mix(scope);
    mix(subject);
    mix(addresses);
    mix(std::to_string(n));
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

namespace {
thread_local OutgoingMailScope* t_mailScope = nullptr;
}

OutgoingMailScope::OutgoingMailScope(std::string name) : m_name(std::move(name)), m_outer(t_mailScope) {
    // The new scope becomes the innermost one and hides the outer until its destructor puts that
    // one back.
    t_mailScope = this;
}

OutgoingMailScope::~OutgoingMailScope() { t_mailScope = m_outer; }

std::string OutgoingMailScope::NextKey(const std::string& subject, const std::string& addresses) {
    OutgoingMailScope* scope = t_mailScope;
    if (!scope) return {};
    // The first mail with this subject and these addresses gets 0, the next 1. Work repeated in
    // the same order under the same scope name therefore makes the same keys.
    const int n = scope->m_counts[{subject, addresses}]++;
    return OutgoingMailKey(scope->m_name, subject, addresses, n);
}

namespace {
thread_local OutgoingMailHold* t_mailHold = nullptr;
}

// Stacks like the mail scopes: the newest hold is the active one, and its destructor restores the
// one before.
OutgoingMailHold::OutgoingMailHold() : m_outer(t_mailHold) { t_mailHold = this; }

OutgoingMailHold::~OutgoingMailHold() { t_mailHold = m_outer; }

OutgoingMailHold* OutgoingMailHold::Active() { return t_mailHold; }

// Returns a copy made under the lock, so the caller can read it while other threads queue mail.
std::vector<RecordingMailQueue::Entry> RecordingMailQueue::Entries() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries;
}

}  // namespace VORLAX_KERNEL
