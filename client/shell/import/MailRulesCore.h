#pragma once
// CMailRulesCore: a game's list of mail rules as the rules dialog edits it,
// without a window. Rules are added ("New.<n>"), copied ("<name>.<n+1>"),
// deleted (marked, kept in the list so the store learns of them), all
// dropped, renamed, enabled and replaced by an edited copy. Every change but
// a rename marks the list changed until it is applied. Rows are the rules
// that are not deleted, in list order.
//
// Plain value; one thread at a time (the dialog's).
#include <QString>
#include <vector>

#include "client/foundation/MailRule.h"

class CMailRulesCore {
public:
    explicit CMailRulesCore(std::vector<S_MAILRULE> rules = {});

    const std::vector<S_MAILRULE>& Rules() const { return m_rules; }
    const S_MAILRULE& Rule(int index) const { return m_rules[size_t(index)]; }
    // Indices of the rules shown as rows (not deleted), in order.
    std::vector<int> Rows() const;
    bool Changed() const { return m_changed; }

    // A rule with the default settings, named "New.<n>" with the smallest n
    // from 1 that no rule (deleted ones included) is named; its index.
    int AddNew();
    // Copies of the rules: "<name before the last dot>.<number after it + 1>"
    // ("<name>.1" without a dot), the number raised until no rule has that
    // name; the indices of the copies.
    std::vector<int> Copy(const std::vector<int>& indices);
    // Marks the rules deleted (they leave the rows, not the list).
    void Delete(const std::vector<int>& indices);
    void DeleteAll();
    // A new name for a rule; an empty name (after trimming) is refused and the old one kept.
    bool Rename(int index, const QString& name);
    // The rule's check box; false when it already had that state.
    bool SetEnabled(int index, bool enabled);
    // An edited copy replaces the rule: Local follows the condition (From, To
    // or FromTo) and the description is rebuilt.
    void ReplaceEdited(int index, S_MAILRULE edited);
    // The list to store (deleted rules included, with their flag); clears the changed mark.
    std::vector<S_MAILRULE> Apply();

    bool NameUsed(const QString& name) const;
    static QString CopyName(const QString& name, const CMailRulesCore& list);

private:
    bool Valid(int index) const { return index >= 0 && index < int(m_rules.size()); }
    std::vector<S_MAILRULE> m_rules;
    bool m_changed = false;
};
