// A game's mail rules dialog: the names new rules and copies get, deletion
// that keeps the rule (flagged) for the store, the changed mark behind Apply
// and Run, the window's menu, check boxes, in-place names and rule editor,
// and the game's command that stores what was applied.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/foundation/StringTable.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/import/MailRulesWizard.h"
#include "client/widgets/tests/TestApp.h"

namespace {

// Tests mail rules on three levels: the list in CMailRulesCore, the CRulesWizard window over it,
// and EditMailRules, which stores the result in a game. Edits change the core's list and set its
// changed mark; applying hands over the whole list, flagged deletions included, and clears the
// mark. Deleted rules keep their index in the core but have no row, so row numbers and rule
// indexes drift apart after a deletion. This helper loads the texts once per process, since the
// static keeps the first outcome; a failed load is reported in each test that calls it.
void LoadStrings() {
    static const bool loaded = CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml"));
    ASSERT_TRUE(loaded);
}

// Only the name is set. The tests lean on the defaults for the rest: enabled, not deleted, and
// Expression 0.
std::vector<S_MAILRULE> Named(std::initializer_list<const char*> names) {
    std::vector<S_MAILRULE> rules;
    for (const char* n : names) {
        S_MAILRULE r;
        r.Name = QString::fromLatin1(n);
        rules.push_back(r);
    }
    return rules;
}

QStringList Names(const CMailRulesCore& core) {
    QStringList out;
    for (const S_MAILRULE& r : core.Rules()) out << r.Name;
    return out;
}

TEST(MailRulesCore, NewRulesTakeTheSmallestFreeNumberCountingDeletedRules) {
    CMailRulesCore core(Named({"New.1", "New.3", "new.2"}));  // names compare with case
    // AddNew answers the new rule's index. New.1 and New.3 are taken but new.2 does not count as
    // New.2, so 2 is the first free number; the next call skips 3 and gives 4.
    EXPECT_EQ(core.Rule(core.AddNew()).Name, QStringLiteral("New.2"));
    EXPECT_EQ(core.Rule(core.AddNew()).Name, QStringLiteral("New.4"));
    core.Delete({0});
    EXPECT_EQ(core.Rule(core.AddNew()).Name, QStringLiteral("New.5"));  // the deleted New.1 still holds its name
    // Index 3 is New.2, the first rule added after the three given ones; deleting rule 0 did not
    // shift the indexes.
    const S_MAILRULE& fresh = core.Rule(3);
    EXPECT_FALSE(fresh.Deleted);
    EXPECT_EQ(fresh.Mode, 0);
    EXPECT_FALSE(fresh.Description.isEmpty());  // built from its settings
}

TEST(MailRulesCore, CopiesCountOnFromTheNumberAfterTheLastDot) {
    struct Case {
        std::initializer_list<const char*> rules;
        int copied;
        const char* name;
    };
    // The part before the last dot stays and the number rises until the name is free: Inbox.7
    // tries Inbox.8, which is taken, and gets Inbox.9. A name without a dot starts at 1.
    const Case cases[] = {
        {{"Inbox.7", "Inbox.8"}, 0, "Inbox.9"},
        {{"Inbox"}, 0, "Inbox.1"},
        {{"Inbox", "Inbox.1"}, 0, "Inbox.2"},
        {{"a.b.3"}, 0, "a.b.4"},
        {{"Spam.x"}, 0, "Spam.1"},  // a part that is no number counts as 0
        {{"Trash."}, 0, "Trash.1"},
    };
    for (const Case& c : cases) {
        CMailRulesCore core(Named(c.rules));
        const std::vector<int> copies = core.Copy({c.copied});
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(core.Rule(copies[0]).Name, QString::fromLatin1(c.name)) << *c.rules.begin();
    }
    // Several rules copied at once each get a name of their own.
    CMailRulesCore core(Named({"A", "A.1"}));
    // Copies are made in order and each sees the ones before it: A becomes A.2 because A.1 exists,
    // A.1 then becomes A.3, and the repeated index 0 yields A.4.
    core.Copy({0, 1, 0});
    EXPECT_EQ(Names(core), (QStringList{"A", "A.1", "A.2", "A.3", "A.4"}));
}

TEST(MailRulesCore, DeletingKeepsTheRuleFlaggedAndDeleteAllEmptiesTheList) {
    CMailRulesCore core(Named({"One", "Two", "Three"}));
    EXPECT_FALSE(core.Changed());
    // Index 7 lies outside the three rules and is ignored, while rule 1 is still deleted.
    core.Delete({1, 7});
    EXPECT_TRUE(core.Changed());
    // Rows lists the indexes of the rules that are not deleted, so the second row now stands for
    // rule 2.
    EXPECT_EQ(core.Rows(), (std::vector<int>{0, 2}));
    const std::vector<S_MAILRULE> stored = core.Apply();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_TRUE(stored[1].Deleted);
    EXPECT_FALSE(core.Changed());
    EXPECT_TRUE(core.Copy({1}).empty());  // a deleted rule is not copied
    // Unlike Delete, this removes the entries themselves, including rule 1 that was only flagged,
    // and it sets the changed mark again.
    core.DeleteAll();
    EXPECT_TRUE(core.Rules().empty());
    EXPECT_TRUE(core.Changed());
}

TEST(MailRulesCore, RenamingDoesNotMarkTheListChangedAndAnEmptyNameIsRefused) {
    CMailRulesCore core(Named({"One"}));
    // The name is trimmed before it is stored, which is why the two spaces further down count as
    // empty and are refused.
    EXPECT_TRUE(core.Rename(0, QStringLiteral(" Friends ")));
    EXPECT_EQ(core.Rule(0).Name, QStringLiteral("Friends"));
    EXPECT_FALSE(core.Rename(0, QStringLiteral("  ")));
    EXPECT_EQ(core.Rule(0).Name, QStringLiteral("Friends"));
    // Checked before SetEnabled is called, so it speaks for the renames alone.
    EXPECT_FALSE(core.Changed());
    // The answer says whether anything changed; setting the state a rule already has returns
    // false.
    EXPECT_FALSE(core.SetEnabled(0, true));  // already on
    EXPECT_TRUE(core.SetEnabled(0, false));
    EXPECT_TRUE(core.Changed());
}

TEST(MailRulesCore, AnEditedRuleIsLocalForSenderAndRecipientConditions) {
    LoadStrings();  // the description's texts
    for (int expression = 0; expression <= 4; ++expression) {
        CMailRulesCore core(Named({"One"}));
        S_MAILRULE edited = core.Rule(0);
        edited.Expression = expression;
        edited.From = QStringLiteral("Zorg");
        core.ReplaceEdited(0, edited);
        // Expressions 0 and 1 give false, 2 to 4 give true. The test never sets Local itself, so
        // ReplaceEdited must work it out.
        EXPECT_EQ(core.Rule(0).Local, expression >= 2) << expression;
        EXPECT_TRUE(core.Changed());
    }
    CMailRulesCore core(Named({"One"}));
    S_MAILRULE edited = core.Rule(0);
    edited.Expression = 2;
    edited.From = QStringLiteral("Zorg");
    core.ReplaceEdited(0, edited);
    // The edited copy still carried its old description, so the sender's name can only be there
    // because ReplaceEdited built the text anew.
    EXPECT_TRUE(core.Rule(0).Description.contains(QLatin1String("Zorg"))) << core.Rule(0).Description.toStdString();
}

struct RulesWizardTest : ::testing::Test, WithTestApp {
    void SetUp() override { LoadStrings(); }
    // Answers null when the menu lacks the command. The tests look the action up again after each
    // change of selection instead of keeping the pointer.
    static QAction* MenuCommand(CRulesWizard& d, int command) {
        for (QAction* a : d.ContextMenu()->actions())
            if (a->data().toInt() == command && !a->isSeparator()) return a;
        return nullptr;
    }
    // One entry for each call of the store link, holding the whole list that was passed, so its
    // size counts how often rules were stored.
    std::vector<std::vector<S_MAILRULE>> stored;
    int runs = 0;
    S_RULESWIZARDLINKS Links(bool withRun = true) {
        S_RULESWIZARDLINKS l;
        l.store = [this](const std::vector<S_MAILRULE>& rules) { stored.push_back(rules); };
        // Without this link the window has no way to run rules and hides its Run button.
        if (withRun) l.run = [this] { ++runs; };
        return l;
    }
};

TEST_F(RulesWizardTest, RowsChecksMenuAndButtonsFollowTheList) {
    auto rules = Named({"Inbox.7", "Gone", "Inbox.8"});
    // With rule 1 deleted, row 0 shows rule 0 and row 1 shows rule 2; the checks below depend on
    // that shift.
    rules[1].Deleted = true;
    rules[2].Enable = false;
    CRulesWizard d(rules, {}, {}, QString(), Links());
    d.show();
    QTreeWidget* list = d.List();
    ASSERT_EQ(list->topLevelItemCount(), 2);  // the deleted rule has no row
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(d.ApplyButton()->isEnabled());
    EXPECT_TRUE(d.RunButton()->isEnabled());
    // Nothing is selected yet, so the commands that need a selection are off, while Delete All
    // needs only a rule in the list.
    EXPECT_FALSE(MenuCommand(d, CRulesWizard::ID_RULE_COPY)->isEnabled());
    EXPECT_FALSE(MenuCommand(d, CRulesWizard::ID_RULE_DELETE)->isEnabled());
    EXPECT_TRUE(MenuCommand(d, CRulesWizard::ID_RULE_DELETE_ALL)->isEnabled());

    list->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(MenuCommand(d, CRulesWizard::ID_RULE_COPY)->isEnabled());
    MenuCommand(d, CRulesWizard::ID_RULE_COPY)->trigger();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Inbox.8 is switched off but still holds its name, so the copy of Inbox.7 moves on to 9.
    EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("Inbox.9"));
    EXPECT_TRUE(d.ApplyButton()->isEnabled());
    EXPECT_FALSE(d.RunButton()->isEnabled());  // nothing runs while changes are unapplied
    // Qt ignores click() on a disabled button, so the run link must not be reached.
    d.RunButton()->click();
    EXPECT_EQ(runs, 0);

    d.ApplyButton()->click();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].size(), 4u);  // the deleted rule goes to the store with its flag
    EXPECT_TRUE(stored[0][1].Deleted);
    EXPECT_FALSE(d.ApplyButton()->isEnabled());
    d.RunButton()->click();
    EXPECT_EQ(runs, 1);

    // The check box turns a rule on; the row's name is edited in place without marking a change.
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(d.Core().Rule(2).Enable);
    EXPECT_TRUE(d.ApplyButton()->isEnabled());
    // This second store clears the mark left by the check box; otherwise the rename below could
    // not show that it leaves Apply disabled.
    d.ApplyChanges();
    list->topLevelItem(1)->setText(0, QStringLiteral("Friends"));
    EXPECT_EQ(d.Core().Rule(2).Name, QStringLiteral("Friends"));
    EXPECT_FALSE(d.ApplyButton()->isEnabled());
    // The core refuses the empty name, and the row has to go back to the old text so that it does
    // not differ from the rule.
    list->topLevelItem(1)->setText(0, QString());
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("Friends"));
    GrabToPng(d, QStringLiteral("mail-rules"));

    list->clearSelection();
    d.Execute(CRulesWizard::ID_RULE_NEW);
    // Three rows were there before, so the new rule is row 3; no other name begins with New, so it
    // gets number 1.
    EXPECT_EQ(list->topLevelItem(3)->text(0), QStringLiteral("New.1"));
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(3)->setSelected(true);
    d.Execute(CRulesWizard::ID_RULE_DELETE);
    EXPECT_EQ(list->topLevelItemCount(), 2);
    d.Execute(CRulesWizard::ID_RULE_DELETE_ALL);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_FALSE(MenuCommand(d, CRulesWizard::ID_RULE_DELETE_ALL)->isEnabled());
    // The two stores counted below are the click on Apply and the ApplyChanges call; the deletions
    // made since then are dropped.
    d.reject();
    EXPECT_EQ(stored.size(), 2u);  // Cancel stores nothing more
}

TEST_F(RulesWizardTest, TheRuleEditorWorksOnACopyOfExactlyOneSelectedRule) {
    int opened = 0;
    bool answer = false;
    S_RULESWIZARDLINKS links = Links(false);
    links.edit = [&](S_MAILRULE& rule, const QStringList& first, const QStringList&, const QString& text, QWidget*) {
        ++opened;
        EXPECT_EQ(first, QStringList{QStringLiteral("Zorg")});
        EXPECT_EQ(text, QStringLiteral("hint"));
        rule.Expression = 3;
        rule.To = QStringLiteral("Krell");
        return answer;
    };
    CRulesWizard d(Named({"One", "Two"}), {QStringLiteral("Zorg")}, {}, QStringLiteral("hint"), links);
    d.show();
    EXPECT_FALSE(d.RunButton()->isVisible());  // no way to run rules here
    d.EditSelected();
    EXPECT_EQ(opened, 0);
    d.List()->topLevelItem(0)->setSelected(true);
    d.List()->topLevelItem(1)->setSelected(true);
    d.EditSelected();
    EXPECT_EQ(opened, 0);
    // Leaves row 1 as the only selection, so both edits that follow concern rule 1.
    d.List()->topLevelItem(0)->setSelected(false);
    d.EditSelected();  // cancelled in the editor: the rule stays
    EXPECT_EQ(opened, 1);
    // The editor had set 3 in the rule it was given, but answered false, so none of it reached the
    // core.
    EXPECT_EQ(d.Core().Rule(1).Expression, 0);
    EXPECT_FALSE(d.ApplyButton()->isEnabled());
    answer = true;
    d.EditSelected();
    EXPECT_EQ(d.Core().Rule(1).To, QStringLiteral("Krell"));
    // Expression 3 is among the conditions that make a rule local, and the window's edit goes
    // through the same recalculation.
    EXPECT_TRUE(d.Core().Rule(1).Local);
    EXPECT_EQ(d.List()->topLevelItem(1)->text(1), d.Core().Rule(1).Description);
    EXPECT_TRUE(d.ApplyButton()->isEnabled());
}

TEST_F(RulesWizardTest, TheGamesCommandStoresTheAppliedRulesInTheGame) {
    QTemporaryDir dir;
    CFakeHost host{dir.path()};
    S_DOCUMENTTIMING timing;
    timing.aiLockPath = dir.filePath(QStringLiteral("ai.lock"));
    host.m_NewGameAnswer = S_NEWGAME{0, u"alpha", u"Zorg", u"pw12345", u""};
    CZELKDoc doc(host, timing);
    ASSERT_TRUE(doc.OnNewDocument(S_NEWGAME{}));
    // Making the game may leave it marked as modified; clearing that lets the later checks see
    // only what the rules do.
    doc.SetModifiedFlag(false);
    // A game without rules starts from the application's default rules.
    CLockedVector<S_MAILRULE> programRules;
    programRules.Set(Named({"Default"}));
    QStringList shown;
    // The callback takes the place of the dialog's own event loop, and its result is what
    // EditMailRules answers.
    EXPECT_EQ(EditMailRules(doc, &programRules, nullptr,
                            [&](CRulesWizard& d) {
                                shown << d.List()->topLevelItem(0)->text(0);
                                d.Execute(CRulesWizard::ID_RULE_NEW);
                                d.reject();
                                return d.result();
                            }),
              int(QDialog::Rejected));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Default")});
    // Cancel leaves the game without rules: neither the new rule nor the defaults that were shown
    // are stored.
    EXPECT_TRUE(doc.Data().m_MailRules.Get().empty());
    EXPECT_FALSE(doc.IsModified());

    EXPECT_EQ(EditMailRules(doc, &programRules, nullptr,
                            [&](CRulesWizard& d) {
                                // The game still has no rules, so the dialog starts from Default
                                // again and this adds New.1, which makes the two rules checked
                                // below.
                                d.Execute(CRulesWizard::ID_RULE_NEW);
                                d.accept();
                                return d.result();
                            }),
              int(QDialog::Accepted));
    const std::vector<S_MAILRULE> rules = doc.Data().m_MailRules.Get();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[1].Name, QStringLiteral("New.1"));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(programRules.Get().size(), 1u);  // the defaults stay as they were
    doc.OnCloseDocument();
}

}  // namespace
