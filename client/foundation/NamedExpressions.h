#pragma once
// Lists of named expressions (custom columns, trailers) and the numbered name
// of a copy. The application keeps the lists in its profile: one subsection
// per entry ("<section>\<n>" from 1) with "Name", "Expression" and "ID", and
// the count under the fixed value "Count" (an older translated count name is
// read when "Count" is absent). Plain values; any thread.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class CProfile;

struct S_NAMEDEXPRESSION {
    QString name;
    std::u16string expression;
    int32_t id = -1;
    bool operator==(const S_NAMEDEXPRESSION&) const = default;

    // "Name", "Expression" and "ID" under the section; a missing id loads as -1.
    void SerializeProfile(CProfile& profile, bool store, const QString& section);
};

// Appends {"Custom", "", -1}; answers its index.
size_t AddCustomExpression(std::vector<S_NAMEDEXPRESSION>& list);
// Appends a copy of the entry; answers its index (the list as it was for an index out of range).
size_t DuplicateExpression(std::vector<S_NAMEDEXPRESSION>& list, size_t index);
// Removes the entries at the indices one after another (callers pass them in descending order).
void RemoveExpressions(std::vector<S_NAMEDEXPRESSION>& list, const std::vector<size_t>& indices);
// Stores or loads the list under the section; legacyCountName: the count's older value name.
void SerializeExpressionList(CProfile& profile, bool store, const QString& section,
                             std::vector<S_NAMEDEXPRESSION>& list, const QString& legacyCountName = {});

// The name of a copy: "<base>.<next>", where a name ending in "." and a number
// continues that number.
struct S_NUMBEREDNAME {
    explicit S_NUMBEREDNAME(const QString& name);
    // The next candidate.
    void Next();

    QString base;
    QString candidate;
    int32_t next = 1;
};
