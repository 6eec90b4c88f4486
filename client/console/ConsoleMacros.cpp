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

std::vector<std::u16string> MacroNames() {
    std::vector<std::u16string> names;
    {
        CObjectLock lock(&g_MacroMap);
        for (const auto& [name, macro] : g_MacroMap.Value()) names.push_back(name);
    }
    return Sorted(std::move(names));
}

bool Exists(const std::u16string& name) {
    CObjectLock lock(&g_MacroMap);
    return g_MacroMap.Value().count(S_MACRO::Key(name)) != 0;
}

std::u16string Create(bool function, const std::u16string& folder) {
    S_MACRO macro;
    const std::u16string name = function ? macro.CreateFunction(folder) : macro.CreateProcedure(folder);
    if (name.empty()) return name;
    CObjectLock lock(&g_MacroMap);
    g_MacroMap.Value()[S_MACRO::Key(name)] = macro;
    return name;
}

std::u16string CleanName(const std::u16string& label) {
    QString name = QString::fromStdU16String(label).trimmed().toLower();
    for (QChar c : {u'?', u'*', u'!', u'.', u'\\', u'/'}) name.remove(c);
    const std::u16string result = name.toStdU16String();
    if (result == u"func" || result == u"proc" || !S_MACRO::IsValidName(result)) return {};
    return result;
}

bool Rename(const std::u16string& oldName, const std::u16string& label, const std::u16string& folder,
            std::u16string& newName) {
    const std::u16string name = CleanName(label);
    if (name.empty()) return false;
    CObjectLock lock(&g_MacroMap);
    auto& map = g_MacroMap.Value();
    auto it = map.find(S_MACRO::Key(oldName));
    if (it == map.end() || map.count(S_MACRO::Key(name))) return false;
    S_MACRO macro = it->second;
    if (!macro.Rename(name, folder)) return false;
    map.erase(it);
    map[S_MACRO::Key(name)] = std::move(macro);
    newName = name;
    return true;
}

bool Empty(const std::u16string& name) {
    CObjectLock lock(&g_MacroMap);
    auto it = g_MacroMap.Value().find(S_MACRO::Key(name));
    if (it == g_MacroMap.Value().end()) return false;
    it->second.ClearText();
    return true;
}

bool Delete(const std::u16string& name) {
    CObjectLock lock(&g_MacroMap);
    auto it = g_MacroMap.Value().find(S_MACRO::Key(name));
    if (it == g_MacroMap.Value().end()) return false;
    const QString path = QString::fromStdU16String(it->second.m_path);
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        WriteLog(QStringLiteral("! Cannot delete the macro file %1").arg(path));
    g_MacroMap.Value().erase(it);
    return true;
}

bool Load(const std::u16string& name, S_MACRO& macro) {
    CObjectLock lock(&g_MacroMap);
    auto it = g_MacroMap.Value().find(S_MACRO::Key(name));
    if (it == g_MacroMap.Value().end()) return false;
    macro = it->second;
    return true;
}

void Store(S_MACRO& macro, const std::u16string& text) {
    macro.m_text = text;
    macro.m_needsCompile = 1;
    CObjectLock lock(&g_MacroMap);
    macro.Save();
    g_MacroMap.Value()[S_MACRO::Key(macro.m_name)] = macro;
}

}  // namespace ConsoleMacros
