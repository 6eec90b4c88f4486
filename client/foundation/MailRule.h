#pragma once
// One rule of a game's mail box: a condition on a message (type, sender,
// recipient) and an action (a folder action in one of three variants, or one
// of two actions without a folder). The application keeps default rules in
// the profile, each game document its own in its file. Plain value.
#include <QString>
#include <cstdint>

class CArchive;
class CProfile;

struct S_MAILRULE {
    bool Enable = true;
    bool Local = false;
    bool Deleted = false;
    QString Name;
    QString Description;
    int32_t Mode = 0;        // 0 folder action (MoveType), 1 and 2 actions without a folder
    int32_t Expression = 0;  // 0 none, 1 Type, 2 From, 3 To, 4 FromTo
    int32_t MoveType = 0;
    QString Folder;
    QString Type, To, From, FromTo;
    int32_t Turn = 0;

    // Version 2 (reads 1 and 2; a version 1 record keeps its Turn).
    void Serialize(CArchive& ar);
    // The subsection of the "Rules" profile section that holds one rule, under its field names.
    void SerializeProfile(CProfile& profile, bool store, const QString& section);
    // Description from the action and the condition (texts of the string table).
    void BuildDescription();
    bool operator==(const S_MAILRULE&) const = default;
};
