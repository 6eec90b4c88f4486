/*
 * Packs a game into one ZIP archive, deletes a game's files, and unpacks such an archive again.
 * Both directions work on the side first: ArchiveGame writes a temporary file, reads it back and
 * renames it before DeleteGame removes the originals, and ImportArchive checks the list of
 * entries, unpacks into a staging folder and only then moves the parts into place. GameFolders
 * names the three folders that belong to a game, for deleting as for importing. The ZIP functions
 * are reached through Zip(), which needs ZipLibrary() to have answered before.
 */
#include "client/shell/archives/GameArchive.h"

#include <sys/stat.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "client/foundation/GameName.h"
#include "client/foundation/Text.h"
#include "platform/ZipLibrary.h"

namespace {

// Reached only once ZipLibrary() answered: every entry point checks it first.
const S_ZIPLIBRARY& Zip() { return *ZipLibrary(); }

struct ZipCloser {
    // zip_discard drops the handle without writing the pending changes, so a return halfway
    // through packing does not produce an archive.
    void operator()(zip_t* z) const {
        if (z) Zip().zip_discard(z);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

QString ZipError(zip_t* z) { return QString::fromLocal8Bit(Zip().zip_strerror(z)); }

void Step(const CGameArchive::StepFn& step, int n) {
    if (step) step(n);
}

// Strips repeated slashes too ("/a//" becomes "/a") but leaves "/" itself alone, so the result can
// be joined to a name with one slash.
QString WithoutSlash(QString folder) {
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder;
}

// One file to pack: where it is and the name it gets in the archive.
struct S_PACKED {
    QString source;
    QString name;  // a name ending in "/" is a folder
    int64_t size = 0;
};

// Lists a folder entry and then its files under names that start at the folder: for base "/g" and
// folder "abc.misc", the file "/g/abc.misc/x/y.txt" becomes "abc.misc/x/y.txt". A folder that does
// not exist adds nothing, since a game need not have all three. An empty filter list lets every
// file name through.
void AddFolder(std::vector<S_PACKED>& out, const QString& base, const QString& folder, const QStringList& filters,
               bool recursive) {
    const QString root = base + QLatin1Char('/') + folder;
    if (!QFileInfo(root).isDir()) return;
    out.push_back({QString(), folder + QLatin1Char('/'), 0});
    QDirIterator it(root, filters, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        out.push_back({path, folder + QLatin1Char('/') + QDir(root).relativeFilePath(path), QFileInfo(path).size()});
    }
}

// Reads an entry to its end (libzip checks its CRC on the way); false on any error.
bool ReadEntry(zip_t* z, zip_uint64_t index, const std::function<bool(const char*, int64_t)>& sink) {
    zip_file_t* f = Zip().zip_fopen_index(z, index, 0);
    if (!f) return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = Zip().zip_fread(f, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        // A sink that returns false stops the reading and makes the whole entry fail; without a
        // sink the data is read only to be checked.
        if (sink && !sink(buffer, n)) {
            ok = false;
            break;
        }
    }
    // The close stands first in the expression, so it also runs when ok is already false.
    return Zip().zip_fclose(f) == 0 && ok;
}

}  // namespace

QStringList CGameArchive::GameFolders(const QString& game) {
    return {game, game + QStringLiteral(".mail"), game + QStringLiteral(".misc")};
}

bool CGameArchive::ArchiveGame(const QString& documentPath, const QString& transportFolder,
                               const QString& archiveFolder, QString& archivePath, QString& error, const StepFn& step) {
    const QFileInfo doc(documentPath);
    const QString game = doc.completeBaseName();
    const QString base = doc.absolutePath();
    // The name goes into the paths of folders that DeleteGame removes, so an unusable one is
    // refused before anything is touched.
    if (!doc.isFile() || !IsValidGameName(CStringToWString(game))) {
        error = QStringLiteral("\"%1\" is not a game document.").arg(documentPath);
        return false;
    }
    std::vector<S_PACKED> files;
    files.push_back({documentPath, doc.fileName(), doc.size()});
    Step(step, 0);
    // The whole game folder: whatever lies in it goes with the game, since the folder is deleted afterwards.
    AddFolder(files, base, game, {}, true);
    Step(step, 1);
    AddFolder(files, base, game + QStringLiteral(".mail"), {}, true);
    Step(step, 2);
    AddFolder(files, base, game + QStringLiteral(".misc"), {}, true);
    Step(step, 3);
    const QString index = WithoutSlash(transportFolder) + QLatin1Char('/') + game + QStringLiteral(".idx");
    if (QFileInfo(index).isFile()) files.push_back({index, game + QStringLiteral(".idx"), QFileInfo(index).size()});
    Step(step, 4);

    if (!QDir().mkpath(archiveFolder)) {
        error = QStringLiteral("Can't make the archive folder \"%1\".").arg(archiveFolder);
        return false;
    }
    const QString folder = WithoutSlash(archiveFolder);
    const QString temporary = folder + QLatin1Char('/') + game + QStringLiteral(".tmp");
    archivePath = folder + QLatin1Char('/') + game + QStringLiteral(".nga");
    QFile::remove(temporary);
    auto fail = [&](const QString& why) {
        error = QStringLiteral("Can't make archive by game \"%1\". %2").arg(game, why);
        QFile::remove(temporary);
        return false;
    };
    if (!ZipLibrary()) return fail(QStringLiteral("The ZIP library cannot be loaded."));
    {
        int code = 0;
        zip_t* z = Zip().zip_open(QFile::encodeName(temporary).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!z) return fail(QStringLiteral("ZipError: %1").arg(code));
        ZipPtr holder(z);
        for (const S_PACKED& f : files) {
            const QByteArray name = f.name.toUtf8();
            if (f.name.endsWith(QLatin1Char('/'))) {
                if (Zip().zip_dir_add(z, name.constData(), ZIP_FL_ENC_UTF_8) < 0) return fail(ZipError(z));
                continue;
            }
            // The source only notes the path, with 0 and -1 meaning the whole file; libzip reads
            // the content in zip_close, so a read error may show up only there.
            zip_source_t* src = Zip().zip_source_file(z, QFile::encodeName(f.source).constData(), 0, -1);
            if (!src) return fail(ZipError(z));
            if (Zip().zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
                // zip_file_add takes over the source only when it succeeds; after a failure it is
                // still ours to free.
                Zip().zip_source_free(src);
                return fail(ZipError(z));
            }
        }
        if (Zip().zip_close(z) != 0) return fail(ZipError(z));
        // zip_close has freed the handle, and without the release ZipCloser would discard it a
        // second time. When zip_close fails the handle stays valid and the holder discards it.
        holder.release();
    }
    // Read the new archive back whole before anything of the game goes.
    {
        int code = 0;
        ZipPtr z(Zip().zip_open(QFile::encodeName(temporary).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
        if (!z) return fail(QStringLiteral("ZipError: %1").arg(code));
        if (Zip().zip_get_num_entries(z.get(), 0) != zip_int64_t(files.size()))
            return fail(QStringLiteral("The new archive lacks entries."));
        for (const S_PACKED& f : files) {
            zip_stat_t st;
            const zip_int64_t i = Zip().zip_name_locate(z.get(), f.name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
            // The size is the one noted when the files were listed, so a file that grew or shrank
            // before it was packed fails here and the game is kept. ReadEntry without a sink
            // checks the content.
            if (i < 0 || Zip().zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0 || int64_t(st.size) != f.size ||
                !ReadEntry(z.get(), zip_uint64_t(i), {}))
                return fail(QStringLiteral("The new archive does not read back \"%1\".").arg(f.name));
        }
    }
    QFile::remove(archivePath);
    // Both names lie in the same folder, so this is a plain rename, and the new archive gets its
    // ".nga" name only after it has read back whole.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(archivePath).constData()) != 0)
        return fail(QStringLiteral("The archive cannot be renamed to \"%1\".").arg(archivePath));
    Step(step, 5);
    // DeleteGame reports 0 to 3, passed on as 6 to 9, so one successful run reports 0 to 9 in
    // order.
    DeleteGame(documentPath, transportFolder, [&](int n) { Step(step, n + 6); });
    return true;
}

void CGameArchive::DeleteGame(const QString& documentPath, const QString& transportFolder, const StepFn& step) {
    const QFileInfo doc(documentPath);
    const QString game = doc.completeBaseName();
    // A name that could reach outside the games folder deletes nothing but the document file.
    const bool valid = IsValidGameName(CStringToWString(game));
    QFile::remove(documentPath);
    Step(step, 0);
    if (valid) QFile::remove(WithoutSlash(transportFolder) + QLatin1Char('/') + game + QStringLiteral(".idx"));
    Step(step, 1);
    int n = 2;
    for (const QString& folder : GameFolders(game)) {
        if (valid) QDir(doc.absolutePath() + QLatin1Char('/') + folder).removeRecursively();
        // Steps 2 and 3 follow the first two folders; the third is removed without a step of its
        // own.
        if (n <= 3) Step(step, n++);
    }
}

CGameArchive::S_IMPORT CGameArchive::ImportArchive(const QString& archivePath, const QString& gamesFolder,
                                                   const QString& transportFolder, const S_GAMEARCHIVELIMITS& limits) {
    S_IMPORT result;
    auto refuse = [&](const QString& why) {
        result.error = QStringLiteral("Can't read archive file \"%1\".\r\n%2").arg(archivePath, why);
        return result;
    };
    if (!ZipLibrary()) return refuse(QStringLiteral("The ZIP library cannot be loaded."));
    int code = 0;
    ZipPtr z(Zip().zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!z) return refuse(QStringLiteral("ZipError: %1").arg(code));
    const zip_int64_t count = Zip().zip_get_num_entries(z.get(), 0);
    if (count < 0 || count > limits.maxEntries) return refuse(QStringLiteral("The archive holds too many entries."));

    // The whole archive is checked before anything is written.
    struct S_ENTRY {
        zip_uint64_t index;
        QString name;
        bool folder;
        int64_t size;
    };
    std::vector<S_ENTRY> entries;
    int64_t total = 0;
    QString game;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (Zip().zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return refuse(QStringLiteral("ZipError: %1").arg(Zip().zip_error_code_zip(Zip().zip_get_error(z.get()))));
        QString name = QString::fromUtf8(st.name);
        // Backslashes become slashes before the tests, so "..\x" is seen as the parts ".." and
        // "x".
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool folder = name.endsWith(QLatin1Char('/'));
        // Without the closing slash, split gives a folder no empty last part; an empty part then
        // comes from a leading or doubled slash and is refused.
        if (folder) name.chop(1);
        const QStringList parts = name.split(QLatin1Char('/'));
        const bool unsafe = name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':')) ||
                            std::any_of(parts.begin(), parts.end(), [](const QString& p) {
                                return p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..");
                            });
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        Zip().zip_file_get_external_attributes(z.get(), zip_uint64_t(i), 0, &system, &attributes);
        // For entries marked as made on Unix, the upper 16 bits of the attributes hold the file
        // mode; S_IFLNK there marks a symbolic link.
        const bool link = system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
        if (unsafe || link)
            return refuse(QStringLiteral("The entry \"%1\" is refused.").arg(QString::fromUtf8(st.name)));
        // An entry that states no size counts as 0 and so must unpack to nothing, because the
        // unpacking below compares the bytes with this number.
        const int64_t size = (st.valid & ZIP_STAT_SIZE) ? int64_t(st.size) : 0;
        total += size;
        if (total > limits.maxTotalBytes) return refuse(QStringLiteral("The archive is too large to unpack."));
        // Only a document at the top level names the game: "abc.gds" gives "abc", while
        // "abc/old.gds" is an ordinary file of the folder.
        if (!folder && parts.size() == 1 && name.endsWith(QLatin1String(".gds"), Qt::CaseInsensitive)) {
            if (!game.isEmpty()) return refuse(QStringLiteral("The archive holds more than one game."));
            game = name.left(name.size() - 4);
        }
        entries.push_back({zip_uint64_t(i), name, folder, size});
    }
    if (game.isEmpty() || !IsValidGameName(CStringToWString(game)))
        return refuse(QStringLiteral("The archive holds no game."));
    // Every entry must be one of the game's own files.
    const QStringList folders = GameFolders(game);
    for (const S_ENTRY& e : entries) {
        // The first part decides at any depth: "abc.mail/in/1.txt" belongs to the game "abc"
        // through "abc.mail".
        const QString top = e.name.section(QLatin1Char('/'), 0, 0);
        const bool own =
            (!e.folder && (e.name == game + QStringLiteral(".gds") || e.name == game + QStringLiteral(".idx"))) ||
            folders.contains(top);
        if (!own) return refuse(QStringLiteral("The entry \"%1\" is not part of the game \"%2\".").arg(e.name, game));
    }
    const QString games = WithoutSlash(gamesFolder);
    const QString transport = WithoutSlash(transportFolder);
    // The order matters below: targets[0] is the document and targets[1] the index.
    QStringList targets{games + QLatin1Char('/') + game + QStringLiteral(".gds"),
                        transport + QLatin1Char('/') + game + QStringLiteral(".idx")};
    for (const QString& f : folders) targets << games + QLatin1Char('/') + f;
    for (const QString& t : targets)
        if (QFileInfo::exists(t)) {
            // The one refusal that also fills in game, so the caller can tell which game is in the
            // way.
            result.game = game;
            result.error = QStringLiteral("Game \"%1\" is already exist.").arg(game);
            return result;
        }

    // Unpacked beside the games, then moved into place in one go.
    if (!QDir().mkpath(games) || !QDir().mkpath(transport))
        return refuse(QStringLiteral("The games folder cannot be made."));
    // Made inside the games folder, so moving from it to there can be a plain rename. The folder
    // and whatever is left in it are deleted when staging goes out of scope, on each early return
    // too.
    QTemporaryDir staging(games + QStringLiteral("/.unpack-XXXXXX"));
    if (!staging.isValid()) return refuse(QStringLiteral("No room to unpack the archive."));
    int64_t written = 0;
    for (const S_ENTRY& e : entries) {
        const QString target = staging.path() + QLatin1Char('/') + e.name;
        if (e.folder) {
            if (!QDir().mkpath(target)) return refuse(QStringLiteral("Can't make \"%1\".").arg(e.name));
            continue;
        }
        // An archive may list a file without listing its folder first.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly)) return refuse(out.errorString());
        int64_t entryBytes = 0;
        const bool ok = ReadEntry(z.get(), e.index, [&](const char* data, int64_t n) {
            entryBytes += n;
            written += n;
            // Sizes in the directory may lie: what is written is counted too.
            if (entryBytes > e.size || written > limits.maxTotalBytes) return false;
            return out.write(data, n) == n;
        });
        // Fewer bytes than stated are refused as well as more; flush brings out write errors that
        // buffering had held back.
        if (!ok || !out.flush() || entryBytes != e.size)
            return refuse(QStringLiteral("The entry \"%1\" does not unpack.").arg(e.name));
    }
    z.reset();

    // Move in: the index goes to the transport folder, everything else to the games folder.
    std::vector<std::pair<QString, QString>> moved;
    auto move = [&](const QString& from, const QString& to) {
        // Parts such as the index or the mail folder may be missing from an archive, and that is
        // no failure.
        if (!QFileInfo::exists(from)) return true;
        const bool folder = QFileInfo(from).isDir();
        // The transport folder may be on another file system, where a plain rename cannot work; a
        // single file is then copied and its source removed.
        if ((folder && QDir().rename(from, to)) ||
            (!folder && (QFile::rename(from, to) || (QFile::copy(from, to) && QFile::remove(from))))) {
            moved.emplace_back(from, to);
            return true;
        }
        return false;
    };
    bool ok = move(staging.path() + QLatin1Char('/') + game + QStringLiteral(".idx"), targets[1]);
    for (const QString& f : folders)
        ok = ok && move(staging.path() + QLatin1Char('/') + f, games + QLatin1Char('/') + f);
    // The document goes last, so it does not appear in the games folder before its companions are
    // there.
    ok = ok && move(staging.path() + QLatin1Char('/') + game + QStringLiteral(".gds"), targets[0]);
    if (!ok) {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) QDir().rename(it->second, it->first);
        return refuse(QStringLiteral("The game's files cannot be moved into the games folder."));
    }
    result.ok = true;
    result.game = game;
    result.documentPath = targets[0];
    return result;
}
