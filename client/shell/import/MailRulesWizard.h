#pragma once
// CRulesWizard: the modal list of a game's mail rules, a thin window over
// CMailRulesCore. Each row shows a rule's name (edited in place) and its
// description, with a check box for whether the rule is on; the context menu
// adds, copies, deletes and drops all rules; a double click opens the rule
// editor on a copy of the rule. Apply and OK hand the whole list (deleted
// rules included, with their flag) to the store; Cancel stores nothing that
// was not applied. Run lets the game run its stored rules over its mail; it
// is offered only while nothing is left unapplied.
//
// EditMailRules is the game's mail-rules command.
//
// User-interface thread only.
#include <QDialog>
#include <QStringList>
#include <functional>

#include "client/foundation/ObjectLock.h"
#include "client/shell/import/MailRulesCore.h"

class CGameParts;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

struct S_RULESWIZARDLINKS {
    // Keeps the list as the game's rules.
    std::function<void(const std::vector<S_MAILRULE>& rules)> store;
    // Runs the stored rules over the game's mail; none: the Run button is not offered.
    std::function<void()> run;
    // The rule editor: edits the rule in place, with the two pick lists and
    // the text; true on OK. None: a double click does nothing.
    std::function<bool(S_MAILRULE& rule, const QStringList& first, const QStringList& second, const QString& text,
                       QWidget* parent)>
        edit;
};

class CRulesWizard : public QDialog {
public:
    static constexpr int kDialogId = 295;
    enum Control : int { kList = 1398, kRun = 1399, kApply = 1400 };
    enum Command : int { ID_RULE_NEW = 248, ID_RULE_DELETE = 249, ID_RULE_COPY = 250, ID_RULE_DELETE_ALL = 251 };

    CRulesWizard(std::vector<S_MAILRULE> rules, QStringList first, QStringList second, QString text,
                 S_RULESWIZARDLINKS links, QWidget* parent = nullptr);

    const CMailRulesCore& Core() const { return m_core; }
    QTreeWidget* List() const { return m_list; }
    QPushButton* ApplyButton() const { return m_apply; }
    QPushButton* RunButton() const { return m_run; }
    // The context menu as it would open now (its commands enabled or not).
    QMenu* ContextMenu();
    // Runs a command of the context menu on the selected rows.
    void Execute(int command);
    // Opens the rule editor on the one selected row (as a double click does).
    void EditSelected();
    void ApplyChanges();

    void accept() override;

private:
    void Fill();
    void AddRow(int index);
    void UpdateRow(QTreeWidgetItem* item);
    void UpdateButtons();
    std::vector<int> SelectedRules() const;
    void SaveColumnWidths();

    CMailRulesCore m_core;
    QStringList m_first, m_second;
    QString m_text;
    S_RULESWIZARDLINKS m_links;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_run = nullptr;
    QMenu* m_menu = nullptr;
    bool m_filling = false;
};

// What the mail part gives the game's mail-rules command: the editor of one
// rule, the store of the dialog's list (the game's rules and the program's)
// and the run over the game's mail. Without them the list becomes the game's
// rules as it is, and neither the editor nor Run is offered.
struct S_MAILRULESHOOKS {
    std::function<bool(S_MAILRULE& rule, const QStringList& first, const QStringList& second, const QString& text,
                       QWidget* parent)>
        edit;
    std::function<void(CGameParts& doc, const std::vector<S_MAILRULE>& rules)> store;
    std::function<void(CGameParts& doc)> run;
    // The game's mail folder (no trailing "/"), whose subfolders the rule editor offers as targets.
    std::function<QString(CGameParts& doc)> mailFolder;
};
S_MAILRULESHOOKS& MailRulesHooks();

// The game's mail-rules command: the game's rules (the application's default
// rules, programRules, when the game has none yet; may be null) in the rules
// dialog; what it applies becomes the game's rules. run shows the dialog (exec
// when empty; tests answer it). Returns the dialog's result.
int EditMailRules(CGameParts& doc, const CLockedVector<S_MAILRULE>* programRules, QWidget* parent,
                  const std::function<int(CRulesWizard&)>& run = {});
