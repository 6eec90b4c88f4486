/*
 * Turns the template stores into a displayable tree and passes the tree's commands back to the
 * store they concern. Build reads the type and template names; the command methods pick a store by
 * the common flag, refuse a missing store or a negative type, and hand the call on. The tree is
 * not cached, so a caller has to build it again to show a change.
 */
#include "client/mail/TemplatesCore.h"

#include <QDateTime>
#include <list>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"

// The type numbers also index the fallback names in TemplateTypeNames, so a new type needs an
// entry in both places.
const std::array<S_TEMPLATETYPE, 5> TemplateTypes = {{{0, STRID::MailPrivateMessages},
                                                      {1, STRID::MailWallMessages},
                                                      {2, STRID::MailPrivateReplies},
                                                      {3, STRID::MailWallReplies},
                                                      {4, STRID::MailHypercasts}}};

namespace {
// Asks Has first, so that an id without a string yields the fallback instead of whatever Get
// answers.
QString Text(int id, const char* fallback) {
    return CStringTable::Has(id) ? CStringTable::Get(id) : QString::fromUtf8(fallback);
}
}  // namespace

std::map<int, QString> TemplateTypeNames() {
    // Distinct names even without a string table, so no type's templates fold into another's.
    static const char* const kFallback[] = {"Private messages", "Wall messages", "Private replies", "Wall replies",
                                            "Hypercasts"};
    std::map<int, QString> names;
    // The fallback is picked by type number, not by position in the table: type 3 takes "Wall
    // replies" wherever its row stands.
    for (const S_TEMPLATETYPE& t : TemplateTypes) names[t.type] = Text(t.nameId, kFallback[t.type]);
    return names;
}

S_MAILTEMPLATEITEM S_MAILTEMPLATEITEM::New(bool common, int type) {
    S_MAILTEMPLATEITEM item;
    item.tpl.created = QDateTime::currentSecsSinceEpoch();
    item.common = common;
    item.type = type;
    return item;
}

// The text is not compared, so an item whose text was edited still counts as the same template.
bool S_MAILTEMPLATEITEM::SameTemplate(const S_MAILTEMPLATEITEM& other) const {
    return common == other.common && type == other.type && tpl.created == other.tpl.created &&
           tpl.name == other.tpl.name;
}

CTemplatesTreeCore::CTemplatesTreeCore(CMailTemplateContainer* program, CMailTemplateContainer* game, QString gameName)
    : m_program(program), m_game(game), m_gameName(std::move(gameName)) {}

std::vector<S_TEMPLATENODE> CTemplatesTreeCore::Build() const {
    std::vector<S_TEMPLATENODE> roots;
    const std::map<int, QString> names = TemplateTypeNames();
    for (bool common : {true, false}) {
        CMailTemplateContainer* store = Store(common);
        // Without a game the second pass ends here and the tree has a single root.
        if (!store) continue;
        S_TEMPLATENODE root;
        root.text = common ? Text(STRID::MailProgramTemplates, "Program templates") : m_gameName;
        root.common = common;
        for (const S_TEMPLATETYPE& t : TemplateTypes) {
            // A type without templates still gets its node, since kNew and kDeleteAll need an item
            // of depth 1 or more to act on. The lookup cannot fail: names comes from the same
            // table.
            S_TEMPLATENODE typeNode{names.at(t.type), common, t.type, 1, {}};
            // The store lists its names sorted, which is the order the tree shows.
            std::list<QString> sorted;
            store->GetTemplateNames(t.type, sorted);
            for (const QString& name : sorted) typeNode.children.push_back({name, common, t.type, 2, {}});
            root.children.push_back(std::move(typeNode));
        }
        roots.push_back(std::move(root));
    }
    return roots;
}

// Depth 2 allows kNew, kCopy, kRename and kDelete; depth 1 allows kNew and kDeleteAll; depth 0
// allows nothing, because a store's root carries no type.
bool CTemplatesTreeCore::CommandEnabled(int command, int depth) {
    switch (command) {
        case kNew:
            return depth >= 1;
        case kCopy:
        case kRename:
        case kDelete:
            return depth == 2;
        case kDeleteAll:
            return depth == 1;
        default:
            return false;
    }
}

QString CTemplatesTreeCore::AddTemplate(bool common, int type) {
    CMailTemplateContainer* store = Store(common);
    return store && type >= 0 ? store->AddTemplate(type) : QString();
}

QString CTemplatesTreeCore::CopyTemplate(bool common, int type, const QString& name) {
    CMailTemplateContainer* store = Store(common);
    return store && type >= 0 ? store->DuplicateTemplate(type, name.toStdU16String()) : QString();
}

bool CTemplatesTreeCore::RenameTemplate(bool common, int type, const QString& oldName, const QString& newName) {
    CMailTemplateContainer* store = Store(common);
    // A name of blanks alone is refused, but other names reach the store untrimmed.
    if (!store || type < 0 || newName.trimmed().isEmpty()) return false;
    return store->RenameTemplate(type, oldName.toStdU16String(), newName.toStdU16String());
}

bool CTemplatesTreeCore::DeleteTemplate(bool common, int type, const QString& name) {
    CMailTemplateContainer* store = Store(common);
    return store && type >= 0 && store->RemoveTemplate(type, name.toStdU16String());
}

void CTemplatesTreeCore::ClearType(bool common, int type) {
    if (CMailTemplateContainer* store = Store(common); store && type >= 0) store->ClearTemplates(type);
}

S_MAILTEMPLATEITEM CTemplatesTreeCore::Item(bool common, int type, const QString& name) const {
    S_MAILTEMPLATEITEM item;
    item.common = common;
    CMailTemplateContainer* store = Store(common);
    // The type is set after the lookup succeeds, so a failed one leaves it at -1.
    if (store && type >= 0 && store->GetTemplate(type, name.toStdU16String(), item.tpl)) item.type = type;
    return item;
}
