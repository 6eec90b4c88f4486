/*
 * Edits lists of named expressions, moves them to and from the profile, and works out numbered
 * names for copies. The list functions change the caller's vector in place and identify entries by
 * position, so an index is good only until the next removal. SerializeExpressionList handles the
 * count and the subsection names and leaves the values of one entry to
 * S_NAMEDEXPRESSION::SerializeProfile.
 */
#include "client/foundation/NamedExpressions.h"

#include "client/foundation/Text.h"
#include "client/foundation/TextScan.h"
#include "platform/Profile.h"

size_t AddCustomExpression(std::vector<S_NAMEDEXPRESSION>& list) {
    list.push_back({QStringLiteral("Custom"), {}, -1});
    return list.size() - 1;
}

size_t DuplicateExpression(std::vector<S_NAMEDEXPRESSION>& list, size_t index) {
    if (index >= list.size()) return list.size() ? list.size() - 1 : 0;
    const S_NAMEDEXPRESSION copy = list[index];
    list.push_back(copy);
    return list.size() - 1;
}

void RemoveExpressions(std::vector<S_NAMEDEXPRESSION>& list, const std::vector<size_t>& indices) {
    // Each erase moves the later entries down by one, which is why the order matters. From A B C
    // D, the indices 3, 1 remove D and B; given as 1, 3 they would remove B, then find 3 past the
    // end and leave D. An index past the end is skipped.
    for (size_t index : indices)
        if (index < list.size()) list.erase(list.begin() + ptrdiff_t(index));
}

void SerializeExpressionList(CProfile& profile, bool store, const QString& section,
                             std::vector<S_NAMEDEXPRESSION>& list, const QString& legacyCountName) {
    const QString countKey = QStringLiteral("Count");
    if (store) {
        // The count decides how many subsections a later load reads, so any left over from a
        // longer list are ignored.
        profile.WriteInt(section, countKey, int(list.size()));
        for (size_t i = 0; i < list.size(); ++i)
            list[i].SerializeProfile(profile, true, section + QStringLiteral("\\%1").arg(i + 1));
        return;
    }
    int count = profile.GetInt(section, countKey, -1);
    // The default of -1 tells an absent count from a stored 0: a stored 0 means an empty list and
    // does not fall back to the older name.
    if (count < 0) count = legacyCountName.isEmpty() ? 0 : profile.GetInt(section, legacyCountName, 0);
    list.clear();
    for (int i = 1; i <= count; ++i) {
        S_NAMEDEXPRESSION entry;
        entry.SerializeProfile(profile, false, section + QStringLiteral("\\%1").arg(i));
        list.push_back(std::move(entry));
    }
}

void S_NAMEDEXPRESSION::SerializeProfile(CProfile& profile, bool store, const QString& section) {
    if (store) {
        profile.WriteString(section, QStringLiteral("Name"), name);
        profile.WriteString(section, QStringLiteral("Expression"), QString::fromStdU16String(expression));
        profile.WriteInt(section, QStringLiteral("ID"), id);
        return;
    }
    name = profile.GetString(section, QStringLiteral("Name"));
    expression = profile.GetString(section, QStringLiteral("Expression")).toStdU16String();
    id = profile.GetInt(section, QStringLiteral("ID"), -1);
}

// Splits at the last dot: "a.b.7" gives base "a.b" and candidate "a.b.8". Without a dot, or with a
// tail that is no number, the whole name stays the base and counting starts at 1, so "Plan" gives
// "Plan.1".
S_NUMBEREDNAME::S_NUMBEREDNAME(const QString& name) : base(name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString tail = name.mid(dot + 1);
        if (IsNumber(tail.toStdU16String())) {
            // The number's leading integer (as _wtol reads it), then one more.
            std::vector<S_SCANFIELD> f;
            // A tail that passes IsNumber but yields no integer here counts as 0, so the copy gets
            // number 1.
            next = (CTextScan::Scan(tail.toStdU16String(), "%d", f) == 1 ? int32_t(f[0].integer) : 0) + 1;
            base = name.left(dot);
        }
    }
    candidate = QStringLiteral("%1.%2").arg(base).arg(next);
}

// The base stays as the constructor left it, so repeated calls count upwards from the first
// candidate.
void S_NUMBEREDNAME::Next() {
    ++next;
    candidate = QStringLiteral("%1.%2").arg(base).arg(next);
}
