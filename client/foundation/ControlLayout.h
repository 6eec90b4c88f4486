#pragma once
// Control layout of a form designed as one long strip of group boxes: the
// groups are laid out in as many rows as the height allows, growing boxes
// stretch, docked boxes go to the ends of their row, and every control moves
// with its box. The view then moves its controls to the computed rectangles.
// Plain computation; any thread.
#include <QRect>
#include <QSize>
#include <vector>

struct S_LAYOUTITEM {
    int controlId = 0;
    // Group: 1 docks left, 2 docks right, 4 and 9 stretch (9 also grows down),
    // 6 counts as stretching but keeps its width. Child: 0 and 1 move with the
    // group, 2 keeps its distance to the group's right edge, 6 stretches with
    // it, 8 keeps its distance to the form's bottom and shares extra width.
    int kind = 0;
    bool isGroup = false;
    bool hidden = false;
    bool rowBreak = false;
    QRect design;
    int parent = -1;  // a child's group (an index before it)
    QRect current;    // computed
    QRect extent;     // a group's design joined with its children's (computed)
};

// Lays the items out for the available size; needed: the size the form needs,
// given: the size to give it. True when a group's rectangle changed.
bool LayoutItems(std::vector<S_LAYOUTITEM>& items, QSize& needed, QSize& given, int availableWidth,
                 int availableHeight);
