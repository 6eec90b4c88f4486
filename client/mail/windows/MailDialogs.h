#pragma once
// The two dialogs of the mail window:
// - CSelectRecipient: the recipient of a new private message (a race of the
//   game, or any race of another game), sent openly or anonymously, and
//   optionally a template to start from. Races out of the game ("_RIP") are
//   offered under their plain names. OK is refused while the recipient of
//   the own game is not one of its races, so a message to a race that is
//   not in the game is never made. Its settings (anonymous, by template,
//   the template and the last recipient) are kept in the profile whether the
//   dialog ends with OK or Cancel.
// - CMailRuleEditor: one mail rule: its action (move, mark read, delete),
//   the folder a move goes to (the folder itself, per turn, per sender) and
//   its condition (every message, by type, sender, recipient, sender or
//   recipient, turn). Every change goes into the rule at once; the fields
//   of a choice that is not made are disabled. A folder picked with Browse
//   must lie inside the mail folder and is kept relative to it.
// UI thread.
#include <QDialog>
#include <QStringList>

#include "client/foundation/MailRule.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CSelectRecipient : public QDialog {
public:
    static constexpr int kDialogId = 271;
    enum Control : int {
        kAnonymously = 1001,
        kRecipient = 1253,
        kGame = 1354,
        kByTemplateBox = 1416,
        kTemplate = 1417,
    };

    explicit CSelectRecipient(QString templateName = {}, QWidget* parent = nullptr);

    // Set before Prepare().
    QStringList races;
    QStringList gameTemplates, programTemplates;
    bool byTemplatePreset = false;  // the caller sets ByTemplate itself
    bool templateFromProfile = false;
    bool byTemplate = false;
    bool anonymously = false;
    QString ownGame;    // the game the races belong to
    QString game;       // the recipient's game (preset with the own game)
    QString recipient;  // preset recipient (may be empty)
    QString templateName;
    bool programTemplate = false;  // read after OK

    // Fills the controls from the members and the profile (exec() does it too).
    void Prepare();
    void accept() override;
    void reject() override;
    int exec() override;
    // Why OK is not possible now; empty when it is.
    QString Problem() const;

    QComboBox* RecipientBox() const { return m_recipient; }
    QLineEdit* GameEdit() const { return m_game; }
    QCheckBox* AnonymousBox() const { return m_anonymous; }
    QCheckBox* ByTemplateBox() const { return m_byTemplate; }
    QComboBox* TemplateBox() const { return m_template; }

private:
    void SaveSettings();
    QCheckBox* m_anonymous;
    QCheckBox* m_byTemplate;
    QComboBox* m_recipient;
    QComboBox* m_template;
    QLineEdit* m_game;
    bool m_prepared = false;
};

class CMailRuleEditor : public QDialog {
public:
    static constexpr int kDialogId = 296;
    enum Control : int {
        kModeMove = 1026,
        kModeRead = 1408,
        kModeDelete = 1409,
        kMoveFolder = 1220,
        kMoveTurn = 1221,
        kMoveSender = 1222,
        kExprAll = 1407,
        kExprType = 1030,
        kExprFrom = 1031,
        kExprTo = 1032,
        kExprFromTo = 1033,
        kExprTurn = 1034,
        kType = 1401,
        kFrom = 1402,
        kTo = 1403,
        kFromTo = 1404,
        kTurn = 1405,
        kFolder = 1410,
        kBrowse = 1411,
    };

    CMailRuleEditor(S_MAILRULE rule, QString rootFolder, QStringList names, QWidget* parent = nullptr);

    const S_MAILRULE& Rule() const { return m_rule; }
    // A folder chosen in the picker (full path): kept relative to the root;
    // false (nothing changed) for a folder outside it.
    bool SetFolderFromPath(const QString& path);
    // Picks the folder (a folder dialog unless set; tests answer it).
    std::function<QString(const QString& start)> chooseFolder;

    QWidget* Control(int id) const;

private:
    void UpdateEnabled();
    void Browse();

    S_MAILRULE m_rule;
    QString m_root;
    QButtonGroup* m_mode;
    QButtonGroup* m_moveType;
    QButtonGroup* m_expression;
    QComboBox* m_type;
    QComboBox* m_from;
    QComboBox* m_to;
    QComboBox* m_fromTo;
    QSpinBox* m_turn;
    QLineEdit* m_folder;
    QPushButton* m_browse;
};
