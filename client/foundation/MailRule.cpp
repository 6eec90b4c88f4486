/*
 * Moves a mail rule to and from an archive or a profile section and words its description. The
 * archive form depends on the order of the fields, the profile form on their names. Description is
 * stored like the other texts; neither form rebuilds it, so BuildDescription has to be called
 * after a change to the fields it reads.
 */
#include "client/foundation/MailRule.h"

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "platform/Archive.h"
#include "platform/Profile.h"

namespace {
// A string of the table, empty when the table lacks it.
QString Res(int id) { return CStringTable::Has(id) ? CStringTable::Get(id) : QString(); }
QString ResFormat(int id, const QString& arg) {
    return CStringTable::Has(id) ? CStringTable::Format(id, {arg}) : QString();
}
}  // namespace

void S_MAILRULE::Serialize(CArchive& ar) {
    // Storing writes this version; loading overwrites it with the record's own, which then decides
    // whether Turn is read.
    uint8_t version = 2;
    if (ar.IsStoring()) {
        ar << version;
    } else {
        version = ar.ReadValue<uint8_t>();
        if (version != 1 && version != 2) throw CArchiveException(CArchiveException::badSchema, "mail rule");
    }
    // Turn stands directly after the version byte, ahead of the texts. The order of this and the
    // following lines is the file format: moving one makes stored records unreadable.
    if (version >= 2) ar.Serialize(Turn);
    for (QString* t : {&Name, &Description, &Folder, &Type, &To, &From, &FromTo}) ArchiveForm::Text(ar, *t);
    ArchiveForm::Bool(ar, Enable);
    ArchiveForm::Bool(ar, Local);
    ArchiveForm::Bool(ar, Deleted);
    ar.Serialize(Mode);
    ar.Serialize(Expression);
    ar.Serialize(MoveType);
}

void S_MAILRULE::SerializeProfile(CProfile& profile, bool store, const QString& section) {
    struct TextValue {
        const char* name;
        QString* field;
    };
    // The tables pair each stored name with its field, so loading and storing cannot drift apart.
    // A new field needs one row here.
    const TextValue texts[] = {{"Name", &Name},     {"Description", &Description},
                               {"Folder", &Folder}, {"Type", &Type},
                               {"To", &To},         {"From", &From},
                               {"FromTo", &FromTo}};
    struct IntValue {
        const char* name;
        int32_t* field;
        int def;
    };
    const IntValue ints[] = {
        {"Mode", &Mode, 0}, {"Expression", &Expression, 0}, {"MoveType", &MoveType, 0}, {"Turn", &Turn, 0}};
    struct FlagValue {
        const char* name;
        bool* field;
        int def;
    };
    // Enable defaults to 1, so a section without that value loads as an enabled rule.
    const FlagValue flags[] = {{"Enable", &Enable, 1}, {"Local", &Local, 0}, {"Deleted", &Deleted, 0}};
    for (const TextValue& t : texts) {
        if (store)
            profile.WriteString(section, QString::fromLatin1(t.name), *t.field);
        else
            *t.field = profile.GetString(section, QString::fromLatin1(t.name));
    }
    for (const IntValue& i : ints) {
        if (store)
            profile.WriteInt(section, QString::fromLatin1(i.name), *i.field);
        else
            *i.field = profile.GetInt(section, QString::fromLatin1(i.name), i.def);
    }
    for (const FlagValue& f : flags) {
        if (store)
            profile.WriteInt(section, QString::fromLatin1(f.name), *f.field ? 1 : 0);
        else
            *f.field = profile.GetInt(section, QString::fromLatin1(f.name), f.def) != 0;
    }
}

void S_MAILRULE::BuildDescription() {
    // An empty Folder stands for the inbox in the wording only; the field itself stays empty.
    const QString folder = Folder.isEmpty() ? Res(STRID::MailInbox) : Folder;
    QString first;
    // MoveType is added to the first string id, so the three texts must have consecutive ids in
    // the order of MoveType. Outside 0 to 2 the action part stays empty.
    if (Mode == 0 && MoveType >= 0 && MoveType <= 2)
        first = ResFormat(STRID::MailRuleMoveTo + MoveType, folder);
    else if (Mode == 1)
        first = Res(STRID::MailRuleMarkRead);
    else if (Mode == 2)
        first = Res(STRID::MailRuleDelete);
    QString second;
    // The condition texts also have consecutive ids, from MailRuleIfType for Expression 1 to that
    // id plus 3 for Expression 4. A rule with Mode 1 and Expression 2 thus reads as the mark-read
    // text followed by the text of MailRuleIfType + 1 with From filled in. Without a condition a
    // full stop ends the sentence.
    switch (Expression) {
        case 0:
            second = QStringLiteral(".");
            break;
        case 1:
            second = ResFormat(STRID::MailRuleIfType, Type);
            break;
        case 2:
            second = ResFormat(STRID::MailRuleIfType + 1, From);
            break;
        case 3:
            second = ResFormat(STRID::MailRuleIfType + 2, To);
            break;
        case 4:
            second = ResFormat(STRID::MailRuleIfType + 3, FromTo);
            break;
        default:
            break;
    }
    Description = first + second;
}
