/*
 * Keeps the parsed XML document itself as the store: Load fills it, List and the reading methods
 * look through it, the edits change its "turn" elements in place, and Save writes the whole tree
 * back. Reading or editing one note goes through FindOne, so a number carried by two elements is
 * listed but can be neither read nor edited. Load has to run first to set the path, since Save
 * without one writes nothing and still answers true.
 */
#include "client/mail/notes/NotesStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "client/foundation/Log.h"
#include "client/mail/MailIndex.h"
#include "platform/SafeSave.h"

namespace {
const char* const kEmpty = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root/>";

// Local time without a zone, in the month-first order ReadTime parses; ReadTime takes it as local
// time again.
QString Now() { return QDateTime::currentDateTime().toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")); }

// "%d/%d/%d %d:%d:%d" month first; the fallback when fewer than six numbers are read.
int64_t ReadTime(const char* text, int64_t fallback) {
    int v[6];
    if (std::sscanf(text, "%d/%d/%d %d:%d:%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return fallback;
    // QDate wants year, month, day: "03/09/2024 14:05:00" fills v with 3, 9, 2024, 14, 5, 0 and so
    // means 9 March. A month of 13 makes the date invalid and gives the fallback.
    const QDateTime t(QDate(v[2], v[0], v[1]), QTime(v[3], v[4], v[5]));
    return t.isValid() ? t.toSecsSinceEpoch() : fallback;
}

// strtol stops where the digits end: "12a" gives 12, and an empty or missing number gives 0.
int ParseTurn(const char* text) { return int(std::strtol(text, nullptr, 10)); }
}  // namespace

S_NOTE::S_NOTE() : created(QDateTime::currentSecsSinceEpoch()), lastModified(created) {}

int CNotesStore::TypeOf(const char* text) {
    const QString t = QString::fromUtf8(text);
    if (t.compare(QLatin1String("normal"), Qt::CaseInsensitive) == 0) return kNormal;
    if (t.compare(QLatin1String("urgent"), Qt::CaseInsensitive) == 0) return kUrgent;
    return kOther;
}

void CNotesStore::Load(const QString& path) {
    m_path = path;
    m_modified = false;
    m_damaged = false;
    m_document.reset();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.readAll();
        // Well-formed XML without a "root" element counts as damaged too, because the other
        // methods look for the notes under it.
        if (m_document.load_buffer(bytes.constData(), size_t(bytes.size()),
                                   pugi::parse_default & ~pugi::parse_doctype) &&
            m_document.child("root"))
            return;
        m_damaged = true;
        WriteLog(
            QStringLiteral("! The notes file \"%1\" cannot be read; it is kept until the notes are saved.").arg(path));
    }
    m_document.reset();
    m_document.load_string(kEmpty);
}

bool CNotesStore::Save() {
    if (!m_modified || m_path.isEmpty()) return true;
    const QString folder = m_path.left(m_path.lastIndexOf(u'/'));
    if (!QDir().mkpath(folder)) {
        WriteLog(QStringLiteral("! The notes are not saved: the folder \"%1\" cannot be created.").arg(folder));
        return false;
    }
    // The copy has to succeed before WriteFile replaces the file, or the unreadable content would
    // be lost. QFile::copy does not overwrite, hence the removal of an earlier copy.
    if (m_damaged && QFileInfo::exists(m_path)) {
        const QString keep = m_path + QStringLiteral(".damaged");
        QFile::remove(keep);
        if (!QFile::copy(m_path, keep)) {
            WriteLog(QStringLiteral("! The notes are not saved: \"%1\" could not be kept aside.").arg(m_path));
            return false;
        }
    }
    std::ostringstream text;
    m_document.save(text, "\t", pugi::format_default, pugi::encoding_utf8);
    std::string error;
    if (!SafeSave::WriteFile(QFile::encodeName(m_path).toStdString(), text.str(), error)) {
        WriteLog(QStringLiteral("! The notes are not saved to \"%1\": %2").arg(m_path, QString::fromStdString(error)));
        return false;
    }
    // Cleared after a successful write, so that a failed save can be tried again with the damaged
    // file still copied aside first.
    m_damaged = false;
    m_modified = false;
    return true;
}

std::vector<CNotesStore::S_ENTRY> CNotesStore::List() const {
    std::vector<S_ENTRY> out;
    for (pugi::xml_node n : m_document.child("root").children("turn"))
        out.push_back({ParseTurn(n.attribute("num").value()), TypeOf(n.attribute("type").value())});
    std::stable_sort(out.begin(), out.end(), [](const S_ENTRY& a, const S_ENTRY& b) { return a.turn > b.turn; });
    return out;
}

// Goes through all elements to count the matches: two notes numbered 5 give a count of 2 and a
// null node. An element with num="07" parses to 7 but differs from "7" as text, so it is not
// found, though Renumber and NewNote still treat 7 as taken.
pugi::xml_node CNotesStore::FindOne(int turn) const {
    pugi::xml_node found;
    int count = 0;
    for (pugi::xml_node n : m_document.child("root").children("turn")) {
        if (!n.attribute("num") || ParseTurn(n.attribute("num").value()) != turn) continue;
        // The number must be written as the plain decimal of the turn, as a lookup by text would demand.
        if (QString::fromUtf8(n.attribute("num").value()) != QString::number(turn)) continue;
        found = n;
        ++count;
    }
    return count == 1 ? found : pugi::xml_node();
}

bool CNotesStore::ReadNote(int turn, S_NOTE& note) const {
    const pugi::xml_node n = FindOne(turn);
    if (!n) return false;
    note.turn = turn;
    note.type = TypeOf(n.attribute("type").value());
    note.text = QString::fromUtf8(n.text().get()).toStdU16String();
    note.created = ReadTime(n.attribute("created").value(), note.created);
    note.lastModified = ReadTime(n.attribute("lastmodified").value(), note.lastModified);
    return true;
}

// One S_NOTE per List entry, in the same order; where ReadNote finds no single element, the note
// keeps its turn of -1.
std::vector<S_NOTE> CNotesStore::ReadAllNotes() const {
    std::vector<S_NOTE> notes;
    for (const S_ENTRY& e : List()) {
        S_NOTE note;
        ReadNote(e.turn, note);
        notes.push_back(note);
    }
    return notes;
}

void CNotesStore::Touch(pugi::xml_node element) {
    pugi::xml_attribute a = element.attribute("lastmodified");
    if (!a) a = element.append_attribute("lastmodified");
    a.set_value(Now().toUtf8().constData());
    m_modified = true;
}

bool CNotesStore::SetText(int turn, const std::u16string& text) {
    if (turn < 0) return false;
    pugi::xml_node n = FindOne(turn);
    if (!n) return false;
    QString plain = QString::fromStdU16String(text);
    plain.remove(u'\r');
    n.text().set(plain.toUtf8().constData());
    Touch(n);
    return true;
}

bool CNotesStore::Delete(int turn) {
    pugi::xml_node n = FindOne(turn);
    if (!n) return false;
    m_document.child("root").remove_child(n);
    m_modified = true;
    return true;
}

// A type other than urgent becomes urgent, an unknown or missing one included; the next toggle
// gives "normal", not the former value.
bool CNotesStore::ToggleUrgent(int turn) {
    pugi::xml_node n = FindOne(turn);
    if (!n) return false;
    pugi::xml_attribute a = n.attribute("type");
    if (!a) a = n.append_attribute("type");
    a.set_value(TypeOf(a.value()) == kUrgent ? "normal" : "urgent");
    Touch(n);
    return true;
}

int CNotesStore::Renumber(int turn, const QString& text) {
    const int wanted = ParseTurn(text.trimmed().toUtf8().constData());
    pugi::xml_node n = FindOne(turn);
    if (!n) return -1;
    // The note itself is among those compared, so renumbering 5 to "5" answers -1. Numbers are
    // compared as parsed, which makes "07" block 7.
    for (pugi::xml_node other : m_document.child("root").children("turn"))
        if (ParseTurn(other.attribute("num").value()) == wanted) return -1;
    n.attribute("num").set_value(QString::number(wanted).toUtf8().constData());
    Touch(n);
    return wanted;
}

int CNotesStore::NewNote(int fromTurn) {
    std::set<int> taken;
    for (pugi::xml_node n : m_document.child("root").children("turn"))
        taken.insert(ParseTurn(n.attribute("num").value()));
    int turn = std::max(fromTurn, 0);
    while (taken.count(turn)) ++turn;
    pugi::xml_node root = m_document.child("root");
    // A store that was never loaded has an empty document, without the "root" that Load leaves
    // there.
    if (!root) root = m_document.append_child("root");
    pugi::xml_node n = root.append_child("turn");
    const QByteArray now = Now().toUtf8();
    n.append_attribute("num") = QString::number(turn).toUtf8().constData();
    n.append_attribute("type") = "normal";
    n.append_attribute("created") = now.constData();
    n.append_attribute("lastmodified") = now.constData();
    m_modified = true;
    return turn;
}
