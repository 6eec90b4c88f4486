// The mail window's panes and dialogs: the editor (showing, editing and
// saving a message, quoting, justifying), the recipient dialog, the rule
// editor, and the frame composing and sending through the game's transport.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTextBlock>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/foundation/DisplaySettings.h"
#include "client/foundation/FontsAndColors.h"
#include "client/mail/MailCompose.h"
#include "client/mail/tests/MailTestSupport.h"
#include "client/mail/windows/MailDialogs.h"
#include "client/mail/windows/MailEditor.h"
#include "client/mail/windows/MailFolders.h"
#include "client/mail/windows/MailFrame.h"
#include "client/mail/windows/MailTable.h"
#include "client/widgets/WindowHelpers.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Profile.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {
// Builds the message as the editor receives it, with each line already parsed for quoting. The
// path matters as well, since the editor writes changes back to it.
S_MAILTEXT Lines(const QString& path, const char* status, std::initializer_list<const char*> lines) {
    S_MAILTEXT t;
    t.path = path;
    t.status = QString::fromLatin1(status).toStdU16String();
    for (const char* l : lines) t.lines.push_back(ParseQuotedLine(QString::fromUtf8(l)));
    return t;
}
}  // namespace

// ---- editor ---------------------------------------------------------------------------------------------

TEST(MailEditorText, JustifyFillsLinesOf79AndCutsLongWords) {
    // Sixty words of six characters, "end." and a three-space indent make 367 characters, which
    // needs at least five lines of 79.
    QString paragraph;
    for (int i = 0; i < 60; ++i) paragraph += QStringLiteral("word%1 ").arg(i % 7);
    paragraph += QStringLiteral("end.");
    const QStringList lines = CMailEditor::Justify(paragraph + "\r\n").split("\r\n");
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("   word0")) << lines[0].toStdString();
    // Stops two entries early: the last entry is the empty piece after the final line break, and
    // the one before it is the paragraph's last line, which is not stretched to 79.
    for (int i = 0; i + 2 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), 79) << i;
        EXPECT_TRUE(lines[i].endsWith(u' ')) << i;
        if (i > 0) {
            EXPECT_FALSE(lines[i].startsWith(u' ')) << i;
        }
    }
    EXPECT_TRUE(lines[lines.size() - 2].endsWith("end.")) << "the paragraph's last line is kept";
    EXPECT_EQ(lines.back(), "");

    const QString word(100, u'x');
    // The indent of 3 and 76 letters fill the first line to 79; the other 24 letters go to a
    // second line without an indent.
    EXPECT_EQ(CMailEditor::Justify(word), "   " + QString(76, u'x') + "\r\n" + QString(24, u'x') + "\r\n");
    // Trailing spaces shrink to one and a missing line break is added, while text of nothing but
    // spaces gives no line at all.
    EXPECT_EQ(CMailEditor::Justify("short   "), "   short   \r\n");
    EXPECT_EQ(CMailEditor::Justify("   "), "");
}

TEST(MailEditorText, PastedLinesAreQuoted) {
    // The breaks become plain LF, and the empty piece after the last break gets its own mark,
    // hence the final ">".
    EXPECT_EQ(CMailEditor::Quote("a\r\nb\r\n"), ">a\n>b\n>");
    EXPECT_EQ(CMailEditor::Quote("one\ntwo"), ">one\n>two");
}

class MailEditorPane : public CMailFolderFixture, public WithTestApp {};

TEST_F(MailEditorPane, ANewMessageIsEditedAndWrittenBackBeforeTheNextIsShown) {
    const QString path = m_mail + "a.prv", other = m_mail + "b.wal";
    // The file uses CRLF while the editor's text uses LF, so the later byte comparison also covers
    // the conversion on saving.
    WriteFile(path, "Hi\r\n>quoted\r\n");
    CTableCatalog catalog;
    CMailEditor editor(catalog);
    editor.OnMailText(true, Lines(path, "new", {"Hi", ">quoted"}));
    EXPECT_FALSE(editor.isReadOnly());
    EXPECT_EQ(editor.toPlainText(), "Hi\n>quoted\n");
    QTextCursor quotedLine(editor.document()->findBlockByNumber(1));
    // charFormat() describes the character before the cursor, so the cursor first steps past the
    // ">" of the second line.
    quotedLine.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(quotedLine.charFormat().foreground().color(), QColor(0, 0, 192));
    editor.moveCursor(QTextCursor::End);
    editor.insertPlainText(QString::fromUtf8("Пока"));
    // Showing another message is what triggers the save; no save is called for here. The changed
    // text must go to the old path before the editor takes over the new one.
    editor.OnMailText(false, Lines(other, "sent", {"Wall text"}));
    // The four Cyrillic letters are stored as one byte each, in code page 866, not as UTF-8. No
    // line break is added after them.
    EXPECT_EQ(ReadFile(path), QByteArray("Hi\r\n>quoted\r\n\x8f\xae\xaa\xa0"));
    EXPECT_TRUE(editor.isReadOnly());
    EXPECT_EQ(editor.ShownStatus(), "sent");
    QMenu* menu = editor.ContextMenu();
    // A sent message is read-only, so the commands that would change its text are disabled while
    // copying stays available.
    for (QAction* a : menu->actions())
        if (a->data().toInt() == CMailEditor::kPasteQuoted || a->data().toInt() == CMailEditor::kFormat) {
            EXPECT_FALSE(a->isEnabled());
        } else if (a->data().toInt() == CMailEditor::kCopyAsCommand) {
            EXPECT_TRUE(a->isEnabled());
        }

    S_MAILHEADER header;
    // Entries 1 and 2 are the sender and the recipient, and 3 and 4 are the names shown in
    // brackets after them. Entry 5, the description, is left unset, so its label ends the line
    // with nothing after it.
    header.kind = 2;
    header.texts[0] = "private";
    header.texts[1] = "Zorg";
    header.texts[2] = "Alpha";
    header.texts[3] = "Far";
    header.texts[4] = "Gal";
    editor.OnMailHeader(&header);
    EXPECT_EQ(editor.HeaderText(), "Type: private From: Zorg (Far) To: Alpha (Gal) Description: ");
}

// The texts over the message are shown whole, in the header's own font, even
// where that face is missing and the editor's monospaced one would stand in.
TEST_F(MailEditorPane, TheHeaderTextsAreShownWhole) {
    CTableCatalog catalog;
    CDisplaySettings display;
    for (const int font : {int(FONT_TEXT_EDITORS_HEADER), int(FONT_MAIL_EDITOR)})
        display.fonts.Set(font, DefaultFont(font));
    CMailEditor editor(catalog, nullptr, nullptr, &display);
    editor.resize(700, 300);
    editor.show();
    QWidget* strip = nullptr;
    // The strip is found by elimination among the direct children, leaving out the viewport and
    // the scroll bar containers. The last match wins, so a further direct child of the editor
    // could be picked up instead.
    for (QWidget* child : editor.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != editor.viewport() && !QByteArray(child->metaObject()->className()).contains("ScrollBar"))
            strip = child;
    ASSERT_NE(strip, nullptr);
    // What the strip's painter draws with: the header font, completed from the strip's font.
    const auto fitsWhole = [&] {
        const QFontMetrics drawn(MakeProgramFont(FontOf(&display, FONT_TEXT_EDITORS_HEADER)).resolve(strip->font()));
        std::string cut;
        // Gathers the texts wider than their rectangles, so a failure names the items that were
        // cut; an empty result means that all of them fit.
        for (const S_STATUSITEM& item : editor.headerLine.items)
            if (drawn.horizontalAdvance(item.text) > item.rect.width()) cut += " \"" + item.text.toStdString() + "\"";
        return cut;
    };
    // The selection count and the message header each lay out the line, so the widths are measured
    // after both calls.
    editor.OnMailSelCount(0);
    EXPECT_EQ(fitsWhole(), "");
    S_MAILHEADER header;
    header.kind = 3;
    header.texts[0] = "translation";
    header.texts[1] = "Zorg";
    header.texts[5] = "Command translation listing";
    editor.OnMailHeader(&header);
    EXPECT_EQ(fitsWhole(), "");
}

// ---- dialogs --------------------------------------------------------------------------------------------

class MailDialogs : public ::testing::Test, public WithTestApp {
protected:
    // The dialogs keep their choices in the application profile, so each test gets a fresh one in
    // its own temporary folder.
    void SetUp() override {
        ASSERT_TRUE(m_temp.isValid());
        m_profile = CProfile::FromFile(m_temp.filePath("zelk.ini"));
        CProfile::SetApp(m_profile.get());
    }
    // SetApp holds a plain pointer while m_profile owns the object. The pointer is cleared here
    // because TearDown runs before the fixture's members are destroyed.
    void TearDown() override { CProfile::SetApp(nullptr); }
    QTemporaryDir m_temp;
    std::unique_ptr<CProfile> m_profile;
};

TEST_F(MailDialogs, TheRecipientIsARaceOfTheGameAndTheChoicesAreKeptEvenOnCancel) {
    // "Gone_RIP" is offered without its suffix, and the recipient "gone" finds it whatever the
    // case. The name can be selected, yet Problem() still says that it is not a race in the game.
    CSelectRecipient dialog;
    dialog.ownGame = dialog.game = "Gal";
    dialog.races = {"Alpha", "Beta", "Gone_RIP"};
    dialog.gameTemplates = {"Hello"};
    dialog.programTemplates = {"Peace"};
    dialog.recipient = "gone";
    dialog.Prepare();
    QStringList offered;
    for (int i = 0; i < dialog.RecipientBox()->count(); ++i) offered << dialog.RecipientBox()->itemText(i);
    EXPECT_EQ(offered, QStringList({"Alpha", "Beta", "Gone"}));
    EXPECT_EQ(dialog.RecipientBox()->currentText(), "Gone");
    EXPECT_THAT(dialog.Problem().toStdString(), HasSubstr("not a race in the game Gal"));
    dialog.RecipientBox()->setEditText("Stranger");
    EXPECT_THAT(dialog.Problem().toStdString(), HasSubstr("\"Stranger\" is not a race"));
    // The race list belongs to ownGame, so a name is checked against it only while the game field
    // holds that game.
    dialog.GameEdit()->setText("Other");  // races of other games are not known here
    EXPECT_TRUE(dialog.Problem().isEmpty());
    dialog.GameEdit()->setText("Gal");
    // Typed in lower case on purpose: the accepted recipient comes back in the list's spelling,
    // "Beta".
    dialog.RecipientBox()->setEditText("beta");
    dialog.AnonymousBox()->setChecked(true);
    EXPECT_FALSE(dialog.TemplateBox()->isEnabled());
    dialog.ByTemplateBox()->setChecked(true);
    EXPECT_TRUE(dialog.TemplateBox()->isEnabled());
    // The game's templates come before the program's in the box, so index 1 is "Peace" and
    // programTemplate must become true.
    dialog.TemplateBox()->setCurrentIndex(1);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.recipient, "Beta");
    EXPECT_EQ(dialog.templateName, "Peace");
    EXPECT_TRUE(dialog.programTemplate);
    EXPECT_TRUE(dialog.anonymously);

    // A second dialog, given no recipient, starts from what the accepted one left in the profile.
    CSelectRecipient cancelled;
    cancelled.races = {"Alpha", "Beta"};
    cancelled.ownGame = "Gal";
    cancelled.Prepare();
    EXPECT_EQ(cancelled.RecipientBox()->currentText(), "Beta");  // the profile's last name, any case
    EXPECT_TRUE(cancelled.AnonymousBox()->isChecked());
    cancelled.AnonymousBox()->setChecked(false);
    cancelled.reject();
    // reject() writes the cleared box as 0, while ByTemplate keeps the 1 from the first dialog.
    // The default of -1 would show that a value had never been written.
    EXPECT_EQ(m_profile->GetInt("Dialog\\271", "Anonymously", -1), 0);
    EXPECT_EQ(m_profile->GetInt("Dialog\\271", "ByTemplate", -1), 1);
}

TEST_F(MailDialogs, TheRuleEditorEnablesOnlyTheChosenCriteriaAndKeepsFoldersInsideTheMail) {
    QDir(m_temp.path()).mkpath("G.mail/Walls/Old");
    S_MAILRULE rule;
    rule.Name = "Walls";
    CMailRuleEditor editor(rule, m_temp.filePath("G.mail"), {"Alpha", "Beta"});
    EXPECT_EQ(editor.windowTitle(), "Walls");
    // A new rule has no criterion chosen, so each value control starts disabled, whereas the
    // target folder can be set from the start.
    for (int id : {CMailRuleEditor::kType, CMailRuleEditor::kFrom, CMailRuleEditor::kTo, CMailRuleEditor::kFromTo,
                   CMailRuleEditor::kTurn})
        EXPECT_FALSE(editor.Control(id)->isEnabled()) << id;
    EXPECT_TRUE(editor.Control(CMailRuleEditor::kFolder)->isEnabled());
    // click() is used so that the button's own handling runs, which enables the type box and sets
    // the value 1 in Expression.
    static_cast<QAbstractButton*>(editor.Control(CMailRuleEditor::kExprType))->click();
    static_cast<QComboBox*>(editor.Control(CMailRuleEditor::kType))->setCurrentText("wall");
    EXPECT_TRUE(editor.Control(CMailRuleEditor::kType)->isEnabled());
    static_cast<QAbstractButton*>(editor.Control(CMailRuleEditor::kMoveTurn))->click();
    // The hook replaces the folder dialog. It returns a full path, but the rule keeps the part
    // below the mail folder: "G.mail/Walls/Old" becomes "Walls/Old". A refused path leaves the
    // earlier folder in place.
    editor.chooseFolder = [&](const QString&) { return m_temp.filePath("G.mail/Walls/Old"); };
    static_cast<QAbstractButton*>(editor.Control(CMailRuleEditor::kBrowse))->click();
    editor.chooseFolder = [&](const QString&) { return m_temp.path(); };  // outside: refused
    EXPECT_FALSE(editor.SetFolderFromPath(m_temp.path()));
    auto* turn = static_cast<QSpinBox*>(editor.Control(CMailRuleEditor::kTurn));
    // A turn of -5 is below the accepted range and comes back as -1.
    turn->setValue(-5);
    EXPECT_EQ(editor.Rule().Expression, 1);
    EXPECT_EQ(editor.Rule().Type, "wall");
    EXPECT_EQ(editor.Rule().MoveType, 1);
    EXPECT_EQ(editor.Rule().Folder, "Walls/Old");
    EXPECT_EQ(editor.Rule().Turn, -1);
    // A rule that only marks messages as read moves nothing, so the folder controls are disabled
    // along with the change of mode.
    static_cast<QAbstractButton*>(editor.Control(CMailRuleEditor::kModeRead))->click();
    EXPECT_EQ(editor.Rule().Mode, 1);
    EXPECT_FALSE(editor.Control(CMailRuleEditor::kFolder)->isEnabled());
    EXPECT_FALSE(editor.Control(CMailRuleEditor::kMoveFolder)->isEnabled());
}

// ---- the frame ------------------------------------------------------------------------------------------

class MailFrameTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.isValid());
        // The host's answer supplies the game, race and password that turn up later in the
        // expected command texts. It has to be set before OnNewDocument runs.
        host.m_NewGameAnswer = S_NEWGAME{0, u"Gal", u"Alpha", u"Alpha_pw", u""};
        ASSERT_TRUE(doc.OnNewDocument(S_NEWGAME{}));
        ASSERT_TRUE(doc.SaveDocument(m_temp.path() + "/Gal.gds"));
        doc.Selection().SetKey(S_GAMEKEY{5, 0, u"Alpha"});
        QDir().mkpath(doc.Paths().MailFolder());
    }
    QTemporaryDir m_temp;
    CFakeHost host{m_temp.path()};
    CZELKDoc doc{host};
};

TEST_F(MailFrameTest, ComposedMessagesGoToTheGamesTransportAndRefusedOnesSayWhy) {
    CMailFrame frame(doc, nullptr);
    // The frame gives the table its folder only after construction, so the test waits for it
    // before using the frame.
    ASSERT_TRUE(WaitUntil([&] { return !frame.Table()->Folder().isEmpty(); }));
    EXPECT_EQ(frame.Table()->Folder(), doc.Paths().MailFolder());

    const QString wall = frame.NewWall(nullptr);
    ASSERT_FALSE(wall.isEmpty());
    // Fills in the recipient and accepts without showing a modal dialog, which would block the
    // test. The returned result tells the frame to go on.
    frame.runRecipientDialog = [](CSelectRecipient& d) {
        d.RecipientBox()->setEditText("Beta");
        d.accept();
        return d.result();
    };
    const QString prv = frame.NewPrivateMessage(false);
    ASSERT_FALSE(prv.isEmpty());
    QStringList problems;
    // Receives one entry for each refused message, so two empty messages give two problems.
    frame.showProblems = [&](const QStringList& p) { problems = p; };
    // Nothing written yet: both are refused as empty and stay new.
    EXPECT_EQ(frame.Send({wall, prv}, false).queued, 0);
    EXPECT_EQ(problems.size(), 2);

    ASSERT_TRUE(CMailComposer::WriteMessageText(wall, "Hello all\r\n"));
    ASSERT_TRUE(CMailComposer::WriteMessageText(prv, "Hi Beta\r\n"));
    // The same two files go through once they have text, so the earlier refusal did not use them
    // up.
    EXPECT_EQ(frame.Send({wall, prv}, false).queued, 2);
    const auto sent = host.m_Transport.Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].game, u"gal");  // the game as the server names it
    EXPECT_EQ(sent[0].type, 1);
    EXPECT_EQ(sent[0].race.race, u"Alpha");
    // A wall message names only the sender's game and password. A blank line separates the text
    // from the closing command.
    EXPECT_EQ(sent[0].text, u"#wall gal Alpha_pw\r\nHello all\r\n\r\n#end\r\n");
    // A private message puts the recipient's game and race before the sender's game and password.
    EXPECT_EQ(sent[1].text, u"#mail gal Beta gal Alpha_pw\r\nHi Beta\r\n\r\n#end\r\n");
    EXPECT_EQ(sent[1].itemId, prv.mid(prv.lastIndexOf(u'/') + 1).toStdU16String());  // found again when sent

    // Copied as a mail command for sending by other means, the text leaves without the race's password.
    QApplication::clipboard()->clear();
    frame.Execute(CMailTableCore::kCopyAsText, {wall}, nullptr);
    EXPECT_EQ(QApplication::clipboard()->text(), "#wall gal <password>\r\nHello all\r\n\r\n#end\r\n");
}
