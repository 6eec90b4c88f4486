#pragma once
// The simulator's battle files: the battle table (".btl": every group with its
// ship type, technologies, state and description, then the relations), the
// group table (".gbt": groups by owner race) and the plain text table (any
// other extension: one line per group). Lines end with CR LF; numbers are
// written with two decimals in the C locale; names are UTF-8. Writing goes to
// a temporary file renamed into place, so a failed save leaves the old file.
//
// Reading appends sides: each side of the file becomes a new side window of
// the simulator's layout and a new side of the document (the lowest side
// number that neither uses), whose groups take new ids from the document's
// counter. The caller holds nothing: the document's sides are locked here,
// for the whole of each group's append.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "client/foundation/ObjectLock.h"
#include "client/simulator/SimulatorModel.h"

enum class BattleFileKind { BattleTable, GroupTable, PlainText };

// By the text after the last "." of the name, in any case: "btl", "gbt", else plain text.
BattleFileKind BattleFileKindOf(const QString& path);

// The side windows of the simulator's view, in the view's order, and its relations.
struct S_SIMULATOR_SIDEWINDOW {
    int id = 0;
    uint8_t side = 0;
};
struct S_SIMULATOR_LAYOUT {
    std::vector<S_SIMULATOR_SIDEWINDOW> windows;
    std::vector<S_VIEWSIMULATOR_RELATION> relations;
    int nextWindowId = 1;
};

// The file's text for these sides (every side with groups, in ascending side
// number) and relations. Relation positions count the sides written; a
// relation with a side that is not written is left out.
std::string FormatBattleFile(BattleFileKind kind, const SimulatorSides& sides, const SimulatorRelations& relations);
// Writes the file of the path's kind; false with the reason in error.
bool SaveBattleFile(const QString& path, CLockedMap<uint8_t, CSimulatorSide>& sides,
                    const SimulatorRelations& relations, QString& error);

struct S_BATTLEFILE_RESULT {
    int sidesAdded = 0;
    int groupsAdded = 0;
    int relationsAdded = 0;
    bool sidesExhausted = false;  // all 256 side numbers were taken: the rest of the file was not read
};
// Reads the text of a file of that kind into the layout and the document's sides.
S_BATTLEFILE_RESULT ReadBattleText(BattleFileKind kind, const std::u16string& text, S_SIMULATOR_LAYOUT& layout,
                                   CLockedMap<uint8_t, CSimulatorSide>& sides, int32_t& counter);
// Reads the file; false with the reason in error when it cannot be read
// (nothing is changed then).
bool LoadBattleFile(const QString& path, S_SIMULATOR_LAYOUT& layout, CLockedMap<uint8_t, CSimulatorSide>& sides,
                    int32_t& counter, S_BATTLEFILE_RESULT& result, QString& error);
