/*
 * Lists the names of the script vocabulary and manages the macros in the shared map together with
 * their files. Access to the map happens under its object lock, and entries are found by
 * S_MACRO::Key of the name, never by the raw name. Load gives the caller a copy and Store writes a
 * whole macro back, so editing needs no lock in between, and the last Store wins.
 */
#include "client/console/ConsoleMacros.h"

#include <QFile>
#include <algorithm>

#include "client/foundation/Log.h"
#include "client/script/SystemFunctions.h"

namespace ConsoleMacros {

namespace {

std::vector<std::u16string> Sorted(std::vector<std::u16string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::u16string> FunctionNames() {
    std::vector<std::u16string> names;
    for (const auto& [name, entry] : ScriptVocabulary::Functions())
        if (entry.code != FN_EXTFUNC) names.push_back(name);
    return Sorted(std::move(names));
}

std::vector<std::u16string> VariableNames() {
    std::vector<std::u16string> names;
    for (const auto& [name, entry] : ScriptVocabulary::Variables()) names.push_back(name);
    return Sorted(std::move(names));
}

std::vector<std::u16string> MacroNames(MACRO_MAP& macros) {
    std::vector<std::u16string> names;
    {
        // The inner block ends the lock before the sorting, which works on the copied names alone.
        CObjectLock lock(&macros);
        for (const auto& [name, macro] : macros.Value()) names.push_back(name);
    }
    return Sorted(std::move(names));
}

bool Exists(MACRO_MAP& macros, const std::u16string& name) {
    CObjectLock lock(&macros);
    return macros.Value().count(S_MACRO::Key(name)) != 0;
}

std::u16string Create(MACRO_MAP& macros, bool function, const std::u16string& folder) {
    S_MACRO macro;
    const std::u16string name = function ? macro.CreateFunction(folder) : macro.CreateProcedure(folder);
    // An empty name means that nothing was created; the map is then left untouched.
    if (name.empty()) return name;
    CObjectLock lock(&macros);
    macros.Value()[S_MACRO::Key(name)] = macro;
    return name;
}

std::u16string CleanName(const std::u16string& label) {
    // " My.Macro! " becomes "mymacro". The reserved words are compared after the cleaning, so
    // "Func?" is refused as well.
    QString name = QString::fromStdU16String(label).trimmed().toLower();
    for (QChar c : {u'?', u'*', u'!', u'.', u'\\', u'/'}) name.remove(c);
    const std::u16string result = name.toStdU16String();
    if (result == u"func" || result == u"proc" || !S_MACRO::IsValidName(result)) return {};
    return result;
}

bool Rename(MACRO_MAP& macros, const std::u16string& oldName, const std::u16string& label, const std::u16string& folder,
            std::u16string& newName) {
    const std::u16string name = CleanName(label);
    if (name.empty()) return false;
    CObjectLock lock(&macros);
    auto& map = macros.Value();
    auto it = map.find(S_MACRO::Key(oldName));
    // Refuses a name whose key is already taken, including the macro's own key, so no other macro
    // is overwritten.
    if (it == map.end() || map.count(S_MACRO::Key(name))) return false;
    // The renaming works on a copy: if it fails, the entry stays under its old key, and the old
    // key goes only after success.
    S_MACRO macro = it->second;
    if (!macro.Rename(name, folder)) return false;
    map.erase(it);
    map[S_MACRO::Key(name)] = std::move(macro);
    newName = name;
    return true;
}

bool Empty(MACRO_MAP& macros, const std::u16string& name) {
    CObjectLock lock(&macros);
    auto it = macros.Value().find(S_MACRO::Key(name));
    if (it == macros.Value().end()) return false;
    it->second.ClearText();
    return true;
}

bool Delete(MACRO_MAP& macros, const std::u16string& name) {
    CObjectLock lock(&macros);
    auto it = macros.Value().find(S_MACRO::Key(name));
    if (it == macros.Value().end()) return false;
    const QString path = QString::fromStdU16String(it->second.m_path);
    // A file that cannot be removed is only logged; the macro leaves the map and the result is
    // still true.
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        WriteLog(QStringLiteral("! Cannot delete the macro file %1").arg(path));
    macros.Value().erase(it);
    return true;
}

bool Load(MACRO_MAP& macros, const std::u16string& name, S_MACRO& macro) {
    CObjectLock lock(&macros);
    auto it = macros.Value().find(S_MACRO::Key(name));
    if (it == macros.Value().end()) return false;
    macro = it->second;
    return true;
}

void Store(MACRO_MAP& macros, S_MACRO& macro, const std::u16string& text) {
    macro.m_text = text;
    // Set before the copy into the map, so the stored macro and the caller's both carry the new
    // text and the compile mark. A macro deleted since its Load is entered again.
    macro.m_needsCompile = 1;
    CObjectLock lock(&macros);
    macro.Save();
    macros.Value()[S_MACRO::Key(macro.m_name)] = macro;
}

}  // namespace ConsoleMacros
