#pragma once
// The XML back end of the scenario storage: nodes are elements, values are
// attributes (all four kinds share one attribute), a node's own text is its
// direct text content, and children are found by tag name in document order.
// Narrow texts are converted with the ANSI code page, files are UTF-8.
// External entities and DTDs are never loaded. A missing node, attribute or
// selection raises CStorageError(kPointer); the file is written only by an
// explicit Save() of a storage opened for update. One thread per storage.
#include <filesystem>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <vector>

#include "server/scenario/StorageAccess.h"

namespace SCENARIO {

class CXMLWrapper : public IStorageAccess {
public:
    // Opens a file for reading. Raises CScenarioException with the parser's
    // reason when the file cannot be read or parsed, and "Incorrect format of
    // the scenario file "<path>"" when the document element is not rootName.
    CXMLWrapper(const std::filesystem::path& path, const std::u16string& rootName);
    // Opens a file for update: a missing file starts from the template text;
    // an unreadable or malformed file raises as above and is never replaced.
    CXMLWrapper(const std::filesystem::path& path, const std::u16string& rootName, const std::string& templateText);
    ~CXMLWrapper() override = default;

    // Writes the document (storages opened for update only) to a temporary
    // file and renames it into place; raises CStorageError(kFail) on failure.
    void Save();

    void GetText(std::string& text) override;
    void GetText(std::u16string& text) override;
    void ReadReal(const std::u16string& name, double& value) override;
    void ReadInteger(const std::u16string& name, int& value) override;
    void ReadString(const std::u16string& name, std::string& value) override;
    void ReadString(const std::u16string& name, std::u16string& value) override;
    // Out of range: no current node and no root afterwards.
    void SelectItem(int index) override;
    // No match: returns false and leaves no current node.
    bool SelectNode(const std::u16string& name, bool fromRoot) override;
    StoragePtr SelectChildren(const std::u16string& name, bool fromRoot) override;
    int GetCount() override;
    // True for an attribute of that name, whatever kind was written.
    bool HasKey(const std::u16string& name) override;
    // Replaces the element's direct text; child elements stay.
    void SetText(const std::string& text) override;
    void SetText(const std::u16string& text) override;
    void WriteReal(const std::u16string& name, double value) override;
    void WriteInteger(const std::u16string& name, int value) override;
    void WriteString(const std::u16string& name, const std::string& value) override;
    void WriteString(const std::u16string& name, const std::u16string& value) override;
    StoragePtr AddChild(const std::u16string& name, bool fromRoot) override;
    // Removes the first matching child only.
    void RemoveChildren(const std::u16string& name, bool fromRoot) override;

private:
    using Document = std::shared_ptr<pugi::xml_document>;
    CXMLWrapper(Document document, pugi::xml_node element);
    CXMLWrapper(Document document, std::vector<pugi::xml_node> selection);

    void Open(const std::filesystem::path& path, const std::u16string& rootName, const std::string* templateText);
    pugi::xml_node Current() const;
    pugi::xml_node Start(bool fromRoot) const;
    pugi::xml_attribute Attribute(const std::u16string& name) const;
    std::string AttributeAnsi(const std::u16string& name) const;
    void SetAttribute(const std::u16string& name, const std::string& utf8);

    Document m_document;
    pugi::xml_node m_root;
    pugi::xml_node m_current;
    std::optional<std::vector<pugi::xml_node>> m_selection;
    std::filesystem::path m_path;  // set only for a storage opened for update
};

}  // namespace SCENARIO
