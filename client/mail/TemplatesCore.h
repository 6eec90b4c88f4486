#pragma once
// Message templates as the templates windows see them: the five template
// types, a template together with its place (S_MAILTEMPLATEITEM), and
// CTemplatesTreeCore, the display-free content and commands of a template
// tree over the program's store and one game's store.
//
// The stores are CMailTemplateContainer objects owned elsewhere (the
// application and the game's CGameTemplates); they outlive the core. Every
// store call takes the store's own lock. UI thread.
#include <QString>
#include <array>
#include <map>
#include <vector>

#include "client/foundation/MailTemplates.h"

struct S_TEMPLATETYPE {
    int type;
    int nameId;  // string of the type's name
};
// The template types in the order every listing shows them.
extern const std::array<S_TEMPLATETYPE, 5> TemplateTypes;
// Type number to the type's name in the language in use (the stores' "type" attribute).
std::map<int, QString> TemplateTypeNames();

struct S_MAILTEMPLATEITEM {
    S_MAILTEMPLATE tpl;
    bool common = true;  // the program's store; false: the game's
    int type = -1;       // -1: no template
    // A new item: the current time, empty name and text.
    static S_MAILTEMPLATEITEM New(bool common, int type);
    // Both name the same template (store, type, creation time and name).
    bool SameTemplate(const S_MAILTEMPLATEITEM& other) const;
};

// One item of the template tree: depth 0 a store, 1 a type, 2 a template.
struct S_TEMPLATENODE {
    QString text;
    bool common = true;
    int type = -1;
    int depth = 0;
    std::vector<S_TEMPLATENODE> children;
};

class CTemplatesTreeCore {
public:
    enum Command : int { kNew = 32941, kCopy = 32942, kRename = 32943, kDelete = 32944, kDeleteAll = 32945 };

    // game may be null (a window without a game shows the program's store only).
    CTemplatesTreeCore(CMailTemplateContainer* program, CMailTemplateContainer* game, QString gameName);

    CMailTemplateContainer* Store(bool common) const { return common ? m_program : m_game; }
    // The tree: the program's store (string STRID::MailProgramTemplates), then the game's (its
    // name), each with every type in table order and its templates in list order.
    std::vector<S_TEMPLATENODE> Build() const;
    // Whether a command applies to an item of the depth.
    static bool CommandEnabled(int command, int depth);

    // Each answers the name the tree shows afterwards (empty: nothing changed).
    QString AddTemplate(bool common, int type);
    QString CopyTemplate(bool common, int type, const QString& name);
    bool RenameTemplate(bool common, int type, const QString& oldName, const QString& newName);
    bool DeleteTemplate(bool common, int type, const QString& name);
    void ClearType(bool common, int type);
    // The template as an item; type -1 when the store has none of that name.
    S_MAILTEMPLATEITEM Item(bool common, int type, const QString& name) const;

private:
    CMailTemplateContainer* m_program;
    CMailTemplateContainer* m_game;
    QString m_gameName;
};
