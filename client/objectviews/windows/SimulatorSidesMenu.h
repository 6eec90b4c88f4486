#pragma once
// The simulator's sides as a submenu of a view's context menu: one item for
// each side the game's simulator holds and one for a new side, their commands
// numbered from the view's first side command.
class CGameParts;
class QMenu;

QMenu* AddSimulatorSidesMenu(QMenu& menu, CGameParts* document, int firstSideCommand, bool enabled);
