#include "server/host/MailIntake.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/net/MailAddresses.h"
#include "platform/net/POP3.h"
#include "server/host/MailText.h"
#include "server/kernel/CriticalSectionGuard.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"
#include "server/manager/OutgoingMail.h"

namespace fs = std::filesystem;
using namespace VORLAX_KERNEL;

namespace KORBAST_HOST {

MailIntake::MailIntake(const SPop3Settings& account, GamesManager& manager, Folders folders, HandOver handOver,
                       std::function<void(const std::string&)> log)
    : m_account(account),
      m_manager(manager),
      m_workFolder(std::move(folders.work)),
      m_dropFolder(std::move(folders.drop)),
      m_processedFolder(std::move(folders.processed)),
      m_handOver(std::move(handOver)),
      m_log(std::move(log)) {}

void MailIntake::ResolveJournals() {
    ResolveMailJournal(MailJournalPath());
    ResolveMailJournal(DropJournalPath());
}

namespace {
void AppendLine(const std::string& path, const std::string& line) {
    // Straight to the system: it must be there when the process dies next.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return;
    const std::string text = line + "\n";
    const ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;
    ::close(fd);
}

}  // namespace

void MailIntake::MoveOldDropFiles(const std::string& from) {
    const std::string& to = m_dropFolder;
    std::error_code ec;
    if (!fs::is_directory(from, ec)) return;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        fs::path target = fs::path(to) / entry.path().filename();
        for (int n = 1; fs::exists(target, ec); ++n)
            target = fs::path(to) / (entry.path().filename().string() + "." + std::to_string(n));
        std::error_code moved;
        fs::rename(entry.path(), target, moved);
        if (moved) m_log("! Can't move \"" + entry.path().string() + "\" to \"" + to + "\": " + moved.message());
    }
    fs::remove(from, ec);  // only when empty
}

void MailIntake::KeepProcessed(const fs::path& file) {
    std::error_code ec;
    fs::path target = fs::path(m_processedFolder) / file.filename();
    for (int n = 1; fs::exists(target, ec); ++n)
        target = fs::path(m_processedFolder) / (file.filename().string() + "." + std::to_string(n));
    fs::rename(file, target, ec);
    // Another filesystem (a drop folder of the settings): the file only goes.
    if (ec) fs::remove(file, ec);
}

int MailIntake::ScanDropFolderOnce() {
    // One scan at a time: two would hand the same file over twice.
    std::lock_guard scanning(m_dropLock);
    // A file is named by its name, size and time, as the journal keeps it.
    auto idOf = [](const fs::path& file) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) return std::string();
        std::string id = file.filename().string() + " " + std::to_string(st.st_size) + " " +
                         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        for (char& c : id)
            if (c == '\t' || c == '\r' || c == '\n') c = ' ';
        return id;
    };
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_dropFolder, ec))
        if (entry.is_regular_file(ec) && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    const std::set<std::string> written = ReadMailJournal(DropJournalPath());
    std::set<std::string> handed = written;
    int processed = 0;
    for (const fs::path& file : files) {
        const std::string id = idOf(file);
        // A file handed over before the host died, but not yet removed, only goes.
        if (id.empty() || !written.count(id)) {
            HandOverJournaled(DropJournalPath(), file.string(), "", id);
            handed.insert(id);
            ++processed;
        }
        KeepProcessed(file);
    }
    // Only files still in the folder matter.
    if (!handed.empty()) {
        std::set<std::string> kept;
        for (const auto& entry : fs::directory_iterator(m_dropFolder, ec)) {
            const std::string id = idOf(entry.path());
            if (!id.empty() && handed.count(id)) kept.insert(id);
        }
        if (kept != written || processed > 0) WriteMailJournal(DropJournalPath(), kept);
    }
    return processed;
}

std::string MailIntake::MailJournalPath() const { return m_workFolder + "/pop3-handed-over"; }

std::string MailIntake::DropJournalPath() const { return m_workFolder + "/drop-handed-over"; }

std::set<std::string> MailIntake::ReadMailJournal(const std::string& journal) const {
    std::set<std::string> done;
    std::ifstream in(journal, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = SplitTabs(line);
        if (f.size() == 2 && f[0] == "done" && !f[1].empty()) done.insert(f[1]);
    }
    return done;
}

void MailIntake::WriteMailJournal(const std::string& journal, const std::set<std::string>& done) const {
    const std::string temp = journal + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const std::string& id : done) out << "done\t" << id << '\n';
    }
    std::error_code ec;
    fs::rename(temp, journal, ec);
}

void MailIntake::ResolveMailJournal(const std::string& journal) {
    // A mail whose handing over was cut short: when the game it names was
    // saved since the host noted it, its work is in the game (nobody else can
    // save that game while the mail holds it) and it counts as handed over;
    // otherwise it is handed over again.
    std::set<std::string> done;
    std::map<std::string, std::pair<std::string, std::string>> taking;  // id -> data folder, stamp
    {
        std::ifstream in(journal, std::ios::binary);
        if (!in) return;
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> f = SplitTabs(line);
            if (f.size() == 2 && f[0] == "done")
                done.insert(f[1]);
            else if (f.size() == 4 && f[0] == "taking")
                taking[f[3]] = {f[1], f[2]};
        }
    }
    for (const auto& [id, where] : taking) {
        if (done.count(id) || where.first.empty() || where.second == "-") continue;
        if (DatabaseStamp(where.first) != where.second) {
            done.insert(id);
            m_log(
                "* A received mail cut short by the host's stop had been handed over: it is not handed over again.\n");
        } else {
            m_log("* A received mail whose handing over was cut short is handed over again.\n");
        }
    }
    WriteMailJournal(journal, done);
}

void MailIntake::HandOverJournaled(const std::string& journal, const std::string& path, const std::string& sender,
                                   const std::string& id) {
    if (id.empty()) {
        m_handOver(path, sender);
        return;
    }
    // The game the mail names stays locked from the note to the end, so the
    // stamp tells after a crash whether the mail's work was saved.
    bool cannotOpen = false;
    const std::string name = GameQueries::GetMailGameName(path, cannotOpen);
    SmartPtr<GameSlot> slot;
    if (!name.empty()) slot = m_manager.Table().GetGameSlot(m_manager.Table().FindOpenGame(name));
    std::unique_ptr<CriticalSectionGuard<Game>> locked;
    std::string folder, stamp = "-";
    if (slot.IsValid()) {
        locked = std::make_unique<CriticalSectionGuard<Game>>(&slot->game);
        if ((*locked)->DatabaseState == DbLoaded) {
            folder = m_manager.Table().GetGameDataFolder((*locked)->Name);
            stamp = DatabaseStamp(folder);
        }
    }
    AppendLine(journal, "taking\t" + folder + "\t" + stamp + "\t" + id);
    {
        // A mail handed over again after a stop queues nothing its first
        // handing over queued: the answers are known by the mail's id.
        OutgoingMailScope scope("mail\t" + journal + "\t" + id);
        m_handOver(path, sender);
    }
    AppendLine(journal, "done\t" + id);
}

int MailIntake::PollMailboxOnce() {
    const SPop3Settings& account = m_account;
    if (account.server.empty()) return 0;
    // One session at a time: two would hand the same mail over twice.
    std::lock_guard polling(m_pollLock);
    net::CPOP3 client(account.server, account.port, account.user, account.password);
    client.SetTimeout(60000);
    if (!client.Login()) {
        m_log("! Can't read the mailbox of \"" + account.user + "\" at \"" + account.server + ":" +
              std::to_string(account.port) + "\": " + client.Error() + ".\n");
        client.Close();
        return 0;
    }
    const int count = std::min(client.GetMessageCount(), 500);
    // A POP3 server deletes only when the session ends with QUIT: a host
    // stopped before that finds the mail it handed over still there. The
    // journal names the mail handed over, so that mail is deleted again and
    // not handed over twice.
    std::vector<std::string> ids(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        ids[i] = client.GetUniqueId(i);
        if (ids[i].empty()) {
            net::CPOP3::HeaderMap headers;
            if (client.GetHeaders(headers, i)) {
                const std::string messageId = headers["message-id:"];
                if (!messageId.empty()) ids[i] = "message-id " + messageId;
            }
        }
        for (char& c : ids[i])
            if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    std::set<std::string> handed;
    {
        // Only mail still in the mailbox matters; the rest is gone for good.
        const std::set<std::string> written = ReadMailJournal(MailJournalPath());
        for (const std::string& id : ids)
            if (!id.empty() && written.count(id)) handed.insert(id);
        if (handed.size() != written.size()) WriteMailJournal(MailJournalPath(), handed);
    }
    int processed = 0;
    for (int i = 0; i < count; ++i) {
        if (!ids[i].empty() && handed.count(ids[i])) {
            client.Delete(i);
            continue;
        }
        net::CPOP3::HeaderMap headers;
        if (!client.GetHeaders(headers, i)) break;
        std::string sender = headers["from:"];
        net::ExtractMailAddresses(sender);
        sender = net::NextMailAddress(sender);
        const std::string path = m_workFolder + "/mail" + std::to_string(::getpid()) + "_" + std::to_string(i) + ".eml";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) break;
        bool whole = client.Retrieve(i, file) == 1;
        std::fclose(file);
        if (whole) {
            // The games manager reads the mail's text, commands first: the
            // header block goes and the body is decoded.
            std::string message;
            {
                std::ifstream in(path, std::ios::binary);
                message.assign(std::istreambuf_iterator<char>(in), {});
            }
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << ExtractMailText(message);
            out.close();
            whole = static_cast<bool>(out);
        }
        if (whole) {
            HandOverJournaled(MailJournalPath(), path, sender, ids[i]);
            // Deleted only once handed over, so a mail is never lost.
            client.Delete(i);
            ++processed;
        }
        std::error_code ec;
        fs::remove(path, ec);
        if (!whole) break;
    }
    client.Quit();
    return processed;
}

}  // namespace KORBAST_HOST
