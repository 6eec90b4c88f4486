#pragma once
// CMapRulesEditor: what the display-rules panel does to a map view's rules,
// without the panel: new rules named "Unnamed.N", renaming, deleting,
// choosing, applying the typed texts (kept even when they do not compile,
// added to the panel's histories only when all compile) and the eight
// history lists of the expression fields, kept in the profile.
//
// All rule data stays in the view's rule block and every change is made under
// its lock; the caller wakes the renderer afterwards when the answer says so.
// The user-interface thread.
#include <QString>
#include <QStringList>
#include <array>

#include "client/mapview/MapRule.h"

class CProfile;
class CTableCatalog;

class CMapRulesEditor {
public:
    // The expression fields in the order of the histories.
    enum FIELD : int {
        EXPRESSION = 0,
        SHOW_IF,
        SHOW_FLAG_IF,
        COLOR_EXPRESSION,
        RADIUS,
        RADIUS2,
        RADIUS_COLOR,
        RADIUS_COLOR2,
        FIELD_COUNT
    };
    // The longest history kept of a field: the profile must not grow without end.
    static constexpr int kHistoryLimit = 50;
    // The profile key of each field's history ("Dialog\262\<key>").
    static const char* HistoryKey(int field);
    static QString HistorySection(int field);

    // catalog: what the rules' expressions are checked against; it outlives the editor.
    CMapRulesEditor(CTableCatalog& catalog, CMapRuleBlock& rules) : m_Catalog(catalog), m_Rules(rules) {}

    // A new default rule under the first free "Unnamed.N"; it becomes current and rule display goes on.
    std::u16string NewRule();
    // The current rule takes the new name (empty: the first free "Unnamed.N").
    // False, and nothing changes, when another rule has that name (ignoring case).
    bool Rename(const std::u16string& newName);
    // Removes the named rule; the next one (or the one before the last) becomes
    // current; with none left the name is empty and rule display goes off.
    // Answers the new current name.
    std::u16string Delete(const std::u16string& name, const std::vector<std::u16string>& listOrder);
    // The rule becomes current and rule display goes on.
    void Select(const std::u16string& name);
    // The eight texts become the current rule's (stored under listText when it
    // names another rule, or the current name when empty). True when every
    // non-empty text compiled: then each goes to the front of its history.
    // error receives the first compiler message otherwise.
    bool Apply(const std::array<QString, FIELD_COUNT>& texts, const std::u16string& listText, QString* error = nullptr);
    // A change of one field of the current rule (under the rule lock).
    void Change(const std::function<void(::S_MAPRULE&)>& edit);
    ::S_MAPRULE Current() const;

    const QStringList& History(int field) const { return m_History[size_t(field)]; }
    void AddToHistory(int field, const QString& text);
    void LoadHistories(const CProfile& profile);
    void SaveHistories(CProfile& profile) const;

    // The first "Unnamed.N" from 0 that names no rule.
    std::u16string FreeName() const;

private:
    bool NameTaken(const std::u16string& name, const std::u16string& except) const;

    CTableCatalog& m_Catalog;
    CMapRuleBlock& m_Rules;
    std::array<QStringList, FIELD_COUNT> m_History;
};
