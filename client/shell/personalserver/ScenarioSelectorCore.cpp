/*
 * Turns a folder of XML files into a sorted list and remembers the user's choice by path, because
 * a row index means nothing once the folder is read again. Scan collects the usable files with
 * their sort key, replaces the entries and looks the chosen path up anew. Select sets index and
 * path together; CanAccept needs both a current index and a file still on disk.
 */
#include "client/shell/personalserver/ScenarioSelectorCore.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <pugixml.hpp>

namespace {

// A value of the root: its attribute, else the text of a child element of that name.
bool RootValue(const pugi::xml_node& root, const char* name, QString& value) {
    // An attribute that is present but empty still counts as found, so name="" passes with an
    // empty value. It also wins over a child element of the same name.
    if (const pugi::xml_attribute a = root.attribute(name)) {
        value = QString::fromUtf8(a.value()).trimmed();
        return true;
    }
    if (const pugi::xml_node child = root.child(name)) {
        value = QString::fromUtf8(child.child_value()).trimmed();
        return true;
    }
    return false;
}

QStringList ScenarioFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
}

}  // namespace

QString CScenarioSelectorCore::ScenarioFolder(const QString& serverFolder) {
    QString folder = serverFolder;
    // Without the empty test, an empty folder would become "/scenarios" at the root of the file
    // system.
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder + QStringLiteral("scenarios");
}

bool CScenarioSelectorCore::HasScenarioFiles(const QString& serverFolder) {
    return !serverFolder.isEmpty() && !ScenarioFiles(ScenarioFolder(serverFolder)).isEmpty();
}

void CScenarioSelectorCore::Scan(const QString& serverFolder, const Log& log) {
    struct S_READ {
        S_SCENARIOENTRY entry;
        int order = 0;
    };
    std::vector<S_READ> read;
    const QString folder = ScenarioFolder(serverFolder);
    if (!serverFolder.isEmpty())
        for (const QString& file : ScenarioFiles(folder)) {
            const QString path = QDir(folder).absoluteFilePath(file);
            pugi::xml_document doc;
            // A file that is not XML is no scenario: left out without a word.
            if (!doc.load_file(QFile::encodeName(path).constData())) continue;
            const pugi::xml_node root = doc.child("scenario");
            QString name, order, type;
            // The chain stops at the first gap and fills the values on its way: a file with
            // neither order nor type is logged as lacking "order" only.
            const char* missing = !root                              ? "scenario"
                                  : !RootValue(root, "name", name)   ? "name"
                                  : !RootValue(root, "order", order) ? "order"
                                  : !RootValue(root, "type", type)   ? "type"
                                                                     : nullptr;
            if (missing) {
                if (log)
                    log(QStringLiteral("! The scenario file %1 is left out: it has no \"%2\"")
                            .arg(path, QLatin1String(missing)));
                continue;
            }
            S_READ r;
            r.entry.path = path;
            r.entry.name = name;
            r.entry.notMulti = type != QLatin1String("multi");
            // Text that is not a number gives 0, which sorts ahead of 1.
            r.order = order.toInt();
            read.push_back(std::move(r));
        }
    // Equal orders keep no particular order of their own; names then paths make the list the same every time.
    std::sort(read.begin(), read.end(), [](const S_READ& a, const S_READ& b) {
        if (a.order != b.order) return a.order < b.order;
        if (int c = a.entry.name.compare(b.entry.name, Qt::CaseInsensitive); c != 0) return c < 0;
        return a.entry.path < b.entry.path;
    });
    m_entries.clear();
    for (S_READ& r : read) {
        // Numbers follow the sorted place, not the file's own value: orders 10, 20 and 20 become
        // 1, 2 and 3.
        r.entry.number = int(m_entries.size()) + 1;
        m_entries.push_back(std::move(r.entry));
    }
    // Starts from none, since after a new scan the old index may point at another file.
    m_selected = -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].path == m_chosen) m_selected = int(i);
}

bool CScenarioSelectorCore::Select(int index) {
    if (index < 0 || index >= int(m_entries.size())) return false;
    m_selected = index;
    m_chosen = m_entries[size_t(index)].path;
    return true;
}

bool CScenarioSelectorCore::CanAccept() const { return m_selected >= 0 && QFileInfo(m_chosen).isFile(); }
