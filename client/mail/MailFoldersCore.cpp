/*
 * Manages the tree of mail folders on disk and brings each folder's index.xml into line with the
 * files beside it. A rebuild goes through subfolders first, keeps the first entry for each file
 * name and adds entries for unlisted files, working out their type from the first two lines or,
 * failing that, from the name. Creating, renaming and deleting first check the resolved path
 * against the mail folder. Rebuild, rename and delete also take the index lock.
 */
#include "client/mail/MailFoldersCore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "client/foundation/Text.h"
#include "client/foundation/XMLDataFile.h"
#include "client/mail/MailIndex.h"
#include "platform/CodePage.h"
#include "platform/CriticalSection.h"

using namespace MAIL;

namespace {

// Message files are text in code page 866.
QString FromMessageText(const char* bytes) {
    return QString::fromStdU16String(MultiByteToWString(strlen(bytes), bytes, CodePage::Cp866));
}

QString TrimLeading(QString text, QChar c) {
    while (text.startsWith(c)) text.remove(0, 1);
    return text;
}
QString TrimTrailing(QString text, QChar c) {
    while (text.endsWith(c)) text.chop(1);
    return text;
}

// The first two lines of a file (at most 64 KiB read); false when it cannot be read.
bool ReadHead(const QString& path, std::string& first, std::string& second) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(65536);
    // A failed read and an empty file both give an empty array; only the error state tells them
    // apart.
    if (f.error() != QFile::NoError) return false;
    const int end1 = head.indexOf('\n');
    first = (end1 < 0 ? head : head.left(end1)).toStdString();
    if (end1 >= 0) {
        const int end2 = head.indexOf('\n', end1 + 1);
        second = head.mid(end1 + 1, end2 < 0 ? -1 : end2 - end1 - 1).toStdString();
    }
    // Lines are cut at LF, so text with CR LF line ends still has a CR to take off.
    for (std::string* s : {&first, &second})
        if (!s->empty() && s->back() == '\r') s->pop_back();
    return true;
}

}  // namespace

CMailFoldersCore::CMailFoldersCore(const QString& mailFolder, S_MAILINDEX& index) : m_index(index) {
    // An empty mail folder stays empty, which makes RebuildAll return an empty node and Inside
    // refuse every path.
    if (!mailFolder.isEmpty()) m_folder = mailFolder.endsWith(u'/') ? mailFolder : mailFolder + u'/';
}

bool CMailFoldersCore::IsFolderName(const QString& name) {
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    // The limit is in bytes, not characters: 128 Cyrillic letters take 256 bytes in UTF-8 and are
    // refused.
    if (name.toUtf8().size() > 255) return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    return true;
}

// Canonical paths have links and ".." resolved, so a folder that only looks as if it were below
// the root does not pass. They are empty for a path that does not exist, so the folder must be
// there already.
bool CMailFoldersCore::Inside(const QString& folder, bool allowRoot) const {
    const QString root = QFileInfo(m_folder).canonicalFilePath();
    const QString inner = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || inner.isEmpty()) return false;
    // The added slash keeps a neighbour out: with root "/mail", the path "/mailbox" would
    // otherwise match.
    return (allowRoot && inner == root) || inner.startsWith(root + u'/');
}

QString CMailFoldersCore::FolderPath(const QStringList& levels) const {
    QString path = m_folder;
    for (const QString& level : levels) path += level + u'/';
    return path;
}

// Tries the known headers in turn, then the file name patterns. False means the file cannot be
// read or its private header is incomplete; entry may be partly filled by then, so the caller must
// throw it away.
bool CMailFoldersCore::FillEntryFromFile(const QString& folder, const QString& fileName, pugi::xml_node entry) {
    const QString path = folder + fileName;
    std::string first, second;
    if (!ReadHead(path, first, second)) return false;
    SetXMLAttribute(entry, "file", fileName);
    const QFileInfo info(path);
    // Not every file system records a creation time; the time of the last change stands in for it.
    QDateTime created = info.birthTime();
    if (!created.isValid()) created = info.lastModified();
    SetXMLAttribute(entry, "received", created.toLocalTime().toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")));

    // Each "%255s" leaves one byte for the closing zero. It stops at white space, so a race or
    // game is read as a single word.
    char a[256], b[256], c[256], d[256], e[256];
    int n1 = 0, n2 = 0, n3 = 0;
    const char* line = first.c_str();
    if (std::sscanf(line, ">#mail %255s %255s", a, b) == 2) {
        SetXMLAttribute(entry, "type", QStringLiteral("private"));
        // From "G1 turn 12 Private message for Foo from Bar (G2)" come to_game G1, turn 12,
        // to_race Foo, from_race Bar and, without its brackets, from_game G2. The values read from
        // the first line only served to recognise it; a is overwritten here.
        if (std::sscanf(second.c_str(), "%255s turn %d Private message for %255s from %255s %255s", a, &n1, c, d, e) !=
            5)
            return false;
        SetXMLAttribute(entry, "turn", QString::number(n1));
        SetXMLAttribute(entry, "from_race", FromMessageText(d));
        SetXMLAttribute(entry, "from_game", TrimTrailing(TrimLeading(FromMessageText(e), u'('), u')'));
        SetXMLAttribute(entry, "to_race", FromMessageText(c));
        SetXMLAttribute(entry, "to_game", FromMessageText(a));
        return true;
    }
    if (std::sscanf(line, "%255s has written message on vorlax %255s", a, b) == 2) {
        SetXMLAttribute(entry, "type", QStringLiteral("wall"));
        SetXMLAttribute(entry, "from_race", FromMessageText(a));
        return true;
    }
    // The receiving planet comes first: "Hypercast have got on planet #5 from planets Alpha (#9)
    // from race Foo." gives to_planet "#5", from_planet "Alpha (#9)" and from_race "Foo" without
    // the full stop.
    if (std::sscanf(line, "Hypercast have got on planet #%d from planets %255s (#%d) from race %255s", &n1, a, &n2,
                    b) == 4) {
        SetXMLAttribute(entry, "type", QStringLiteral("hypercast"));
        SetXMLAttribute(entry, "from_planet", QStringLiteral("%1 (#%2)").arg(FromMessageText(a)).arg(n2));
        SetXMLAttribute(entry, "to_planet", QStringLiteral("#%1").arg(n1));
        SetXMLAttribute(entry, "from_race", TrimTrailing(FromMessageText(b), u'.'));
        return true;
    }
    if (std::sscanf(line, "%255s Command translation listing for Vorlax ZANDO %255s Turn %d", a, b, &n1) == 3) {
        SetXMLAttribute(entry, "type", QStringLiteral("translation"));
        SetXMLAttribute(entry, "to_race", FromMessageText(a));
        SetXMLAttribute(entry, "to_game", FromMessageText(b));
        SetXMLAttribute(entry, "turn", QString::number(n1));
        return true;
    }
    // "%*s" skips the first word and is not counted, so one converted value is a full match.
    if (std::sscanf(line, "%*s to new Ferund Vorlax game %255s", a) == 1) {
        SetXMLAttribute(entry, "type", QStringLiteral("invite"));
        SetXMLAttribute(entry, "to_game", TrimTrailing(FromMessageText(a), u'!'));
        return true;
    }
    const QByteArray name = fileName.toUtf8();
    int used = 0;
    // "%n" stores how far the match got and is not part of the returned count. "GM_012001.wal"
    // gives turn 12 and used 13, its full length; "GM_012001.wal.bak" also stops at 13 but is
    // longer, so it is refused.
    if (std::sscanf(name.constData(), "GM_%3d%3d.wal%n", &n1, &n2, &used) == 2 && used == name.size()) {
        SetXMLAttribute(entry, "type", QStringLiteral("gmswall"));
        SetXMLAttribute(entry, "turn", QString::number(n1));
        return true;
    }
    // Looks at the last 13 characters, the length of "GM_012001.prv", so other text may stand
    // before them.
    if (fileName.size() >= 13 && fileName.endsWith(QLatin1String(".prv"), Qt::CaseInsensitive) &&
        fileName.right(13).startsWith(QLatin1String("GM_"), Qt::CaseInsensitive)) {
        SetXMLAttribute(entry, "type", QStringLiteral("gmsprivate"));
        // sscanf compares letters exactly, so the tail is put in capitals to fit the pattern.
        const QByteArray tail = fileName.right(13).toUpper().toUtf8();
        if (std::sscanf(tail.constData(), "GM_%3d%3d.PRV", &n1, &n3) >= 1)
            SetXMLAttribute(entry, "turn", QString::number(n1));
        return true;
    }
    // A file of no known kind still gets an entry, with just its name and time.
    return true;
}

S_FOLDERNODE CMailFoldersCore::RebuildAll() {
    if (m_folder.isEmpty()) return {};
    QDir().mkpath(m_folder);
    return RebuildFolder(m_folder, QStringLiteral("Root"));
}

S_FOLDERNODE CMailFoldersCore::RebuildFolder(const QString& folder, const QString& name) {
    S_FOLDERNODE node{name, {}};
    // Links are left out, so the walk cannot leave the mail folder or run in a circle through
    // them.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    // Subfolders first: their indexes are written before this one's.
    for (const QFileInfo& info : entries)
        if (info.isDir()) node.children.push_back(RebuildFolder(folder + info.fileName() + u'/', info.fileName()));

    // Taken after the subfolders are done, so each folder locks only for its own index.
    CSingleLock lock(m_index.cs);
    const QString indexPath = folder + QStringLiteral("index.xml");
    const bool existed = QFileInfo::exists(indexPath);
    CXMLDataFile index(indexPath, CXMLDataFile::modeOpenOrCreate);
    pugi::xml_node root = index.Document().child("root");
    if (!index.IsLoaded() || !root) {
        index.DiscardChanges();
        return node;
    }
    // A folder that had no index counts as changed even when it holds no messages.
    bool changed = !existed;
    std::set<QString> kept;
    // Collected first and removed after the loop, because removing the current node would break
    // the iteration.
    std::vector<pugi::xml_node> drop;
    for (pugi::xml_node n : root.children("message")) {
        const pugi::xml_attribute file = n.attribute("file");
        if (!file || !kept.insert(QString::fromUtf8(file.value())).second) drop.push_back(n);
    }
    for (auto it = drop.rbegin(); it != drop.rend(); ++it) root.remove_child(*it);
    changed = changed || !drop.empty();
    for (const QFileInfo& info : entries) {
        if (info.isDir()) continue;
        const QString file = info.fileName();
        if (file.compare(QLatin1String("index.xml"), Qt::CaseInsensitive) == 0 || kept.count(file)) continue;
        // A kept aside damaged index or a half-written temporary file is no message.
        if (file.startsWith(QLatin1String("index.xml"), Qt::CaseInsensitive)) continue;
        // Built in a document of its own, so a file that FillEntryFromFile refuses leaves nothing
        // half filled in the index.
        pugi::xml_document scratch;
        pugi::xml_node entry = scratch.append_child("message");
        if (!FillEntryFromFile(folder, file, entry)) continue;
        root.append_copy(entry);
        changed = true;
    }
    if (!changed) index.DiscardChanges();
    return node;
}

QString CMailFoldersCore::CreateFolder(const QString& parent) {
    if (!Inside(parent, true)) return {};
    const QString base = parent.endsWith(u'/') ? parent : parent + u'/';
    for (int n = 1; n < 100000; ++n) {
        const QString name = QStringLiteral("Unnamed.%1").arg(n);
        // mkdir tests and creates in one step. If "Unnamed.1" exists the next try is "Unnamed.2";
        // any other error ends the search.
        if (::mkdir(QFile::encodeName(base + name).constData(), 0777) == 0) return name;
        if (errno != EEXIST) return {};
    }
    return {};
}

QString CMailFoldersCore::RenameFolder(const QString& folder, const QString& newName) {
    QString old = folder;
    while (old.endsWith(u'/')) old.chop(1);
    if (!IsFolderName(newName) || !Inside(old, false)) return {};
    // With the trailing slashes gone, the last slash is the one before the old name: "/mail/A" and
    // "B" give "/mail/B". As newName holds no slash, the folder stays under the same parent.
    const QString renamed = old.left(old.lastIndexOf(u'/') + 1) + newName;
    CSingleLock lock(m_index.cs);
    return MoveFileNoReplace(old, renamed) ? renamed + u'/' : QString();
}

// Counts the files on disk through all subfolders, whether or not an index lists them.
int CMailFoldersCore::CountMessages(const QString& folder) const {
    int count = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& info : entries) {
        if (info.isDir())
            count += CountMessages(info.absoluteFilePath() + u'/');
        else if (info.fileName().compare(QLatin1String("index.xml"), Qt::CaseInsensitive) != 0)
            ++count;
    }
    return count;
}

namespace {
// Depth first; a link is removed itself, never followed.
bool RemoveTree(const QByteArray& path) {
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.constData()) == 0;
    // Hidden and system entries are listed too, since rmdir fails on a folder that still holds
    // anything.
    const QFileInfoList entries =
        QDir(QFile::decodeName(path))
            .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // Stops at the first failure; what was removed before it stays removed.
    for (const QFileInfo& info : entries)
        if (!RemoveTree(path + '/' + QFile::encodeName(info.fileName()))) return false;
    return ::rmdir(path.constData()) == 0;
}
}  // namespace

bool CMailFoldersCore::DeleteFolder(const QString& folder) {
    // With a trailing slash, lstat would follow a link to its target instead of seeing the link
    // itself.
    QString path = folder;
    while (path.endsWith(u'/')) path.chop(1);
    if (!Inside(path, false)) return false;
    CSingleLock lock(m_index.cs);
    return RemoveTree(QFile::encodeName(path));
}
