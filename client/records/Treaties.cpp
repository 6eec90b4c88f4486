/*
 * Converts treaties between their records, an XML file and the rows of a table. LoadTreaties
 * parses the file and passes each element to ReadTreatyElement, whose helpers throw on bad
 * attributes; one failure empties the whole result and is logged. SaveTreaties first runs
 * LoadTreaties over an existing file to learn whether it must be kept aside, then writes every
 * element anew. The state words are shared by the writer, the reader and the table.
 */
#include "client/records/Treaties.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/Log.h"
#include "client/foundation/MailTemplates.h"
#include "client/foundation/TextScan.h"
#include "client/foundation/XMLDataFile.h"
#include "client/foundation/XmlDates.h"
#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"
#include "platform/CodePage.h"

namespace {

// Position is the state minus 1, so the order must follow S_TREATY::State. The words are also
// stored in the file, so changing one makes older files lose that state on reading.
const char* const kWords[] = {"new", "signed", "broken", "closed"};

// The XML_E_POINTER code matters later: LoadTreaties logs it as an invalid pointer and other codes
// as an unspecified error.
pugi::xml_attribute Required(pugi::xml_node e, const char* name) {
    pugi::xml_attribute a = e.attribute(name);
    if (!a) throw CXmlFormatError{XML_E_POINTER, QStringLiteral("a treaty lacks \"%1\"").arg(QLatin1String(name))};
    return a;
}

// Parses in 64 bits and checks the range before the caller narrows the value, so a digest up to
// UINT32_MAX passes while 4294967296 or -1 is refused rather than wrapped. An empty text fails
// too.
int64_t Number(pugi::xml_node e, const char* name, int64_t lowest, int64_t highest) {
    bool ok = false;
    const qlonglong v = QString::fromUtf8(Required(e, name).value()).trimmed().toLongLong(&ok);
    if (!ok || v < lowest || v > highest)
        throw CXmlFormatError{XML_E_TYPEMISMATCH,
                              QStringLiteral("a treaty's \"%1\" is not a number").arg(QLatin1String(name))};
    return v;
}

// Three outcomes: a readable date is returned, a text with all six numbers that still makes no
// date throws, and anything else gives back the old time.
int64_t Date(pugi::xml_node e, const char* name, int64_t old) {
    const QString text = QString::fromUtf8(Required(e, name).value());
    std::optional<int64_t> t = ParseXmlDate(text);
    if (t) return *t;
    // Six numbers that make no date are as wrong as a missing attribute; fewer keep the old time.
    std::vector<S_SCANFIELD> f;
    if (CTextScan::Scan(text.toStdU16String(), "%d/%d/%d %d:%d:%d", f) == 6)
        throw CXmlFormatError{XML_E_TYPEMISMATCH,
                              QStringLiteral("a treaty's \"%1\" is not a date").arg(QLatin1String(name))};
    return old;
}

}  // namespace

QString TreatyStateWord(int32_t state) {
    return state >= 1 && state <= 4 ? QString::fromLatin1(kWords[state - 1]) : QStringLiteral("unknown");
}

void WriteTreatyElement(const S_TREATY& t, pugi::xml_node e) {
    e.append_attribute("from_turn") = t.fromTurn;
    e.append_attribute("turn") = t.turn;
    e.append_attribute("digest") = t.digest;
    // pugixml copies the text on assignment, so the temporary string may end with the statement.
    e.append_attribute("created") = FormatXmlDate(t.created).toStdString().c_str();
    e.append_attribute("signed") = FormatXmlDate(t.signedAt).toStdString().c_str();
    e.append_attribute("closed") = FormatXmlDate(t.closed).toStdString().c_str();
    e.append_attribute("from_race") = CodePage::Utf16ToUtf8(t.fromRace).c_str();
    e.append_attribute("to_race") = CodePage::Utf16ToUtf8(t.toRace).c_str();
    // Another state writes no type at all, which the reader takes as leaving the state unchanged.
    if (t.state >= 1 && t.state <= 4) e.append_attribute("type") = kWords[t.state - 1];
    // Line ends go into the file as line feeds; the reader makes them CR LF again.
    QString text = QString::fromStdU16String(t.text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    e.text() = text.toStdString().c_str();
}

// Everything is read into a copy that replaces the treaty only at the end, so a throw halfway
// leaves the caller's record as it was. A type word not in kWords keeps the old state without an
// error.
void ReadTreatyElement(S_TREATY& t, pugi::xml_node e) {
    S_TREATY r = t;
    r.fromTurn = int32_t(Number(e, "from_turn", INT32_MIN, INT32_MAX));
    r.turn = int32_t(Number(e, "turn", INT32_MIN, INT32_MAX));
    r.digest = uint32_t(Number(e, "digest", 0, UINT32_MAX));
    r.created = Date(e, "created", t.created);
    r.signedAt = Date(e, "signed", t.signedAt);
    r.closed = Date(e, "closed", t.closed);
    r.fromRace = QString::fromUtf8(Required(e, "from_race").value()).toStdU16String();
    r.toRace = QString::fromUtf8(Required(e, "to_race").value()).toStdU16String();
    if (pugi::xml_attribute type = e.attribute("type"))
        for (int i = 0; i < 4; ++i)
            if (std::strcmp(type.value(), kWords[i]) == 0) {
                r.state = i + 1;
                break;
            }
    QString text = QString::fromUtf8(e.text().get());
    // Existing CR LF pairs are reduced to line feeds first; otherwise the second replacement would
    // turn them into CR CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    r.text = text.toStdU16String();
    t = std::move(r);
}

bool LoadTreaties(const QString& path, std::vector<S_TREATY>& list, std::map<uint32_t, int>& index) {
    list.clear();
    index.clear();
    if (!QFileInfo::exists(path)) return true;
    pugi::xml_document document;
    try {
        // A file that parses but has no "root" element counts as unreadable, not as an empty list.
        if (!ParseXmlFile(path, document) || !document.child("root"))
            throw CXmlFormatError{XML_E_FAIL, QStringLiteral("%1 cannot be read").arg(path)};
        for (pugi::xml_node e : document.child("root").children("treaty")) {
            list.emplace_back();
            ReadTreatyElement(list.back(), e);
            // If two elements carry the same digest, both stay in the list and the index points to
            // the later one.
            index[list.back().digest] = int(list.size() - 1);
        }
        return true;
    } catch (const CXmlFormatError& e) {
        // Treaties read before the bad one are dropped as well, so a caller never takes part of a
        // file for the whole.
        list.clear();
        index.clear();
        WriteLog(XmlErrorLine(
            e.code, e.code == XML_E_POINTER ? QStringLiteral("Invalid pointer") : QStringLiteral("Unspecified error"),
            e.what));
        return false;
    }
}

bool SaveTreaties(const QString& path, const std::vector<S_TREATY>& list) {
    if (QFileInfo::exists(path)) {
        std::vector<S_TREATY> old;
        std::map<uint32_t, int> oldIndex;
        if (!LoadTreaties(path, old, oldIndex)) {
            const QString keep = path + QStringLiteral(".damaged");
            // QFile::copy refuses to overwrite, so an earlier damaged copy has to go first. Only
            // the latest one is kept.
            QFile::remove(keep);
            // Without a copy the save stops here, since writing on would destroy the only
            // remaining content.
            if (!QFile::copy(path, keep)) {
                WriteLog(QStringLiteral("! %1 could not be kept aside; it is not replaced").arg(path));
                return false;
            }
            WriteLog(QStringLiteral("! %1 could not be read; it was kept as %2").arg(path, keep));
        }
    }
    CXMLDataFile file(path, CXMLDataFile::modeCreate);
    pugi::xml_node root = file.Document().child("root");
    for (const S_TREATY& t : list) WriteTreatyElement(t, root.append_child("treaty"));
    if (!file.Save()) {
        WriteLog(XmlErrorLine(XML_E_FAIL, QStringLiteral("Unspecified error"), path));
        return false;
    }
    return true;
}

void FillTreatyRow(const S_TREATY& t, CTableItem& row, const CTableHeader& header) {
    // Digests above INT32_MAX become negative in the row; a cast back to uint32_t restores them.
    row.page = int32_t(t.digest);
    row.slot = 0;
    // Gives null for a column the header lacks, and the callers then skip that cell.
    auto cell = [&](int id) -> S_TABLECELL* {
        const int index = header.GetCellIndex(id);
        return index < 0 ? nullptr : &row.GetCell(index);
    };
    if (S_TABLECELL* c = cell(COLUMNID::FromTurn)) c->SetInt(t.fromTurn);
    if (S_TABLECELL* c = cell(COLUMNID::Turn)) c->SetInt(t.turn);
    if (S_TABLECELL* c = cell(COLUMNID::FromRace)) c->SetText(t.fromRace);
    if (S_TABLECELL* c = cell(COLUMNID::ToRace)) c->SetText(t.toRace);
    if (S_TABLECELL* c = cell(COLUMNID::Status)) c->SetText(TreatyStateWord(t.state).toStdU16String());
    if (S_TABLECELL* c = cell(COLUMNID::Description)) c->SetText(t.text);
    // Counts how many of created, signed and closed apply, in that order: a new treaty shows one
    // date, a signed one two, a broken or closed one all three, and an unknown state none. The
    // remaining cells get an empty text instead of a time.
    const int dates = t.state == S_TREATY::New         ? 1
                      : t.state == S_TREATY::Signed    ? 2
                      : (t.state == 3 || t.state == 4) ? 3
                                                       : 0;
    const int ids[] = {COLUMNID::Created, COLUMNID::Signed, COLUMNID::Closed};
    const int64_t times[] = {t.created, t.signedAt, t.closed};
    for (int i = 0; i < 3; ++i)
        if (S_TABLECELL* c = cell(ids[i])) {
            if (i < dates)
                c->SetTime(times[i]);
            else
                c->SetText(u"");
        }
}
