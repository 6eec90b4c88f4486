// The order editor window over a real document (offscreen): the checked lines
// in colour, typing turns a line blue and stops the tips until the editor is
// left, and copy, save, load and send produce the exact order texts.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTextBlock>
#include <QTreeWidget>
#include <chrono>
#include <thread>

#include "../../../document/tests/DocumentTestSupport.h"
#include "../../../widgets/tests/TestApp.h"
#include "client/foundation/StringTable.h"
#include "client/orders/windows/OrderEdit.h"
#include "client/orders/windows/OrderValidator.h"
#include "client/widgets/ToolTip2.h"
#include "platform/Profile.h"
#include "testsupport/Wait.h"

namespace {

// The editor with its questions answered by the test.
class CTestOrderEdit : public COrderEdit {
public:
    using COrderEdit::COrderEdit;
    int validatorAnswer = COrderValidator::AsWritten;
    int validatorShown = 0;
    QString savePath;
    QStringList loadPaths;
    QStringList errors;

    void Move(const QPoint& p) {
        QMouseEvent e(QEvent::MouseMove, p, viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        mouseMoveEvent(&e);
    }
    void LoseFocus() {
        QFocusEvent e(QEvent::FocusOut, Qt::OtherFocusReason);
        focusOutEvent(&e);
    }

protected:
    int AskValidator(const S_ORDERREQUEST&) override {
        ++validatorShown;
        return validatorAnswer;
    }
    QString AskSavePath(const QString& name) override { return savePath.isEmpty() ? QString() : savePath + name; }
    QStringList AskLoadPaths() override { return loadPaths; }
    void ShowError(const QString& text) override { errors << text; }
};

class OrderEditTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override {
        host.m_NewGameAnswer = S_NEWGAME{0, u"Alpha", u"Zorgons", u"pw", u""};
        doc = std::make_unique<CZELKDoc>(host);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        ASSERT_TRUE(ImportSampleTurn(*doc->GameData().Registry(), 12));
        doc->Selection().SetKey(key);
        CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml"));
        for (int id : {40076, 40096, 40112, 40075}) CStringTable::Set(id, QStringLiteral("error %1 ").arg(id));
    }
    void Open() {
        editor = std::make_unique<CTestOrderEdit>(*doc, host);
        editor->resize(420, 220);
        editor->show();
        ASSERT_TRUE(WaitUntil([&] { return editor->InSync(); }));
    }
    // Replaces the text as the player would and leaves the editor.
    void TypeAndLeave(const QString& text) {
        editor->setPlainText(text);
        editor->setFocus();
        QTest::keyClick(editor.get(), Qt::Key_End);
        QTest::keyClicks(editor.get(), QStringLiteral(" "));
        QTest::keyClick(editor.get(), Qt::Key_Backspace);
        ASSERT_FALSE(editor->InSync());
        editor->LoseFocus();
        ASSERT_TRUE(WaitUntil([&] { return editor->InSync(); }));
    }
    // Types "A Krell" after the editor's text and puts the caret inside the word typed; the text
    // before it is returned.
    QString TypeALineAtTheEnd() {
        QTextCursor caret = editor->textCursor();
        caret.movePosition(QTextCursor::End);
        editor->setTextCursor(caret);
        const QString before = editor->toPlainText();
        QTest::keyClicks(editor.get(), QStringLiteral("A Krell"));
        caret.setPosition(int(before.size()) + 2);
        editor->setTextCursor(caret);
        return before;
    }
    QColor ColorAt(int block, int offset) {
        QTextCursor c(editor->document()->findBlockByNumber(block));
        c.setPosition(c.position() + offset + 1);
        return c.charFormat().foreground().color();
    }
    QString WaitClipboard(const QString& before) {
        WaitUntil([&] { return QApplication::clipboard()->text() != before; });
        return QApplication::clipboard()->text();
    }

    QTemporaryDir dir;
    CFakeHost host{dir.path()};
    std::unique_ptr<CZELKDoc> doc;
    const S_GAMEKEY key{12, 0, u"Zorgons"};
    std::unique_ptr<CTestOrderEdit> editor;
};

// A checked text of thousands of lines is shown in steps and ends as a short one
// does: the whole text, the caret at its end and in view, the editor painting again.
TEST_F(OrderEditTest, ALongCheckedTextEndsShownAsAShortOne) {
    std::u16string text;
    for (int i = 0; i < COrderEdit::kLinesShownAtOnce * 3; ++i)
        text += u"# plan " + QString::number(i).toStdU16String() + u"\n";
    ASSERT_TRUE(doc->Orders().AddOrders(key, text));
    Open();
    EXPECT_EQ(editor->toPlainText().toStdU16String(), text);
    EXPECT_EQ(editor->textCursor().position(), editor->document()->characterCount() - 1);
    EXPECT_TRUE(editor->viewport()->rect().intersects(editor->cursorRect()));
    EXPECT_TRUE(editor->updatesEnabled());
    EXPECT_EQ(ColorAt(int(COrderEdit::kLinesShownAtOnce) * 3 - 1, 2), QColor(0, 0x80, 0));
}

TEST_F(OrderEditTest, CheckedLinesAreColouredAndTipsShowTheReadersMessage) {
    ASSERT_TRUE(doc->Orders().AddOrders(key, u"# plan\nA Krell\nS 1 Nowhere\nC what\n"));
    Open();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("# plan\nA Krell\nS 1 Nowhere\nC what\n"));
    EXPECT_EQ(ColorAt(0, 2), QColor(0, 0x80, 0));  // comment
    EXPECT_EQ(ColorAt(1, 2), editor->palette().color(QPalette::Text));
    EXPECT_EQ(ColorAt(3, 0), QColor(0xE1, 0, 0));  // a line not read at all
    const auto lines = editor->Core().Snapshot().lines;
    ASSERT_EQ(lines.size(), 4u);
    ASSERT_FALSE(lines[2].message.empty());
    // Hovering: no tip over a correct line, the message over a wrong one.
    const QRect correct = editor->cursorRect(QTextCursor(editor->document()->findBlockByNumber(1)));
    editor->Move(correct.center());
    EXPECT_FALSE(editor->Tip().IsShown());
    const QRect wrong = editor->cursorRect(QTextCursor(editor->document()->findBlockByNumber(3)));
    editor->Move(wrong.center());
    EXPECT_TRUE(editor->Tip().IsShown());
    EXPECT_EQ(editor->Tip().Text(), editor->Core().TipOfLine(3));
    GrabToPng(*editor, QStringLiteral("order_editor"));
    // One typed character: the line turns blue and no tips until the editor is left.
    editor->setFocus();
    QTextCursor c(editor->document()->findBlockByNumber(1));
    c.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(c);
    QTest::keyClicks(editor.get(), QStringLiteral("x"));
    EXPECT_FALSE(editor->InSync());
    EXPECT_EQ(ColorAt(1, 0), QColor(0, 0, 0xE1));
    editor->Move(wrong.center());
    EXPECT_FALSE(editor->Tip().IsShown());
    GrabToPng(*editor, QStringLiteral("order_editor_typing"));
    editor->LoseFocus();
    ASSERT_TRUE(WaitUntil([&] { return editor->InSync(); }));
    EXPECT_EQ(editor->Core().Snapshot().lines[1].line, u"A Krellx");
    EXPECT_FALSE(editor->Core().Snapshot().lines[1].message.empty());
}

// The player types and stops without leaving the editor: after the pause each
// line shows the reader's verdict where it stands (the caret, the focus and any
// empty line kept), with the reader's message as the tip.
TEST_F(OrderEditTest, TypedLinesAreCheckedAfterAPauseWithoutLeavingTheEditor) {
    CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml"));  // the reader's own messages
    Open();
    editor->setFocus();
    const QStringList typed = {QStringLiteral("A Krell"),
                               QStringLiteral("Y 1"),
                               QString(),
                               QStringLiteral("B 999"),
                               QStringLiteral("S 3 Nowhereland"),
                               QStringLiteral("D Huge 99999999999999999999999 0 0 0 0"),
                               QStringLiteral("# plan")};
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (i) QTest::keyClick(editor.get(), Qt::Key_Return);
        QTest::keyClicks(editor.get(), typed[i]);
    }
    // While typing: blue, no verdict yet.
    EXPECT_FALSE(editor->InSync());
    EXPECT_EQ(ColorAt(1, 0), QColor(0, 0, 0xE1));
    const int caret = editor->textCursor().position();
    ASSERT_TRUE(WaitUntil([&] { return editor->InSync(); }));
    EXPECT_EQ(editor->toPlainText(), typed.join(QLatin1Char('\n')));
    EXPECT_EQ(editor->textCursor().position(), caret);
    const QColor red(0xE1, 0, 0), text = editor->palette().color(QPalette::Text);
    struct {
        int block, offset;
        QColor color;
        const char* why;
    } cases[] = {
        {0, 2, text, "a correct line"},
        {1, 0, red, "an unknown command letter: the whole line"},
        {1, 2, red, "an unknown command letter: the whole line"},
        {3, 0, text, "a group that does not exist: the command word is right"},
        {3, 2, red, "a group that does not exist: its number"},
        {4, 2, text, "an unknown planet: the group is right"},
        {4, 4, red, "an unknown planet: its name"},
        {5, 7, red, "a number out of its field's range"},
        {5, 2, text, "a number out of its field's range: the name is right"},
        {6, 2, QColor(0, 0x80, 0), "a comment"},
    };
    for (const auto& c : cases) EXPECT_EQ(ColorAt(c.block, c.offset), c.color) << c.why;
    // The tips are the reader's own messages, found by the line under the mouse (the empty line has none).
    auto tipAt = [&](int block) {
        const QRect at = editor->cursorRect(QTextCursor(editor->document()->findBlockByNumber(block)));
        editor->Move(at.center() + QPoint(4, 0));
        return editor->Tip().IsShown() ? editor->Tip().Text() : QString();
    };
    EXPECT_EQ(tipAt(1), QStringLiteral("Unknown command \"Y\"."));
    EXPECT_EQ(tipAt(3), QStringLiteral("Group 999 not found."));
    EXPECT_TRUE(tipAt(4).contains(QStringLiteral("Nowhereland")));
    EXPECT_EQ(tipAt(5), QStringLiteral("The number 99999999999999999999999 is out of range: at most 100000."));
    EXPECT_TRUE(tipAt(0).isEmpty());
    EXPECT_TRUE(tipAt(2).isEmpty());
    GrabToPng(*editor, QStringLiteral("order_editor_checked_while_typing"));
    // Typing on makes the line blue again until the next pause.
    QTest::keyClicks(editor.get(), QStringLiteral("!"));
    EXPECT_FALSE(editor->InSync());
    EXPECT_EQ(ColorAt(6, 2), QColor(0, 0, 0xE1));
    ASSERT_TRUE(WaitUntil([&] { return editor->InSync(); }));
    EXPECT_EQ(ColorAt(6, 2), QColor(0, 0x80, 0));
    EXPECT_EQ(ColorAt(1, 0), red);
}

TEST_F(OrderEditTest, SendingAgainSendsFromTheLastMarkerOnlyWhenThereIsSomethingNew) {
    Open();
    TypeAndLeave(QStringLiteral("A Krell\nW Krell\n"));
    EXPECT_TRUE(editor->IsCommandEnabled(ID_ORDERS_SENDNEW));
    editor->RunCommand(ID_ORDERS_SENDNEW);
    ASSERT_TRUE(WaitUntil([&] { return host.m_Transport.Sent().size() == 1; }));
    EXPECT_EQ(host.m_Transport.Sent()[0].text, u"#order alpha pw turn 12\r\nA Krell\r\nW Krell\r\n#end\r\n");
    ASSERT_TRUE(WaitUntil([&] { return editor->toPlainText().contains(QStringLiteral("Marked to send at")); }));
    // Nothing new after the marker: the menu's send of new orders is off, as the program's is.
    EXPECT_FALSE(editor->IsCommandEnabled(ID_ORDERS_SENDNEW));
    EXPECT_EQ(editor->IsCommandEnabled(ID_ORDERS_SENDNEW), editor->CanSend(true));
    EXPECT_TRUE(editor->IsCommandEnabled(ID_ORDERS_SENDALL));
    editor->RunCommand(ID_ORDERS_SENDNEW);
    QTest::qWait(100);
    EXPECT_EQ(host.m_Transport.Sent().size(), 1u);
    // A new line: it goes with the last marker.
    QString text = editor->toPlainText();
    if (!text.endsWith(u'\n')) text += u'\n';
    TypeAndLeave(text + QStringLiteral("V Krell\n"));
    EXPECT_TRUE(editor->IsCommandEnabled(ID_ORDERS_SENDNEW));
    editor->RunCommand(ID_ORDERS_SENDNEW);
    ASSERT_TRUE(WaitUntil([&] { return host.m_Transport.Sent().size() == 2; }));
    const std::u16string second = host.m_Transport.Sent()[1].text;
    EXPECT_EQ(second.rfind(u"#order alpha pw turn 12\r\n# -------- Marked to send at ", 0), 0u);
    EXPECT_TRUE(second.ends_with(u" --------\r\nV Krell\r\n#end\r\n"))
        << QString::fromStdU16String(second).toStdString();
    ASSERT_TRUE(WaitUntil([&] { return editor->toPlainText().count(QStringLiteral("Marked to send at")) == 2; }));
    // The end of the turn sends from the last marker with "#finish".
    editor->OnSendOrdersFinish();
    ASSERT_TRUE(WaitUntil([&] { return host.m_Transport.Sent().size() == 3; }));
    const std::u16string third = host.m_Transport.Sent()[2].text;
    EXPECT_NE(third.find(u"--------\r\n#finish\r\n#end\r\n"), std::u16string::npos);
}

// A game opened again may be told to end its turn before its editor has shown the turn's lines
// (the player is quick, the machine busy): the end goes out once they are shown, from the last marker.
TEST_F(OrderEditTest, EndingTheTurnBeforeItsLinesAreShownEndsItOnceTheyAre) {
    doc->Selection().SetKey(S_GAMEKEY{});
    editor = std::make_unique<CTestOrderEdit>(*doc, host);
    editor->show();
    editor->OnSendOrdersFinish();
    QTest::qWait(50);
    EXPECT_TRUE(host.m_Transport.Sent().empty()) << "no turn is shown: nothing to end yet";
    doc->Selection().SetKey(key);
    editor->OnDocumentChanged();
    ASSERT_TRUE(WaitUntil([&] { return host.m_Transport.Sent().size() == 1; }));
    EXPECT_TRUE(host.m_Transport.Sent()[0].text.starts_with(u"#order alpha pw turn 12\r\n"));
    EXPECT_TRUE(host.m_Transport.Sent()[0].text.ends_with(u"#finish\r\n#end\r\n"));
    QTest::qWait(50);
    EXPECT_EQ(host.m_Transport.Sent().size(), 1u) << "the turn is ended once";
}

TEST_F(OrderEditTest, ARaceOutsideTheRaceListIsNotSentAndTheUserIsTold) {
    doc->Races().SetAll({});
    Open();
    TypeAndLeave(QStringLiteral("A Krell\n"));
    editor->RunCommand(ID_ORDERS_SENDALL);
    ASSERT_TRUE(WaitUntil([&] { return !editor->errors.isEmpty(); }));
    EXPECT_TRUE(host.m_Transport.Sent().empty());
    EXPECT_FALSE(editor->toPlainText().contains(QStringLiteral("Marked")));
}

TEST_F(OrderEditTest, CopySaveAndLoadLeaveOutTheNoteAfterTheMark) {
    Open();
    TypeAndLeave(QStringLiteral("A Krell\x0001 friends\nW Krell\n"));
    EXPECT_TRUE(editor->toPlainText().startsWith(QStringLiteral("A Krell\x0001 friends\n")));
    const QString before = QApplication::clipboard()->text();
    editor->RunCommand(ID_ORDERS_COPYALL);
    EXPECT_EQ(WaitClipboard(before), QStringLiteral("#order alpha pw turn 12\r\nA Krell\r\nW Krell\r\n#end\r\n"));
    // Save: the same message, CR LF ends, under the race's default name.
    editor->savePath = dir.path() + QStringLiteral("/");
    editor->RunCommand(ID_ORDERS_SAVE);
    const QString file = dir.filePath(QStringLiteral("Zorgons012"));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(file); }));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("#order alpha pw turn 12\r\nA Krell\r\nW Krell\r\n#end\r\n"));
    // Load puts the lines between header and "#end" at the caret.
    editor->loadPaths = {file};
    editor->moveCursor(QTextCursor::End);
    editor->RunCommand(ID_ORDERS_LOAD);
    EXPECT_TRUE(editor->toPlainText().endsWith(QStringLiteral("W Krell\nA Krell\nW Krell\n")));
    EXPECT_TRUE(editor->errors.isEmpty());
    editor->loadPaths = {dir.filePath(QStringLiteral("missing.ord"))};
    editor->RunCommand(ID_ORDERS_LOAD);
    ASSERT_EQ(editor->errors.size(), 1);
}

TEST_F(OrderEditTest, ValidatorCancelLeavesQueueClipboardAndDiskUntouched) {
    Open();
    TypeAndLeave(QStringLiteral("a Krell\n"));
    editor->validatorAnswer = COrderValidator::Abandon;
    QApplication::clipboard()->setText(QStringLiteral("untouched"));
    editor->savePath = dir.path() + QStringLiteral("/");
    for (int command : {ID_ORDERS_COPYALL, ID_ORDERS_SAVE, ID_ORDERS_SENDALL}) {
        const int shown = editor->validatorShown;
        editor->RunCommand(command);
        ASSERT_TRUE(WaitUntil([&] { return editor->validatorShown == shown + 1; }));
    }
    QTest::qWait(50);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("untouched"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Zorgons012"))));
    EXPECT_TRUE(host.m_Transport.Sent().empty());
    // OK takes the normalised forms.
    editor->validatorAnswer = COrderValidator::UseNormalized;
    editor->RunCommand(ID_ORDERS_COPYALL);
    EXPECT_EQ(WaitClipboard(QStringLiteral("untouched")),
              QStringLiteral("#order alpha pw turn 12\r\nA Krell\r\n#end\r\n"));
}

TEST_F(OrderEditTest, ValidatorShowsEachLineBesideItsNormalisedForm) {
    S_ORDERREQUEST r;
    S_ORDERLINE a, b, wrong, outOfRange;
    a.line = u"a Krell\x0001 note";
    a.normalized = u"A Krell";
    b.line = u"W Krell";
    b.normalized = u"W Krell";
    wrong.line = u"Y 1";
    wrong.message = u"Unknown command \"Y\". ";
    outOfRange.line = u"D Huge 99999999999999999999999 0 0 0 0";
    outOfRange.message = u"The number 99999999999999999999999 is out of range: at most 100000.";
    outOfRange.status = 2;
    r.lines = {a, b, wrong, outOfRange, b};
    r.first = 0;
    r.last = 3;
    auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("p.ini")));
    CProfile::SetApp(profile.get());
    COrderValidator dialog(r);
    dialog.List()->header()->resizeSection(0, 200);
    EXPECT_EQ(profile->GetInt(QStringLiteral("Dialog\\310"), QStringLiteral("Source")), 200);
    CProfile::SetApp(nullptr);
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 4);
    const QColor red(0xE1, 0, 0);
    struct {
        const char* source;
        QString validated;
        const char* reason;
        bool red;
    } rows[] = {
        {"a Krell", QStringLiteral("A Krell"), "", false},  // only rewritten: not an error
        {"W Krell", QStringLiteral("W Krell"), "", false},
        {"Y 1", LoadResString(COrderValidator::TextLeftOut), "Unknown command \"Y\".", true},
        {"D Huge 99999999999999999999999 0 0 0 0", LoadResString(COrderValidator::TextLeftOut),
         "The number 99999999999999999999999 is out of range: at most 100000.", true},
    };
    for (int i = 0; i < 4; ++i) {
        const QTreeWidgetItem* item = dialog.List()->topLevelItem(i);
        EXPECT_EQ(item->text(0), QString::fromUtf8(rows[i].source));
        EXPECT_EQ(item->text(1), rows[i].validated) << i;
        EXPECT_EQ(item->text(2), QString::fromUtf8(rows[i].reason)) << i;
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(item->foreground(column).color() == red, rows[i].red) << i << " column " << column;
    }
    EXPECT_FALSE(dialog.Summary()->isHidden());
    EXPECT_TRUE(dialog.Summary()->text().startsWith(QStringLiteral("2 ")));
    dialog.show();
    GrabToPng(dialog, QStringLiteral("order_validator"));
    // Lines that were only rewritten: the line above says so, nothing red.
    r.lines = {a, b};
    r.first = r.last = -1;
    COrderValidator rewritten(r);
    EXPECT_FALSE(rewritten.Summary()->isHidden());
    EXPECT_EQ(rewritten.Summary()->text(), LoadResString(COrderValidator::TextRewritten));
    EXPECT_NE(rewritten.Summary()->palette().color(QPalette::WindowText), red);
    EXPECT_NE(rewritten.List()->topLevelItem(0)->foreground(1).color(), red);
}

// The dialog's title says what waits on the answer.
TEST_F(OrderEditTest, TheValidatorsTitleSaysWhatWaitsOnIt) {
    S_ORDERLINE a;
    a.line = u"a Krell";
    a.normalized = u"A Krell";
    const struct {
        EOrderReply reply;
        bool finish;
        int waiting;
    } cases[] = {{EOrderReply::Send, true, COrderValidator::TextBeforeEndOfTurn},
                 {EOrderReply::Send, false, COrderValidator::TextBeforeSend},
                 {EOrderReply::File, false, COrderValidator::TextBeforeSave},
                 {EOrderReply::Clipboard, false, COrderValidator::TextBeforeCopy}};
    for (const auto& c : cases) {
        S_ORDERREQUEST r;
        r.lines = {a};
        r.reply = c.reply;
        r.finish = c.finish;
        COrderValidator dialog(r);
        EXPECT_TRUE(dialog.windowTitle().startsWith(LoadResString(STRID::OrdersValidatorTitle)));
        EXPECT_TRUE(dialog.windowTitle().endsWith(LoadResString(c.waiting))) << dialog.windowTitle().toStdString();
    }
}

// Whether the automated player has data needs a lock other programs share: the command rule,
// asked on the windows' thread whenever menus refresh, must not wait for it.
TEST_F(OrderEditTest, RecalculateIsAskedForOffTheWindowsThread) {
    QTemporaryDir runtime;
    ASSERT_TRUE(QFile::setPermissions(runtime.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    host.m_PluginFolder = QStringLiteral(ZELK_TEST_PLUGIN_DIR);
    S_AISETTINGS ai;
    ai.DefaultSettings = false;
    ai.Enable = true;
    ai.ModeAI = 0;
    doc->Data().SetOwnAISettings(ai);
    Open();
    CSharedAILock other(CSharedAILock::DefaultPath());
    ASSERT_TRUE(other.Acquire({}));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(editor->IsCommandEnabled(ID_ORDERS_RECALCULATE));
    // Waiting for the lock would take its whole time-out (half a second).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    other.Release();
    EXPECT_TRUE(WaitUntil([&] { return editor->IsCommandEnabled(ID_ORDERS_RECALCULATE); }, 10000));
    // A window closed while its answer waits for the shared lock closes (the wait ends with it).
    ASSERT_TRUE(other.Acquire({}));
    Open();
    EXPECT_FALSE(editor->IsCommandEnabled(ID_ORDERS_RECALCULATE));
    editor.reset();
}

TEST_F(OrderEditTest, NormalisingAndMenuStates) {
    Open();
    // A left click makes the editor the main frame's active view; leaving it ends that.
    bool active = false;
    editor->activeView = [&](bool a) { active = a; };
    QTest::mouseClick(editor->viewport(), Qt::LeftButton);
    EXPECT_TRUE(active);
    editor->LoseFocus();
    EXPECT_FALSE(active);
    TypeAndLeave(QStringLiteral("a Krell\nw Krell\n"));
    QTextCursor c(editor->document()->findBlockByNumber(1));
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    editor->setTextCursor(c);
    std::unique_ptr<QMenu> menu(editor->BuildContextMenu());
    std::map<int, bool> enabled;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) enabled[a->data().toInt()] = a->isEnabled();
    EXPECT_TRUE(enabled.at(ID_ORDERS_COPYSELECTION));
    EXPECT_TRUE(enabled.at(ID_ORDERS_NORMALIZESELECTION));
    EXPECT_FALSE(enabled.at(ID_ORDERS_RECALCULATE));  // the automated player is off
    EXPECT_FALSE(enabled.at(ID_ORDERS_OPENFILES));    // no main frame to open files
    EXPECT_EQ(enabled.at(ID_ORDERS_TRUSTON), (doc->GameData().Registry()->GetOptions() & 0x2) != 0);
    menu->resize(menu->sizeHint());
    GrabToPng(*menu, QStringLiteral("order_editor_menu"));
    editor->RunCommand(ID_ORDERS_NORMALIZESELECTION);
    ASSERT_TRUE(
        WaitUntil([&] { return editor->InSync() && editor->toPlainText() == QStringLiteral("a Krell\nW Krell\n"); }));
    editor->RunCommand(ID_ORDERS_NORMALIZEALL);
    ASSERT_TRUE(WaitUntil([&] { return editor->toPlainText() == QStringLiteral("A Krell\nW Krell\n"); }));
    // Ending the turn adds its line through the document.
    editor->RunCommand(ID_ORDERS_ENDTURN);
    ASSERT_TRUE(WaitUntil([&] {
        return editor->toPlainText().endsWith(QStringLiteral("Z L\n")) ||
               editor->toPlainText().endsWith(QStringLiteral("Z Z\n"));
    }));
}

TEST_F(OrderEditTest, ClosingTheEditorWhileTheCheckerWaitsForItIsPrompt) {
    Open();
    editor->setPlainText(QStringLiteral("A Krell\n"));
    // The checker asks the UI for the text; the UI closes the editor instead of answering.
    editor->Checker().SignalImport();
    QThread::msleep(50);
    const auto start = std::chrono::steady_clock::now();
    editor.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The checker works on the text the editor gave it: with the UI thread busy
// (no events handled), leaving the editor still gets the text checked into the turn.
TEST_F(OrderEditTest, TheCheckerImportsWithoutTheUserInterfaceThread) {
    Open();
    editor->setPlainText(QStringLiteral("A Krell\nW Krell\n"));
    editor->setFocus();
    QTest::keyClick(editor.get(), Qt::Key_End);
    editor->LoseFocus();
    std::vector<S_ORDERLINE> lines;
    PollUntil([&] {  // no event handled meanwhile
        lines.clear();
        S_GAMEKEY k;
        doc->Orders().GetOrderLines(k, lines);
        return lines.size() >= 2;
    });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].line, u"W Krell");
    ASSERT_TRUE(WaitUntil([&] { return editor->InSync(); }));
}

// Lines written elsewhere while the player types join his text; neither is lost.
TEST_F(OrderEditTest, LinesFromElsewhereWhileTypingAreMergedIntoTheText) {
    Open();
    editor->setFocus();
    QTest::keyClicks(editor.get(), QStringLiteral("A Krell"));
    ASSERT_FALSE(editor->InSync());
    ASSERT_TRUE(doc->Orders().PostOrders(key, u"W Krell\n"));
    ASSERT_TRUE(doc->Orders().FlushOrders());
    editor->OnDocumentChanged();
    ASSERT_TRUE(WaitUntil([&] { return editor->InSync(); }));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("A Krell\nW Krell\n"));
}

// A change of the game's orders while the player types (his own lines reaching the turn, say)
// checks his text again; that verdict, like the pause's, colours the text where it stands: the
// text stays as typed and the caret where it was, also when the text is checked twice at once.
TEST_F(OrderEditTest, ADocumentChangeWhileTypingKeepsTheTypedTextAndTheCaret) {
    for (const int changes : {1, 2}) {
        Open();  // the second time with the first time's line in the turn
        editor->setFocus();
        const QString before = TypeALineAtTheEnd();
        for (int i = 0; i < changes; ++i) editor->OnDocumentChanged();
        ASSERT_TRUE(WaitUntil([&] { return editor->InSync(); })) << changes;
        QTest::qWait(50);  // a second verdict, when one comes, has come
        EXPECT_EQ(editor->toPlainText(), before + QStringLiteral("A Krell")) << changes;
        EXPECT_EQ(editor->textCursor().position(), int(before.size()) + 2) << changes;
        editor.reset();
    }
}

// A window the program opens beside the editor takes the focus for a moment and gives it back:
// the player is still typing there, so the check that leaving asked for colours his text where
// it stands instead of redrawing it (no line added after it, the caret where it was). Leaving
// for good still redraws the text from the turn's lines.
TEST_F(OrderEditTest, TheFocusTakenAndGivenBackWhileTypingKeepsTheTextAndTheCaret) {
    Open();
    editor->activateWindow();
    editor->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return editor->hasFocus(); }));
    const QString before = TypeALineAtTheEnd();
    editor->LoseFocus();  // the focus is back at once: the editor still has it
    ASSERT_TRUE(WaitUntil([&] { return editor->InSync(); }));
    QTest::qWait(50);  // a second verdict, when one comes, has come
    EXPECT_EQ(editor->toPlainText(), before + QStringLiteral("A Krell"));
    EXPECT_EQ(editor->textCursor().position(), int(before.size()) + 2);

    QTest::keyClicks(editor.get(), QStringLiteral(" "));
    QTest::keyClick(editor.get(), Qt::Key_Backspace);
    editor->clearFocus();  // left for good
    ASSERT_TRUE(WaitUntil([&] { return editor->InSync(); }));
    EXPECT_EQ(editor->toPlainText(), before + QStringLiteral("A Krell\n"));
}

// Closing the game: what the player typed and never left is checked into the
// turn, and a send he asked for just before is queued.
TEST_F(OrderEditTest, FinishingImportsTypedTextAndMakesTheAskedSend) {
    Open();
    editor->setFocus();
    QTest::keyClicks(editor.get(), QStringLiteral("A Krell"));
    editor->Finish();
    std::vector<S_ORDERLINE> lines;
    S_GAMEKEY k;
    doc->Orders().GetOrderLines(k, lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].line, u"A Krell");
    editor.reset();

    Open();
    QTest::keyClick(editor.get(), Qt::Key_End);
    QTest::keyClicks(editor.get(), QStringLiteral("W Krell"));
    ASSERT_TRUE(editor->Send(false));
    editor->Finish();
    ASSERT_EQ(host.m_Transport.Sent().size(), 1u);
    EXPECT_EQ(host.m_Transport.Sent()[0].text, u"#order alpha pw turn 12\r\nA Krell\r\nW Krell\r\n#end\r\n");
    // Nothing more to send after the last "Sent at" line once one follows the orders.
    EXPECT_TRUE(editor->CanSend(true));
}

// The game moves on to its next turn (a report came in, an order editor of the last turn
// still holds its orders) and the checker has loaded the new turn before the window drew
// it. Whatever the player does in that moment with the last turn's text, the text stays
// the last turn's: the new turn's orders stay empty, and the editor ends up showing them.
enum class ETurnChangeAction { LeaveTheEditor, TypeOn, EndTheTurn };

class OrderEditTurnChangeTest : public OrderEditTest, public ::testing::WithParamInterface<ETurnChangeAction> {
protected:
    QStringList OrdersOf(const S_GAMEKEY& k) {
        std::vector<S_ORDERLINE> lines;
        if (auto db = doc->GameData().Registry()->Find(k)) {
            CObjectLock lock(db.Get());
            db->GetOrders(lines);
        }
        QStringList out;
        for (const S_ORDERLINE& l : lines) out << QString::fromStdU16String(l.line);
        return out;
    }
};

TEST_P(OrderEditTurnChangeTest, TheLastTurnsTextNeverGoesIntoTheNewTurn) {
    const S_GAMEKEY next{13, 0, u"Zorgons"};
    ASSERT_TRUE(ImportSampleTurn(*doc->GameData().Registry(), 13));
    Open();
    TypeAndLeave(QStringLiteral("A Krell\nW Krell\n"));
    editor->setFocus();

    // The new turn is shown and a reload asked for by another road (a send's answer) loads it
    // before the editor hears of the change; the window is busy and handles nothing meanwhile.
    doc->Selection().SetKey(next);
    editor->Checker().SignalReload();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(editor->Core().SnapshotKey() == next) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(editor->Core().SnapshotKey() == next);
    ASSERT_EQ(editor->toPlainText(), QStringLiteral("A Krell\nW Krell\n")) << "the window has not drawn it yet";

    // The action comes while the window is still busy: the checker takes the text before
    // the window can draw the new turn.
    const auto stillBusy = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    switch (GetParam()) {
        case ETurnChangeAction::LeaveTheEditor:
            editor->LoseFocus();
            stillBusy();
            break;
        case ETurnChangeAction::TypeOn:
            QTest::keyClick(editor.get(), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(editor.get(), QStringLiteral("# more"));
            stillBusy();
            break;
        case ETurnChangeAction::EndTheTurn:
            editor->OnSendOrdersFinish();
            stillBusy();
            ASSERT_TRUE(WaitUntil([&] { return host.m_Transport.Sent().size() == 1; }));
            EXPECT_TRUE(
                host.m_Transport.Sent()[0].text.starts_with(u"#order alpha pw turn 12\r\nA Krell\r\nW Krell\r\n"))
                << QString::fromStdU16String(host.m_Transport.Sent()[0].text).toStdString();
            break;
    }
    const auto showsTheNewTurn = [&] {
        return editor->InSync() && editor->Core().SnapshotKey() == next && editor->toPlainText().isEmpty();
    };
    EXPECT_TRUE(WaitUntil(showsTheNewTurn)) << editor->toPlainText().toStdString();
    QTest::qWait(300);  // nothing late brings the last turn's text back
    EXPECT_TRUE(showsTheNewTurn()) << editor->toPlainText().toStdString();
    EXPECT_EQ(OrdersOf(next), QStringList());
    EXPECT_EQ(OrdersOf(key).mid(0, 2), (QStringList{QStringLiteral("A Krell"), QStringLiteral("W Krell")}));
}

// The new turn comes while the player's last keys are not checked yet: they are checked
// into the turn he typed them for, and the editor then shows the new turn (it stayed on
// the last turn's lines, which the next change of the orders put into the new turn).
TEST_F(OrderEditTurnChangeTest, TextTypedWhenTheTurnChangesGoesToItsTurnAndTheEditorFollows) {
    const S_GAMEKEY next{13, 0, u"Zorgons"};
    ASSERT_TRUE(ImportSampleTurn(*doc->GameData().Registry(), 13));
    Open();
    TypeAndLeave(QStringLiteral("A Krell\n"));
    editor->setFocus();
    QTest::keyClick(editor.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor.get(), QStringLiteral("W Krell"));
    doc->Selection().SetKey(next);
    editor->OnDocumentChanged();
    EXPECT_TRUE(WaitUntil([&] {
        return editor->InSync() && editor->Core().SnapshotKey() == next && editor->toPlainText().isEmpty();
    })) << editor->toPlainText().toStdString();
    EXPECT_EQ(OrdersOf(next), QStringList());
    EXPECT_EQ(OrdersOf(key), (QStringList{QStringLiteral("A Krell"), QStringLiteral("W Krell")}));
}

// Keys typed the moment the new turn is shown, before its lines are loaded, are the new
// turn's: the last turn's lines left the editor at once and stay in their turn.
TEST_F(OrderEditTurnChangeTest, KeysTypedRightAfterTheTurnChangeGoToTheNewTurn) {
    const S_GAMEKEY next{13, 0, u"Zorgons"};
    ASSERT_TRUE(ImportSampleTurn(*doc->GameData().Registry(), 13));
    Open();
    TypeAndLeave(QStringLiteral("A Krell\nW Krell\n"));
    doc->Selection().SetKey(next);
    editor->OnDocumentChanged();
    EXPECT_EQ(editor->toPlainText(), QString());
    editor->setFocus();
    QTest::keyClicks(editor.get(), QStringLiteral("V Krell"));
    editor->LoseFocus();
    EXPECT_TRUE(WaitUntil([&] { return OrdersOf(next) == QStringList{QStringLiteral("V Krell")}; }))
        << OrdersOf(next).join(u'|').toStdString();
    EXPECT_TRUE(WaitUntil([&] { return editor->InSync() && editor->toPlainText() == QStringLiteral("V Krell"); }))
        << editor->toPlainText().toStdString();
    EXPECT_EQ(OrdersOf(key), (QStringList{QStringLiteral("A Krell"), QStringLiteral("W Krell")}));
}

INSTANTIATE_TEST_SUITE_P(Actions, OrderEditTurnChangeTest,
                         ::testing::Values(ETurnChangeAction::LeaveTheEditor, ETurnChangeAction::TypeOn,
                                           ETurnChangeAction::EndTheTurn));

}  // namespace
