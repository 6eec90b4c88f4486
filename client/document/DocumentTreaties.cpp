// Treaties of a game, kept in "<game>.misc/treaties.xml" beside the message
// templates "<game>.misc/templates.xml"; both are written whole through a
// temporary file and a damaged file is kept aside, never written over.
#include <QDateTime>
#include <QFile>
#include <ctime>
#include <pugixml.hpp>
#include <sstream>

#include "client/document/ZELKDoc.h"
#include "platform/Rand250.h"

namespace {
std::string Utf8(const std::u16string& s) { return QString::fromUtf16(s.data(), qsizetype(s.size())).toStdString(); }
std::u16string FromUtf8(const char* s) { return QString::fromUtf8(s).toStdU16String(); }
std::string FormatTime(int64_t seconds) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    return t.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")).toStdString();
}
int64_t ParseTime(const char* text) {
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(text, "%2d/%2d/%4d %2d:%2d:%2d", &month, &day, &year, &hour, &minute, &second) != 6) return 0;
    const QDateTime t(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
    return t.isValid() ? t.toSecsSinceEpoch() : 0;
}
const char* const kStates[] = {"new", "signed", "broken", "closed"};

bool WriteTextFile(const QString& path, const std::string& text, QString* error) {
    const QByteArray target = QFile::encodeName(path);
    QFile temp(path + QStringLiteral(".new"));
    if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        temp.write(text.data(), qint64(text.size())) != qint64(text.size()) || !temp.flush()) {
        if (error) *error = temp.errorString();
        temp.remove();
        return false;
    }
    temp.close();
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
    doc.reset();
    if (!QFile::exists(path)) {
        doc.append_child("root");
        return true;
    }
    const QByteArray name = QFile::encodeName(path);
    const pugi::xml_parse_result r = doc.load_file(name.constData());
    if (r && doc.child("root")) return true;
    if (error) *error = QStringLiteral("%1: %2").arg(path, QString::fromUtf8(r ? "no root element" : r.description()));
    QFile::remove(path + QStringLiteral(".damaged"));
    QFile::copy(path, path + QStringLiteral(".damaged"));
    doc.reset();
    doc.append_child("root");
    return false;
}
}  // namespace

void S_TREATY::Save(pugi::xml_node& e) const {
    e.append_attribute("from_turn") = fromTurn;
    e.append_attribute("turn") = turn;
    e.append_attribute("digest") = digest;
    e.append_attribute("created") = FormatTime(created).c_str();
    e.append_attribute("signed") = FormatTime(signedAt).c_str();
    e.append_attribute("closed") = FormatTime(closed).c_str();
    e.append_attribute("from_race") = Utf8(fromRace).c_str();
    e.append_attribute("to_race") = Utf8(toRace).c_str();
    if (state >= 1 && state <= 4) e.append_attribute("type") = kStates[state - 1];
    e.text() = Utf8(text).c_str();
}

void S_TREATY::Load(const pugi::xml_node& e) {
    fromTurn = e.attribute("from_turn").as_int(-1);
    turn = e.attribute("turn").as_int(-1);
    digest = e.attribute("digest").as_uint(0xFFFFFFFFu);
    created = ParseTime(e.attribute("created").value());
    signedAt = ParseTime(e.attribute("signed").value());
    closed = ParseTime(e.attribute("closed").value());
    fromRace = FromUtf8(e.attribute("from_race").value());
    toRace = FromUtf8(e.attribute("to_race").value());
    text = FromUtf8(e.text().get());
    state = 0;
    const std::string type = e.attribute("type").value();
    for (int i = 0; i < 4; ++i)
        if (type == kStates[i]) state = i + 1;
}

// ---- the document's list -------------------------------------------------------------------

namespace {
void Reindex(std::vector<S_TREATY>& list, std::map<uint32_t, int>& index) {
    index.clear();
    for (size_t i = 0; i < list.size(); ++i) index[list[i].digest] = int(i);
}
}  // namespace

uint32_t CZELKDoc::AddTreaty(const S_TREATY& treaty) {
    uint32_t digest;
    {
        CSingleLock lock(m_TreatiesLock);
        rand250 generator(uint32_t(std::time(nullptr)) * rand250::ClockSeed());
        do digest = generator.Next();
        while (m_TreatyIndex.count(digest) || digest == 0xFFFFFFFFu);
        m_TreatyIndex[digest] = int(m_Treaties.size());
        m_Treaties.push_back(treaty);
        m_Treaties.back().digest = digest;
    }
    SetModifiedFlag();
    return digest;
}

bool CZELKDoc::RemoveTreaty(uint32_t digest) {
    CSingleLock lock(m_TreatiesLock);
    auto it = m_TreatyIndex.find(digest);
    if (it == m_TreatyIndex.end()) return false;
    m_Treaties.erase(m_Treaties.begin() + it->second);
    Reindex(m_Treaties, m_TreatyIndex);
    return true;
}

S_TREATY CZELKDoc::GetTreaty(uint32_t digest) const {
    CSingleLock lock(m_TreatiesLock);
    auto it = m_TreatyIndex.find(digest);
    return it == m_TreatyIndex.end() ? S_TREATY() : m_Treaties[size_t(it->second)];
}

std::vector<S_TREATY> CZELKDoc::GetTreaties() const {
    CSingleLock lock(m_TreatiesLock);
    return m_Treaties;
}

bool CZELKDoc::UpdateTreaty(const S_TREATY& treaty) {
    {
        CSingleLock lock(m_TreatiesLock);
        auto it = m_TreatyIndex.find(treaty.digest);
        if (it == m_TreatyIndex.end()) return true;
        m_Treaties[size_t(it->second)] = treaty;
    }
    SetModifiedFlag();
    return true;
}

void CZELKDoc::SignTreaty(uint32_t digest) {
    {
        CSingleLock lock(m_TreatiesLock);
        auto it = m_TreatyIndex.find(digest);
        if (it == m_TreatyIndex.end()) return;
        S_TREATY& t = m_Treaties[size_t(it->second)];
        if (t.state == 1) {
            t.signedAt = QDateTime::currentSecsSinceEpoch();
            t.state = 2;
        }
    }
    SetModifiedFlag();
}

void CZELKDoc::BreakTreaty(uint32_t digest) {
    {
        CSingleLock lock(m_TreatiesLock);
        auto it = m_TreatyIndex.find(digest);
        if (it == m_TreatyIndex.end()) return;
        S_TREATY& t = m_Treaties[size_t(it->second)];
        if (t.state == 2) {
            t.closed = QDateTime::currentSecsSinceEpoch();
            t.state = 3;
        }
    }
    SetModifiedFlag();
}

void CZELKDoc::GetTreatyStates(const std::vector<uint32_t>& digests, std::vector<int>& states) const {
    CSingleLock lock(m_TreatiesLock);
    states.clear();
    for (uint32_t d : digests) {
        auto it = m_TreatyIndex.find(d);
        states.push_back(it == m_TreatyIndex.end() ? 0 : m_Treaties[size_t(it->second)].state);
    }
}

void CZELKDoc::GetTreatyWarnings(std::list<std::u16string>& out) const {
    const S_GAMEKEY key = GetCurrentGameKey();
    if (key.turn == 0xFFFF || key.revision == 0xFFFF || key.raceName.empty()) return;
    CSingleLock lock(m_TreatiesLock);
    for (const auto& t : m_Treaties) {
        if (t.state != 2 || t.fromTurn < 0 || t.turn < 0) continue;
        const QString race = QString::fromUtf16(t.toRace.data(), qsizetype(t.toRace.size()));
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

void CZELKDoc::SaveTreatiesAndTemplates() {
    const QString misc = MiscFolder();
    if (misc.isEmpty()) return;
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    {
        CSingleLock lock(m_TreatiesLock);
        for (const auto& t : m_Treaties) {
            pugi::xml_node e = root.append_child("treaty");
            t.Save(e);
        }
    }
    std::ostringstream text;
    doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    QString error;
    if (!WriteTextFile(misc + QStringLiteral("treaties.xml"), text.str(), &error))
        m_Host.WriteLog(QStringLiteral("! ") + error);
    // The templates belong to the mail windows; the document keeps their file as it was read.
    std::string templates;
    {
        CSingleLock lock(m_TreatiesLock);
        templates = m_TemplatesXml;
    }
    if (templates.empty()) {
        pugi::xml_document empty;
        empty.append_child("root");
        std::ostringstream t;
        empty.save(t, "  ", pugi::format_default, pugi::encoding_utf8);
        templates = t.str();
    }
    if (!WriteTextFile(misc + QStringLiteral("templates.xml"), templates, &error))
        m_Host.WriteLog(QStringLiteral("! ") + error);
}

void CZELKDoc::LoadTreatiesAndTemplates() {
    const QString misc = MiscFolder();
    if (misc.isEmpty()) return;
    pugi::xml_document doc;
    QString error;
    if (!LoadXml(misc + QStringLiteral("treaties.xml"), doc, &error)) m_Host.WriteLog(QStringLiteral("! ") + error);
    std::vector<S_TREATY> list;
    for (pugi::xml_node e : doc.child("root").children("treaty")) {
        S_TREATY t;
        t.Load(e);
        list.push_back(t);
    }
    pugi::xml_document templates;
    std::string templatesText;
    if (!LoadXml(misc + QStringLiteral("templates.xml"), templates, &error))
        m_Host.WriteLog(QStringLiteral("! ") + error);
    else {
        std::ostringstream t;
        templates.save(t, "  ", pugi::format_default, pugi::encoding_utf8);
        templatesText = t.str();
    }
    CSingleLock lock(m_TreatiesLock);
    m_Treaties = std::move(list);
    Reindex(m_Treaties, m_TreatyIndex);
    m_TemplatesXml = templatesText;
}
