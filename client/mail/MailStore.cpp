/*
 * Files received messages in the game's mail folder, keeps their status in the "index.xml" files
 * and moves, marks or deletes them by rules. A delivery copies the message file first and then
 * adds its entry, either at the end of a root index known from an earlier write or by a whole load
 * and save. The map g_known carries that knowledge from call to call, and a file changed elsewhere
 * no longer matches it. The methods that open an index hold m_index.cs while they do, and
 * g_knownMutex guards only the map. Where a message changes folder, the file moves first, then the
 * target's index is saved before the source's.
 */
#include "client/mail/MailStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "client/foundation/Log.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/XMLDataFile.h"
#include "client/mail/MailIndex.h"
#include "platform/CriticalSection.h"

using namespace MAIL;

namespace {

// Where each kind of received record is filed and which attributes its entry takes.
struct S_INCOMINGKIND {
    const char* recordType;
    const char* entryType;
    // One attribute to copy: {"to_game", "to", "game"} reads "game" from the record's child
    // element "to" and writes it as "to_game" into the entry.
    struct Field {
        const char* attribute;
        const char* side;  // "from", "to"
        const char* source;
    };
    std::vector<Field> fields;
};

// The table is built once, on first use. Several record types may share an entry type, as "mail"
// and "mail_fv" both become "private". Kinds with an empty field list get only the attributes that
// StoreIntoRoot sets for each entry.
const std::vector<S_INCOMINGKIND>& IncomingKinds() {
    static const std::vector<S_INCOMINGKIND> kinds = {
        {"gmmail", "gmsprivate", {}},
        {"gmwall", "gmswall", {}},
        {"hypercast",
         "hypercast",
         {{"to_game", "to", "game"},
          {"from_game", "from", "game"},
          {"from_race", "from", "race"},
          {"to_planet", "to", "planet"},
          {"from_planet", "from", "planet"}}},
        {"mail",
         "private",
         {{"to_race", "to", "race"},
          {"to_game", "to", "game"},
          {"from_race", "from", "race"},
          {"from_game", "from", "game"}}},
        {"mail_fv",
         "private",
         {{"to_race", "to", "race"},
          {"to_game", "to", "game"},
          {"from_race", "from", "race"},
          {"from_game", "from", "game"}}},
        {"wall", "wall", {{"from_race", "from", "race"}, {"from_game", "from", "game"}, {"to_game", "to", "game"}}},
        {"invite", "invite", {{"from_race", "from", "race"}, {"from_game", "from", "game"}}},
        {"translation",
         "translation",
         {{"from_race", "from", "race"},
          {"from_game", "from", "game"},
          {"to_game", "to", "game"},
          {"to_race", "to", "race"}}},
        {"unknown", "unidentified", {}},
    };
    return kinds;
}

// Missing and empty attributes look the same here, so code that must tell them apart asks
// HasXMLAttribute first.
QString Attr(pugi::xml_node node, const char* name) { return QString::fromUtf8(node.attribute(name).value()); }

// Does not look for separators: callers split the path at them or replace them before asking. The
// 255 limit counts UTF-8 bytes, not characters.
bool ValidFolderLevel(const QString& level) {
    if (level.isEmpty() || level == QLatin1String(".") || level == QLatin1String("..")) return false;
    if (level.toUtf8().size() > 255) return false;
    for (QChar c : level)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    return true;
}

// Root indexes this process wrote itself, in the form a whole save gives
// them: the XML declaration, a "root" element whose children are all
// elements, and "</root>" with a line end closing the file. Such a file takes
// a new entry by writing it over that closing line and the line after it:
// the bytes come out as a whole save of the grown index would write them, for
// the cost of the entry instead of the whole index. A file is known only while
// its identity, size and times are those it had after our write, so any other
// writer (a save through a temporary file always makes a new file) makes it
// unknown, and the next delivery reads and writes it whole again.
struct S_KNOWNINDEX {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    // The second time is the inode's change time. Setting a file's modification time back still
    // moves it, so such an edit is noticed too.
    timespec modified{}, changed{};
};

constexpr char kIndexEnd[] = "</root>\n";
// sizeof counts the terminating zero as well, so 9 - 1 gives the 8 bytes found in the file.
constexpr off_t kIndexEndSize = sizeof kIndexEnd - 1;

// The map is shared by the whole process, while the index lock belongs to the one S_MAILINDEX a
// store was given, so the map needs its own mutex.
std::mutex g_knownMutex;
std::map<QString, S_KNOWNINDEX> g_known;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

S_KNOWNINDEX KnownFrom(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

// Takes the state from the caller, who reads it from the open descriptor. The file judged here is
// then the very one written to, even if the path is replaced meanwhile.
bool IsKnownState(const QString& path, const struct stat& st) {
    std::lock_guard<std::mutex> guard(g_knownMutex);
    const auto it = g_known.find(path);
    if (it == g_known.end()) return false;
    const S_KNOWNINDEX& k = it->second;
    return k.device == st.st_dev && k.inode == st.st_ino && k.size == st.st_size && SameTime(k.modified, st.st_mtim) &&
           SameTime(k.changed, st.st_ctim);
}

void Forget(const QString& path) {
    std::lock_guard<std::mutex> guard(g_knownMutex);
    g_known.erase(path);
}

void RememberState(const QString& path, const struct stat& st) {
    std::lock_guard<std::mutex> guard(g_knownMutex);
    g_known[path] = KnownFrom(st);
}

// After a whole save: the file becomes known when the document has the form
// an entry can be appended to.
void RememberSaved(const QString& path, pugi::xml_document& document) {
    // Forgotten first, so that each early return below leaves the file unknown.
    Forget(path);
    const pugi::xml_node root = document.document_element();
    // A node after the root would put other text at the file's end, and a root without children is
    // written as a single empty tag. In both cases there is no closing line to write over.
    if (!root || std::strcmp(root.name(), "root") != 0 || root != document.last_child() || !root.first_child()) return;
    for (pugi::xml_node n : root.children())
        if (n.type() != pugi::node_element) return;
    struct stat st {};
    // Read again by path, because a save through a temporary file puts a new inode under the name.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) RememberState(path, st);
}

// An open root index that takes entries by appending; closed on destruction.
class CAppendableIndex {
public:
    explicit CAppendableIndex(const QString& path) : m_path(path) {
        // Opened without O_CREAT: a missing index leaves the object closed, and the caller takes
        // the way of the whole save.
        m_file = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        if (m_file < 0) return;
        struct stat st {};
        char tail[kIndexEndSize] = {};
        // The order matters: the size is checked before pread, whose offset would otherwise be
        // negative for a file shorter than the closing line. The last bytes are compared as well,
        // since Append writes over exactly these.
        if (::fstat(m_file, &st) != 0 || !IsKnownState(path, st) || st.st_size < kIndexEndSize ||
            ::pread(m_file, tail, sizeof tail, st.st_size - kIndexEndSize) != kIndexEndSize ||
            std::memcmp(tail, kIndexEnd, sizeof tail) != 0) {
            Close();
            return;
        }
        m_size = st.st_size;
    }
    ~CAppendableIndex() { Close(); }
    CAppendableIndex(const CAppendableIndex&) = delete;
    CAppendableIndex& operator=(const CAppendableIndex&) = delete;

    bool IsOpen() const { return m_file >= 0; }

    // Writes the entry (a "message" element of a scratch document) as the
    // root's last child. False, with a line in the program log and the file
    // as it was, when the write fails.
    bool Append(pugi::xml_node entry) {
        std::ostringstream text;
        // Depth 1 indents the entry by one tab, as a child of the root stands in a whole save.
        entry.print(text, "\t", pugi::format_default, pugi::encoding_utf8, 1);
        // The closing line goes out in the same write as the entry, so a completed write leaves a
        // complete XML file.
        const std::string bytes = text.str() + kIndexEnd;
        // With a file of 1000 bytes the write starts at 992; an entry of 200 bytes plus the
        // closing 8 makes the new size 1200. m_size keeps the size found at opening, so one object
        // takes one entry only.
        const off_t at = m_size - kIndexEndSize;
        const ssize_t put = ::pwrite(m_file, bytes.data(), bytes.size(), at);
        const int error = put < 0 ? errno : ENOSPC;
        if (put != ssize_t(bytes.size()) || ::fdatasync(m_file) != 0) {
            // Back to the file as it was: its closing line over whatever part was written.
            Forget(m_path);
            if (::ftruncate(m_file, m_size) == 0) (void)!::pwrite(m_file, kIndexEnd, kIndexEndSize, at);
            WriteLog(QStringLiteral("Cannot save \"%1\": %2")
                         .arg(m_path, QString::fromLocal8Bit(std::strerror(put < 0 ? error : errno))));
            return false;
        }
        // The write changed the size and times of the file. Without the new state on record, the
        // next delivery would find it unknown and load it whole.
        struct stat st {};
        if (::fstat(m_file, &st) == 0)
            RememberState(m_path, st);
        else
            Forget(m_path);
        return true;
    }

private:
    void Close() {
        if (m_file >= 0) ::close(m_file);
        m_file = -1;
    }

    QString m_path;
    int m_file = -1;
    off_t m_size = 0;
};

QString CannotCreateText(const QString& folder) {
    return CStringTable::Has(STRID::MailCannotCreateFolder)
               ? CStringTable::Format(STRID::MailCannotCreateFolder, {folder})
               : QStringLiteral("Cannot create the folder \"%1\".").arg(folder);
}

}  // namespace

CMailStore::CMailStore(const QString& mailFolder, S_MAILINDEX& index) : m_index(index) {
    // An empty folder stays empty and does not become "/"; the operations on messages take it as
    // no mail folder and return at once.
    if (!mailFolder.isEmpty()) m_folder = mailFolder.endsWith(u'/') ? mailFolder : mailFolder + u'/';
}

// Compares real paths, with links and ".." resolved. The result is false for a folder that does
// not exist, so a new one must be created before it is asked about. The "/" added to the root
// keeps "/g/mail2" from counting as inside "/g/mail".
bool CMailStore::InsideMailFolder(const QString& folder) const {
    const QString root = QFileInfo(m_folder).canonicalFilePath();
    const QString inner = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || inner.isEmpty()) return false;
    return inner == root || inner.startsWith(root + u'/');
}

// Answers 2 when a message with status "new" exists, else 1 when one is "received", else 0. A
// "new" one wins when both are there, and an unreadable index counts as 0.
int CMailStore::GetMailState() {
    if (m_folder.isEmpty()) return 0;
    CSingleLock lock(m_index.cs);
    CMailIndex index(m_index);
    if (!index.Load(m_folder + QStringLiteral("index.xml"))) return 0;
    if (!SelectMessagesByAttribute(index.GetRoot(), "status", QStringLiteral("new")).empty()) return 2;
    if (!SelectMessagesByAttribute(index.GetRoot(), "status", QStringLiteral("received")).empty()) return 1;
    return 0;
}

int CMailStore::MoveMessagesToFolder(const QString& targetFolder, const QStringList& files) {
    if (m_folder.isEmpty() || files.isEmpty()) return 0;
    const QString target = targetFolder.endsWith(u'/') ? targetFolder : targetFolder + u'/';
    // The first file names the source folder for the whole call; files from other folders are
    // passed over in the loop, as only this folder's index is open.
    const QString source = files.front().left(files.front().lastIndexOf(u'/') + 1);
    if (!InsideMailFolder(source) || !InsideMailFolder(target)) {
        WriteLog(QStringLiteral("! Messages are moved only between folders of the game's mail."));
        return 0;
    }
    // The same folder may come under two spellings or through a link. Two documents over one index
    // would then be saved one after the other, and the second would undo the first.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath()) return 0;
    CSingleLock lock(m_index.cs);
    int moved = 0;
    CXMLDataFile from(source + QStringLiteral("index.xml"), CXMLDataFile::modeOpen);
    CXMLDataFile to(target + QStringLiteral("index.xml"), CXMLDataFile::modeOpen);
    if (!from.IsLoaded() || !to.IsLoaded()) return 0;
    pugi::xml_node fromRoot = from.Document().child("root");
    pugi::xml_node toRoot = to.Document().child("root");
    if (!fromRoot || !toRoot) {
        from.DiscardChanges();
        to.DiscardChanges();
        return 0;
    }
    for (const QString& path : files) {
        const QString name = path.mid(path.lastIndexOf(u'/') + 1);
        if (!IsPlainFileName(name) || path.left(path.lastIndexOf(u'/') + 1) != source) continue;
        const std::vector<pugi::xml_node> entries = SelectMessagesByAttribute(fromRoot, "file", name);
        // A file without an entry, or with several, stays where it is, since there is no single
        // entry to take along.
        if (entries.size() != 1) continue;
        // The file goes first. If the target already has that name the move is refused, and both
        // indexes still describe what is on disk.
        if (!MoveFileNoReplace(path, target + name)) continue;
        // The whole entry goes: every attribute in its order and an outgoing hypercast's destinations.
        toRoot.append_copy(entries.front());
        // Only after the copy: remove_child destroys the node that append_copy reads.
        fromRoot.remove_child(entries.front());
        ++moved;
    }
    if (moved == 0) {
        to.DiscardChanges();
        from.DiscardChanges();
        return 0;
    }
    // Target first: a message is never without an entry in both.
    to.Save();
    from.Save();
    return moved;
}

// The result tells about the file, not the entry: stored and path are set once the copy is
// complete, even if no entry could be made. A message that could not be filed returns the result
// as it was constructed.
S_STOREDMESSAGE CMailStore::StoreIncomingMessage(const pugi::xml_document& record) {
    S_STOREDMESSAGE result;
    if (m_folder.isEmpty()) return result;
    CSingleLock lock(m_index.cs);
    if (!QDir().mkpath(m_folder)) {
        WriteLog(QStringLiteral("! ") + CannotCreateText(m_folder));
        return result;
    }
    const QString path = m_folder + QStringLiteral("index.xml");
    {
        // The common case: an index written here before takes the entry at its end.
        CAppendableIndex appendable(path);
        if (appendable.IsOpen()) {
            // StoreIntoRoot fills an empty scratch root just as it would the real one, so both
            // ways make the same entry. Only that entry is then written out, and the existing ones
            // are never parsed.
            pugi::xml_document scratch;
            pugi::xml_node root = scratch.append_child("root");
            const bool written = StoreIntoRoot(root, record, result);
            // The scratch root began empty, so its first child is the new entry. When none was
            // made, the index file is left alone.
            if (written) appendable.Append(root.first_child());
            return result;
        }
    }
    CXMLDataFile index(path, CXMLDataFile::modeOpenOrCreate);
    if (!index.IsLoaded()) return result;
    StoreIntoRoot(index.Document().child("root"), record, result);
    // The root index is saved in every case, the entry's bytes or not.
    if (index.Save())
        RememberSaved(path, index.Document());
    else
        Forget(path);
    return result;
}

// Returns whether an entry was appended, which is not the same as the file being stored.
// Exceptions from missing attributes are caught and logged here and do not reach the caller.
bool CMailStore::StoreIntoRoot(pugi::xml_node root, const pugi::xml_document& record, S_STOREDMESSAGE& result) {
    bool appended = false;
    try {
        const pugi::xml_node rec = record.child("root");
        if (!root) throw CMailXmlError{kMailErrorPointer, QStringLiteral("The mail index has no root element")};
        if (!rec) throw CMailXmlError{kMailErrorPointer, QStringLiteral("The received message has no root element")};
        // All three are read before the disk is touched, so a record lacking one of them leaves no
        // file behind.
        const QString type = GetXMLAttribute(rec, "type");
        const QString file = GetXMLAttribute(rec, "file");
        const QString id = GetXMLAttribute(rec, "id");
        // A value without a separator is no path to a received file, so there is nothing to copy.
        if (!file.contains(u'/') && !file.contains(u'\\')) return false;
        // The id comes with the record and becomes the file's name in the mail folder. A name such
        // as "../a" or "index.xml" would put it elsewhere or hit the index itself.
        if (!IsPlainFileName(id)) {
            WriteLog(
                QStringLiteral("! A received message is not stored: \"%1\" cannot be a file name. It stays in \"%2\".")
                    .arg(id, file));
            return false;
        }
        const QString stored = m_folder + id;
        // The copy refuses a taken name, so a message delivered again under the same id is neither
        // stored twice nor given a second entry.
        if (!CopyFileNoReplace(file, stored)) return false;
        result.stored = true;
        result.path = stored;
        // Only a temporary source is removed, and only after its copy was flushed to disk; other
        // sources stay where they are.
        if (file.right(4).compare(QLatin1String(".tmp"), Qt::CaseInsensitive) == 0) QFile::remove(file);
        const QString received = FormatReceivedTime();
        const QByteArray typeBytes = type.toUtf8();
        for (const S_INCOMINGKIND& kind : IncomingKinds()) {
            // The type must match byte for byte. A record whose type is not in the table keeps its
            // stored file but gets no entry here.
            if (typeBytes != kind.recordType) continue;
            pugi::xml_node entry = AppendMessageElement(root);
            // Set before the reads that can throw. If "turn" is missing, the entry already holds
            // "file", "received" and "type", and the caller still learns that there is one to
            // write.
            appended = true;
            SetXMLAttribute(entry, "file", id);
            SetXMLAttribute(entry, "received", received);
            SetXMLAttribute(entry, "type", QString::fromLatin1(kind.entryType));
            SetXMLAttribute(entry, "turn", GetXMLAttribute(rec, "turn"));
            // A missing "from" or "to" element gives a null node, for which GetXMLAttribute throws
            // like for a missing attribute.
            for (const auto& f : kind.fields)
                SetXMLAttribute(entry, f.attribute, GetXMLAttribute(rec.child(f.side), f.source));
            SetXMLAttribute(entry, "status", QStringLiteral("received"));
            // Reached only when the entry is complete, so a damaged invitation is not reported as
            // one.
            result.invite = QLatin1String(kind.recordType) == QLatin1String("invite");
            break;
        }
    } catch (const CMailXmlError& e) {
        WriteLog(QStringLiteral("! ") + ErrorLine(e.code, e.what));
    }
    // An entry left half made by a missing attribute is kept as it is.
    return appended;
}

// Takes the name in the form CMailSender::RelativeFile gives it: "Old\5\a.txt" is split into the
// folders "Old" and "5" and the name "a.txt", and the index of that subfolder is changed.
bool CMailStore::MarkSent(const QString& relativeFile) {
    if (m_folder.isEmpty()) return false;
    QStringList levels = QString(relativeFile).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    if (levels.isEmpty()) return false;
    const QString name = levels.takeLast();
    if (!IsPlainFileName(name)) return false;
    QString folder = m_folder;
    for (const QString& level : levels) {
        // Refuses "." and "..", so the levels cannot climb out of the mail folder by name.
        if (!ValidFolderLevel(level)) return false;
        folder += level + u'/';
    }
    CSingleLock lock(m_index.cs);
    CMailIndex index(m_index);
    if (!index.Load(folder + QStringLiteral("index.xml"))) return false;
    const std::vector<pugi::xml_node> found = SelectMessagesByAttribute(index.GetRoot(), "file", name);
    // Only "to send" may become "sent". A second report of the same message, or one for a message
    // whose status has changed since, returns false and leaves the entry as it is.
    if (found.size() != 1 || Attr(found.front(), "status") != QLatin1String("to send")) return false;
    SetXMLAttribute(found.front(), "status", QStringLiteral("sent"));
    return index.Save();
}

// Rules marked as deleted are dropped, and the others keep their order within each list, which is
// the order they run in. Both outputs are cleared first, so neither may be the vector given.
void CMailStore::SplitMailRules(const std::vector<S_MAILRULE>& given, std::vector<S_MAILRULE>& game,
                                std::vector<S_MAILRULE>& program) {
    game.clear();
    program.clear();
    for (const S_MAILRULE& r : given) {
        if (r.Deleted) continue;
        (r.Local ? game : program).push_back(r);
    }
}

// Runs of separators make no empty names: "Ants, Bees;;Cats" gives three. A race name containing a
// blank would come out as two.
QStringList CMailStore::SplitRaceList(const QString& text) {
    QStringList out;
    QString piece;
    for (QChar c : text) {
        if (c == u',' || c == u';' || c == u' ' || c == u'\t') {
            if (!piece.isEmpty()) out << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty()) out << piece;
    return out;
}

// Returns handles in document order and changes nothing. The first switch prepares what to
// compare, the second tests each entry; an unknown expression selects no entry.
std::vector<pugi::xml_node> CMailStore::SelectByRule(pugi::xml_node root, const S_MAILRULE& rule) {
    std::vector<pugi::xml_node> out;
    // Marking as read sets "normal", so only "received" entries may be chosen. Otherwise a "new"
    // or "to send" message would lose the status that sending depends on.
    const bool unreadOnly = rule.Mode == kRuleMarkRead;
    QStringList names;
    const char* first = nullptr;
    const char* second = nullptr;
    switch (rule.Expression) {
        case kRuleAll:
        case kRuleByType:
        case kRuleByTurn:
            break;
        case kRuleBySender:
            names = SplitRaceList(rule.From);
            first = "from_race";
            break;
        case kRuleByRecipient:
            names = SplitRaceList(rule.To);
            first = "to_race";
            break;
        case kRuleBySenderOrRecipient:
            names = SplitRaceList(rule.FromTo);
            first = "from_race";
            second = "to_race";
            break;
        default:
            return out;
    }
    // A rule by race with no names matches nothing rather than everything, which matters for rules
    // that delete.
    if (first && names.isEmpty()) return out;
    // Turns are compared as decimal text, so an entry with "05" does not match turn 5.
    const QString turn = QString::number(uint32_t(rule.Turn));
    for (pugi::xml_node n : root.children("message")) {
        if (unreadOnly && !(HasXMLAttribute(n, "status") && Attr(n, "status") == QLatin1String("received"))) continue;
        bool match = false;
        switch (rule.Expression) {
            case kRuleAll:
                match = true;
                break;
            case kRuleByType:
                // Without the HasXMLAttribute test, a rule with an empty type would also pick
                // entries that have no type at all.
                match = HasXMLAttribute(n, "type") && Attr(n, "type") == rule.Type;
                break;
            case kRuleByTurn:
                match = HasXMLAttribute(n, "turn") && Attr(n, "turn") == turn;
                break;
            default:
                // One name found on either side is enough. Names are compared with case, and
                // second is null unless the rule looks at both sender and recipient.
                for (const QString& name : names) {
                    if ((HasXMLAttribute(n, first) && Attr(n, first) == name) ||
                        (second && HasXMLAttribute(n, second) && Attr(n, second) == name)) {
                        match = true;
                        break;
                    }
                }
                break;
        }
        if (match) out.push_back(n);
    }
    return out;
}

// There are three outcomes: levels to move into, an empty list with badFolder false when the
// message has no target and stays, and badFolder true when the rule itself is unusable. The folder
// "Old\Wars" sorted per turn gives "Old", "Wars", "12" for a message of turn 12.
QStringList CMailStore::MoveTargetLevels(const S_MAILRULE& rule, pugi::xml_node entry, bool& badFolder) {
    badFolder = false;
    QStringList levels;
    for (const QString& level : QString(rule.Folder).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts)) {
        if (!ValidFolderLevel(level)) {
            badFolder = true;
            return {};
        }
        levels << level;
    }
    // An empty rule folder gives an empty list here, so such a rule moves nothing.
    if (rule.MoveType == kTargetFolder) return levels;
    if (rule.MoveType != kTargetPerTurn && rule.MoveType != kTargetPerSender) return {};
    // A level named by the received message is one folder whatever separators it holds.
    QString own = Attr(entry, rule.MoveType == kTargetPerTurn ? "turn" : "from_race");
    own.replace(u'/', u'_').replace(u'\\', u'_');
    // A message without a turn or sender has only itself to blame, not the rule, so it simply
    // stays and the run goes on.
    if (!ValidFolderLevel(own)) return {};
    levels << own;
    return levels;
}

// Rules run in the order given, each on the index as the earlier ones left it, so a message moved
// or deleted by one is not seen by the next. False means an index could not be used or a target
// folder failed; what was done before that point is kept.
bool CMailStore::ApplyMailRules(const std::vector<S_MAILRULE>& rules) {
    if (m_folder.isEmpty()) return false;
    CSingleLock lock(m_index.cs);
    // Without a rule to run, a run over an index known to be whole changes nothing.
    if (std::none_of(rules.begin(), rules.end(), [](const S_MAILRULE& r) { return r.Enable; }) &&
        CAppendableIndex(m_folder + QStringLiteral("index.xml")).IsOpen())
        return true;
    CXMLDataFile index(m_folder + QStringLiteral("index.xml"), CXMLDataFile::modeOpen);
    if (!index.IsLoaded()) return false;
    pugi::xml_node root = index.Document().child("root");
    if (!root) {
        index.DiscardChanges();
        return false;
    }
    bool changed = false;
    // Whatever ends the run, the root index is written only when a rule changed it.
    struct S_SAVEONLYCHANGED {
        CXMLDataFile& index;
        bool& changed;
        // Declared after index, so it is destroyed before it, on the early returns as well. It can
        // therefore still discard an unchanged document before index itself goes.
        ~S_SAVEONLYCHANGED() {
            if (!changed) index.DiscardChanges();
        }
    } saveOnlyChanged{index, changed};
    for (const S_MAILRULE& rule : rules) {
        if (!rule.Enable) continue;
        std::vector<pugi::xml_node> selected = SelectByRule(root, rule);
        if (selected.empty()) continue;
        switch (rule.Mode) {
            case kRuleMove:
                // The walk goes backwards, so the entries reach the target's index in the reverse
                // of their order here. Removing one node leaves the handles to the others valid.
                for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
                    bool badFolder = false;
                    const QStringList levels = MoveTargetLevels(rule, *it, badFolder);
                    if (badFolder) {
                        WriteLog(QStringLiteral("! ") + CannotCreateText(rule.Folder));
                        // A bad folder name lies in the rule and would fail for each of its
                        // messages, so the whole run ends here.
                        return false;
                    }
                    // No target: the message stays where it is.
                    if (levels.isEmpty()) continue;
                    const QString name = Attr(*it, "file");
                    if (!IsPlainFileName(name)) continue;
                    QString target = m_folder;
                    for (const QString& level : levels) {
                        target += level;
                        // mkdir makes one level at a time, hence the loop. EEXIST is the usual
                        // case, but it is also given for a link or a plain file of that name,
                        // which the check below has to sort out.
                        if (::mkdir(QFile::encodeName(target).constData(), 0777) != 0 && errno != EEXIST) {
                            WriteLog(QStringLiteral("! ") + CannotCreateText(levels.join(u'/')));
                            return false;
                        }
                        target += u'/';
                    }
                    // Possible only now that the folder exists, because the check resolves the
                    // real path. It stops the move when one of the levels is a link leading out of
                    // the mail folder.
                    if (!InsideMailFolder(target)) {
                        WriteLog(QStringLiteral("! ") + CannotCreateText(levels.join(u'/')));
                        return false;
                    }
                    // Opened before the file moves, so an unusable target index ends the run while
                    // the message is still in its old place.
                    CXMLDataFile targetIndex(target + QStringLiteral("index.xml"), CXMLDataFile::modeOpenOrCreate);
                    pugi::xml_node targetRoot = targetIndex.Document().child("root");
                    if (!targetIndex.IsLoaded() || !targetRoot) return false;
                    // If the target folder already has a file of this name, the message keeps its
                    // place and its entry, and the next one is tried.
                    if (!MoveFileNoReplace(m_folder + name, target + name)) {
                        targetIndex.DiscardChanges();
                        continue;
                    }
                    targetRoot.append_copy(*it);
                    // The copy above must be made first, as this destroys the node it is taken
                    // from.
                    root.remove_child(*it);
                    changed = true;
                    // The target's entry is on disk before the root index forgets it.
                    targetIndex.Save();
                }
                break;
            case kRuleMarkRead:
                for (pugi::xml_node n : selected) SetXMLAttribute(n, "status", QStringLiteral("normal"));
                changed = true;
                break;
            case kRuleDelete:
                for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
                    const QString name = Attr(*it, "file");
                    if (!IsPlainFileName(name)) continue;
                    // The entry goes only when the file is really gone; a message that could not
                    // be deleted stays listed.
                    if (::unlink(QFile::encodeName(m_folder + name).constData()) == 0) {
                        root.remove_child(*it);
                        changed = true;
                    }
                }
                break;
            default:
                break;
        }
    }
    return true;
}
