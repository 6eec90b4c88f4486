// Treaties of a game, kept in "<game>.misc/treaties.xml" beside the message
// templates "<game>.misc/templates.xml"; both are written whole through a
// temporary file and a damaged file is kept aside, never written over.
#include "client/document/DocumentTreaties.h"

#include <QDateTime>
#include <QFile>
#include <ctime>
#include <pugixml.hpp>
#include <sstream>

#include "client/foundation/MailTemplates.h"
#include "platform/Rand250.h"

namespace {
// Writes the text to "<path>.new" and then moves that file to the path. When opening, writing or
// flushing fails, the temporary file is removed and the file at the path stays as it was.
bool WriteTextFile(const QString& path, const std::string& text, QString* error) {
    const QByteArray target = QFile::encodeName(path);
    QFile temp(path + QStringLiteral(".new"));
    // A short write counts as a failure, and the flush brings out errors that buffering would
    // otherwise hide until the file is closed.
    if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        temp.write(text.data(), qint64(text.size())) != qint64(text.size()) || !temp.flush()) {
        if (error) *error = temp.errorString();
        temp.remove();
        return false;
    }
    temp.close();
    // QFile::rename does not replace an existing file, so the old one has to go first.
    QFile::remove(path);
    if (!QFile::rename(temp.fileName(), path)) {
        if (error) *error = QStringLiteral("cannot rename into %1").arg(path);
        return false;
    }
    return true;
}

// Loads an XML file; a missing file is an empty document. A damaged one is
// copied to "<name>.damaged" and reported.
bool LoadXml(const QString& path, pugi::xml_document& doc, QString* error) {
    // On each way out the document has a "root" element, so a caller can walk its children even
    // after a failure.
    doc.reset();
    if (!QFile::exists(path)) {
        doc.append_child("root");
        return true;
    }
    const QByteArray name = QFile::encodeName(path);
    const pugi::xml_parse_result r = doc.load_file(name.constData());
    if (r && doc.child("root")) return true;
    if (error) *error = QStringLiteral("%1: %2").arg(path, QString::fromUtf8(r ? "no root element" : r.description()));
    // QFile::copy does not overwrite either; without this removal an older damaged copy would stay
    // in place of the current one.
    QFile::remove(path + QStringLiteral(".damaged"));
    QFile::copy(path, path + QStringLiteral(".damaged"));
    doc.reset();
    doc.append_child("root");
    return false;
}
}  // namespace

// ---- the list -------------------------------------------------------------------

namespace {
// Maps each digest to its position in the list. It is rebuilt whole because an erase shifts the
// later positions: after removing position 0 of three, the former 1 and 2 become 0 and 1. The
// caller holds m_Lock.
void Reindex(std::vector<S_TREATY>& list, std::map<uint32_t, int>& index) {
    index.clear();
    for (size_t i = 0; i < list.size(); ++i) index[list[i].digest] = int(i);
}
}  // namespace

uint32_t CDocumentTreaties::Add(const S_TREATY& treaty) {
    uint32_t digest;
    {
        CSingleLock lock(m_Lock);
        rand250 generator(uint32_t(std::time(nullptr)) * rand250::ClockSeed());
        // Draws again while the number is in use or equals 0xFFFFFFFF, which Get answers for an
        // unknown digest.
        do digest = generator.Next();
        while (m_Index.count(digest) || digest == 0xFFFFFFFFu);
        // Taken before the push, the size is the position the new treaty will get: with two
        // treaties in the list it is 2.
        m_Index[digest] = int(m_Treaties.size());
        m_Treaties.push_back(treaty);
        m_Treaties.back().digest = digest;
    }
    // Runs after the lock is released, so the callback never executes while this thread holds the
    // list here. Update, Advance and SetTemplatesXml do the same.
    m_Modified();
    return digest;
}

bool CDocumentTreaties::Remove(uint32_t digest) {
    CSingleLock lock(m_Lock);
    auto it = m_Index.find(digest);
    if (it == m_Index.end()) return false;
    m_Treaties.erase(m_Treaties.begin() + it->second);
    Reindex(m_Treaties, m_Index);
    return true;
}

S_TREATY CDocumentTreaties::Get(uint32_t digest) const {
    CSingleLock lock(m_Lock);
    auto it = m_Index.find(digest);
    if (it != m_Index.end()) return m_Treaties[size_t(it->second)];
    S_TREATY empty;  // what an unknown digest answers
    empty.fromTurn = -1;
    empty.turn = -1;
    empty.digest = 0xFFFFFFFFu;
    return empty;
}

std::vector<S_TREATY> CDocumentTreaties::All() const {
    CSingleLock lock(m_Lock);
    return m_Treaties;
}

// An unknown digest also answers true, but leaves the list alone and does not run m_Modified.
bool CDocumentTreaties::Update(const S_TREATY& treaty) {
    {
        CSingleLock lock(m_Lock);
        auto it = m_Index.find(treaty.digest);
        if (it == m_Index.end()) return true;
        m_Treaties[size_t(it->second)] = treaty;
    }
    m_Modified();
    return true;
}

// State 1 is an offered treaty, 2 a signed one and 3 a broken one.
void CDocumentTreaties::Sign(uint32_t digest) { Advance(digest, 1, 2, &S_TREATY::signedAt); }

void CDocumentTreaties::Break(uint32_t digest) { Advance(digest, 2, 3, &S_TREATY::closed); }

void CDocumentTreaties::Advance(uint32_t digest, int32_t from, int32_t to, int64_t S_TREATY::*stamp) {
    {
        CSingleLock lock(m_Lock);
        auto it = m_Index.find(digest);
        if (it == m_Index.end()) return;
        S_TREATY& t = m_Treaties[size_t(it->second)];
        // A treaty in another state keeps both its state and its stamp, so signing twice preserves
        // the first time, and breaking a treaty still in state 1 does not alter it.
        if (t.state == from) {
            t.*stamp = QDateTime::currentSecsSinceEpoch();
            t.state = to;
        }
    }
    m_Modified();
}

// The answers stand in the order of the digests, one for each, repeated digests included.
void CDocumentTreaties::States(const std::vector<uint32_t>& digests, std::vector<int>& states) const {
    CSingleLock lock(m_Lock);
    states.clear();
    for (uint32_t d : digests) {
        auto it = m_Index.find(d);
        states.push_back(it == m_Index.end() ? 0 : m_Treaties[size_t(it->second)].state);
    }
}

// Appends to out without clearing it. A key with turn or revision 0xFFFF, or without a race,
// yields no warnings.
void CDocumentTreaties::Warnings(const S_GAMEKEY& key, std::list<std::u16string>& out) const {
    if (key.turn == 0xFFFF || key.revision == 0xFFFF || key.raceName.empty()) return;
    CSingleLock lock(m_Lock);
    for (const auto& t : m_Treaties) {
        if (t.state != 2 || t.fromTurn < 0 || t.turn < 0) continue;
        const QString race = QString::fromUtf16(t.toRace.data(), qsizetype(t.toRace.size()));
        // For a treaty with turn 20, shown turn 20 or later reports it expired, turn 17 says
        // "After 3 turn(s)", and turn 16 adds nothing.
        if (key.turn >= t.turn)
            out.push_back(
                QStringLiteral("Attention! Time of treaty with %1 race(s) has expired.").arg(race).toStdU16String());
        else if (t.turn - key.turn <= 3)
            out.push_back(QStringLiteral("After %1 turn(s) the time of treaty with %2 race(s) will expire.")
                              .arg(t.turn - key.turn)
                              .arg(race)
                              .toStdU16String());
    }
}

// The XML is built from the list under the lock and written after its release, so slow disk work
// does not block other threads. A failure with the treaties is logged and the templates are still
// written.
void CDocumentTreaties::Save(const QString& misc, const std::function<void(const QString&)>& log) const {
    if (misc.isEmpty()) return;
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    {
        CSingleLock lock(m_Lock);
        for (const auto& t : m_Treaties) {
            WriteTreatyElement(t, root.append_child("treaty"));
        }
    }
    std::ostringstream text;
    doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    QString error;
    if (!WriteTextFile(misc + QStringLiteral("treaties.xml"), text.str(), &error)) log(QStringLiteral("! ") + error);
    // The templates belong to the mail windows; the document keeps their file as it was read.
    std::string templates;
    {
        CSingleLock lock(m_Lock);
        templates = m_TemplatesXml;
    }
    // With no templates text a document holding just an empty root is written, because LoadXml
    // takes a file without a root for damaged.
    if (templates.empty()) {
        pugi::xml_document empty;
        empty.append_child("root");
        std::ostringstream t;
        empty.save(t, "  ", pugi::format_default, pugi::encoding_utf8);
        templates = t.str();
    }
    if (!WriteTextFile(misc + QStringLiteral("templates.xml"), templates, &error)) log(QStringLiteral("! ") + error);
}

// Both files are read into locals without the lock, then list, index and templates are replaced
// together under it, so other threads see either the old state or the new one. What was held
// before is dropped even when reading fails.
void CDocumentTreaties::Load(const QString& misc, const std::function<void(const QString&)>& log) {
    if (misc.isEmpty()) return;
    pugi::xml_document doc;
    QString error;
    if (!LoadXml(misc + QStringLiteral("treaties.xml"), doc, &error)) log(QStringLiteral("! ") + error);
    std::vector<S_TREATY> list;
    try {
        for (pugi::xml_node e : doc.child("root").children("treaty")) {
            S_TREATY t;
            ReadTreatyElement(t, e);
            list.push_back(t);
        }
    } catch (const CXmlFormatError& e) {
        // A treaty that does not read makes the whole file unreadable: none are taken.
        list.clear();
        log(QStringLiteral("! %1treaties.xml: %2").arg(misc, e.what));
    }
    pugi::xml_document templates;
    std::string templatesText;
    // A damaged templates file leaves the text empty; a missing one gives the text of an empty
    // root, since LoadXml counts that as success.
    if (!LoadXml(misc + QStringLiteral("templates.xml"), templates, &error))
        log(QStringLiteral("! ") + error);
    else {
        std::ostringstream t;
        templates.save(t, "  ", pugi::format_default, pugi::encoding_utf8);
        templatesText = t.str();
    }
    CSingleLock lock(m_Lock);
    m_Treaties = std::move(list);
    Reindex(m_Treaties, m_Index);
    m_TemplatesXml = templatesText;
}

std::string CDocumentTreaties::TemplatesXml() const {
    CSingleLock lock(m_Lock);
    return m_TemplatesXml;
}

// The text is stored without being parsed, and Save writes it out as it stands.
void CDocumentTreaties::SetTemplatesXml(const std::string& xml) {
    {
        CSingleLock lock(m_Lock);
        m_TemplatesXml = xml;
    }
    m_Modified();
}
