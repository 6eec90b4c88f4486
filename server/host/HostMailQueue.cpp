#include "server/host/HostMailQueue.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/SafeSave.h"
#include "platform/net/MimeComposer.h"
#include "platform/net/SMTP.h"

namespace fs = std::filesystem;

namespace KORBAST_HOST {

namespace {
std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

constexpr zip_uint32_t kZipLevel = 3;

bool PackZip(const std::string& source, const std::string& target) {
    int error = 0;
    zip_t* archive = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    zip_source_t* data = zip_source_file(archive, source.c_str(), 0, -1);
    const std::string entry = fs::path(source).filename().string();
    const zip_int64_t index = data ? zip_file_add(archive, entry.c_str(), data, ZIP_FL_ENC_GUESS) : -1;
    if (index < 0) {
        if (data) zip_source_free(data);
        zip_discard(archive);
        return false;
    }
    // Reports are long runs of near-identical lines: the fast deflate levels
    // pack them some 20 to 30 times in well under half the time of the usual
    // level, which packed a large turn's reports slower than they were written.
    if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, kZipLevel) != 0) {
        zip_discard(archive);
        return false;
    }
    // The archive library gives its file the usual mode.
    return zip_close(archive) == 0 && ::chmod(target.c_str(), SafeSave::kPrivateMode) == 0;
}

bool CopyWhole(const std::string& source, const std::string& target) {
    std::string error;
    return SafeSave::CopyFile(source, target, error, SafeSave::kPrivateMode, SafeSave::FolderSync::ByCaller);
}

// Writes the whole text to a new file of the owner's alone and syncs it.
bool WriteSynced(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, SafeSave::kPrivateMode);
    if (fd < 0) return false;
    // A file left by an earlier stop keeps its old mode; the umask may take bits away.
    bool ok = ::fchmod(fd, SafeSave::kPrivateMode) == 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(path.c_str());
    return ok;
}
}  // namespace

HostMailQueue::HostMailQueue(std::string folder, SSmtpSettings smtp, LogSink log, int retrySeconds)
    : m_folder(std::move(folder)), m_smtp(std::move(smtp)), m_log(std::move(log)), m_retrySeconds(retrySeconds) {
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    ::chmod(m_folder.c_str(), 0700);
    LoadKeys();
    for (const Job& job : Jobs()) m_lastNumber = std::max(m_lastNumber, std::atoi(job.id.c_str() + 2));
}

void HostMailQueue::LoadKeys() {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    std::set<std::string> sent;
    std::string kept;
    bool dropped = false;
    {
        std::ifstream in(SentKeysPath(), std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            const size_t tab = line.find('\t');
            if (tab == std::string::npos || tab == 0) {
                dropped = true;  // a line cut short by a stop
                continue;
            }
            if (now - std::atoll(line.c_str() + tab + 1) > int64_t(kSentKeyDays) * 86400) {
                dropped = true;
                continue;
            }
            sent.insert(line.substr(0, tab));
            kept += line + "\n";
        }
    }
    if (dropped) {
        const std::string temp = SentKeysPath() + ".new";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out << kept;
        }
        std::rename(temp.c_str(), SentKeysPath().c_str());
    }
    m_keys = sent;
    for (const Job& job : Jobs()) {
        if (job.key.empty()) continue;
        if (sent.count(job.key)) {
            // Sent just before a stop, and not yet taken out of the queue.
            std::error_code ec;
            fs::remove(m_folder + "/" + job.id + ".job", ec);
            fs::remove(m_folder + "/" + job.dataFile, ec);
            continue;
        }
        m_keys.insert(job.key);
    }
}

HostMailQueue::~HostMailQueue() { Stop(); }

bool HostMailQueue::QueueOutgoingMail(const std::string& subject, const std::string& filePath,
                                      const std::string& addresses, const std::string& codePage,
                                      const std::string& archiver) {
    return QueueOutgoingMails({{"", subject, filePath, addresses, codePage, archiver}}).front();
}

bool HostMailQueue::QueueOutgoingMailOnce(const std::string& key, const std::string& subject,
                                          const std::string& filePath, const std::string& addresses,
                                          const std::string& codePage, const std::string& archiver) {
    return QueueOutgoingMails({{key, subject, filePath, addresses, codePage, archiver}}).front();
}

std::vector<bool> HostMailQueue::QueueOutgoingMails(const std::vector<VORLAX_KERNEL::OutgoingMailRequest>& mails) {
    CopyBatch batch(*this);
    for (const VORLAX_KERNEL::OutgoingMailRequest& m : mails) batch.Add(m);
    return batch.Finish();
}

std::unique_ptr<VORLAX_KERNEL::OutgoingMailBatch> HostMailQueue::StartBatch() {
    return std::make_unique<CopyBatch>(*this);
}

HostMailQueue::Reservation HostMailQueue::Reserve(const VORLAX_KERNEL::OutgoingMailRequest& m,
                                                  std::set<std::string>& batchKeys, Job& job) {
    std::lock_guard lock(m_lock);
    if (!m.key.empty() && (m_keys.count(m.key) || batchKeys.count(m.key))) return Reservation::Known;
    const std::string refusal = VORLAX_KERNEL::CheckOutgoingMail(m.filePath, m.addresses, m.codePage);
    if (!refusal.empty()) {
        if (m_log) m_log(refusal);
        return Reservation::Refused;
    }
    std::string upper = m.archiver;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool zipped = !m.archiver.empty();
    if (zipped && upper != "ZIP") {
        if (m_log)
            m_log("! Unknown archiver \"" + OneLine(m.archiver) + "\" in message to \"" + OneLine(m.addresses) +
                  "\".\n");
        return Reservation::Refused;
    }
    // A name no job holds yet: "ml" and a number.
    int number = m_lastNumber;
    do {
        char id[16];
        std::snprintf(id, sizeof id, "ml%06d", ++number);
        job.id = id;
    } while (fs::exists(m_folder + "/" + job.id + ".job"));
    m_lastNumber = number;
    job.dataFile = job.id + (zipped ? ".zip" : ".txt");
    job.subject = OneLine(m.subject);
    job.addresses = OneLine(m.addresses);
    job.coding = OneLine(m.codePage);
    job.key = OneLine(m.key);
    job.zipped = zipped;
    if (!m.key.empty()) batchKeys.insert(m.key);
    return Reservation::Reserved;
}

bool HostMailQueue::MakeCopy(const Job& job, const std::string& source) const {
    const std::string data = m_folder + "/" + job.dataFile;
    return job.zipped ? PackZip(source, data) : CopyWhole(source, data);
}

bool HostMailQueue::StageJob(Job& job) const {
    job.messageId = NewMessageId(job.id);
    job.queued = static_cast<int64_t>(std::time(nullptr));
    return WriteSynced(StagedJobPath(job), JobText(job));
}

bool HostMailQueue::Enter(Job& job, bool made, bool staged) {
    // Called with m_lock held.
    const std::string data = m_folder + "/" + job.dataFile;
    const std::string staging = StagedJobPath(job);
    std::error_code ec;
    if (!job.key.empty() && m_keys.count(job.key)) {
        // Taken by another caller while this copy was made.
        fs::remove(data, ec);
        fs::remove(staging, ec);
        return true;
    }
    if (!made || !staged || ::rename(staging.c_str(), (m_folder + "/" + job.id + ".job").c_str()) != 0) {
        fs::remove(data, ec);
        fs::remove(staging, ec);
        if (m_log) m_log("! Can't queue the message \"" + job.subject + "\" to \"" + job.addresses + "\".\n");
        return false;
    }
    if (!job.key.empty()) m_keys.insert(job.key);
    m_kick = true;
    m_wake.notify_all();
    return true;
}

// ---- a batch: copies made while the caller goes on, jobs entered in order --------------------

HostMailQueue::CopyBatch::CopyBatch(HostMailQueue& queue)
    : m_queue(queue),
      m_maxThreads(std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), kMaxCopyThreads)) {}

HostMailQueue::CopyBatch::~CopyBatch() {
    if (m_finished) return;
    {
        std::lock_guard lock(m_lock);
        m_work.clear();
    }
    StopWorkers();
    // Nothing of a batch left unfinished is queued: its copies and staged jobs go.
    for (const Entry& e : m_entries)
        if (e.reservation == Reservation::Reserved) {
            std::error_code ec;
            fs::remove(m_queue.m_folder + "/" + e.job.dataFile, ec);
            fs::remove(m_queue.StagedJobPath(e.job), ec);
        }
}

void HostMailQueue::CopyBatch::Add(VORLAX_KERNEL::OutgoingMailRequest mail) {
    Entry e;
    e.source = mail.filePath;
    e.reservation = m_queue.Reserve(mail, m_batchKeys, e.job);
    std::lock_guard lock(m_lock);
    m_entries.push_back(std::move(e));
    if (m_entries.back().reservation != Reservation::Reserved) return;
    m_work.push_back(&m_entries.back());
    m_wake.notify_one();
    // A single mail is copied by the caller at Finish, with no thread started.
    if (m_work.size() + m_taken >= 2 && m_workers.size() < m_maxThreads) m_workers.emplace_back([this] { Work(); });
}

HostMailQueue::CopyBatch::Entry* HostMailQueue::CopyBatch::Next(bool wait) {
    std::unique_lock lock(m_lock);
    if (wait) m_wake.wait(lock, [this] { return !m_work.empty() || m_closing; });
    if (m_work.empty()) return nullptr;
    Entry* e = m_work.front();
    m_work.pop_front();
    ++m_taken;
    return e;
}

void HostMailQueue::CopyBatch::Prepare(Entry& e) {
    // The job files are written and synced side by side like the copies;
    // entering them is then a rename each, and one sync of the folder.
    e.made = m_queue.MakeCopy(e.job, e.source);
    e.staged = e.made && m_queue.StageJob(e.job);
}

void HostMailQueue::CopyBatch::Work() {
    while (Entry* e = Next(true)) Prepare(*e);
}

void HostMailQueue::CopyBatch::StopWorkers() {
    {
        std::lock_guard lock(m_lock);
        m_closing = true;
    }
    m_wake.notify_all();
    // The caller helps with what no thread has taken yet.
    while (Entry* e = Next(false)) Prepare(*e);
    for (std::thread& t : m_workers) t.join();
    m_workers.clear();
}

std::vector<bool> HostMailQueue::CopyBatch::Finish() {
    StopWorkers();
    m_finished = true;
    std::vector<bool> answers;
    answers.reserve(m_entries.size());
    bool entered = false;
    {
        std::lock_guard lock(m_queue.m_lock);
        for (Entry& e : m_entries) {
            switch (e.reservation) {
                case Reservation::Known:
                    answers.push_back(true);
                    break;
                case Reservation::Refused:
                    answers.push_back(false);
                    break;
                case Reservation::Reserved:
                    answers.push_back(m_queue.Enter(e.job, e.made, e.staged));
                    entered = true;
                    break;
            }
        }
    }
    // The copies' and the jobs' names last a power cut from here on. The
    // jobs are in the queue already: a folder that cannot be synced is logged.
    std::string error;
    if (entered && !SafeSave::SyncFolder(m_queue.m_folder, error) && m_queue.m_log) m_queue.m_log("! " + error + ".\n");
    return answers;
}

std::string HostMailQueue::JobText(const Job& job) {
    std::ostringstream out;
    out << "data=" << job.dataFile << "\nsubject=" << job.subject << "\naddresses=" << job.addresses
        << "\ncoding=" << job.coding << "\nkey=" << job.key << "\nzipped=" << (job.zipped ? 1 : 0)
        << "\ntries=" << job.tries << "\nmessageid=" << job.messageId << "\nqueued=" << job.queued << "\n";
    return out.str();
}

bool HostMailQueue::WriteJob(const Job& job) const {
    const std::string path = m_folder + "/" + job.id + ".job";
    std::string error;
    return SafeSave::WriteFile(path, JobText(job), error, path + ".new", SafeSave::kPrivateMode);
}

std::vector<HostMailQueue::Job> HostMailQueue::Jobs() const {
    std::vector<Job> jobs = ReadJobFiles();
    std::erase_if(jobs, [this](const Job& job) { return !JobDamage(job).empty(); });
    return jobs;
}

std::string HostMailQueue::JobDamage(const Job& job) const {
    if (job.dataFile.empty()) return "it names no data file";
    const std::string own = job.id + (job.zipped ? ".zip" : ".txt");
    if (job.dataFile != own) return "it names the data file \"" + job.dataFile + "\", not its own \"" + own + "\"";
    std::error_code ec;
    if (!fs::is_regular_file(m_folder + "/" + job.dataFile, ec))
        return "its data file \"" + job.dataFile + "\" is missing";
    if (job.addresses.find_first_not_of(" \t") == std::string::npos) return "it names no address";
    return {};
}

void HostMailQueue::SetAsideDamagedJobs() {
    const std::string aside = m_folder + "/damaged";
    for (const Job& job : ReadJobFiles()) {
        const std::string why = JobDamage(job);
        if (why.empty()) continue;
        std::error_code ec;
        fs::create_directories(aside, ec);
        ::chmod(aside.c_str(), 0700);
        // Kept for the operator to look at; a name taken by an earlier job of
        // the same number gets a number of its own.
        auto moveAside = [&](const std::string& name) {
            std::string target = aside + "/" + name;
            for (int n = 1; fs::exists(target, ec); ++n) target = aside + "/" + name + "." + std::to_string(n);
            return ::rename((m_folder + "/" + name).c_str(), target.c_str()) == 0;
        };
        const bool moved = moveAside(job.id + ".job");
        // Its own data, whatever the damaged file says of it.
        for (const char* ext : {".txt", ".zip"})
            if (moved && fs::exists(m_folder + "/" + job.id + ext, ec)) moveAside(job.id + ext);
        if (m_log)
            m_log("! The mail job \"" + job.id + ".job\" is damaged (" + why + ")" +
                  (moved ? ": it was set aside in \"" + aside + "\".\n" : " and cannot be set aside.\n"));
    }
}

std::vector<HostMailQueue::Job> HostMailQueue::ReadJobFiles() const {
    std::vector<Job> jobs;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_folder, ec)) {
        if (entry.path().extension() != ".job") continue;
        Job job;
        job.id = entry.path().stem().string();
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == "data")
                job.dataFile = fs::path(value).filename().string();  // never a path out of the folder
            else if (key == "subject")
                job.subject = value;
            else if (key == "addresses")
                job.addresses = value;
            else if (key == "coding")
                job.coding = value;
            else if (key == "key")
                job.key = value;
            else if (key == "zipped")
                job.zipped = value == "1";
            else if (key == "tries")
                job.tries = std::atoi(value.c_str());
            else if (key == "messageid")
                job.messageId = value;
            else if (key == "queued")
                job.queued = std::atoll(value.c_str());
        }
        jobs.push_back(job);
    }
    std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
    return jobs;
}

int HostMailQueue::Pending() const {
    std::lock_guard lock(m_lock);
    return static_cast<int>(Jobs().size());
}

std::string HostMailQueue::NewMessageId(const std::string& jobId) const {
    // The job's name comes back once its folder is empty; the random part
    // keeps every mail's identifier its own.
    uint64_t token = 0;
    if (::getrandom(&token, sizeof token, 0) != sizeof token)
        token = static_cast<uint64_t>(std::time(nullptr)) * 2654435761u ^ static_cast<uint64_t>(::getpid());
    std::string domain;
    const size_t at = m_smtp.from.rfind('@');
    if (at != std::string::npos) domain = m_smtp.from.substr(at + 1);
    while (!domain.empty() && (domain.back() == '>' || domain.back() == ' ')) domain.pop_back();
    if (domain.empty() || domain.find_first_of(" <>\t\r\n") != std::string::npos) {
        char host[256] = {};
        domain = ::gethostname(host, sizeof host - 1) == 0 && host[0] ? host : "korbast.invalid";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(token));
    return "<" + jobId + "." + text + "@" + domain + ">";
}

void HostMailQueue::CompleteJob(Job& job) const {
    if (!job.messageId.empty() && job.queued > 0) return;
    if (job.messageId.empty()) job.messageId = NewMessageId(job.id);
    if (job.queued <= 0) job.queued = static_cast<int64_t>(std::time(nullptr));
    WriteJob(job);
}

HostMailQueue::SendResult HostMailQueue::SendJob(const Job& job, std::string& why) {
    const std::string data = m_folder + "/" + job.dataFile;
    const VORLAX_KERNEL::ServerCoding* coding = VORLAX_KERNEL::FindServerCoding(job.coding);
    const int row = coding ? std::max(0, net::FindCharset(coding->charset)) : 0;
    net::CSMTP client(m_smtp.server, m_smtp.port, m_smtp.user, m_smtp.password);
    client.SetTimeout(m_smtp.timeoutMs);
    // An unreachable server and a refused login are logged by the pass, once
    // delivery is marked failing.
    if (!client.Hello()) {
        why = client.Error();
        return SendResult::Unreachable;
    }
    if (!client.BeginMail(m_smtp.from, job.addresses)) {
        why = client.Error();
        if (client.LoginFailed()) return SendResult::LoginRefused;
        if (m_log)
            m_log("! Can't send the message from \"" + m_smtp.from + "\" to \"" + job.addresses + "\": " + why + ".\n");
        return SendResult::Refused;
    }
    const std::string headers = "Date: " + net::MailDate(job.queued) + "\r\nMessage-ID: " + job.messageId + "\r\n";
    int sent = 0;
    if (job.zipped) {
        sent = net::SendMimeText(row, "Korbast", client, job.subject, "The file is attached.\r\n", data, job.dataFile,
                                 headers);
    } else {
        std::ifstream in(data, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        sent = in ? net::SendMimeText(row, "Korbast", client, job.subject, text.str(), {}, {}, headers) : 0;
    }
    if (!sent) {
        why = client.Error();
        if (m_log)
            m_log("! Can't send the message from \"" + m_smtp.from + "\" to \"" + job.addresses + "\": " + why + ".\n");
    }
    return sent != 0 ? SendResult::Sent : SendResult::Refused;
}

int HostMailQueue::SendPass() {
    std::lock_guard sending(m_sendLock);
    std::vector<Job> jobs;
    {
        std::lock_guard lock(m_lock);
        // A job that can never be sent would wait for ever: it is set aside, and said so once.
        SetAsideDamagedJobs();
        jobs = Jobs();
    }
    int sent = 0;
    if (jobs.empty()) {
        // Nothing waits: nothing can fail to arrive.
        std::lock_guard lock(m_lock);
        m_failingSince = 0;
    }
    for (Job& job : jobs) {
        {
            std::lock_guard lock(m_lock);
            if (m_stop) break;
        }
        {
            std::lock_guard lock(m_lock);
            CompleteJob(job);
        }
        std::string why;
        const SendResult result = SendJob(job, why);
        if (result == SendResult::Sent) {
            std::function<void()> recovered;
            {
                std::lock_guard lock(m_lock);
                if (m_failingSince != 0) recovered = m_recovered;
                m_failingSince = 0;
            }
            if (recovered) recovered();
            // The key is noted before the job goes: a stop in between finds
            // the job sent, never a key missing for mail that went out.
            if (!job.key.empty()) {
                const std::string line = job.key + "\t" + std::to_string(std::time(nullptr)) + "\n";
                const int fd = ::open(SentKeysPath().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
                if (fd >= 0) {
                    const ssize_t written = ::write(fd, line.data(), line.size());
                    (void)written;
                    ::fsync(fd);
                    ::close(fd);
                }
            }
            std::error_code ec;
            fs::remove(m_folder + "/" + job.id + ".job", ec);
            fs::remove(m_folder + "/" + job.dataFile, ec);
            ++sent;
            if (m_log) m_log("* Mail \"" + job.subject + "\" sent to \"" + job.addresses + "\".\n");
        } else {
            ++job.tries;
            {
                std::lock_guard lock(m_lock);
                WriteJob(job);
                // A server that is down or refuses its service takes nothing:
                // the rest waits for the next pass, and delivery is failing.
                // One that refused this mail may take the others (a bad address
                // must hold back neither everyone's mail nor the turns).
                if (result != SendResult::Refused && m_failingSince == 0)
                    m_failingSince = std::max<int64_t>(1, std::time(nullptr));
            }
            // Logged only now: whoever reads the line finds delivery failing
            // already (the scheduler, asked at once, holds the turns back).
            // A refused login refuses every mail alike: the rest waits for
            // the next pass rather than knocking again at once.
            const std::string server = m_smtp.server + ":" + std::to_string(m_smtp.port);
            if (result == SendResult::Unreachable) {
                if (m_log) m_log("! Can't connect to SMTP-server \"" + server + "\": " + why + ".\n");
                break;
            }
            if (result == SendResult::LoginRefused) {
                if (m_log)
                    m_log("! SMTP-server \"" + server + "\" refused the login of \"" + m_smtp.user + "\": " + why +
                          "; the mail waits.\n");
                break;
            }
        }
    }
    return sent;
}

bool HostMailQueue::DeliveryFailed() const {
    std::lock_guard lock(m_lock);
    return m_failingSince != 0 && std::time(nullptr) - m_failingSince >= m_smtp.failureGraceSeconds;
}

void HostMailQueue::SetRecoveredSink(std::function<void()> sink) {
    std::lock_guard lock(m_lock);
    m_recovered = std::move(sink);
}

void HostMailQueue::Retry() {
    std::lock_guard lock(m_lock);
    m_kick = true;
    m_wake.notify_all();
}

void HostMailQueue::Start() {
    std::lock_guard lock(m_lock);
    if (m_worker.joinable()) return;
    m_stop = false;
    m_kick = true;
    m_worker = std::thread([this] { Worker(); });
}

void HostMailQueue::Stop() {
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
        m_wake.notify_all();
    }
    if (m_worker.joinable()) m_worker.join();
}

void HostMailQueue::Worker() {
    std::unique_lock lock(m_lock);
    while (!m_stop) {
        m_wake.wait_for(lock, std::chrono::seconds(m_retrySeconds), [this] { return m_stop || m_kick; });
        if (m_stop) break;
        m_kick = false;
        lock.unlock();
        SendPass();
        lock.lock();
    }
}

}  // namespace KORBAST_HOST
