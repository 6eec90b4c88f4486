/*
 * Keeps named mail templates in one list per type and stores them as XML. Within a list the vector
 * holds the templates in order and m_index maps a name to its position, so whatever adds, removes
 * or renames has to keep both in step. The container wraps the lists: its methods take the lock,
 * and m_modified tells Save whether there is anything to write. Load records a failed read in
 * m_loadFailed, which makes a later Save put the old file aside first.
 */
#include "client/foundation/MailTemplates.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "client/foundation/Log.h"
#include "client/foundation/XMLDataFile.h"
#include "client/foundation/XmlDates.h"
#include "platform/CodePage.h"

namespace {
int64_t Now() { return QDateTime::currentSecsSinceEpoch(); }
std::u16string U16(const char* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

// The integer a text begins with, as the C library's _wtoi reads it (0 without digits).
int LeadingInt(const std::u16string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long long v = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && v < 1000000000) v = v * 10 + (text[i++] - u'0');
    return int(negative ? -v : v);
}
}  // namespace

// Needed whenever positions shift or the whole vector is replaced. Should two templates share a
// name, the index leads to the later one.
void CMailTemplateList::RebuildIndex() {
    m_index.clear();
    for (size_t i = 0; i < m_templates.size(); ++i) m_index[m_templates[i].name] = int(i);
}

QString CMailTemplateList::AddNew() {
    std::u16string name;
    // Takes the lowest free number: with New.1 and New.3 present the new template is New.2.
    for (int n = 1;; ++n) {
        name = u"New." + QString::number(n).toStdU16String();
        if (!m_index.count(name)) break;
    }
    m_templates.push_back({Now(), name, {}});
    m_index[name] = int(m_templates.size() - 1);
    return QString::fromStdU16String(name);
}

bool CMailTemplateList::Rename(const std::u16string& oldName, const std::u16string& newName) {
    if (oldName.empty() || newName.empty()) return false;
    auto it = m_index.find(oldName);
    // A name already in use is refused, which includes renaming a template to its present name.
    if (it == m_index.end() || m_index.count(newName)) return false;
    // The position is read before the erase, which invalidates the iterator. The template itself
    // stays where it is, so no other index entry changes.
    const int at = it->second;
    m_index.erase(it);
    m_templates[size_t(at)].name = newName;
    m_index[newName] = at;
    return true;
}

bool CMailTemplateList::Remove(const std::u16string& name) {
    auto it = m_index.find(name);
    if (it == m_index.end()) return false;
    m_templates.erase(m_templates.begin() + it->second);
    // The templates behind the removed one have moved down by one position.
    RebuildIndex();
    return true;
}

QString CMailTemplateList::Duplicate(const std::u16string& name) {
    auto it = m_index.find(name);
    if (name.empty() || it == m_index.end()) return {};
    std::u16string base = name;
    int n = 1;
    // Only a positive number after the last dot counts as a copy number. "Plan.4" continues as
    // "Plan.5", while "Plan" becomes "Plan.1" and "Plan.x" becomes "Plan.x.1"; numbers already
    // taken are skipped.
    const size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos) {
        const int number = LeadingInt(name.substr(dot + 1));
        if (number > 0) {
            base = name.substr(0, dot);
            n = number + 1;
        }
    }
    std::u16string candidate;
    for (;; ++n) {
        candidate = base + u"." + QString::number(n).toStdU16String();
        if (!m_index.count(candidate)) break;
    }
    S_MAILTEMPLATE copy = m_templates[size_t(it->second)];
    copy.name = candidate;
    copy.created = Now();
    m_templates.push_back(copy);
    m_index[candidate] = int(m_templates.size() - 1);
    return QString::fromStdU16String(candidate);
}

bool CMailTemplateList::Get(const std::u16string& name, S_MAILTEMPLATE& out) const {
    auto it = m_index.find(name);
    if (it == m_index.end()) return false;
    out = m_templates[size_t(it->second)];
    return true;
}

// Finds the template by the name inside tpl, so it cannot rename one; an unknown name is ignored.
void CMailTemplateList::Update(const S_MAILTEMPLATE& tpl) {
    auto it = m_index.find(tpl.name);
    if (it != m_index.end()) m_templates[size_t(it->second)] = tpl;
}

void CMailTemplateList::AppendNames(std::list<QString>& names) const {
    for (const S_MAILTEMPLATE& t : m_templates) {
        const QString name = QString::fromStdU16String(t.name);
        // The caller's list may already hold names, so the names of several types can be gathered
        // in one list without repeats.
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
        names.sort();
    }
}

void CMailTemplateList::Clear() {
    m_templates.clear();
    m_index.clear();
}

void CMailTemplateList::Write(pugi::xml_node list) const {
    for (const S_MAILTEMPLATE& t : m_templates) {
        pugi::xml_node e = list.append_child("template");
        e.append_attribute("created") = FormatXmlDate(t.created).toStdString().c_str();
        e.append_attribute("id") = CodePage::Utf16ToUtf8(t.name).c_str();
        e.text() = CodePage::Utf16ToUtf8(t.text).c_str();
    }
}

void CMailTemplateList::Read(pugi::xml_node list) {
    // Collected apart from m_templates, so an exception for a broken entry leaves the present list
    // and its index untouched.
    std::vector<S_MAILTEMPLATE> read;
    for (pugi::xml_node e : list.children("template")) {
        pugi::xml_attribute created = e.attribute("created"), id = e.attribute("id");
        if (!created || !id)
            throw CXmlFormatError{XML_E_POINTER, QStringLiteral("a template lacks its created time or id")};
        S_MAILTEMPLATE t;
        // A date that cannot be parsed becomes the current time; only a missing attribute rejects
        // the file.
        t.created = ParseXmlDate(QString::fromUtf8(created.value())).value_or(Now());
        t.name = U16(id.value());
        t.text = U16(e.text().get());
        read.push_back(std::move(t));
    }
    m_templates = std::move(read);
    RebuildIndex();
}

// ---- Container ---------------------------------------------------------------------------

QString CMailTemplateContainer::AddTemplate(int type) {
    // The lock covers the flag and the list together, so a Save on another thread sees both or
    // neither.
    CSingleLock lock(m_cs);
    m_modified = true;
    return List(type).AddNew();
}

bool CMailTemplateContainer::RenameTemplate(int type, const std::u16string& oldName, const std::u16string& newName) {
    CSingleLock lock(m_cs);
    const bool ok = List(type).Rename(oldName, newName);
    // A refused rename changes nothing, so it must not cause a write.
    if (ok) m_modified = true;
    return ok;
}

bool CMailTemplateContainer::RemoveTemplate(int type, const std::u16string& name) {
    CSingleLock lock(m_cs);
    const bool ok = List(type).Remove(name);
    if (ok) m_modified = true;
    return ok;
}

QString CMailTemplateContainer::DuplicateTemplate(int type, const std::u16string& name) {
    CSingleLock lock(m_cs);
    m_modified = true;
    return List(type).Duplicate(name);
}

void CMailTemplateContainer::ClearTemplates(int type) {
    CSingleLock lock(m_cs);
    m_modified = true;
    List(type).Clear();
}

void CMailTemplateContainer::GetTemplateNames(int type, std::list<QString>& names) {
    CSingleLock lock(m_cs);
    List(type).AppendNames(names);
}

void CMailTemplateContainer::UpdateTemplate(int type, const S_MAILTEMPLATE& tpl) {
    CSingleLock lock(m_cs);
    m_modified = true;
    List(type).Update(tpl);
}

bool CMailTemplateContainer::GetTemplate(int type, const std::u16string& name, S_MAILTEMPLATE& out) {
    CSingleLock lock(m_cs);
    return List(type).Get(name, out);
}

bool CMailTemplateContainer::Load(const QString& path) {
    CSingleLock lock(m_cs);
    m_loadFailed = false;
    // Reading never writes: a missing file stays missing until a save.
    pugi::xml_document document;
    // A missing file is no error: the document stays empty, the loop below finds no lists, and the
    // container ends up empty with true returned.
    if (QFileInfo::exists(path) && !ParseXmlFile(path, document)) {
        WriteLog(XmlErrorLine(XML_E_FAIL, QStringLiteral("Unspecified error"), path));
        m_loadFailed = true;
        return false;
    }
    try {
        // Filled aside and moved into m_lists only when the whole file was read; after a failure
        // the previous templates remain.
        std::map<int, CMailTemplateList> lists;
        for (pugi::xml_node list : document.child("root").children("list")) {
            // A list whose type is not among m_typeNames is skipped, so the next written file no
            // longer has it.
            const QString type = QString::fromUtf8(list.attribute("type").value());
            for (const auto& [id, name] : m_typeNames)
                if (name == type) lists[id].Read(list);
        }
        m_lists = std::move(lists);
    } catch (const CXmlFormatError& e) {
        WriteLog(XmlErrorLine(e.code, QStringLiteral("Invalid pointer"), e.what));
        m_loadFailed = true;
        return false;
    }
    m_modified = false;
    return true;
}

bool CMailTemplateContainer::Save(const QString& path) {
    CSingleLock lock(m_cs);
    // An unchanged container leaves the file alone, even one that could not be read.
    if (!m_modified) return true;
    // What could not be read is kept for recovery before the new file replaces it.
    if (m_loadFailed && QFileInfo::exists(path)) {
        const QString keep = path + QStringLiteral(".damaged");
        // QFile::copy does not overwrite, so an earlier kept file has to go first.
        QFile::remove(keep);
        if (!QFile::copy(path, keep)) {
            WriteLog(QStringLiteral("! %1 could not be kept aside; it is not replaced").arg(path));
            // Both flags stay set, so the next Save tries again to keep the file.
            return false;
        }
        WriteLog(QStringLiteral("! %1 could not be read; it was kept as %2").arg(path, keep));
        // Cleared so that a later Save does not replace the kept file with a copy of one written
        // here.
        m_loadFailed = false;
    }
    CXMLDataFile file(path, CXMLDataFile::modeCreate);
    pugi::xml_node root = file.Document().child("root");
    // Writes an element for each known type, also when it has no templates.
    for (const auto& [id, name] : m_typeNames) {
        pugi::xml_node list = root.append_child("list");
        list.append_attribute("type") = name.toStdString().c_str();
        List(id).Write(list);
    }
    if (!file.Save()) {
        WriteLog(XmlErrorLine(XML_E_FAIL, QStringLiteral("Unspecified error"), path));
        // m_modified is still set here, so the changes are written by a later Save.
        return false;
    }
    m_modified = false;
    return true;
}
