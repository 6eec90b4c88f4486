/*
 * Keeps chat messages in append-only day files and finds them again from the end of each file. An
 * entry is a 32-byte header (time, then offset and length of three texts), the texts, and a 4-byte
 * trailer that repeats the length of header and texts, so a reader can step backwards from one
 * entry to the one before. Storing first asks for the newest stored time, drops what is not newer,
 * sorts the rest and appends it day by day; loading walks days and entries in the opposite
 * direction. Both depend on times rising within a file, and both stop once m_disabled is set.
 */
#include "client/chat/ChatStorage.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "client/foundation/Text.h"
#include "platform/CodePage.h"

namespace CHAT {

namespace {

constexpr qint64 kEntryHeader = 32;

struct DayFile {
    int year = 0, month = 0, day = 0;
    QString path;
    std::tuple<int, int, int> Date() const { return {year, month, day}; }
};

uint32_t U32(const uchar* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int64_t I64(const uchar* p) { return int64_t(uint64_t(U32(p)) | (uint64_t(U32(p + 4)) << 32)); }
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char(uint8_t(v >> (8 * i))));
}
void Put64(std::string& s, int64_t v) {
    Put32(s, uint32_t(uint64_t(v)));
    Put32(s, uint32_t(uint64_t(v) >> 32));
}

// wtol over a few characters: leading blanks and a sign, digits up to the first other character.
long Wtol(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    // Stays 0 when no digit follows, which FileDate takes as "not a date".
    long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i].unicode() - u'0');
    return negative ? -value : value;
}

// A name the server gave that may become one folder name under the base.
bool SafeName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// The names of a folder's regular files ending in ".clc" (any case, as the
// original file system matched them). Read with readdir: a year of day
// files is listed without a stat per file.
std::vector<QString> ClcFiles(const QString& folder) {
    std::vector<QString> names;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir)) {
        const size_t length = std::strlen(e->d_name);
        // The length test comes first because the suffix pointer is computed by subtracting 4.
        if (length < 4 || ::strcasecmp(e->d_name + length - 4, ".clc") != 0) continue;
        bool regular = e->d_type == DT_REG;
        // Some file systems do not fill in d_type, and only then is a stat spent on the file.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular = ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) names.push_back(QFile::decodeName(e->d_name));
    }
    ::closedir(dir);
    return names;
}

// The counted day files of a folder, oldest first.
std::vector<DayFile> ListDays(const QString& folder) {
    std::vector<DayFile> days;
    for (const QString& name : ClcFiles(folder)) {
        DayFile f;
        if (!CChatStorage::FileDate(name, f.year, f.month, f.day)) continue;
        f.path = folder + QLatin1Char('/') + name;
        days.push_back(std::move(f));
    }
    // Two names can carry the same date, since FileDate ignores what follows the eighth character;
    // the path then settles the order, so it does not depend on how readdir lists them.
    std::stable_sort(days.begin(), days.end(), [](const DayFile& a, const DayFile& b) {
        return a.Date() != b.Date() ? a.Date() < b.Date() : a.path < b.path;
    });
    return days;
}

// One entry ending just before a trailer at `trailer`, checked against the mapped size.
struct Entry {
    qint64 start = 0;
    int64_t time = 0;
    uint32_t offsets[3] = {0, 0, 0};
    uint32_t lengths[3] = {0, 0, 0};
};

// Fills e from the entry whose trailer starts at offset `trailer`. A negative offset is a normal
// call: it is what callers get by subtracting 4 from the start of the first entry or from an empty
// whole end, and the false result ends their walk.
bool EntryBefore(const uchar* p, qint64 size, qint64 trailer, Entry& e) {
    if (trailer < 0 || trailer + 4 > size) return false;
    const qint64 n = U32(p + trailer);
    // The length counts header and texts but not the trailer, so it is at least 32 and cannot
    // reach back beyond the start of the file.
    if (n < kEntryHeader || n > trailer) return false;
    e.start = trailer - n;
    const uchar* h = p + e.start;
    e.time = I64(h);
    const qint64 texts = n - kEntryHeader;
    for (int i = 0; i < 3; ++i) {
        e.offsets[i] = U32(h + 8 + 8 * i);
        e.lengths[i] = U32(h + 12 + 8 * i);
        // Added as 64-bit values, because two 32-bit fields near their maximum would wrap round
        // and pass the test.
        if (qint64(e.offsets[i]) + qint64(e.lengths[i]) > texts) return false;  // nothing outside the entry is read
    }
    return true;
}

// Does no checking of its own: e must have been accepted by EntryBefore for this same mapping.
std::string TextOf(const uchar* p, const Entry& e, int i) {
    return std::string(reinterpret_cast<const char*>(p + e.start + kEntryHeader + e.offsets[i]), e.lengths[i]);
}

// Where the file's whole entries end: its size when it ends with a whole
// entry, otherwise (a write cut short) the end of the last whole entry found
// walking forwards from the start.
qint64 WholeEnd(const uchar* p, qint64 size) {
    Entry last;
    // The usual case costs one look at the end; the walk over the whole file is needed only when
    // the last trailer does not fit.
    if (EntryBefore(p, size, size - 4, last)) return size;
    qint64 end = 0;
    for (;;) {
        if (end + kEntryHeader + 4 > size) break;
        // Adds up the three lengths at bytes 12, 20 and 28 of the header, which gives the entry's
        // size only because EncodeEntry puts the texts one after another without gaps. With
        // lengths 3, 5 and 10 the trailer must hold 50 and the next entry starts 54 bytes on.
        const qint64 texts = qint64(U32(p + end + 12)) + U32(p + end + 20) + U32(p + end + 28);
        const qint64 next = end + kEntryHeader + texts + 4;
        if (next > size || U32(p + next - 4) != uint32_t(kEntryHeader + texts)) break;
        end = next;
    }
    return end;
}

// The time of a file's last entry; false when it holds no readable entry.
bool LastEntryTime(const QString& path, int64_t& time) {
    QFile f(path);
    // Fewer than 4 bytes cannot hold even a trailer, and an empty file cannot be mapped.
    if (!f.open(QIODevice::ReadOnly) || f.size() < 4) return false;
    const qint64 size = f.size();
    const uchar* p = f.map(0, size);
    if (!p) return false;
    Entry e;
    const bool ok = EntryBefore(p, size, WholeEnd(p, size) - 4, e);
    if (ok) time = e.time;
    f.unmap(const_cast<uchar*>(p));
    return ok;
}

// A write cut short (a crash, a full disk) leaves bytes after the last whole
// entry; appending after them would hide every older entry of the day from
// the backward walk. When the end is not a whole entry, the file is cut back
// to the end of its last whole entry, found by walking forwards.
void CutTornTail(const QString& path) {
    QFile f(path);
    // The existence test matters because opening with ReadWrite would create an empty day file.
    if (!f.exists() || !f.open(QIODevice::ReadWrite)) return;
    const qint64 size = f.size();
    if (size == 0) return;
    const uchar* p = f.map(0, size);
    if (!p) return;
    const qint64 end = WholeEnd(p, size);
    // The mapping is released before the file shrinks, as touching mapped pages beyond the new end
    // would raise a bus error.
    f.unmap(const_cast<uchar*>(p));
    if (end < size) f.resize(end);
}

std::tuple<int, int, int> UtcDate(int64_t time, bool& valid) {
    const QDate d = QDateTime::fromSecsSinceEpoch(time, Qt::UTC).date();
    // Years 1 to 9999 are accepted so that the file name always has four year digits, which
    // FileDate relies on when it cuts the name at fixed positions.
    valid = d.isValid() && d.year() > 0 && d.year() <= 9999;
    return {d.year(), d.month(), d.day()};
}

}  // namespace

CChatStorage::~CChatStorage() = default;

void CChatStorage::SetBaseFolder(const QString& folder) {
    m_base = folder;
    if (!m_base.isEmpty() && !m_base.endsWith(QLatin1Char('/'))) m_base += QLatin1Char('/');
    // The flag is only ever set in this class, so giving an existing folder later does not switch
    // the storage on again.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) m_disabled = true;
}

// Cuts the name at fixed places: "20240305.clc" gives 2024, 3 and 5. Each part only has to be
// non-zero; no calendar check is made. The three outputs are written even when the result is
// false, so callers must look at the result first.
bool CChatStorage::FileDate(const QString& name, int& year, int& month, int& day) {
    if (name.size() < 8) return false;
    const QStringView v(name);
    year = int(Wtol(v.mid(0, 4)));
    month = int(Wtol(v.mid(4, 2)));
    day = int(Wtol(v.mid(6, 2)));
    return year != 0 && month != 0 && day != 0;
}

// The offsets count from the end of the header, not from the start of the entry. For a Tip of 3
// bytes, an Author of 5 and a Body of 10 the pairs are (0,3), (3,5) and (8,10), the trailer holds
// 50 and the entry takes 54 bytes. EntryBefore, TextOf and WholeEnd read this layout back, so they
// must change together with it.
std::string CChatStorage::EncodeEntry(const S_CHAT_MESSAGE_ITEM& m) {
    const uint32_t l1 = uint32_t(m.Tip.size()), l2 = uint32_t(m.Author.size()), l3 = uint32_t(m.Body.size());
    std::string s;
    s.reserve(36 + l1 + l2 + l3);
    Put64(s, m.Time);
    Put32(s, 0);
    Put32(s, l1);
    Put32(s, l1);
    Put32(s, l2);
    Put32(s, l1 + l2);
    Put32(s, l3);
    s += m.Tip;
    s += m.Author;
    s += m.Body;
    Put32(s, uint32_t(32 + l1 + l2 + l3));
    return s;
}

// Simple joining is enough because SetBaseFolder leaves m_base ending in a slash. An empty result
// means the name was refused, and callers must test for it before using the path.
QString CChatStorage::AccountFolder(const std::string& signature) const {
    const QString name = AnsiToCString(signature);
    return SafeName(name) ? m_base + name : QString();
}

QString CChatStorage::GameFolder(const std::string& signature, const std::string& game) const {
    const QString account = AccountFolder(signature);
    // An empty game stands for the wall, whose day files lie directly in the account's folder.
    if (account.isEmpty() || game.empty()) return account;
    const QString name = AnsiToCString(game);
    return SafeName(name) ? account + QLatin1Char('/') + name : QString();
}

QString CChatStorage::RoomFolder(int32_t room, const std::string& signature) const {
    const QString account = AccountFolder(signature);
    return account.isEmpty() ? account : account + QLatin1Char('/') + QString::number(room);
}

// The newest file decides; when it holds no readable entry (a write cut short),
// the older files are asked, so that a damaged day does not bring the whole
// history back from the server.
int64_t CChatStorage::LastTime(const QString& folder) const {
    // Only the last entry of a file is read, which is its newest because Store appends in rising
    // time order.
    const std::vector<DayFile> days = ListDays(folder);
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        int64_t time = 0;
        if (LastEntryTime(it->path, time)) return time;
    }
    return 0;
}

int64_t CChatStorage::GetLastMessageTime(const std::string& signature, const std::string& game) {
    if (m_disabled) return 0;
    const QString folder = GameFolder(signature, game);
    return folder.isEmpty() ? 0 : LastTime(folder);
}

int64_t CChatStorage::GetLastRoomMessageTime(int32_t room, const std::string& signature) {
    if (m_disabled) return 0;
    const QString folder = RoomFolder(room, signature);
    return folder.isEmpty() ? 0 : LastTime(folder);
}

void CChatStorage::UpdateReadState(S_DATA_SYNC_ITEM& item, const std::string& signature) {
    if (m_disabled) return;
    const QString folder = GameFolder(signature, item.Game);
    if (folder.isEmpty()) return;
    const bool anyFile = !ClcFiles(folder).empty();
    // With no file but the flag set, the code goes on to an empty list of days and ReadState stays
    // as it came. The same happens when files exist but none holds a readable entry.
    if (!anyFile && !item.Flag) {
        item.ReadState = 1;
        return;
    }
    const std::vector<DayFile> days = ListDays(folder);
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        int64_t time = 0;
        if (!LastEntryTime(it->path, time)) continue;
        // Equal times count as up to date: with a LastMessageTime of 500, a stored 500 gives 3 and
        // a stored 499 gives 2.
        item.ReadState = time >= item.LastMessageTime ? 3 : 2;
        return;
    }
}

bool CChatStorage::MakeFolder(const QString& folder) {
    // mkdir makes one level only, so Store asks for the account's folder before the
    // conversation's. EEXIST may also mean a plain file of that name, hence the directory test.
    if (::mkdir(QFile::encodeName(folder).constData(), 0777) == 0 || errno == EEXIST) {
        if (QFileInfo(folder).isDir()) return true;
    }
    // One folder that cannot be made turns off storing for all conversations, not just this one.
    m_disabled = true;
    return false;
}

void CChatStorage::Store(const QString& account, const QString& folder, S_MESSAGES_PARAM& result) {
    const int64_t newest = LastTime(folder);
    auto& list = result.Messages;
    // A message with the same time as the newest stored one counts as already stored. Without any
    // stored entry newest is 0, so only times above 0 remain.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const S_CHAT_MESSAGE_ITEM& m) { return m.Time <= newest; }),
               list.end());
    if (list.empty()) return;
    if (!MakeFolder(account) || (folder != account && !MakeFolder(folder))) return;

    // Sorts pointers rather than messages, so the caller's list keeps its order while the file
    // gets rising times. The list must not change while these pointers are in use.
    std::vector<const S_CHAT_MESSAGE_ITEM*> order;
    for (const S_CHAT_MESSAGE_ITEM& m : list) order.push_back(&m);
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->Time < b->Time; });

    // Messages of one day go to their file in one append.
    size_t i = 0;
    while (i < order.size()) {
        bool valid = false;
        const auto date = UtcDate(order[i]->Time, valid);
        std::string bytes;
        size_t j = i;
        for (; j < order.size(); ++j) {
            bool v = false;
            // The first message always matches its own date, so j ends beyond i and the outer loop
            // moves on. Times 86390, 86399 and 86400 make two groups: the first two go to
            // 19700101.clc, the third to 19700102.clc.
            if (UtcDate(order[j]->Time, v) != date || v != valid) break;
            bytes += EncodeEntry(*order[j]);
        }
        // Messages whose time gives no usable date are not written, though they stay in the
        // result's list.
        if (valid) {
            const QString name =
                QString::asprintf("%04d%02d%02d.clc", std::get<0>(date), std::get<1>(date), std::get<2>(date));
            const QString path = folder + QLatin1Char('/') + name;
            // Must come before the append, or the new entries would follow a broken tail.
            CutTornTail(path);
            QFile f(path);
            if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
                // Synced to disk only after a complete write; a short one is left for CutTornTail
                // to remove at the next append to this day.
                if (f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) && f.flush())
                    ::fdatasync(f.handle());
                f.close();
            }
        }
        i = j;
    }
}

void CChatStorage::StoreMessages(const std::string& signature, const std::string& game, S_MESSAGES_PARAM& result) {
    if (m_disabled) return;
    const QString folder = GameFolder(signature, game);
    if (!folder.isEmpty()) Store(AccountFolder(signature), folder, result);
}

void CChatStorage::StoreRoomMessages(int32_t room, const std::string& signature, S_MESSAGES_PARAM& result) {
    if (m_disabled) return;
    const QString folder = RoomFolder(room, signature);
    if (!folder.isEmpty()) Store(AccountFolder(signature), folder, result);
}

void CChatStorage::Load(const QString& folder, S_CHAT_HISTORY_REQUEST& request, int64_t from) const {
    bool valid = false;
    const auto fromDate = UtcDate(from, valid);
    std::vector<DayFile> days = ListDays(folder);
    // Whole days before from's UTC date are skipped unopened. The day of from itself stays, since
    // it may hold later entries. When from has no usable date, no file is skipped.
    if (valid)
        days.erase(std::remove_if(days.begin(), days.end(), [&](const DayFile& d) { return d.Date() < fromDate; }),
                   days.end());
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        QFile f(it->path);
        if (!f.open(QIODevice::ReadOnly) || f.size() < 4) continue;
        const qint64 size = f.size();
        const uchar* p = f.map(0, size);
        if (!p) continue;
        Entry e;
        qint64 trailer = WholeEnd(p, size) - 4;
        while (EntryBefore(p, size, trailer, e)) {
            // Everything further back in this file is older still, so the walk through it can end
            // here.
            if (e.time <= from) break;
            S_CHAT_HISTORY_ITEM item;
            item.Time = e.time;
            item.Tip = AnsiToWString(TextOf(p, e, 0));
            item.Author = AnsiToWString(TextOf(p, e, 1));
            item.Body = TextOf(p, e, 2);
            request.Items.push_back(std::move(item));
            // The previous trailer lies just before this entry. After the first entry, at start 0,
            // this gives -4 and EntryBefore ends the loop.
            trailer = e.start - 4;
        }
        f.unmap(const_cast<uchar*>(p));
    }
}

void CChatStorage::LoadHistory(S_CHAT_HISTORY_REQUEST& request, int64_t from) {
    if (m_disabled) return;
    const QString folder = GameFolder(request.Signature, request.Game);
    if (!folder.isEmpty()) Load(folder, request, from);
}

void CChatStorage::LoadRoomHistory(int32_t room, S_CHAT_HISTORY_REQUEST& request, int64_t from) {
    if (m_disabled) return;
    const QString folder = RoomFolder(room, request.Signature);
    if (!folder.isEmpty()) Load(folder, request, from);
}

// ---- stored conversations -----------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> CChatStorage::ListStoredConversations() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (m_base.isEmpty()) return out;
    const QDir::Filters folders = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden;
    const QDir base(m_base);
    const int cp = CodePage::AnsiCodePage();
    for (const QString& account : base.entryList(folders, QDir::Name)) {
        bool exact = true;
        const std::string signature = CodePage::FromUtf16(account.toStdU16String(), cp, &exact);
        // A folder name that does not convert exactly to the ANSI code page is left out, because
        // the returned pair has to lead back to the same folder when it is passed to
        // DeleteStoredConversation.
        if (!exact || !SafeName(account)) continue;
        for (const QString& game : QDir(base.filePath(account)).entryList(folders, QDir::Name)) {
            const std::string narrow = CodePage::FromUtf16(game.toStdU16String(), cp, &exact);
            if (exact && SafeName(game)) out.emplace_back(signature, narrow);
        }
    }
    return out;
}

bool CChatStorage::DeleteStoredConversation(const std::string& signature, const std::string& game) {
    const QString folder = GameFolder(signature, game);
    const QString base = QFileInfo(m_base).canonicalFilePath();
    if (folder.isEmpty() || base.isEmpty()) return false;
    const QFileInfo info(folder);
    // A folder that is not there counts as deleted.
    if (!info.exists()) return true;
    if (info.isSymLink() || !info.isDir()) return false;
    const QString canonical = info.canonicalFilePath();
    // The slash is part of the comparison: with a base of "/data/chat", a path such as
    // "/data/chat2/x" would otherwise match.
    if (!canonical.startsWith(base + QLatin1Char('/'))) return false;
    if (game.empty()) {
        // The wall's day files only: the account's games and rooms stay.
        bool all = true;
        for (const QFileInfo& f : QDir(canonical).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            if (f.fileName().endsWith(QLatin1String(".clc"), Qt::CaseInsensitive))
                all = QFile::remove(f.absoluteFilePath()) && all;
        return all;
    }
    std::error_code error;
    // The error_code form reports failure without throwing, and remove_all deletes a symbolic link
    // itself rather than what it points to.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(canonical).toStdString()), error);
    return !error;
}

}  // namespace CHAT
