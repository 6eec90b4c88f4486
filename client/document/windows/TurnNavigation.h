#pragma once
// Stepping the selection of a game's turns tree to the next or the previous
// item (the document's commands GAMECMD::NextTurnItem and PreviousTurnItem).
// CTurnNavigator holds the rule over any tree; CTreeTurnTree is that tree for
// a QTreeWidget whose items carry their data under kTurnItemDataRole (an item
// without it counts as -1). The program's two commands apply the rule to the
// turns tree of the active game. UI thread only.
#include "client/foundation/CommandIds.h"

class QTreeWidget;
class QTreeWidgetItem;

class ITurnTree {
public:
    using Node = const void*;
    virtual ~ITurnTree() = default;
    virtual Node Selected() const = 0;
    virtual int Data(Node node) const = 0;
    virtual Node NextSibling(Node node) const = 0;
    virtual Node PreviousSibling(Node node) const = 0;
    virtual Node FirstChild(Node node) const = 0;
    virtual Node LastChild(Node node) const = 0;
    virtual void Select(Node node) = 0;
};

class CTurnNavigator {
public:
    // Disabled without a tree or a selected item, and when the item's data is
    // not -1 and it has neither a sibling that way nor children.
    static bool CanNext(const ITurnTree* tree);
    static bool CanPrevious(const ITurnTree* tree);
    // The first child when the item has children or no next sibling, else the next sibling.
    static void Next(ITurnTree* tree);
    // The last child when the item has children or no previous sibling, else the previous sibling.
    static void Previous(ITurnTree* tree);
};

constexpr int kTurnItemDataRole = 0x0100;  // Qt::UserRole

class CTreeTurnTree : public ITurnTree {
public:
    explicit CTreeTurnTree(QTreeWidget* tree) : m_Tree(tree) {}
    Node Selected() const override;
    int Data(Node node) const override;
    Node NextSibling(Node node) const override;
    Node PreviousSibling(Node node) const override;
    Node FirstChild(Node node) const override;
    Node LastChild(Node node) const override;
    void Select(Node node) override;

private:
    static QTreeWidgetItem* Item(Node node) {
        return const_cast<QTreeWidgetItem*>(static_cast<const QTreeWidgetItem*>(node));
    }
    QTreeWidget* m_Tree;
};
