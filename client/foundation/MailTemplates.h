#pragma once
// Message templates: named texts the player reuses in mail, grouped by a
// numeric template type. CMailTemplateList is one type's ordered list with an
// index from name to position; CMailTemplateContainer (the application's and
// each game document's) keeps the lists by type under its lock and stores
// them in "templates.xml". The list operations take no lock; the container's
// operations take its lock. The file is written whole through a temporary
// file, and a file that could not be read is kept as "<name>.damaged" before
// it is replaced.
#include <QString>
#include <cstdint>
#include <list>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/CriticalSection.h"

struct S_MAILTEMPLATE {
    int64_t created = 0;  // seconds since 1970
    std::u16string name;
    std::u16string text;
    bool operator==(const S_MAILTEMPLATE&) const = default;
};

class CMailTemplateList {
public:
    // Appends "New.<n>" with the first free n; answers the name.
    QString AddNew();
    // False for an empty name, an unknown old name or a taken new one.
    bool Rename(const std::u16string& oldName, const std::u16string& newName);
    bool Remove(const std::u16string& name);
    // A copy named "<base>.<n>" (n after the name's own number when it ends in
    // one); empty when the name is unknown.
    QString Duplicate(const std::u16string& name);
    bool Get(const std::u16string& name, S_MAILTEMPLATE& out) const;
    // Overwrites the template of the same name; nothing when there is none.
    void Update(const S_MAILTEMPLATE& tpl);
    // Adds the names the list does not hold yet, keeping it sorted.
    void AppendNames(std::list<QString>& names) const;
    void Clear();

    const std::vector<S_MAILTEMPLATE>& Templates() const { return m_templates; }
    const std::map<std::u16string, int>& Index() const { return m_index; }

    // XML: one "template" element per template ("created", "id", text).
    void Write(pugi::xml_node listElement) const;
    // Reads the "template" children; throws CXmlFormatError for a missing attribute.
    void Read(pugi::xml_node listElement);

private:
    void RebuildIndex();
    std::vector<S_MAILTEMPLATE> m_templates;
    std::map<std::u16string, int> m_index;
};

// A required attribute or value of an XML file that is missing or wrong.
struct CXmlFormatError {
    uint32_t code;
    QString what;
};

class CMailTemplateContainer {
public:
    // typeNames: the text each template type is stored under (the "type" attribute).
    explicit CMailTemplateContainer(std::map<int, QString> typeNames = {}) : m_typeNames(std::move(typeNames)) {}

    QString AddTemplate(int type);
    bool RenameTemplate(int type, const std::u16string& oldName, const std::u16string& newName);
    bool RemoveTemplate(int type, const std::u16string& name);
    QString DuplicateTemplate(int type, const std::u16string& name);
    void ClearTemplates(int type);
    void GetTemplateNames(int type, std::list<QString>& names);
    void UpdateTemplate(int type, const S_MAILTEMPLATE& tpl);
    bool GetTemplate(int type, const std::u16string& name, S_MAILTEMPLATE& out);

    // Reads the file (a missing one gives empty lists); false with a log line on a damaged one.
    bool Load(const QString& path);
    // Writes the file when something changed; false with a log line on failure.
    bool Save(const QString& path);
    bool IsModified() const { return m_modified; }

    mutable CCriticalSection m_cs;

private:
    CMailTemplateList& List(int type) { return m_lists[type]; }
    std::map<int, CMailTemplateList> m_lists;
    std::map<int, QString> m_typeNames;
    bool m_modified = false;
    bool m_loadFailed = false;
};
