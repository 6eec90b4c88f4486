/*
 * Moves a cursor through shared StorageNodes and reads or writes the values of the node it stands
 * on. Child operations start at the root or at the current node, as fromRoot says. SelectChildren
 * and AddChild hand out views made by MakeView that hold the same node objects as the tree, so a
 * write through a view shows in the tree. A view from SelectChildren stands on an empty node of
 * its own until SelectItem picks an item.
 */
#include "server/scenario/TreeStorage.h"

#include "server/scenario/ScenarioException.h"

namespace SCENARIO {
namespace {

template <typename Map, typename T>
void ReadFrom(const Map& map, const std::u16string& name, T& value) {
    auto it = map.find(name);
    if (it != map.end()) value = it->second;
}

}  // namespace

CTreeStorage::CTreeStorage(bool selectItemMovesRoot)
    : m_selectItemMovesRoot(selectItemMovesRoot), m_root(std::make_shared<StorageNode>()), m_current(m_root) {}

// The cursor and the selection belong to the old tree, so both are reset with the root.
void CTreeStorage::ResetRoot(StorageNode::Ptr root) {
    m_root = std::move(root);
    m_current = m_root;
    m_selection.clear();
}

void CTreeStorage::GetText(std::string& text) { text = m_current->narrowText; }
void CTreeStorage::GetText(std::u16string& text) { text = m_current->wideText; }

void CTreeStorage::ReadReal(const std::u16string& name, double& value) { ReadFrom(m_current->reals, name, value); }
void CTreeStorage::ReadInteger(const std::u16string& name, int& value) { ReadFrom(m_current->integers, name, value); }
// Narrow and wide strings live in separate maps: a name written in one form is not found when read
// in the other.
void CTreeStorage::ReadString(const std::u16string& name, std::string& value) {
    ReadFrom(m_current->narrowTexts, name, value);
}
void CTreeStorage::ReadString(const std::u16string& name, std::u16string& value) {
    ReadFrom(m_current->wideTexts, name, value);
}

void CTreeStorage::SelectItem(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_selection.size())
        throw CScenarioException(std::string("Invalid pointer."));
    m_current = m_selection[index];
    // With the flag set, later fromRoot calls on this view start at the chosen item.
    if (m_selectItemMovesRoot) m_root = m_current;
}

bool CTreeStorage::SelectNode(const std::u16string& name, bool fromRoot) {
    StorageNode::Ptr found = Start(fromRoot).FirstChild(name);
    // Raised before m_current is assigned, so a failed search leaves the cursor where it was.
    if (!found) throw CScenarioException(std::string("Invalid pointer."));
    m_current = std::move(found);
    return true;
}

StoragePtr CTreeStorage::SelectChildren(const std::u16string& name, bool fromRoot) {
    std::unique_ptr<CTreeStorage> view = MakeView();
    auto [first, last] = Start(fromRoot).children.equal_range(name);
    for (auto it = first; it != last; ++it) view->m_selection.push_back(it->second);
    return view;
}

int CTreeStorage::GetCount() { return static_cast<int>(m_selection.size()); }

bool CTreeStorage::HasKey(const std::u16string& name) { return m_current->narrowTexts.count(name) != 0; }

void CTreeStorage::SetText(const std::string& text) { m_current->narrowText = text; }
void CTreeStorage::SetText(const std::u16string& text) { m_current->wideText = text; }
void CTreeStorage::WriteReal(const std::u16string& name, double value) { m_current->reals[name] = value; }
void CTreeStorage::WriteInteger(const std::u16string& name, int value) { m_current->integers[name] = value; }
void CTreeStorage::WriteString(const std::u16string& name, const std::string& value) {
    m_current->narrowTexts[name] = value;
}
void CTreeStorage::WriteString(const std::u16string& name, const std::u16string& value) {
    m_current->wideTexts[name] = value;
}

StoragePtr CTreeStorage::AddChild(const std::u16string& name, bool fromRoot) {
    std::unique_ptr<CTreeStorage> view = MakeView();
    // The view's own empty root becomes the new child, so whatever is written through the view
    // fills the tree's node.
    Start(fromRoot).AddChild(name, view->m_root);
    return view;
}

void CTreeStorage::RemoveChildren(const std::u16string& name, bool fromRoot) { Start(fromRoot).children.erase(name); }

}  // namespace SCENARIO
