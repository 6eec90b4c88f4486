/*
 * Holds a rule list in which an index stays good while rules come and go: new rules and copies are
 * appended, and Delete sets a flag instead of closing the gap. DeleteAll is the exception, after
 * which the old indices are void. Edits collect behind the changed mark until Apply hands out the
 * list, deleted rules among it.
 */
#include "client/shell/import/MailRulesCore.h"

CMailRulesCore::CMailRulesCore(std::vector<S_MAILRULE> rules) : m_rules(std::move(rules)) {}

std::vector<int> CMailRulesCore::Rows() const {
    std::vector<int> rows;
    for (size_t i = 0; i < m_rules.size(); ++i)
        if (!m_rules[i].Deleted) rows.push_back(int(i));
    return rows;
}

bool CMailRulesCore::NameUsed(const QString& name) const {
    for (const S_MAILRULE& r : m_rules)
        if (r.Name == name) return true;
    return false;
}

int CMailRulesCore::AddNew() {
    S_MAILRULE rule;
    int n = 1;
    while (NameUsed(QStringLiteral("New.%1").arg(n))) ++n;
    rule.Name = QStringLiteral("New.%1").arg(n);
    rule.BuildDescription();
    m_rules.push_back(std::move(rule));
    m_changed = true;
    return int(m_rules.size()) - 1;
}

// With a dot the count goes on from the last part: "Mail.4" tries "Mail.5", then "Mail.6" if that
// is taken. "Mail.old" becomes "Mail.1", since "old" reads as 0.
QString CMailRulesCore::CopyName(const QString& name, const CMailRulesCore& list) {
    QString base = name;
    int n = 1;
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0) {
        base = name.left(dot);
        n = name.mid(dot + 1).toInt() + 1;  // a part that is no number counts as 0
    }
    // Up to one candidate per rule can be taken, so the search ends.
    while (list.NameUsed(QStringLiteral("%1.%2").arg(base).arg(n))) ++n;
    return QStringLiteral("%1.%2").arg(base).arg(n);
}

std::vector<int> CMailRulesCore::Copy(const std::vector<int>& indices) {
    std::vector<int> copies;
    for (int i : indices) {
        if (!Valid(i) || m_rules[size_t(i)].Deleted) continue;
        // The rule is copied out before push_back, which may move the whole array. Its name is
        // settled against the list as it is now, so two copies made in one call cannot get the
        // same name.
        S_MAILRULE copy = m_rules[size_t(i)];
        copy.Name = CopyName(copy.Name, *this);
        m_rules.push_back(std::move(copy));
        copies.push_back(int(m_rules.size()) - 1);
        m_changed = true;
    }
    return copies;
}

void CMailRulesCore::Delete(const std::vector<int>& indices) {
    for (int i : indices) {
        if (!Valid(i) || m_rules[size_t(i)].Deleted) continue;
        m_rules[size_t(i)].Deleted = true;
        m_changed = true;
    }
}

void CMailRulesCore::DeleteAll() {
    if (m_rules.empty()) return;
    m_rules.clear();
    m_changed = true;
}

bool CMailRulesCore::Rename(int index, const QString& name) {
    const QString trimmed = name.trimmed();
    if (!Valid(index) || trimmed.isEmpty()) return false;
    m_rules[size_t(index)].Name = trimmed;
    return true;
}

// Setting the state a rule already has leaves the changed mark alone.
bool CMailRulesCore::SetEnabled(int index, bool enabled) {
    if (!Valid(index) || m_rules[size_t(index)].Enable == enabled) return false;
    m_rules[size_t(index)].Enable = enabled;
    m_changed = true;
    return true;
}

// Both derived fields are worked out here, whatever the caller left in them.
void CMailRulesCore::ReplaceEdited(int index, S_MAILRULE edited) {
    if (!Valid(index)) return;
    edited.Local = edited.Expression == 2 || edited.Expression == 3 || edited.Expression == 4;
    edited.BuildDescription();
    m_rules[size_t(index)] = std::move(edited);
    m_changed = true;
}

std::vector<S_MAILRULE> CMailRulesCore::Apply() {
    // Only the mark is reset; deleted rules stay in the list and are handed out again by the next
    // Apply.
    m_changed = false;
    return m_rules;
}
