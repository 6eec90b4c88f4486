/*
 * Presents an XML document as a scenario storage: attributes hold named values and an element's
 * text nodes hold its own text. Open loads the document and checks its top element; SelectChildren
 * and AddChild return wrappers that share the same document, so changes made through them are part
 * of what Save writes. Text is UTF-8 in the document and is converted on every read and write,
 * with unstorable text raising before the element changes. A missing attribute raises
 * CStorageError, unlike a missing value in the tree storages.
 */
#include "server/scenario/XMLWrapper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/CodePage.h"
#include "platform/SafeSave.h"
#include "server/scenario/NumberText.h"
#include "server/scenario/ScenarioException.h"
#include "server/scenario/StorageError.h"

namespace SCENARIO {
namespace {

// Entities are left as written and DTDs are skipped, so nothing outside the file is read.
constexpr unsigned kParseOptions = pugi::parse_default;

std::string Utf8(const std::u16string& text) { return CodePage::Utf16ToUtf8(text); }

// The text as XML holds it, or an error naming it: XML has no NUL and UTF-8
// no lone surrogate, and a byte the code page has no character for has no
// character to write. A text is never changed on the way.
std::string StorableUtf8(const std::u16string& text, const std::u16string& name) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        bool bad = c == 0;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs a low one right after it: D83D DE00 passes, D83D alone or
            // before a letter raises. The extra step then skips the second half so that it is not
            // tested by itself.
            bad = i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            // Halves of valid pairs were skipped above, so a low surrogate met here has no
            // partner.
            bad = true;
        }
        if (bad) throw CScenarioException(u"The text of \"" + name + u"\" cannot be written to an XML file.");
    }
    return Utf8(text);
}

std::string StorableAnsi(const std::string& text, const std::u16string& name) {
    bool exact = true;
    const std::u16string wide = CodePage::ToUtf16(text, CodePage::AnsiCodePage(), &exact);
    if (!exact) throw CScenarioException(u"The text of \"" + name + u"\" cannot be written to an XML file.");
    return StorableUtf8(wide, name);
}
std::u16string Wide(const char* utf8) { return CodePage::Utf8ToUtf16(utf8); }
std::string Utf8ToAnsi(const char* utf8) {
    return CodePage::FromUtf16(CodePage::Utf8ToUtf16(utf8), CodePage::AnsiCodePage());
}

[[noreturn]] void NoPointer() { throw CStorageError(CStorageError::kPointer, "Invalid pointer"); }

// Text may be stored plain or as CDATA; reading and replacing must treat both alike.
bool IsText(const pugi::xml_node& n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

}  // namespace

// m_path stays empty here, so Save on such a wrapper does nothing.
CXMLWrapper::CXMLWrapper(const std::filesystem::path& path, const std::u16string& rootName) {
    Open(path, rootName, nullptr);
}

CXMLWrapper::CXMLWrapper(const std::filesystem::path& path, const std::u16string& rootName,
                         const std::string& templateText)
    : m_path(path) {
    Open(path, rootName, &templateText);
}

// A pugi node is only a handle into its document, so each wrapper shares ownership of the document
// to keep the handle valid. This form has no selection: GetCount and SelectItem raise.
CXMLWrapper::CXMLWrapper(Document document, pugi::xml_node element)
    : m_document(std::move(document)), m_root(element), m_current(element) {}

// There is no current element until SelectItem sets one, so reading values before that raises.
CXMLWrapper::CXMLWrapper(Document document, std::vector<pugi::xml_node> selection)
    : m_document(std::move(document)), m_selection(std::move(selection)) {}

void CXMLWrapper::Open(const std::filesystem::path& path, const std::u16string& rootName,
                       const std::string* templateText) {
    m_document = std::make_shared<pugi::xml_document>();
    pugi::xml_parse_result result;
    std::error_code ec;
    // The template is used only when the file is known to be absent. If the existence check itself
    // fails, the file is loaded anyway and its error is reported, rather than treating it as a new
    // file.
    if (templateText && !std::filesystem::exists(path, ec) && !ec)
        result = m_document->load_string(templateText->c_str(), kParseOptions);
    else
        result = m_document->load_file(path.c_str(), kParseOptions);
    if (!result) throw CScenarioException(AsciiToWide(result.description()));
    pugi::xml_node top = m_document->document_element();
    // An empty document and a wrong top element raise the same error, before the cursor is set.
    if (!top || Wide(top.name()) != rootName)
        throw CScenarioException(u"Incorrect format of the scenario file \"" + path.u16string() + u"\"");
    m_root = m_current = top;
}

void CXMLWrapper::Save() {
    if (m_path.empty()) return;
    std::ostringstream text;
    // The document is written out in memory first, so the file is handed its whole content in one
    // call.
    m_document->save(text, "\t", pugi::format_default, pugi::encoding_utf8);
    // Private like every scenario file: it holds the players' passwords.
    std::string error;
    if (!SafeSave::WriteFile(m_path.string(), text.str(), error, {}, 0600))
        throw CStorageError(CStorageError::kFail, "Can't save \"" + m_path.string() + "\". " + error);
}

pugi::xml_node CXMLWrapper::Current() const {
    if (!m_current) NoPointer();
    return m_current;
}

pugi::xml_node CXMLWrapper::Start(bool fromRoot) const {
    pugi::xml_node start = fromRoot ? m_root : m_current;
    if (!start) NoPointer();
    return start;
}

pugi::xml_attribute CXMLWrapper::Attribute(const std::u16string& name) const {
    pugi::xml_attribute attribute = Current().attribute(Utf8(name).c_str());
    if (!attribute) NoPointer();
    return attribute;
}

std::string CXMLWrapper::AttributeAnsi(const std::u16string& name) const { return Utf8ToAnsi(Attribute(name).value()); }

void CXMLWrapper::GetText(std::string& text) {
    std::u16string wide;
    GetText(wide);
    text = CodePage::FromUtf16(wide, CodePage::AnsiCodePage());
}

void CXMLWrapper::GetText(std::u16string& text) {
    std::string utf8;
    // Only direct text nodes count, joined in document order: "ab", a child element and "cd" give
    // "abcd", and the child's own text is left out.
    for (pugi::xml_node child : Current().children())
        if (IsText(child)) utf8 += child.value();
    text = Wide(utf8.c_str());
}

void CXMLWrapper::ReadReal(const std::u16string& name, double& value) { ScanDouble(AttributeAnsi(name), value); }

void CXMLWrapper::ReadInteger(const std::u16string& name, int& value) { ScanInt(AttributeAnsi(name), value); }

void CXMLWrapper::ReadString(const std::u16string& name, std::string& value) { value = AttributeAnsi(name); }

void CXMLWrapper::ReadString(const std::u16string& name, std::u16string& value) {
    value = Wide(Attribute(name).value());
}

void CXMLWrapper::SelectItem(int index) {
    if (!m_selection) NoPointer();
    pugi::xml_node item;
    if (index >= 0 && static_cast<size_t>(index) < m_selection->size()) item = (*m_selection)[index];
    // An index outside the selection does not raise here; it clears both handles, and the next
    // access to the element raises. A valid item becomes the root too, so fromRoot calls start at
    // it.
    m_current = m_root = item;
}

bool CXMLWrapper::SelectNode(const std::u16string& name, bool fromRoot) {
    // When no child matches, the wrapper is left without a current element, so callers must check
    // the result. A search with fromRoot still works afterwards, since m_root is unchanged.
    m_current = Start(fromRoot).child(Utf8(name).c_str());
    return static_cast<bool>(m_current);
}

StoragePtr CXMLWrapper::SelectChildren(const std::u16string& name, bool fromRoot) {
    std::vector<pugi::xml_node> nodes;
    const std::string tag = Utf8(name);  // must outlive the loop: the range keeps only the pointer
    for (pugi::xml_node child : Start(fromRoot).children(tag.c_str())) nodes.push_back(child);
    // Finding nothing still gives a valid wrapper whose count is 0.
    return StoragePtr(new CXMLWrapper(m_document, std::move(nodes)));
}

int CXMLWrapper::GetCount() {
    if (!m_selection) NoPointer();
    return static_cast<int>(m_selection->size());
}

bool CXMLWrapper::HasKey(const std::u16string& name) {
    return static_cast<bool>(Current().attribute(Utf8(name).c_str()));
}

void CXMLWrapper::SetText(const std::string& text) {
    const std::u16string name = Wide(Current().name());
    bool exact = true;
    const std::u16string wide = CodePage::ToUtf16(text, CodePage::AnsiCodePage(), &exact);
    if (!exact) throw CScenarioException(u"The text of \"" + name + u"\" cannot be written to an XML file.");
    // The wide overload checks the text again for characters XML cannot hold and then replaces it.
    SetText(wide);
}

void CXMLWrapper::SetText(const std::u16string& text) {
    pugi::xml_node element = Current();
    // Converted before anything is removed, so a text that cannot be stored raises and leaves the
    // old one in place.
    const std::string utf8 = StorableUtf8(text, Wide(element.name()));
    for (pugi::xml_node child = element.first_child(); child;) {
        // The next sibling must be fetched first, because removing a child makes its handle
        // unusable.
        pugi::xml_node next = child.next_sibling();
        if (IsText(child)) element.remove_child(child);
        child = next;
    }
    // The text goes ahead of any child elements, which are kept. An empty text adds no node, and
    // GetText then returns an empty string.
    if (!text.empty()) element.prepend_child(pugi::node_pcdata).set_value(utf8.c_str());
}

void CXMLWrapper::SetAttribute(const std::u16string& name, const std::string& utf8) {
    pugi::xml_node element = Current();
    std::string key = Utf8(name);
    pugi::xml_attribute attribute = element.attribute(key.c_str());
    // An existing attribute is overwritten where it stands, so a name appears once however often
    // it is written.
    if (!attribute) attribute = element.append_attribute(key.c_str());
    attribute.set_value(utf8.c_str());
}

void CXMLWrapper::WriteReal(const std::u16string& name, double value) { SetAttribute(name, FormatExact(value)); }

void CXMLWrapper::WriteInteger(const std::u16string& name, int value) { SetAttribute(name, std::to_string(value)); }

void CXMLWrapper::WriteString(const std::u16string& name, const std::string& value) {
    // The conversion runs before SetAttribute is entered, so a failure leaves the attribute as it
    // was.
    SetAttribute(name, StorableAnsi(value, name));
}

void CXMLWrapper::WriteString(const std::u16string& name, const std::u16string& value) {
    SetAttribute(name, StorableUtf8(value, name));
}

StoragePtr CXMLWrapper::AddChild(const std::u16string& name, bool fromRoot) {
    pugi::xml_node element = Start(fromRoot).append_child(Utf8(name).c_str());
    // The new element is both root and current of the returned wrapper, ready for values and
    // children.
    return StoragePtr(new CXMLWrapper(m_document, element));
}

void CXMLWrapper::RemoveChildren(const std::u16string& name, bool fromRoot) {
    pugi::xml_node start = Start(fromRoot);
    pugi::xml_node found = start.child(Utf8(name).c_str());
    if (found) start.remove_child(found);
}

}  // namespace SCENARIO
