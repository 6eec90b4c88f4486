#pragma once
// S_MACRO: one procedure or function of the statement language, with its
// source text and compiled form, kept on disk as one ".mcr" file in the macro
// folder; and MACRO_MAP, a set of macros by lower-case name (the program's
// one is loaded and owned by the application object).
//
// A record has no lock: runs and edits work on copies taken out of the map
// under the map's lock. Load and Save never throw (errors go to the program
// log and give 0); files are replaced whole, never half-written.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "client/foundation/ObjectLock.h"
#include "client/foundation/ViewIds.h"
#include "client/script/Variable.h"

class CArchive;
class CTableCatalog;
class CEvent;
class IBasicAccess;

struct S_MACRO {
    // Where a new macro's statements compile: the console view's table id.
    static constexpr int32_t kDefaultTableId = VIEWID::Console;
    enum : int32_t { KIND_PROCEDURE = 0, KIND_FUNCTION = 1 };

    std::u16string m_name;
    std::u16string m_text;
    std::u16string m_path;
    int32_t m_compiled = 0;
    int32_t m_needsCompile = 1;
    int32_t m_kind = KIND_PROCEDURE;
    std::vector<uint16_t> m_code;
    std::vector<std::u16string> m_params;
    std::vector<std::u16string> m_names;
    int32_t m_tableId = kDefaultTableId;  // not stored
    // One byte form per compiled expression (empty for one that did not compile).
    std::vector<std::vector<uint8_t>> m_blocks;
    // 1-based line of the last compile error, 0 when it compiled; not stored.
    int32_t m_errorLine = 0;
    // The table catalog of the last Compile: the tables its queries read and
    // the filters its expressions call; not stored. It outlives the macro.
    CTableCatalog* m_tables = nullptr;

    // The ".mcr" layout. Loading throws CArchiveException (badSchema) for an
    // unknown format byte, and for counts a sound file cannot hold.
    void Serialize(CArchive& ar);
    // 1 on success; on failure the record is unchanged and the reason logged.
    int Load(const std::u16string& path);
    int Save();

    // A new macro file "macro<N>.mcr" in the folder (the first N whose file is
    // missing or empty) holding the template; the new name, empty on failure.
    std::u16string CreateProcedure(const std::u16string& folder);
    std::u16string CreateFunction(const std::u16string& folder);
    // Moves the macro to folder/<newName>.mcr and renames it in its proc/func
    // line. 0 (nothing changed) for a name that is no plain file name, a name
    // the text does not hold, a non-empty target file or a file error.
    int Rename(const std::u16string& newName, const std::u16string& folder);
    void ClearText();

    // Compiles against the catalog when the macro needs it, and runs against
    // it from now on; the error text, empty on success.
    QString Compile(CTableCatalog& tables);

    // Runs the compiled code on the caller's thread; the error text, empty when
    // the run ended normally or was stopped. args null: a procedure run.
    QString Run(CEvent* stop, IBasicAccess* context, VARIABLE_SCOPE& callerScope, int32_t tableId,
                std::list<S_VARIABLE>* args, S_VARIABLE* returnValue) const;

    // A name that can be a file name in the macro folder and a word of the
    // proc/func line: not empty, no path separators, "..", control or
    // delimiter characters.
    static bool IsValidName(const std::u16string& name);
    // The map's key of a name.
    static std::u16string Key(const std::u16string& name);
};

// Macros by lower-case name (S_MACRO::Key), under the map's own lock.
using MACRO_MAP = CLockedMap<std::u16string, S_MACRO>;

// Start-up: loads every "*.mcr" of the folder into the map (a later file of
// the same lower-case name replaces an earlier one) and compiles each entry
// against the catalog; returns one "Macro \"name\": error\r\n" line per failed compile.
QStringList LoadMacroFolder(CTableCatalog& tables, MACRO_MAP& macros, const std::u16string& folder);
