/*
 * Moves the current item of a turns tree one step forward or back, entering an item's children if
 * it has some and otherwise going along its siblings. CTurnNavigator works only through ITurnTree,
 * and CTreeTurnTree answers from the widget's current item, so no position is kept between calls.
 * A node is the item's own pointer.
 */
#include "client/document/windows/TurnNavigation.h"

#include <QTreeWidget>

bool CTurnNavigator::CanNext(const ITurnTree* tree) {
    const ITurnTree::Node node = tree ? tree->Selected() : nullptr;
    if (!node) return false;
    return tree->Data(node) == -1 || tree->NextSibling(node) || tree->FirstChild(node);
}

bool CTurnNavigator::CanPrevious(const ITurnTree* tree) {
    const ITurnTree::Node node = tree ? tree->Selected() : nullptr;
    if (!node) return false;
    return tree->Data(node) == -1 || tree->PreviousSibling(node) || tree->FirstChild(node);
}

void CTurnNavigator::Next(ITurnTree* tree) {
    const ITurnTree::Node node = tree ? tree->Selected() : nullptr;
    if (!node) return;
    const ITurnTree::Node next = tree->NextSibling(node);
    // Children win over the sibling: from a turn with revisions the step enters the first revision
    // and does not skip to the next turn.
    const ITurnTree::Node target = !next || tree->FirstChild(node) ? tree->FirstChild(node) : next;
    // A childless item with data -1 and no next sibling passes CanNext but has no target; the
    // selection then stays.
    if (target) tree->Select(target);
}

void CTurnNavigator::Previous(ITurnTree* tree) {
    const ITurnTree::Node node = tree ? tree->Selected() : nullptr;
    if (!node) return;
    const ITurnTree::Node previous = tree->PreviousSibling(node);
    const ITurnTree::Node target = !previous || tree->FirstChild(node) ? tree->LastChild(node) : previous;
    if (target) tree->Select(target);
}

ITurnTree::Node CTreeTurnTree::Selected() const { return m_Tree->currentItem(); }

int CTreeTurnTree::Data(Node node) const {
    bool ok = false;
    // An item without this data gives an invalid QVariant, for which toInt clears ok.
    const int value = Item(node)->data(0, kTurnItemDataRole).toInt(&ok);
    return ok ? value : -1;
}

namespace {
QTreeWidgetItem* Sibling(QTreeWidget* tree, QTreeWidgetItem* item, int step) {
    QTreeWidgetItem* parent = item->parent();
    // Top-level items have no parent item, so their count and index come from the tree.
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    const int index = (parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item)) + step;
    if (index < 0 || index >= count) return nullptr;
    return parent ? parent->child(index) : tree->topLevelItem(index);
}
}  // namespace

ITurnTree::Node CTreeTurnTree::NextSibling(Node node) const { return Sibling(m_Tree, Item(node), 1); }

ITurnTree::Node CTreeTurnTree::PreviousSibling(Node node) const { return Sibling(m_Tree, Item(node), -1); }

ITurnTree::Node CTreeTurnTree::FirstChild(Node node) const {
    QTreeWidgetItem* item = Item(node);
    return item->childCount() > 0 ? item->child(0) : nullptr;
}

ITurnTree::Node CTreeTurnTree::LastChild(Node node) const {
    QTreeWidgetItem* item = Item(node);
    return item->childCount() > 0 ? item->child(item->childCount() - 1) : nullptr;
}

void CTreeTurnTree::Select(Node node) {
    QTreeWidgetItem* item = Item(node);
    m_Tree->setCurrentItem(item);
    m_Tree->scrollToItem(item);
}
