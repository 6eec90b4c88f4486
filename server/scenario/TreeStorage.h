#pragma once
// The storage cursor over an in-memory tree of StorageNodes, shared by the
// structured storage and the text game description back ends. A missing value
// leaves the caller's variable unchanged; a missing node raises "Invalid pointer.".
#include <vector>

#include "server/scenario/StorageAccess.h"
#include "server/scenario/StorageNode.h"

namespace SCENARIO {

class CTreeStorage : public IStorageAccess {
public:
    ~CTreeStorage() override = default;

    void GetText(std::string& text) override;
    void GetText(std::u16string& text) override;
    void ReadReal(const std::u16string& name, double& value) override;
    void ReadInteger(const std::u16string& name, int& value) override;
    void ReadString(const std::u16string& name, std::string& value) override;
    void ReadString(const std::u16string& name, std::u16string& value) override;
    // An index outside the selection raises "Invalid pointer." and changes nothing.
    void SelectItem(int index) override;
    bool SelectNode(const std::u16string& name, bool fromRoot) override;
    StoragePtr SelectChildren(const std::u16string& name, bool fromRoot) override;
    int GetCount() override;
    // True only for a narrow text value of that name.
    bool HasKey(const std::u16string& name) override;
    void SetText(const std::string& text) override;
    void SetText(const std::u16string& text) override;
    void WriteReal(const std::u16string& name, double value) override;
    void WriteInteger(const std::u16string& name, int value) override;
    void WriteString(const std::u16string& name, const std::string& value) override;
    void WriteString(const std::u16string& name, const std::u16string& value) override;
    StoragePtr AddChild(const std::u16string& name, bool fromRoot) override;
    // Removes every child of that name.
    void RemoveChildren(const std::u16string& name, bool fromRoot) override;

    const StorageNode::Ptr& Root() const { return m_root; }
    const StorageNode::Ptr& Current() const { return m_current; }

protected:
    // selectItemMovesRoot: whether SelectItem makes the item the root as well.
    explicit CTreeStorage(bool selectItemMovesRoot);
    // A fresh view of the same kind, with its own new empty root node.
    virtual std::unique_ptr<CTreeStorage> MakeView() const = 0;
    void ResetRoot(StorageNode::Ptr root);

private:
    StorageNode& Start(bool fromRoot) const { return fromRoot ? *m_root : *m_current; }

    bool m_selectItemMovesRoot;
    StorageNode::Ptr m_root;
    StorageNode::Ptr m_current;
    std::vector<StorageNode::Ptr> m_selection;
};

}  // namespace SCENARIO
