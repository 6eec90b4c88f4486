#pragma once
// What the console's trees and macro editor do with the program's macros
// and the script vocabulary, without a window: the sorted names the trees
// show, and creating, renaming, emptying, deleting, loading and storing
// macros in a macro map (the caller's, which outlives the call) and their
// files. Each operation holds the map's lock only for its own look-up and
// change. Any thread.
#include <QString>
#include <string>
#include <vector>

#include "client/script/statements/Macro.h"

namespace ConsoleMacros {

// System functions (extfunc left out) and system variables, sorted.
std::vector<std::u16string> FunctionNames();
std::vector<std::u16string> VariableNames();
// The macro map's names, sorted.
std::vector<std::u16string> MacroNames(MACRO_MAP& macros);
bool Exists(MACRO_MAP& macros, const std::u16string& name);

// A new procedure or function "macro<N>" in the folder, stored in the map;
// its name, empty when its file could not be made.
std::u16string Create(MACRO_MAP& macros, bool function, const std::u16string& folder);

// The name a label edit asks for: trimmed and lower-cased, without the
// characters ?*!.\/; empty when no macro may have it ("proc", "func", or a
// name that is no plain file name).
std::u16string CleanName(const std::u16string& label);
// Renames the macro to the cleaned label: its file is moved in the folder and
// the map's entry follows. False (nothing changed) for a refused name, a name
// another macro has, or a failed move; newName gets the name on success.
bool Rename(MACRO_MAP& macros, const std::u16string& oldName, const std::u16string& label, const std::u16string& folder,
            std::u16string& newName);
// Empties the macro's text and saves it; false when there is no such macro.
bool Empty(MACRO_MAP& macros, const std::u16string& name);
// Deletes the macro's file and its map entry; false when there is no such macro.
bool Delete(MACRO_MAP& macros, const std::u16string& name);

// A copy of the map's entry; false when there is none.
bool Load(MACRO_MAP& macros, const std::u16string& name, S_MACRO& macro);
// An edited text: the macro needs compiling, is saved to its file and its
// copy replaces the map's entry.
void Store(MACRO_MAP& macros, S_MACRO& macro, const std::u16string& text);

}  // namespace ConsoleMacros
