/*
 * Carries out the rule dialog's commands on a view's rule block and keeps a history of the texts
 * entered for each field. Commands made of several steps hold the block's recursive lock
 * throughout, so the renderer never sees a rule half renamed or a new rule without its name in
 * force. Apply stores the texts first, then compiles them outside the lock, and only a fully
 * compiling set enters the histories. The histories are read from and written to the profile
 * separately.
 */
#include "client/mapview/MapRulesEditor.h"

#include <functional>

#include "client/foundation/StringIds.h"
#include "client/foundation/Text.h"
#include "client/mapview/MapRuleEvaluator.h"
#include "client/script/TableCatalog.h"
#include "platform/Profile.h"

namespace {}  // namespace

// The array is indexed by the field number, so its order must match the field enumerators. The
// same words serve as the profile key and as Apply's error text.
const char* CMapRulesEditor::HistoryKey(int field) {
    static const char* const keys[FIELD_COUNT] = {"Expression", "ShowIF",  "ShowFlagIF",  "ColorExpression",
                                                  "Radius",     "Radius2", "RadiusColor", "RadiusColor2"};
    return field >= 0 && field < FIELD_COUNT ? keys[field] : "";
}

QString CMapRulesEditor::HistorySection(int field) {
    return QStringLiteral("Dialog\\262\\") + QString::fromLatin1(HistoryKey(field));
}

// Takes the lowest free number: with Unnamed.0 and Unnamed.2 present the answer is Unnamed.1. The
// name is sure to stay free only while the caller holds the lock.
std::u16string CMapRulesEditor::FreeName() const {
    CSingleLock lock(m_Rules.m_cs);
    const MAPRULEMAP rules = m_Rules.Rules();
    for (int n = 0;; ++n) {
        const std::u16string name = QStringLiteral("Unnamed.%1").arg(n).toStdU16String();
        if (!rules.count(name)) return name;
    }
}

// The comparison ignores case although the map's keys do not. Leaving out except lets a rule
// change only the case of its own name, such as "alpha" to "Alpha". Callers hold the lock so that
// the answer still holds when they act on it.
bool CMapRulesEditor::NameTaken(const std::u16string& name, const std::u16string& except) const {
    const MAPRULEMAP rules = m_Rules.Rules();
    for (const auto& [key, rule] : rules)
        if (key != except && WStringToCString(key).compare(WStringToCString(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::u16string CMapRulesEditor::NewRule() {
    CSingleLock lock(m_Rules.m_cs);
    const std::u16string name = FreeName();
    ::S_MAPRULE rule;
    rule.name = name;
    m_Rules.SetRule(rule);
    m_Rules.SetCurrentName(name);
    m_Rules.SetOn(true);
    return name;
}

bool CMapRulesEditor::Rename(const std::u16string& wanted) {
    CSingleLock lock(m_Rules.m_cs);
    const std::u16string current = m_Rules.CurrentName();
    const std::u16string name = wanted.empty() ? FreeName() : wanted;
    if (name == current) return true;
    if (NameTaken(name, current)) return false;
    ::S_MAPRULE rule = m_Rules.CopyRule(current);
    // The name is also the map key, so a rename is a removal and a new entry. The copy has to be
    // taken before the removal, or CopyRule would return a fresh default rule.
    m_Rules.RemoveRule(current);
    rule.name = name;
    m_Rules.SetRule(rule);
    m_Rules.SetCurrentName(name);
    return true;
}

std::u16string CMapRulesEditor::Delete(const std::u16string& name, const std::vector<std::u16string>& listOrder) {
    CSingleLock lock(m_Rules.m_cs);
    std::vector<std::u16string> left = listOrder;
    size_t index = 0;
    for (; index < left.size() && left[index] != name; ++index) {
    }
    if (index < left.size()) left.erase(left.begin() + ptrdiff_t(index));
    std::u16string next;
    // The rule that moves into the deleted one's place is selected, or the last one if the end was
    // deleted: from A, B, C, deleting B selects C and deleting C selects B. A name not in the list
    // removes no entry, and the last one is selected.
    if (!left.empty()) next = left[std::min(index, left.size() - 1)];
    m_Rules.RemoveRule(name);
    m_Rules.SetCurrentName(next);
    if (left.empty()) m_Rules.SetOn(false);
    return next;
}

void CMapRulesEditor::Select(const std::u16string& name) {
    CSingleLock lock(m_Rules.m_cs);
    // Makes sure a rule exists under the name before it comes into force.
    m_Rules.Lookup(name);
    m_Rules.SetCurrentName(name);
    m_Rules.SetOn(true);
}

void CMapRulesEditor::Change(const std::function<void(::S_MAPRULE&)>& edit) {
    CSingleLock lock(m_Rules.m_cs);
    const std::u16string current = m_Rules.CurrentName();
    if (current.empty()) return;
    // The edit works on the stored rule itself, under the lock. It must leave the name alone,
    // since the map key would not follow.
    edit(m_Rules.Lookup(current));
}

::S_MAPRULE CMapRulesEditor::Current() const {
    CSingleLock lock(m_Rules.m_cs);
    const std::u16string current = m_Rules.CurrentName();
    // The test for an empty name matters because CopyRule would insert a default rule under it.
    return current.empty() ? ::S_MAPRULE() : m_Rules.CopyRule(current);
}

bool CMapRulesEditor::Apply(const std::array<QString, FIELD_COUNT>& texts, const std::u16string& listText,
                            QString* error) {
    {
        CSingleLock lock(m_Rules.m_cs);
        std::u16string current = m_Rules.CurrentName();
        ::S_MAPRULE rule = m_Rules.CopyRule(current);
        if (!listText.empty() && listText != current) {
            // The typed name replaces the current one, unless another rule has it.
            if (NameTaken(listText, current)) {
                if (error) *error = QStringLiteral("\"%1\"").arg(WStringToCString(listText));
                return false;
            }
            // The old entry goes here and SetRule below stores the copy under the new name; the
            // lock covers the gap between the two.
            m_Rules.RemoveRule(current);
            current = listText;
            m_Rules.SetCurrentName(current);
        }
        rule.name = current;
        // Only these eight texts are replaced. The hot key, flags, flag name, colour mode and
        // fixed colour keep the values of the copy.
        rule.expression = texts[EXPRESSION].toStdU16String();
        rule.showIf = texts[SHOW_IF].toStdU16String();
        rule.showFlagIf = texts[SHOW_FLAG_IF].toStdU16String();
        rule.colorExpression = texts[COLOR_EXPRESSION].toStdU16String();
        rule.radius = texts[RADIUS].toStdU16String();
        rule.radius2 = texts[RADIUS2].toStdU16String();
        rule.radiusColor = texts[RADIUS_COLOR].toStdU16String();
        rule.radiusColor2 = texts[RADIUS_COLOR2].toStdU16String();
        m_Rules.SetRule(rule);
    }
    // The rule is already stored at this point, so a false result from here on means that it was
    // kept with a text that does not compile.
    bool all = true;
    for (int field :
         {EXPRESSION, SHOW_IF, COLOR_EXPRESSION, SHOW_FLAG_IF, RADIUS, RADIUS2, RADIUS_COLOR, RADIUS_COLOR2}) {
        const QString& text = texts[size_t(field)];
        if (text.isEmpty()) continue;
        S_COMPILEDEXPRESSION code;
        const bool compiled =
            code.SetExpression(&m_Catalog, text.toStdU16String(), STRID::PlanetsTable, true) != 0 && code.IsCompiled();
        // While all is still true this is the first failure, so error names the first broken field
        // in the loop's order and later ones do not overwrite it.
        if (!compiled && all && error) *error = QString::fromLatin1(HistoryKey(field));
        all = all && compiled;
    }
    if (!all) return false;
    for (int field = 0; field < FIELD_COUNT; ++field) AddToHistory(field, texts[size_t(field)]);
    return true;
}

void CMapRulesEditor::AddToHistory(int field, const QString& text) {
    if (text.isEmpty() || field < 0 || field >= FIELD_COUNT) return;
    QStringList& list = m_History[size_t(field)];
    // Removing the text before putting it in front keeps entries unique and newest first: adding c
    // to a, b, c gives c, a, b.
    list.removeAll(text);
    list.prepend(text);
    while (list.size() > kHistoryLimit) list.removeLast();
}

void CMapRulesEditor::LoadHistories(const CProfile& profile) {
    for (int field = 0; field < FIELD_COUNT; ++field) {
        QStringList list = profile.GetList(HistorySection(field));
        // The profile's list gets the same rules as AddToHistory applies: no empty entries and no
        // more than the limit, dropped from the old end.
        list.removeAll(QString());
        while (list.size() > kHistoryLimit) list.removeLast();
        m_History[size_t(field)] = list;
    }
}

void CMapRulesEditor::SaveHistories(CProfile& profile) const {
    for (int field = 0; field < FIELD_COUNT; ++field)
        profile.WriteList(HistorySection(field), m_History[size_t(field)]);
}
