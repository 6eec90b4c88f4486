/*
 * Empties a node and looks up its children by key.
 */
#include "server/scenario/StorageNode.h"

namespace SCENARIO {

void StorageNode::Clear() {
    wideTexts.clear();
    narrowTexts.clear();
    integers.clear();
    reals.clear();
    wideText.clear();
    narrowText.clear();
    children.clear();
}

StorageNode::Ptr StorageNode::FirstChild(const std::u16string& key) const {
    // lower_bound gives the earliest added of equal keys, or a greater key, which the test below
    // rejects.
    auto it = children.lower_bound(key);
    return it == children.end() || it->first != key ? nullptr : it->second;
}

}  // namespace SCENARIO
