#pragma once
// The script object model as the console's object tree shows it: each root
// object with its methods and members, nested objects below their member,
// and a container's element type with a sample element. Built from the
// registries the program fills at start; nothing is evaluated.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/script/Variable.h"

// The registries the tree reads: root objects by name, in registry order, and
// element types by type number (name and a sample value). The values point at
// objects the program keeps alive.
struct S_SCRIPTOBJECTS {
    std::vector<std::pair<std::u16string, S_VARIABLE>> roots;
    std::map<int, std::pair<std::u16string, S_VARIABLE>> elementTypes;
};

struct S_OBJECTNODE {
    std::u16string text;
    std::vector<S_OBJECTNODE> children;
};

namespace ConsoleObjectsModel {
// Object graphs may refer back to themselves; deeper levels are left out.
constexpr int kMaxDepth = 8;
// One top-level node per root object, with its description below it.
std::vector<S_OBJECTNODE> Describe(const S_SCRIPTOBJECTS& objects);
// The program's registries: the battle simulator's context as the one root,
// and the relation, side and simulator group as the element types 1, 2 and 3
// of its containers. The values point at default records that live as long as
// the program.
const S_SCRIPTOBJECTS& ProgramObjects();
}  // namespace ConsoleObjectsModel
