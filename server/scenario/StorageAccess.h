#pragma once
// The one way a scenario reaches its storage: a cursor over a tree of nodes.
// Each node has an own text, named values of four kinds (real, integer, narrow
// text, wide text) and named children. A storage holds a root, a current node
// and a selection. SelectChildren and AddChild never move the cursor they are
// called on; they return a new view (owned by the caller) sharing the tree.
// Deleting a view never writes anything. A storage and its views belong to one
// thread. Names are UTF-16 and compared exactly.
#include <memory>
#include <string>

namespace SCENARIO {

class IStorageAccess;
using StoragePtr = std::unique_ptr<IStorageAccess>;

class IStorageAccess {
public:
    virtual ~IStorageAccess() = default;

    // The current node's own text.
    virtual void GetText(std::string& text) = 0;
    virtual void GetText(std::u16string& text) = 0;

    // The value under the name on the current node. What happens when it is
    // missing is the back end's: the structured and text-description storages
    // leave the variable unchanged, the XML storage raises CStorageError.
    virtual void ReadReal(const std::u16string& name, double& value) = 0;
    virtual void ReadInteger(const std::u16string& name, int& value) = 0;
    virtual void ReadString(const std::u16string& name, std::string& value) = 0;
    virtual void ReadString(const std::u16string& name, std::u16string& value) = 0;

    // Makes the selection's node at the index the current node (and, except in
    // the text-description storage, the root).
    virtual void SelectItem(int index) = 0;
    // Makes the first child of that name of the root (fromRoot) or of the
    // current node the current node.
    virtual bool SelectNode(const std::u16string& name, bool fromRoot) = 0;
    // A new view whose selection holds every child of that name, in order.
    virtual StoragePtr SelectChildren(const std::u16string& name, bool fromRoot) = 0;
    virtual int GetCount() = 0;
    virtual bool HasKey(const std::u16string& name) = 0;

    virtual void SetText(const std::string& text) = 0;
    virtual void SetText(const std::u16string& text) = 0;
    virtual void WriteReal(const std::u16string& name, double value) = 0;
    virtual void WriteInteger(const std::u16string& name, int value) = 0;
    virtual void WriteString(const std::u16string& name, const std::string& value) = 0;
    virtual void WriteString(const std::u16string& name, const std::u16string& value) = 0;

    // Appends a child of that name and returns a view whose root and current
    // node are the new child.
    virtual StoragePtr AddChild(const std::u16string& name, bool fromRoot) = 0;
    virtual void RemoveChildren(const std::u16string& name, bool fromRoot) = 0;
};

// ReadReal for scenario content: a value that is not a finite number (NaN or
// an infinity, which no back end should carry) raises CScenarioException
// naming it, as the records refuse negative values.
void ReadFiniteReal(IStorageAccess& storage, const std::u16string& name, double& value);

}  // namespace SCENARIO
