#pragma once
// One node of an in-memory scenario tree (structured storage, text game
// descriptions). Nodes are shared by reference: a view keeps the nodes it
// refers to alive after they are removed from their parent.
#include <map>
#include <memory>
#include <string>

namespace SCENARIO {

struct StorageNode {
    using Ptr = std::shared_ptr<StorageNode>;

    std::map<std::u16string, std::u16string> wideTexts;
    std::map<std::u16string, std::string> narrowTexts;
    std::map<std::u16string, int> integers;
    std::map<std::u16string, double> reals;
    // The node's own text; the two forms are separate values.
    std::u16string wideText;
    std::string narrowText;
    // Children with equal keys keep the order in which they were added.
    std::multimap<std::u16string, Ptr> children;

    StorageNode() = default;
    StorageNode(const StorageNode&) = delete;
    StorageNode& operator=(const StorageNode&) = delete;

    void Clear();
    // The first child with the key, or null.
    Ptr FirstChild(const std::u16string& key) const;
    void AddChild(const std::u16string& key, Ptr child) { children.emplace(key, std::move(child)); }
};

}  // namespace SCENARIO
