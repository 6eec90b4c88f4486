/*
 * Keeps a script macro in its own .mcr file and turns a folder of such files into a map of
 * compiled macros. Serialize defines the record for both directions; Load, Save, the creating
 * calls and Rename carry it between memory and disk. Load, create and Rename build the new state
 * in a copy and move it into the object only after the file work has succeeded, so a failure
 * leaves the object as it was. File failures come back as 0 or an empty name.
 */
#include "client/script/statements/Macro.h"

#include <QChar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "client/foundation/Log.h"
#include "client/script/NameTables.h"
#include "client/script/statements/StatementTokens.h"
#include "platform/Archive.h"

namespace {

// First byte of each record; loading refuses any other value.
constexpr uint8_t kFormat = 1;
// Stands between the text and the compiled fields; with another value loading stops after the
// text.
constexpr uint8_t kCompiledPart = 1;
// Limits a sound file never exceeds: code positions and indexes are 16-bit.
constexpr uint32_t kMaxWords = 0xFFFF;
constexpr uint32_t kMaxItems = 0xFFFF;
// Checked before a block's buffer is allocated, so a damaged length cannot ask for up to 2 GB.
constexpr int32_t kMaxBlockBytes = 64 * 1024 * 1024;

QString ToQ(const std::u16string& s) { return QString::fromStdU16String(s); }

void LogFailure(const QString& what, const std::exception& e) {
    QString line = what + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
    WriteLog(line.left(4094));
}

// The whole record is built in memory before a file is opened, so an error while storing leaves
// the disk untouched. The macro is not const because Serialize also loads.
std::vector<uint8_t> ToBytes(S_MACRO& macro) {
    CMemStream stream;
    CArchive ar(stream, CArchive::store);
    macro.Serialize(ar);
    return std::move(stream.Bytes());
}

// Reads a count and checks it before the caller allocates: with the limit 65535, both -1 and 70000
// throw.
int32_t ReadCount(CArchive& ar, uint32_t limit) {
    const int32_t n = ar.ReadValue<int32_t>();
    if (n < 0 || uint32_t(n) > limit) throw CArchiveException(CArchiveException::badSchema, "damaged macro file");
    return n;
}

// The table ends at its zero, so a zero character itself counts as a word character.
bool IsWordChar(char16_t c) {
    for (const char16_t* p = NameTables::kStopCharacters; *p; ++p)
        if (*p == c) return false;
    return true;
}

// Position of the name in the proc/func line, else of its first occurrence as
// a whole word; npos when the text does not hold it.
size_t FindNameInText(const std::u16string& text, const std::u16string& name) {
    // The heading is compared through Key, so case does not matter: for the text "proc Test" and
    // the name "test" the answer is 5. The search further down is case-sensitive.
    const S_TOKENLIST list = TokenizeStatements(text);
    const auto& t = list.tokens;
    if (t.size() >= 2 && (t[0].kind == StatementToken::kProc || t[0].kind == StatementToken::kFunc) &&
        t[1].kind == StatementToken::kText && size_t(t[1].length) == name.size() &&
        S_MACRO::Key(text.substr(t[1].start, t[1].length)) == S_MACRO::Key(name))
        return size_t(t[1].start);
    for (size_t p = text.find(name); p != std::u16string::npos; p = text.find(name, p + 1)) {
        const bool startOk = p == 0 || !IsWordChar(text[p - 1]);
        const size_t e = p + name.size();
        const bool endOk = e >= text.size() || !IsWordChar(text[e]);
        if (startOk && endOk) return p;
    }
    return std::u16string::npos;
}

QString JoinPath(const std::u16string& folder, const QString& file) { return QDir(ToQ(folder)).filePath(file); }

// Writes the whole record into a file that must be empty (or new).
bool WriteIntoEmptyFile(const QString& path, const std::vector<uint8_t>& bytes, bool& notEmpty) {
    notEmpty = false;
    QFile file(path);
    // ReadWrite creates a missing file but does not truncate an existing one, so the size below
    // still shows whether it had contents.
    if (!file.open(QIODevice::ReadWrite)) {
        WriteLog(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()).left(4094));
        return false;
    }
    if (file.size() != 0) {
        notEmpty = true;
        return false;
    }
    const bool ok =
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size()) &&
        file.flush();
    if (!ok) {
        WriteLog(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).left(4094));
        file.close();
        // A partial record would make the file non-empty and block this name for later attempts.
        QFile::remove(path);
    }
    return ok;
}

}  // namespace

// Both branches must name the same fields in the same order and width, since the record holds no
// field names. m_path is not stored; callers set it.
void S_MACRO::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kFormat;
        ar.WriteString(m_name);
        ar.WriteString(m_text);
        ar << kCompiledPart;
        ar << m_compiled << m_needsCompile << m_kind;
        ar << int32_t(m_code.size());
        if (!m_code.empty()) ar.Write(m_code.data(), m_code.size() * sizeof(uint16_t));
        ar.WriteStringList(m_params);
        ar << int32_t(m_names.size());
        for (const auto& name : m_names) ar.WriteString(name);
        ar << int32_t(m_blocks.size());
        for (const auto& block : m_blocks) {
            ar << int32_t(block.size());
            if (!block.empty()) ar.Write(block.data(), block.size());
        }
        return;
    }
    // Cleared before anything is read, so a record without the compiled part does not keep the
    // code of the earlier contents.
    m_code.clear();
    if (ar.ReadValue<uint8_t>() != kFormat)
        throw CArchiveException(CArchiveException::badSchema, "unknown macro file format");
    m_name = ar.ReadString();
    m_text = ar.ReadString();
    if (ar.ReadValue<uint8_t>() != kCompiledPart) return;
    m_compiled = ar.ReadValue<int32_t>();
    m_needsCompile = ar.ReadValue<int32_t>();
    m_kind = ar.ReadValue<int32_t>();
    const int32_t words = ReadCount(ar, kMaxWords);
    // The lists are read into locals and moved in together at the end. Name, text and flags are
    // assigned at once, so an exception can leave this object half changed; Load therefore reads
    // into a copy.
    std::vector<uint16_t> code(size_t(words), 0);
    if (words > 0) ar.Read(code.data(), size_t(words) * sizeof(uint16_t));
    std::vector<std::u16string> params = ar.ReadStringList(kMaxItems);
    const int32_t nameCount = ReadCount(ar, kMaxItems);
    std::vector<std::u16string> names;
    names.reserve(size_t(nameCount));
    for (int32_t i = 0; i < nameCount; ++i) names.push_back(ar.ReadString());
    const int32_t blockCount = ReadCount(ar, kMaxItems);
    std::vector<std::vector<uint8_t>> blocks;
    blocks.reserve(size_t(blockCount));
    for (int32_t i = 0; i < blockCount; ++i) {
        const int32_t length = ReadCount(ar, kMaxBlockBytes);
        std::vector<uint8_t> block(size_t(length), 0);
        if (length > 0) ar.Read(block.data(), size_t(length));
        blocks.push_back(std::move(block));
    }
    m_code = std::move(code);
    m_params = std::move(params);
    m_names = std::move(names);
    m_blocks = std::move(blocks);
}

int S_MACRO::Load(const std::u16string& path) {
    const QString qpath = ToQ(path);
    try {
        QFile file(qpath);
        if (!file.open(QIODevice::ReadOnly)) throw CFileException(CFileException::fileNotFound, qpath.toStdString());
        const QByteArray data = file.readAll();
        CMemStream stream(std::vector<uint8_t>(data.begin(), data.end()));
        CArchive ar(stream, CArchive::load);
        S_MACRO loaded = *this;
        loaded.Serialize(ar);
        // The path comes from the argument, as the record does not hold it.
        loaded.m_path = path;
        *this = std::move(loaded);
        return 1;
    } catch (const std::exception& e) {
        LogFailure(qpath, e);
        return 0;
    }
}

int S_MACRO::Save() {
    const QString qpath = ToQ(m_path);
    try {
        // A macro without a path takes the same way out as a disk error: logged, then 0.
        if (m_path.empty()) throw CFileException(CFileException::badPath, "");
        const std::vector<uint8_t> bytes = ToBytes(*this);
        // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
        // save keeps the previous file.
        QSaveFile file(qpath);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()) ||
            !file.commit())
            throw CFileException(CFileException::accessDenied,
                                 qpath.toStdString() + ": " + file.errorString().toStdString());
        return 1;
    } catch (const std::exception& e) {
        LogFailure(qpath, e);
        return 0;
    }
}

namespace {

// Tries macro1, macro2 and so on until a file can be written. If macro1.mcr has contents and
// macro2.mcr is empty, the empty file is used and "macro2" is returned.
std::u16string CreateFromTemplate(S_MACRO& macro, const std::u16string& folder, int32_t kind,
                                  const char16_t* templateText) {
    // A folder that admits no new file must not loop for ever.
    constexpr int kMaxNumber = 100000;
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString name = QStringLiteral("macro%1").arg(n);
        const QString path = JoinPath(folder, name + QStringLiteral(".mcr"));
        QFileInfo info(path);
        if (info.exists() && info.size() != 0) continue;
        S_MACRO created = macro;
        created.m_kind = kind;
        created.m_name = name.toStdU16String();
        created.m_path = path.toStdU16String();
        // The %1 of the template becomes the name, so the heading agrees with m_name and Rename
        // can find it there.
        created.m_text = QString::fromStdU16String(templateText).arg(name).toStdU16String();
        bool notEmpty = false;
        if (WriteIntoEmptyFile(path, ToBytes(created), notEmpty)) {
            macro = std::move(created);
            return macro.m_name;
        }
        // A file that gained contents since the check above just moves on to the next number.
        // Another failure ends the search only when the folder is not a directory; otherwise the
        // next number is tried.
        if (!notEmpty && !QFileInfo(ToQ(folder)).isDir()) return {};
    }
    return {};
}

}  // namespace

std::u16string S_MACRO::CreateProcedure(const std::u16string& folder) {
    return CreateFromTemplate(*this, folder, KIND_PROCEDURE, u"proc %1\n* new procedure\n* enter your code below");
}

std::u16string S_MACRO::CreateFunction(const std::u16string& folder) {
    return CreateFromTemplate(*this, folder, KIND_FUNCTION,
                              u"func %1()\n* new function\n* enter your code below\n\nreturn\n");
}

// Needs the current name to occur in the text. Only that one occurrence is replaced; other
// mentions of the name stay.
int S_MACRO::Rename(const std::u16string& newName, const std::u16string& folder) {
    if (!IsValidName(newName)) return 0;
    const size_t at = m_name.empty() ? std::u16string::npos : FindNameInText(m_text, m_name);
    if (at == std::u16string::npos) return 0;
    S_MACRO moved = *this;
    moved.m_text.replace(at, m_name.size(), newName);
    moved.m_name = newName;
    const QString newPath = JoinPath(folder, ToQ(newName) + QStringLiteral(".mcr"));
    moved.m_path = newPath.toStdU16String();
    try {
        bool notEmpty = false;
        // A target file with contents is refused, so renaming never overwrites another macro.
        if (!WriteIntoEmptyFile(newPath, ToBytes(moved), notEmpty)) return 0;
    } catch (const std::exception& e) {
        LogFailure(newPath, e);
        return 0;
    }
    const QString oldPath = ToQ(m_path);
    // The old file goes only after the new one is written, so a failed write costs nothing. If the
    // old one cannot be deleted, the new one is removed again, or the folder would hold the macro
    // twice.
    if (!m_path.empty() && QFileInfo::exists(oldPath) && !QFile::remove(oldPath)) {
        WriteLog(QStringLiteral("Cannot delete %1").arg(oldPath));
        QFile::remove(newPath);
        return 0;
    }
    *this = std::move(moved);
    return 1;
}

// Marks the macro for compiling and writes it at once; a failed save is only logged, and the text
// in memory stays cleared.
void S_MACRO::ClearText() {
    m_text.clear();
    m_needsCompile = 1;
    Save();
}

bool S_MACRO::IsValidName(const std::u16string& name) {
    // Rename builds a file path from the name, so an empty name, a leading dot or ".." is refused
    // here, and path separators below.
    if (name.empty() || name[0] == u'.' || name.find(u"..") != std::u16string::npos) return false;
    for (char16_t c : name) {
        // A stop character inside the name would split it for the whole-word search in
        // FindNameInText.
        if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u'\'' || !IsWordChar(c)) return false;
    }
    return true;
}

// Lowers each 16-bit unit on its own, so the key has the length of the name: "Macro1" gives
// "macro1". Characters stored as surrogate pairs stay unchanged.
std::u16string S_MACRO::Key(const std::u16string& name) {
    std::u16string key = name;
    for (char16_t& c : key) c = QChar(c).toLower().unicode();
    return key;
}

QStringList LoadMacroFolder(CTableCatalog& tables, MACRO_MAP& macros, const std::u16string& folder) {
    QStringList messages;
    const QDir dir(ToQ(folder));
    const QStringList files = dir.entryList({QStringLiteral("*.mcr")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        S_MACRO macro;
        // Load has already logged the reason; one unreadable file does not stop the rest.
        if (!macro.Load(dir.filePath(file).toStdU16String())) continue;
        const std::u16string key = S_MACRO::Key(macro.m_name);
        // Taken anew for each file and held through Compile, so other users of the map get their
        // turn between files but never see an entry before its compile attempt.
        CObjectLock lock(&macros);
        // Names that differ only in case share a key; the file later in name order replaces the
        // earlier one.
        S_MACRO& entry = macros.Value()[key] = std::move(macro);
        const QString error = entry.Compile(tables);
        // A macro that fails to compile stays in the map; the caller learns of it from the
        // message.
        if (!error.isEmpty()) messages << QStringLiteral("Macro \"%1\": %2\r\n").arg(ToQ(key), error);
    }
    return messages;
}
